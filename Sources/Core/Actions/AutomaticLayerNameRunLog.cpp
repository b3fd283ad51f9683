#include "Core/Actions/AutomaticLayerNameRunLog.h"

#include "Core/Actions/ForeignAutomaticLayerNames.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/UnicodeText.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

namespace tavrin::core {

namespace {

using RunLog = AutomaticLayerNameRunLog;
namespace Names = ForeignAutomaticLayerNames;

constexpr std::string_view viaCopyCommandID = "layers.viaCopy";
constexpr std::string_view duplicateCommandID = "layers.duplicate";
/// How many links of a chain of copies of copies are followed back.
constexpr int deepestCopyChain = 15;

RunLog::Kind runLogKind(const LayerKind& kind)
{
    switch (kind.kind()) {
    case LayerKind::Case::pixel: return {RunLog::Kind::Case::pixel, {}};
    case LayerKind::Case::group: return {RunLog::Kind::Case::group, {}};
    case LayerKind::Case::adjustment: return {RunLog::Kind::Case::adjustment, kind.payload()->typeID};
    case LayerKind::Case::content: return {RunLog::Kind::Case::content, kind.payload()->typeID};
    }
    return {};
}

bool isBlankFillName(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

/// A place in the count of an automatic name: a logged entry, or a layer that
/// may or may not carry the counted name (none).
using RunLogSlot = const RunLog::Entry*;

struct CopyRoot {
    std::string name;
    bool wasBackground = false;
};

struct RunLogResolver {
    const RunLog& log;
    const DocumentState& state;
    std::vector<const RunLog::Entry*> mine;
    std::vector<LayerNode> others;

    const RunLog::Entry* mineWithID(const LayerID& id) const
    {
        for (const RunLog::Entry* entry : mine)
            if (entry->id == id) return entry;
        return nullptr;
    }

    std::optional<LayerID> pick(std::int64_t k, const std::vector<RunLogSlot>& slots) const
    {
        if (k < 1 || k > static_cast<std::int64_t>(slots.size())) return std::nullopt;
        for (std::int64_t i = 0; i < k; ++i) {
            const RunLogSlot slot = slots[static_cast<std::size_t>(i)];
            if (!slot) return std::nullopt;
            const LayerNode* node = DocumentState::find(slot->id, state.layers);
            if (!node || !canonicallyEqual(node->name, slot->nameAtCreation)) return std::nullopt;
        }
        return slots[static_cast<std::size_t>(k - 1)]->id;
    }

    std::optional<CopyRoot> root(const RunLog::Entry& entry, int depth) const
    {
        if (!entry.copy) return std::nullopt;
        const RunLog::Copy& copy = *entry.copy;
        const CopyRoot own{copy.sourceName, copy.sourceWasBackground};
        if (depth > deepestCopyChain) return own;
        const RunLog::Entry* source = mineWithID(copy.sourceID);
        if (!source || !source->copy) return own;
        if (canonicallyEqual(source->nameAtCreation, copy.sourceName)) return root(*source, depth + 1);
        return own;
    }

    std::optional<LayerID> copyLayer(const std::string& base, std::int64_t k) const
    {
        const bool baseIsBackground = isBackgroundLayerName(base);
        for (const LayerNode& node : others)
            if (const auto split = Names::splitCopyName(node.name); split && canonicallyEqual(split->base, base))
                return std::nullopt;
        std::vector<RunLogSlot> slots;
        for (const RunLog::Entry* entry : mine) {
            if (!entry->copy) {
                if (entry->uncertain && entry->kind.kind == RunLog::Kind::Case::pixel) slots.push_back(nullptr);
                continue;
            }
            if (entry->copy->isLayerViaCopy && entry->copy->selectionWasActive) continue;
            if (entry->uncertain) {
                slots.push_back(nullptr);
                continue;
            }
            const auto found = root(*entry, 0);
            if (!found) continue;
            if (canonicallyEqual(found->name, base) || (baseIsBackground && found->wasBackground))
                slots.push_back(entry->naming == RunLog::Naming::unknown ? nullptr : entry);
        }
        return pick(k, slots);
    }

    std::optional<LayerID> pixelLayer(std::int64_t k) const
    {
        const auto& words = Names::pixelLayerNameWords();
        for (const LayerNode& node : others)
            if (const auto split = Names::splitAutomaticName(node.name); split && words.count(split->word))
                return std::nullopt;
        std::vector<RunLogSlot> slots;
        for (const RunLog::Entry* entry : mine) {
            if (!entry->copy) {
                if (entry->kind.kind == RunLog::Kind::Case::pixel) slots.push_back(nullptr);
                continue;
            }
            if (!entry->copy->isLayerViaCopy) continue;
            if (entry->uncertain || entry->copy->selectionWasActive) {
                slots.push_back(nullptr);
                continue;
            }
            if (entry->copy->sourceWasBackground)
                slots.push_back(entry->naming == RunLog::Naming::automatic ? entry : nullptr);
        }
        return pick(k, slots);
    }

    /// Adjustment and fill layers: counted by content type, given by the word's tables.
    std::optional<LayerID> typedLayer(const std::string& word, std::int64_t k,
                                      const std::map<std::string, std::string>& classOfWord,
                                      const std::map<std::string, std::string>& typeOfClass,
                                      LayerKind::Case layerCase, RunLog::Kind::Case entryCase) const
    {
        const auto classIt = classOfWord.find(word);
        if (classIt == classOfWord.end()) return std::nullopt;
        const auto typeIt = typeOfClass.find(classIt->second);
        if (typeIt == typeOfClass.end()) return std::nullopt;
        const std::string& type = typeIt->second;
        for (const LayerNode& node : others) {
            if (node.kind.kind() == layerCase && node.kind.payload()->typeID == type) return std::nullopt;
            if (const auto split = Names::splitAutomaticName(node.name); split && split->word == word)
                return std::nullopt;
        }
        std::vector<RunLogSlot> slots;
        for (const RunLog::Entry* entry : mine) {
            if (entry->kind.kind != entryCase || entry->kind.typeID != type || entry->copy) continue;
            const bool certain = entry->naming == RunLog::Naming::automatic && !entry->uncertain;
            slots.push_back(certain ? entry : nullptr);
        }
        return pick(k, slots);
    }
};

void mixRunLogHash(std::size_t& h, std::size_t value) { h = h * 1000003u ^ value; }

std::size_t entryHash(const RunLog::Entry& entry)
{
    std::size_t h = std::hash<LayerID>{}(entry.id);
    mixRunLogHash(h, std::hash<int>{}(entry.segment));
    mixRunLogHash(h, static_cast<std::size_t>(entry.kind.kind));
    mixRunLogHash(h, std::hash<std::string>{}(entry.kind.typeID));
    mixRunLogHash(h, canonicalHash(entry.nameAtCreation));
    mixRunLogHash(h, static_cast<std::size_t>(entry.naming));
    if (entry.copy) {
        mixRunLogHash(h, std::hash<LayerID>{}(entry.copy->sourceID));
        mixRunLogHash(h, canonicalHash(entry.copy->sourceName));
        mixRunLogHash(h, (entry.copy->sourceWasBackground ? 1u : 0u) | (entry.copy->isLayerViaCopy ? 2u : 0u) |
                   (entry.copy->selectionWasActive ? 4u : 0u));
    } else {
        mixRunLogHash(h, 0);
    }
    mixRunLogHash(h, entry.uncertain ? 1 : 0);
    return h;
}

} // namespace

bool RunLog::Copy::operator==(const Copy& other) const
{
    return sourceID == other.sourceID && canonicallyEqual(sourceName, other.sourceName) &&
           sourceWasBackground == other.sourceWasBackground && isLayerViaCopy == other.isLayerViaCopy &&
           selectionWasActive == other.selectionWasActive;
}

bool RunLog::Entry::operator==(const Entry& other) const
{
    return id == other.id && segment == other.segment && kind == other.kind &&
           canonicallyEqual(nameAtCreation, other.nameAtCreation) && naming == other.naming && copy == other.copy &&
           uncertain == other.uncertain;
}

const std::unordered_set<std::string>& RunLog::fillCommandIDs()
{
    static const std::unordered_set<std::string> ids{"layers.newFillSolid", "layers.newFillGradient"};
    return ids;
}

const TaskLocal<std::optional<RunLog>>& RunLog::currentKey()
{
    static const TaskLocal<std::optional<RunLog>> key;
    return key;
}

std::optional<RunLog> RunLog::current() { return currentKey().get(); }

void RunLog::recordStep(const DocumentState& before, const DocumentState& after, const RecordedCommand* command)
{
    const std::vector<LayerID> beforeIDs = before.allLayerIDs();
    seen.insert(beforeIDs.begin(), beforeIDs.end());
    std::vector<LayerNode> created;
    for (LayerNode& node : after.allNodes())
        if (!seen.count(node.id)) created.push_back(std::move(node));

    if (!created.empty()) {
        const std::vector<LayerID> afterIDs = after.allLayerIDs();
        const std::unordered_set<LayerID> remaining(afterIDs.begin(), afterIDs.end());
        bool removedSome = false;
        for (const LayerID& id : beforeIDs)
            if (!remaining.count(id)) removedSome = true;
        bool uncertain = removedSome || afterStepThatDidNotRun;

        std::optional<Copy> copy;
        const bool isViaCopy = command && command->commandID == viaCopyCommandID;
        const bool isDuplicate = command && command->commandID == duplicateCommandID;
        if (isViaCopy || isDuplicate) {
            if (created.size() > 1) {
                uncertain = true;
            } else {
                std::optional<LayerID> source;
                const auto targetKind = command->target.kind();
                if (isViaCopy || targetKind == RecordedTarget::Kind::document ||
                    targetKind == RecordedTarget::Kind::activeLayer) {
                    source = before.activeLayerID;
                } else {
                    // Resolved without any log, so the log never consults itself.
                    const auto noLog = currentKey().bind(std::nullopt);
                    try {
                        source = command->target.resolve(before);
                    } catch (const std::exception&) {
                        source.reset();
                    }
                }
                const LayerNode* sourceNode = source ? DocumentState::find(*source, before.layers) : nullptr;
                if (!sourceNode) {
                    uncertain = true;
                } else {
                    copy = Copy{*source, sourceNode->name, isBackgroundLayer(*source, before), isViaCopy,
                                isViaCopy && before.selection.has_value()};
                }
            }
        }

        const std::optional<OpaqueContent> noParameters;
        const std::optional<OpaqueContent>& parameters = command ? command->parameters : noParameters;
        for (const LayerNode& node : created)
            entries.push_back(Entry{node.id, segment, runLogKind(node.kind), node.name,
                                    naming(parameters, &node, std::nullopt), copy, uncertain});
    }

    const std::vector<LayerID> afterIDs = after.allLayerIDs();
    seen.insert(afterIDs.begin(), afterIDs.end());
}

std::optional<LayerID> RunLog::layer(const std::string& name, const DocumentState& state) const
{
    RunLogResolver resolver{*this, state, {}, {}};
    for (const Entry& entry : entries) {
        // The log answers only while every layer the run created so far was
        // created in the segment that asks.
        if (entry.segment != segment) return std::nullopt;
        resolver.mine.push_back(&entry);
    }
    if (resolver.mine.empty()) return std::nullopt;
    for (LayerNode& node : state.allNodes())
        if (!resolver.mineWithID(node.id)) resolver.others.push_back(std::move(node));

    if (Names::isAutomaticCopyName(name)) {
        const auto split = Names::splitCopyName(name);
        if (!split) return std::nullopt;
        return resolver.copyLayer(split->base, split->number);
    }
    const auto split = Names::splitAutomaticName(name);
    if (!split) return std::nullopt;
    const std::string layerClass = Names::bindableClass(split->word);
    if (layerClass == "Lyr ") return resolver.pixelLayer(split->number);
    if (layerClass == "AdjL")
        return resolver.typedLayer(split->word, split->number, Names::adjustmentNameKinds(),
                                   Names::adjustmentContentTypeIDs(), LayerKind::Case::adjustment,
                                   Kind::Case::adjustment);
    if (layerClass == "contentLayer")
        return resolver.typedLayer(split->word, split->number, Names::fillNameWords(), Names::fillContentTypeIDs(),
                                   LayerKind::Case::content, Kind::Case::content);
    // Group names are never resolved by the log.
    return std::nullopt;
}

RunLog::Naming RunLog::naming(const std::optional<OpaqueContent>& parameters, const LayerNode* created,
                              const std::optional<std::string>& adjustmentTypeID)
{
    if (!parameters) return Naming::automatic;
    const std::string& type = parameters->typeID;
    if (type == NamedContent::typeID) {
        try {
            const auto [name, inner] = NamedContent::unwrap(parameters);
            return name ? Naming::named : Naming::automatic;
        } catch (const std::exception&) {
            return Naming::unknown;
        }
    }
    if (type == "layers.copyName") return Naming::named;
    if (fillCommandIDs().count(type)) {
        const nlohmann::json json = nlohmann::json::parse(parameters->payload, nullptr, false);
        if (json.is_discarded() || !json.is_object()) return Naming::unknown;
        const auto field = json.find("name");
        if (field == json.end() || field->is_null()) return Naming::unknown;
        if (!field->is_string()) return Naming::unknown;
        return isBlankFillName(field->get<std::string>()) ? Naming::automatic : Naming::named;
    }
    if (created && created->kind.kind() == LayerKind::Case::adjustment && created->kind.payload()->typeID == type)
        return Naming::automatic;
    if (!adjustmentTypeID) return Naming::unknown;
    return *adjustmentTypeID == type ? Naming::automatic : Naming::unknown;
}

bool RunLog::isBackgroundLayer(const LayerID& id, const DocumentState& state)
{
    if (state.layers.empty()) return false;
    const LayerNode& bottom = state.layers.front();
    return bottom.id == id && bottom.kind.kind() == LayerKind::Case::pixel && isBackgroundLayerName(bottom.name);
}

bool RunLog::operator==(const AutomaticLayerNameRunLog& other) const
{
    return entries == other.entries && segment == other.segment && seen == other.seen &&
           afterStepThatDidNotRun == other.afterStepThatDidNotRun;
}

std::size_t RunLog::hash() const
{
    std::size_t h = entries.size();
    for (const Entry& entry : entries) mixRunLogHash(h, entryHash(entry));
    mixRunLogHash(h, std::hash<int>{}(segment));
    std::size_t seenHash = 0;  // order-independent, as the set is
    for (const LayerID& id : seen) seenHash += std::hash<LayerID>{}(id);
    mixRunLogHash(h, seenHash);
    mixRunLogHash(h, afterStepThatDidNotRun ? 1 : 0);
    return h;
}

} // namespace tavrin::core
