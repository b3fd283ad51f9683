// Reading the automatic layer names of a Photoshop action: one pass over the
// steps into a ledger, then a fixed sequence of binding rules. Every rule
// binds a name only to a step strictly before the name's first use, and the
// group-wide rules bind a whole group of names or none of it.
#include "Core/Actions/ForeignAutomaticLayerNames.h"

#include "Core/Actions/RecordedTarget.h"
#include "Core/Extensibility/ForeignDescriptor.h"

#include <QString>

#include <algorithm>

namespace tavrin::core::ForeignAutomaticLayerNames {

namespace {

using Bindings = std::map<int, std::string>;
/// Name → index of the first enabled step that refers to it.
using OpenNames = std::map<std::string, int>;
using Obstacles = std::map<std::string, BindingObstacle>;

struct ReadingLedger {
    std::set<std::string> explained;
    std::vector<int> producers;
    std::map<std::string, std::vector<int>> byKind;
    std::set<int> bindable;
    std::map<int, std::string> bindableClassOfStep;
    std::map<int, std::string> bindableKindOfStep;
    std::set<int> adjustmentSteps;
    std::map<std::string, int> firstUse;
    std::vector<std::pair<int, std::vector<std::string>>> lists;
    std::vector<int> barriers;
    std::vector<int> dissolvedGroups;
    std::map<int, std::string> producerEvent;
    std::map<std::string, int> firstMention;
};

struct WordGroupEntry {
    std::int64_t number = 0;
    std::string name;
    int firstUse = 0;
};

constexpr std::array<std::string_view, 11> readingObstacleNames{
    "bound",         "copyName",           "pixelWord",         "groupNamesNotConclusive",
    "wordGroupSizeNotUnique", "noKindWithThatCount", "kindNotUnique", "wrongClass",
    "numbersNotFromOne", "creationAfterFirstUse", "stepNotBindable"};

void collectValueLayerNames(const ForeignValue& value, std::vector<std::string>& into)
{
    switch (value.kind()) {
    case ForeignValue::Kind::object:
        for (const auto& entry : value.objectValue()->entries) collectValueLayerNames(entry.value, into);
        break;
    case ForeignValue::Kind::list:
        for (const ForeignValue& item : *value.listValue()) collectValueLayerNames(item, into);
        break;
    case ForeignValue::Kind::reference: collectLayerNames(value.referenceValue(), into); break;
    default: break;
    }
}

/// Word groups of the open names that split into word and number, keyed by word.
std::map<std::string, std::vector<WordGroupEntry>> readingWordGroups(const OpenNames& open)
{
    std::map<std::string, std::vector<WordGroupEntry>> groups;
    for (const auto& [name, use] : open)
        if (const auto split = splitAutomaticName(name)) groups[split->word].push_back({split->number, name, use});
    return groups;
}

void sortByNumber(std::vector<WordGroupEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const WordGroupEntry& a, const WordGroupEntry& b) { return a.number < b.number; });
}

/// Sorted by number, the entries carry 1, 2, …, n exactly.
bool numberedFromOne(const std::vector<WordGroupEntry>& sorted)
{
    for (std::size_t j = 0; j < sorted.size(); ++j)
        if (sorted[j].number != static_cast<std::int64_t>(j) + 1) return false;
    return true;
}

/// Producers strictly before `use`, counted on the ascending list.
std::size_t producersBefore(const std::vector<int>& producers, int use)
{
    return static_cast<std::size_t>(std::lower_bound(producers.begin(), producers.end(), use) - producers.begin());
}

void mergeBindings(const Bindings& fresh, Bindings& bindings)
{
    for (const auto& [step, name] : fresh) {
        if (const auto it = bindings.find(step); it != bindings.end()) {
            if (it->second != name) bindings.erase(it);
            continue;
        }
        const auto other = std::find_if(bindings.begin(), bindings.end(),
                                        [&](const auto& pair) { return pair.second == name; });
        if (other != bindings.end()) {
            bindings.erase(other);
            continue;
        }
        bindings.emplace(step, name);
    }
}

void fillBindings(const Bindings& fresh, Bindings& bindings)
{
    std::set<std::string> taken;
    for (const auto& pair : bindings) taken.insert(pair.second);
    for (const auto& [step, name] : fresh)
        if (!bindings.count(step) && !taken.count(name)) bindings.emplace(step, name);
}

Bindings singleProducerBindings(const OpenNames& open, const std::vector<int>& producers,
                                const std::map<int, std::string>& kindOfStep)
{
    std::map<int, std::vector<std::string>> candidates;
    for (const auto& [name, use] : open)
        if (producersBefore(producers, use) == 1) candidates[producers.front()].push_back(name);
    Bindings result;
    for (const auto& [producer, names] : candidates) {
        if (names.size() != 1) continue;
        const auto kindIt = kindOfStep.find(producer);
        const auto split = splitAutomaticName(names.front());
        if (kindIt != kindOfStep.end() && split && canCarry(split->word, kindIt->second))
            result.emplace(producer, names.front());
    }
    return result;
}

Bindings kindBindings(const OpenNames& open, const std::map<std::string, std::vector<int>>& byKind,
                      const std::set<int>& bindable, Obstacles& obstacles)
{
    auto groups = readingWordGroups(open);
    const auto note = [&](const std::vector<WordGroupEntry>& entries, BindingObstacle obstacle) {
        for (const WordGroupEntry& entry : entries) obstacles.emplace(entry.name, obstacle);
    };
    Bindings result;
    for (auto& [word, entries] : groups) {
        const std::size_t n = entries.size();
        const bool sizeShared = std::any_of(groups.begin(), groups.end(), [&](const auto& other) {
            return other.first != word && other.second.size() == n;
        });
        if (sizeShared) {
            note(entries, BindingObstacle::wordGroupSizeNotUnique);
            continue;
        }
        const std::vector<int>* steps = nullptr;
        int kindsWithCount = 0;
        std::string kindName;
        for (const auto& [k, kindSteps] : byKind) {
            if (kindSteps.size() != n) continue;
            ++kindsWithCount;
            steps = &kindSteps;
            kindName = k;
        }
        if (kindsWithCount == 0) {
            note(entries, BindingObstacle::noKindWithThatCount);
            continue;
        }
        if (kindsWithCount > 1) {
            note(entries, BindingObstacle::kindNotUnique);
            continue;
        }
        if (!canCarry(word, kindName)) {
            note(entries, BindingObstacle::wrongClass);
            continue;
        }
        sortByNumber(entries);
        if (!numberedFromOne(entries)) {
            note(entries, BindingObstacle::numbersNotFromOne);
            continue;
        }
        bool inTime = true;
        for (std::size_t j = 0; j < n; ++j)
            if ((*steps)[j] >= entries[j].firstUse) inTime = false;
        if (!inTime) {
            note(entries, BindingObstacle::creationAfterFirstUse);
            continue;
        }
        if (!std::all_of(steps->begin(), steps->end(), [&](int s) { return bindable.count(s) > 0; })) {
            note(entries, BindingObstacle::stepNotBindable);
            continue;
        }
        for (std::size_t j = 0; j < n; ++j) result.emplace((*steps)[j], entries[j].name);
    }
    return result;
}

std::optional<std::vector<WordGroupEntry>> conclusiveGroupNames(const OpenNames& open, const std::vector<int>& steps,
                                                                const std::vector<int>& dissolvedGroups)
{
    std::vector<WordGroupEntry> entries;
    for (const auto& [name, use] : open)
        if (const auto split = splitAutomaticName(name); split && groupNameWords().count(split->word))
            entries.push_back({split->number, name, use});
    if (entries.empty() || entries.size() != steps.size()) return std::nullopt;
    sortByNumber(entries);
    if (!numberedFromOne(entries)) return std::nullopt;
    const int first = steps.front();
    int latestUse = entries.front().firstUse;
    for (const WordGroupEntry& entry : entries) latestUse = std::max(latestUse, entry.firstUse);
    for (int dissolving : dissolvedGroups)
        if (dissolving > first && dissolving < latestUse) return std::nullopt;
    return entries;
}

Bindings groupBindings(const std::vector<WordGroupEntry>& entries, const std::vector<int>& steps)
{
    Bindings result;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        if (j > 0 && entries[j].firstUse < entries[j - 1].firstUse) return {};
        if (steps[j] >= entries[j].firstUse) return {};
        result.emplace(steps[j], entries[j].name);
    }
    return result;
}

Bindings orderBindings(const OpenNames& open, const std::vector<std::pair<int, std::vector<std::string>>>& lists,
                       const std::vector<int>& producers, const std::set<int>& bindable,
                       const std::vector<int>& barriers, const std::map<int, std::string>& kindOfStep)
{
    if (producers.empty() || producers.size() != open.size()) return {};
    if (!std::all_of(producers.begin(), producers.end(), [&](int p) { return bindable.count(p) > 0; })) return {};
    std::vector<std::pair<int, std::vector<std::string>>> mentions;
    for (const auto& [step, names] : lists) {
        std::vector<std::string> mention;
        for (const std::string& name : names)
            if (open.count(name) && std::find(mention.begin(), mention.end(), name) == mention.end())
                mention.push_back(name);
        if (!mention.empty()) mentions.emplace_back(step, std::move(mention));
    }
    if (mentions.empty()) return {};
    const int lastMention = mentions.back().first;
    for (int barrier : barriers)
        if (barrier > producers.front() && barrier < lastMention) return {};
    const auto full = std::find_if(mentions.begin(), mentions.end(),
                                   [&](const auto& mention) { return mention.second.size() == open.size(); });
    if (full == mentions.end()) return {};
    const std::vector<std::string>& order = full->second;
    for (const auto& mention : mentions) {
        std::size_t previous = 0;
        bool firstName = true;
        for (const std::string& name : mention.second) {
            const auto at = static_cast<std::size_t>(std::find(order.begin(), order.end(), name) - order.begin());
            if (at == order.size() || (!firstName && at < previous)) return {};
            previous = at;
            firstName = false;
        }
    }
    std::map<std::string, std::int64_t> perWord;
    Bindings result;
    for (std::size_t j = 0; j < order.size(); ++j) {
        const int producer = producers[j];
        const std::string& name = order[j];
        const int use = open.at(name);
        if (producer >= use) return {};
        if (j > 0 && use < open.at(order[j - 1])) return {};
        const auto kindIt = kindOfStep.find(producer);
        if (kindIt == kindOfStep.end()) return {};
        const auto split = splitAutomaticName(name);
        if (!split || !canCarry(split->word, kindIt->second)) return {};
        if (split->number != ++perWord[split->word]) return {};
        result.emplace(producer, name);
    }
    return result;
}

Bindings wordKindBindings(const OpenNames& open, const std::map<std::string, std::vector<int>>& byKind,
                          const std::set<int>& bindable)
{
    std::map<std::string, std::vector<WordGroupEntry>> groups;
    for (auto& [word, entries] : readingWordGroups(open))
        if (provenKind(word)) groups.emplace(word, std::move(entries));
    std::map<std::string, int> groupsOfKind;
    for (const auto& group : groups) ++groupsOfKind[*provenKind(group.first)];
    Bindings result;
    for (auto& [word, entries] : groups) {
        const std::string k = *provenKind(word);
        if (groupsOfKind[k] > 1) continue;
        const auto stepsIt = byKind.find(k);
        if (stepsIt == byKind.end() || stepsIt->second.size() != entries.size()) continue;
        sortByNumber(entries);
        if (!numberedFromOne(entries)) continue;
        const std::vector<int>& steps = stepsIt->second;
        bool fits = true;
        for (std::size_t j = 0; j < steps.size(); ++j)
            if (steps[j] >= entries[j].firstUse || !bindable.count(steps[j])) fits = false;
        if (!fits) continue;
        for (std::size_t j = 0; j < steps.size(); ++j) result.emplace(steps[j], entries[j].name);
    }
    return result;
}

Bindings copyBindings(const OpenNames& openCopies, const std::vector<int>& producers,
                      const std::map<int, std::string>& producerEvent, const std::map<std::string, int>& firstMention)
{
    std::map<int, std::vector<std::string>> candidates;
    for (const auto& [name, use] : openCopies) {
        const auto base = copyBaseName(name);
        if (!base) continue;
        if (producersBefore(producers, use) != 1) continue;
        const int producer = producers.front();
        if (!copyProducingEvents().count(producerEvent.at(producer))) continue;
        const auto mention = firstMention.find(*base);
        if (mention == firstMention.end() || mention->second >= producer) continue;
        candidates[producer].push_back(name);
    }
    Bindings result;
    for (const auto& [producer, names] : candidates)
        if (names.size() == 1) result.emplace(producer, names.front());
    return result;
}

ReadingLedger ledgerOf(const ForeignAction& action)
{
    ReadingLedger ledger;
    for (std::size_t index = 0; index < action.steps.size(); ++index) {
        const ForeignStep& step = action.steps[index];
        if (!step.isEnabled) continue;
        const int i = static_cast<int>(index);
        std::vector<std::string> referenced = orderedReferencedLayerNames(step);
        if (!referenced.empty()) {
            for (const std::string& name : referenced) {
                ledger.firstUse.emplace(name, i);
                ledger.firstMention.emplace(name, i);
            }
            ledger.lists.emplace_back(i, std::move(referenced));
        }
        if (changesLayerOrder(step)) ledger.barriers.push_back(i);
        if (step.event == "ungroup") ledger.dissolvedGroups.push_back(i);
        const std::vector<std::string> assigned = assignedNames(step);
        if (!assigned.empty()) {
            for (const std::string& name : assigned) {
                ledger.firstMention.emplace(name, i);
                ledger.explained.insert(name);
            }
            continue;
        }
        if (!nameProducingEvents().count(step.event)) continue;
        ledger.producers.push_back(i);
        ledger.producerEvent.emplace(i, step.event);
        const std::string k = kind(step);
        ledger.byKind[k].push_back(i);
        if (step.event != "make") continue;
        const auto targetClass = step.targetClass();
        if (!targetClass || !nameBindableClasses().count(*targetClass)) continue;
        if (*targetClass == "contentLayer") {
            bool fillType = false;
            for (const auto& [word, type] : fillNameWords())
                if (k == "make/contentLayer/" + type) fillType = true;
            if (!fillType) continue;
        }
        ledger.bindable.insert(i);
        ledger.bindableClassOfStep.emplace(i, *targetClass);
        ledger.bindableKindOfStep.emplace(i, k);
        if (*targetClass == "AdjL") ledger.adjustmentSteps.insert(i);
    }
    return ledger;
}

std::pair<Reading, Diagnosis> evaluate(ReadingLedger ledger)
{
    OpenNames openSet;
    OpenNames openCopies;
    for (const auto& [name, use] : ledger.firstUse) {
        if (ledger.explained.count(name)) continue;
        if (splitAutomaticName(name)) openSet.emplace(name, use);
        if (isAutomaticCopyName(name)) openCopies.emplace(name, use);
    }
    OpenNames candidates;
    Obstacles obstacles;
    for (const auto& [name, use] : openSet) {
        if (isAutomaticCopyName(name))
            obstacles[name] = BindingObstacle::copyName;
        else
            candidates.emplace(name, use);
    }
    const bool makesPixelLayer =
        std::any_of(ledger.bindableKindOfStep.begin(), ledger.bindableKindOfStep.end(),
                    [](const auto& pair) { return pair.second == pixelNameKind(); });
    if (!makesPixelLayer)
        for (const auto& pair : candidates)
            if (pixelLayerNameWords().count(splitAutomaticName(pair.first)->word))
                obstacles[pair.first] = BindingObstacle::pixelWord;

    std::vector<int> groupSteps;
    for (const auto& [step, cls] : ledger.bindableClassOfStep)
        if (cls == "layerSection") groupSteps.push_back(step);
    const auto groupNames = conclusiveGroupNames(candidates, groupSteps, ledger.dissolvedGroups);
    if (!groupNames) {
        for (auto it = candidates.begin(); it != candidates.end();) {
            if (groupNameWords().count(splitAutomaticName(it->first)->word)) {
                obstacles[it->first] = BindingObstacle::groupNamesNotConclusive;
                it = candidates.erase(it);
            } else {
                ++it;
            }
        }
        for (int step : groupSteps) {
            ledger.bindable.erase(step);
            ledger.bindableClassOfStep.erase(step);
            ledger.bindableKindOfStep.erase(step);
        }
    }

    Bindings bindings;
    if (!ledger.bindable.empty() && !candidates.empty()) {
        mergeBindings(singleProducerBindings(candidates, ledger.producers, ledger.bindableKindOfStep), bindings);
        mergeBindings(kindBindings(candidates, ledger.byKind, ledger.bindable, obstacles), bindings);
        if (groupNames) mergeBindings(groupBindings(*groupNames, groupSteps), bindings);
        const Bindings ordered = orderBindings(candidates, ledger.lists, ledger.producers, ledger.bindable,
                                               ledger.barriers, ledger.bindableKindOfStep);
        const bool agrees = std::all_of(bindings.begin(), bindings.end(), [&](const auto& pair) {
            const auto it = ordered.find(pair.first);
            return it != ordered.end() && it->second == pair.second;
        });
        if (!ordered.empty() && agrees)
            for (const auto& [step, name] : ordered) bindings[step] = name;
        fillBindings(wordKindBindings(candidates, ledger.byKind, ledger.bindable), bindings);
    } else {
        for (const auto& pair : candidates) obstacles.emplace(pair.first, BindingObstacle::stepNotBindable);
    }

    std::set<std::string> boundNames;
    for (const auto& pair : bindings) boundNames.insert(pair.second);
    Reading reading;
    Diagnosis diagnosis;
    for (const auto& pair : openSet) {
        if (boundNames.count(pair.first)) {
            obstacles[pair.first] = BindingObstacle::bound;
        } else {
            reading.openAutomaticNames.insert(pair.first);
            obstacles.emplace(pair.first, BindingObstacle::wordGroupSizeNotUnique);
        }
    }
    for (int step : ledger.adjustmentSteps)
        if (!bindings.count(step)) reading.unnamedAdjustmentSteps.insert(step);
    reading.copyNames = copyBindings(openCopies, ledger.producers, ledger.producerEvent, ledger.firstMention);
    for (const auto& pair : openCopies)
        if (!splitAutomaticName(pair.first)) diagnosis.openCopyNames.insert(pair.first);
    reading.names = std::move(bindings);
    reading.namesAnAutomaticLayer = !reading.openAutomaticNames.empty();
    diagnosis.obstacles = std::move(obstacles);
    return {std::move(reading), std::move(diagnosis)};
}

const std::set<std::string>& layerOrderEvents()
{
    static const std::set<std::string> events{"move",   "delete",      "reverse",      "ungroup",       "revert",
                                              "mergeLayers", "mergeVisible", "mergeLayersNew", "flattenImage"};
    return events;
}

} // namespace

std::string_view rawValue(BindingObstacle obstacle) { return readingObstacleNames[static_cast<std::size_t>(obstacle)]; }

std::optional<BindingObstacle> bindingObstacleFromRawValue(std::string_view raw)
{
    for (BindingObstacle obstacle : allBindingObstacles)
        if (rawValue(obstacle) == raw) return obstacle;
    return std::nullopt;
}

const std::string& pixelNameKind()
{
    static const std::string kindText = "make/Lyr /\u2014";
    return kindText;
}

bool isBlankName(std::string_view name)
{
    // Almost every name holds a visible ASCII character; only names made of
    // white space and other characters need the Unicode test.
    bool onlyAscii = true;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            onlyAscii = false;
        else if (byte > ' ' && byte != 0x7f)
            return false;
    }
    if (onlyAscii) {
        for (const char c : name)
            if (c != ' ' && (c < '\t' || c > '\r')) return false;
        return true;
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed().isEmpty();
}

bool canCarry(const std::string& word, const std::string& kindText)
{
    if (const auto fill = fillNameWords().find(word); fill != fillNameWords().end())
        return kindText == "make/contentLayer/" + fill->second;
    return kindText.rfind("make/" + bindableClass(word) + "/", 0) == 0;
}

std::optional<std::string> provenKind(const std::string& word)
{
    if (const auto it = adjustmentNameKinds().find(word); it != adjustmentNameKinds().end())
        return "make/AdjL/" + it->second;
    if (pixelLayerNameWords().count(word)) return pixelNameKind();
    return std::nullopt;
}

std::string kind(const ForeignStep& step)
{
    if (step.event != "make") return step.event;
    const std::string cls = step.targetClass().value_or("\u2014");
    std::string type = "\u2014";
    if (step.descriptor)
        if (const ForeignObject* using_ = step.descriptor->object("Usng"))
            if (const ForeignValue* typeValue = (*using_)["Type"]) {
                if (typeValue->kind() == ForeignValue::Kind::classID)
                    type = *typeValue->stringValue();
                else if (const ForeignObject* object = typeValue->objectValue(); object && !object->classID.empty())
                    type = object->classID;
            }
    return "make/" + cls + "/" + type;
}

std::vector<std::string> assignedNames(const ForeignStep& step)
{
    std::vector<std::string> names;
    if (!step.descriptor) return names;
    const auto take = [&](const ForeignObject* object) {
        if (!object) return;
        if (auto text = object->text("Nm  "); text && !isBlankName(*text)) names.push_back(std::move(*text));
    };
    take(step.descriptor->object("Usng"));
    take(&*step.descriptor);
    take(step.descriptor->object("T   "));
    return names;
}

void collectLayerNames(const ForeignReference* reference, std::vector<std::string>& into)
{
    if (!reference) return;
    const auto& layerClasses = RecordedTarget::foreignLayerClasses();
    for (const auto& link : reference->links)
        if (layerClasses.count(link.classID) && link.form.kind() == ForeignReference::Form::Kind::named &&
            !isBlankName(link.form.text()))
            into.push_back(link.form.text());
}

std::vector<std::string> orderedReferencedLayerNames(const ForeignStep& step)
{
    std::vector<std::string> names;
    collectLayerNames(step.reference ? &*step.reference : nullptr, names);
    if (step.descriptor)
        for (const auto& entry : step.descriptor->entries) collectValueLayerNames(entry.value, names);
    return names;
}

std::set<std::string> referencedLayerNames(const ForeignStep& step)
{
    const auto names = orderedReferencedLayerNames(step);
    return {names.begin(), names.end()};
}

std::optional<std::string> namedLayer(const ForeignReference* reference)
{
    if (!reference) return std::nullopt;
    const auto& layerClasses = RecordedTarget::foreignLayerClasses();
    for (const auto& link : reference->links)
        if (layerClasses.count(link.classID) && link.form.kind() == ForeignReference::Form::Kind::named)
            return link.form.text();
    return std::nullopt;
}

bool changesLayerOrder(const ForeignStep& step)
{
    if (layerOrderEvents().count(step.event)) return true;
    if (step.event != "select") return false;
    const auto cls = step.targetClass();
    return cls && (*cls == "HstS" || *cls == "SnpS");
}

Reading read(const ForeignAction& action) { return evaluate(ledgerOf(action)).first; }

Diagnosis diagnose(const ForeignAction& action) { return evaluate(ledgerOf(action)).second; }

std::map<int, std::string> inferredNames(const ForeignAction& action) { return read(action).names; }

} // namespace tavrin::core::ForeignAutomaticLayerNames
