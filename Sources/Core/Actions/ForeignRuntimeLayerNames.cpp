#include "Core/Actions/ForeignRuntimeLayerNames.h"

#include "Core/Actions/ForeignAutomaticLayerNames.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Extensibility/ForeignDescriptor.h"

#include <algorithm>

namespace tavrin::core::ForeignAutomaticLayerNames {

namespace {

using Naming = AutomaticLayerNameRunLog::Naming;
using Producer = SimulatedProducer;

/// The class under "Type" in the object under "Usng"; empty when any part is missing.
std::string simulatedMadeClass(const ForeignStep& step)
{
    if (!step.descriptor) return {};
    const ForeignObject* using_ = step.descriptor->object("Usng");
    if (!using_) return {};
    const ForeignValue* type = (*using_)["Type"];
    if (!type) return {};
    if (type->kind() == ForeignValue::Kind::classID) return *type->stringValue();
    if (const ForeignObject* object = type->objectValue()) return object->classID;
    return {};
}

/// The walk over the steps: the layers named so far, the current layer and
/// the producer that made it.
class ProducerSimulation {
public:
    ProducerSimulation(const std::vector<ActionStepEntry>& translated, const std::map<int, std::string>& copyNameAt)
        : translated_(translated), copyNameAt_(copyNameAt)
    {
    }

    void step(int i, const ForeignStep& step)
    {
        if (!step.isEnabled) return;
        const ActionStep& recorded = translated_[static_cast<std::size_t>(i)].step;
        if (recorded.asNotRecordable()) return blocking(i, Producer::Case::uncertain);
        const std::string& event = step.event;
        const auto cls = step.targetClass();
        const auto assigned = assignedNames(step);
        const std::optional<std::string> newName =
            assigned.empty() ? std::nullopt : std::optional<std::string>(assigned.front());
        if (event == "copyToLayer" || event == "duplicate") return copy(i, step, recorded, newName);
        if (event == "make") return make(i, step, recorded, cls, newName);
        if (event == "select") return select(i, step, cls);
        if (event == "set") return setName(i, step, cls, newName);
        if (event == "delete") {
            if (!cls || *cls == "Lyr " || *cls == "layerSection") blocking(i, Producer::Case::removal);
            return;
        }
        static const std::set<std::string> removals{"mergeVisible", "mergeLayers", "flattenImage", "ungroup",
                                                    "revert"};
        static const std::set<std::string> newPixels{"paste",
                                                     "mergeLayersNew",
                                                     "newPlacedLayer",
                                                     "placedLayerReplaceContents",
                                                     "add",
                                                     "convertToSmartObject",
                                                     "cutToLayer"};
        static const std::set<std::string> uncertain{"play", "open", "close"};
        static const std::set<std::string> losing{"move", "selectAllLayers", "selectNoLayers", "groupEvent"};
        if (removals.count(event)) return blocking(i, Producer::Case::removal);
        if (newPixels.count(event)) return blocking(i, Producer::Case::newPixel);
        if (uncertain.count(event)) return blocking(i, Producer::Case::uncertain);
        if (losing.count(event)) {
            current_.reset();
            pending_.reset();
        }
    }

    std::vector<SimulatedStep> result;

private:
    SimulatedLayer layerNamed(const std::string& name) const
    {
        if (const auto it = named_.find(name); it != named_.end()) return it->second;
        const bool background = isBackgroundLayerName(name);
        return SimulatedLayer{background, name, background};
    }

    /// A producer after which the current layer is unknown.
    void blocking(int i, Producer::Case kind)
    {
        result.push_back({i, Producer::of(kind)});
        current_.reset();
        pending_.reset();
    }

    void made(int i, Producer producer, const std::optional<std::string>& newName)
    {
        result.push_back({i, std::move(producer)});
        current_ = SimulatedLayer{false, newName, false};
        pending_ = result.size() - 1;
    }

    void copy(int i, const ForeignStep& step, const ActionStep& recorded, const std::optional<std::string>& newName)
    {
        const RecordedCommand* command = recorded.asCommand();
        if (!command) return blocking(i, Producer::Case::uncertain);
        std::optional<SimulatedLayer> source = current_;
        const ForeignReference* reference = step.reference ? &*step.reference : nullptr;
        if (step.event == "duplicate" && reference && reference->last() &&
            reference->last()->form.kind() != ForeignReference::Form::Kind::current) {
            const auto name = namedLayer(reference);
            source = name ? std::optional<SimulatedLayer>(layerNamed(*name)) : std::nullopt;
        }
        const Naming naming = AutomaticLayerNameRunLog::naming(command->parameters, nullptr, std::nullopt);
        result.push_back({i, Producer::copy(step.event == "copyToLayer", source, naming)});
        if (!source) {
            current_.reset();
            pending_.reset();
            return;
        }
        if (const auto it = copyNameAt_.find(i); it != copyNameAt_.end())
            named_[it->second] = SimulatedLayer{false, source->rootName, source->rootIsBackground};
        current_ = newName ? SimulatedLayer{false, newName, false}
                           : SimulatedLayer{false, source->rootName, source->rootIsBackground};
        pending_ = result.size() - 1;
    }

    void make(int i, const ForeignStep& step, const ActionStep& recorded, const std::optional<std::string>& cls,
              const std::optional<std::string>& newName)
    {
        if (!cls) return;
        const RecordedCommand* command = recorded.asCommand();
        if (*cls == "AdjL" || *cls == "contentLayer") {
            const std::string made = simulatedMadeClass(step);
            std::optional<std::string> typeID;
            if (*cls == "AdjL")
                if (const auto it = adjustmentContentTypeIDs().find(made); it != adjustmentContentTypeIDs().end())
                    typeID = it->second;
            const Naming naming =
                command ? AutomaticLayerNameRunLog::naming(command->parameters, nullptr, typeID) : Naming::unknown;
            return this->made(i, *cls == "AdjL" ? Producer::adjustment(made, naming) : Producer::fill(made, naming),
                              newName);
        }
        if (*cls == "Lyr ") return this->made(i, Producer::of(Producer::Case::newPixel), newName);
        if (*cls == "layerSection" || *cls == "TxLr") {
            current_ = SimulatedLayer{false, newName, false};
            pending_.reset();
            return;
        }
        if (*cls == "Dcmn") blocking(i, Producer::Case::uncertain);
    }

    void select(int i, const ForeignStep& step, const std::optional<std::string>& cls)
    {
        if (!cls) return;
        if (*cls == "Lyr ") {
            std::vector<std::string> names;
            for (std::string& name : orderedReferencedLayerNames(step))
                if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
            if (names.size() == 1) {
                current_ = layerNamed(names.front());
            } else if (names.empty() && step.reference && step.reference->last() &&
                       step.reference->last()->form.kind() == ForeignReference::Form::Kind::property &&
                       step.reference->last()->form.text() == "Bckg") {
                current_ = SimulatedLayer{true, std::nullopt, true};
            } else {
                current_.reset();
            }
            pending_.reset();
            return;
        }
        if (*cls == "HstS" || *cls == "SnpS" || *cls == "Dcmn") blocking(i, Producer::Case::uncertain);
    }

    void setName(int i, const ForeignStep& step, const std::optional<std::string>& cls,
                 const std::optional<std::string>& newName)
    {
        if (!cls || *cls != "Lyr " || !newName) return;
        if (!step.reference || !step.reference->last() ||
            step.reference->last()->form.kind() != ForeignReference::Form::Kind::current)
            return;
        if (pending_) {
            Producer& producer = result[*pending_].producer;
            if (producer.kind == Producer::Case::copy || producer.kind == Producer::Case::adjustment ||
                producer.kind == Producer::Case::fill)
                producer.naming = Naming::unknown;
        } else if (!current_) {
            result.push_back({i, Producer::of(Producer::Case::uncertain)});
        }
        current_ = SimulatedLayer{false, newName, false};
        pending_.reset();
    }

    const std::vector<ActionStepEntry>& translated_;
    const std::map<int, std::string>& copyNameAt_;
    std::map<std::string, SimulatedLayer> named_;
    std::optional<SimulatedLayer> current_ = SimulatedLayer{true, std::nullopt, false};
    std::optional<std::size_t> pending_;
};

/// Not empty, and the distinct values are exactly 1 … n.
bool gapless(std::set<std::int64_t> numbers)
{
    if (numbers.empty()) return false;
    std::int64_t expected = 1;
    for (std::int64_t n : numbers)
        if (n != expected++) return false;
    return true;
}

/// The flags of a name's slots, or none when the name cannot resolve at all.
std::optional<std::vector<bool>> slotFlags(const std::string& name, const std::vector<const SimulatedStep*>& before,
                                           const std::map<std::string, int>& recorded, std::int64_t& k)
{
    std::vector<bool> flags;
    if (isAutomaticCopyName(name)) {
        const auto split = splitCopyName(name);
        if (!split) return std::nullopt;
        k = split->number;
        std::set<std::int64_t> numbers;
        for (const auto& pair : recorded)
            if (const auto other = splitCopyName(pair.first); other && other->base == split->base)
                numbers.insert(other->number);
        if (!gapless(std::move(numbers))) return std::nullopt;
        const bool baseIsBackground = isBackgroundLayerName(split->base);
        for (const SimulatedStep* step : before) {
            const Producer& p = step->producer;
            if (p.kind != Producer::Case::copy) continue;
            if (!p.source) {
                flags.push_back(false);
            } else if (p.source->rootName == split->base) {
                flags.push_back(p.naming != Naming::unknown);
            } else if (!p.source->rootName && !p.source->rootIsBackground) {
                flags.push_back(false);
            } else if (baseIsBackground && p.source->rootIsBackground) {
                flags.push_back(p.naming != Naming::unknown);
            }
        }
        return flags;
    }
    const auto split = splitAutomaticName(name);
    if (!split) return std::nullopt;
    k = split->number;
    std::set<std::int64_t> numbers;
    for (const auto& pair : recorded)
        if (!isAutomaticCopyName(pair.first))
            if (const auto other = splitAutomaticName(pair.first); other && other->word == split->word)
                numbers.insert(other->number);
    if (!gapless(std::move(numbers))) return std::nullopt;
    const std::string cls = bindableClass(split->word);
    if (cls == "Lyr ") {
        for (const SimulatedStep* step : before) {
            const Producer& p = step->producer;
            if (p.kind == Producer::Case::newPixel) flags.push_back(false);
            if (p.kind != Producer::Case::copy || !p.viaCopy) continue;
            if (!p.source)
                flags.push_back(false);
            else if (p.source->isBackground)
                flags.push_back(p.naming == Naming::automatic);
        }
        return flags;
    }
    const bool adjustment = cls == "AdjL";
    if (!adjustment && cls != "contentLayer") return std::nullopt;
    const auto& classOfWord = adjustment ? adjustmentNameKinds() : fillNameWords();
    const auto& typeOfClass = adjustment ? adjustmentContentTypeIDs() : fillContentTypeIDs();
    const auto classIt = classOfWord.find(split->word);
    if (classIt == classOfWord.end() || !typeOfClass.count(classIt->second)) return std::nullopt;
    const Producer::Case wanted = adjustment ? Producer::Case::adjustment : Producer::Case::fill;
    for (const SimulatedStep* step : before)
        if (step->producer.kind == wanted && step->producer.ofClass == classIt->second)
            flags.push_back(step->producer.naming == Naming::automatic);
    return flags;
}

} // namespace

SimulatedProducer SimulatedProducer::copy(bool viaCopy, std::optional<SimulatedLayer> source, Naming naming)
{
    SimulatedProducer p;
    p.kind = Case::copy;
    p.viaCopy = viaCopy;
    p.source = std::move(source);
    p.naming = naming;
    return p;
}

SimulatedProducer SimulatedProducer::adjustment(std::string ofClass, Naming naming)
{
    SimulatedProducer p;
    p.kind = Case::adjustment;
    p.ofClass = std::move(ofClass);
    p.naming = naming;
    return p;
}

SimulatedProducer SimulatedProducer::fill(std::string ofClass, Naming naming)
{
    SimulatedProducer p = adjustment(std::move(ofClass), naming);
    p.kind = Case::fill;
    return p;
}

SimulatedProducer SimulatedProducer::of(Case kind)
{
    SimulatedProducer p;
    p.kind = kind;
    return p;
}

std::vector<SimulatedStep> simulateProducers(const ForeignAction& action, const std::vector<ActionStepEntry>& translated,
                                             const std::map<int, std::string>& copyNameAt)
{
    ProducerSimulation simulation(translated, copyNameAt);
    // Steps without a translated entry are left out: nothing is known of them.
    const std::size_t count = std::min(action.steps.size(), translated.size());
    for (std::size_t i = 0; i < count; ++i) simulation.step(static_cast<int>(i), action.steps[i]);
    return std::move(simulation.result);
}

std::set<std::string> runtimeResolvableNames(const ForeignAction& action, const std::vector<ActionStepEntry>& translated,
                                             const std::set<std::string>& openNames,
                                             const std::set<std::string>& boundCopyNames,
                                             const std::map<int, std::string>& copyNameAt)
{
    std::map<std::string, int> recorded;
    std::set<std::string> assigned;
    for (std::size_t i = 0; i < action.steps.size(); ++i) {
        const ForeignStep& step = action.steps[i];
        if (!step.isEnabled) continue;
        for (std::string& name : orderedReferencedLayerNames(step)) recorded.emplace(std::move(name), static_cast<int>(i));
        for (std::string& name : assignedNames(step)) assigned.insert(std::move(name));
    }
    std::map<std::string, int> candidates;
    for (const auto& [name, use] : recorded) {
        if (assigned.count(name)) continue;
        if (openNames.count(name) || (isAutomaticCopyName(name) && !boundCopyNames.count(name)))
            candidates.emplace(name, use);
    }
    if (candidates.empty() || translated.size() != action.steps.size()) return {};
    const std::vector<SimulatedStep> producers = simulateProducers(action, translated, copyNameAt);

    std::set<std::string> resolvable;
    for (const auto& [name, use] : candidates) {
        std::vector<const SimulatedStep*> before;
        bool blocked = false;
        for (const SimulatedStep& step : producers) {
            if (step.index >= use) break;
            if (step.producer.kind == Producer::Case::uncertain || step.producer.kind == Producer::Case::removal)
                blocked = true;
            before.push_back(&step);
        }
        if (blocked) continue;
        std::int64_t k = 0;
        const auto flags = slotFlags(name, before, recorded, k);
        if (!flags || k < 1 || static_cast<std::int64_t>(flags->size()) < k) continue;
        if (std::all_of(flags->begin(), flags->begin() + k, [](bool flag) { return flag; })) resolvable.insert(name);
    }
    return resolvable;
}

} // namespace tavrin::core::ForeignAutomaticLayerNames
