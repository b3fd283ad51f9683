#include "Core/Actions/Internal/NestedActions.h"

#include "Core/Actions/Internal/ActionReportCollector.h"
#include "Core/Support/CoreStrings.h"

#include <algorithm>

namespace tavrin::core::NestedActions {

namespace {

/// What the whole expansion of one run shares.
struct Run {
    const Lookup& lookup;
    ActionReportCollector& collector;
    int counter = 0;
    /// Entries produced so far, at every level (an entry is counted once,
    /// where it is first produced).
    std::size_t produced = 0;
    bool limitWarned = false;
};

ActionStepEntry replaced(const ActionStepEntry& call, std::string title)
{
    ActionStepEntry entry = call;
    entry.step = ActionStep::notRecordable(std::move(title));
    return entry;
}

std::vector<ActionStepEntry> flatten(const RecordedAction& action, Run& run, std::vector<std::string>& callStack,
                                     int depth, int segment, std::vector<int>& segments)
{
    if (action.steps.empty()) return {};
    const bool hasCalls = std::any_of(action.steps.begin(), action.steps.end(),
                                      [](const ActionStepEntry& e) { return e.step.kind() == ActionStep::Kind::playAction; });
    if (!hasCalls) {
        segments.insert(segments.end(), action.steps.size(), segment);
        run.produced += action.steps.size();
        return action.steps;
    }

    std::vector<ActionStepEntry> out;
    out.reserve(action.steps.size());
    auto keep = [&](ActionStepEntry entry) {
        out.push_back(std::move(entry));
        segments.push_back(segment);
        ++run.produced;
    };

    for (const ActionStepEntry& entry : action.steps) {
        const ActionStep::PlayAction* call = entry.step.asPlayAction();
        if (!call) {
            keep(entry);
            continue;
        }
        const std::string& name = call->name;
        if (depth > maximumDepth) {
            keep(replaced(entry, CoreStrings::s("action.nested.tooDeep", "“%@” is nested too deeply – the call is skipped.", {name})));
            continue;
        }
        if (std::find(callStack.begin(), callStack.end(), name) != callStack.end()) {
            keep(replaced(entry, CoreStrings::s("action.nested.cycle", "“%@” calls itself in a loop – the call is skipped.", {name})));
            continue;
        }
        if (run.produced >= maximumEntries) {
            // A set of modest size can call its actions so often that the
            // flat list would not fit in memory; stop expanding here.
            if (!run.limitWarned) {
                run.limitWarned = true;
                run.collector.warnings.push_back(CoreStrings::s(
                    "action.nested.limit",
                    "The nested actions would make more than %lld steps – further calls are skipped.",
                    {static_cast<long long>(maximumEntries)}));
            }
            keep(replaced(entry, CoreStrings::s("action.nested.tooMany",
                                                "“%@” would make the action too long – the call is skipped.", {name})));
            continue;
        }
        std::shared_ptr<const RecordedAction> called = run.lookup ? run.lookup(name, call->inSet) : nullptr;
        if (!called) {
            keep(replaced(entry, CoreStrings::s("action.nested.notFound",
                                                "The action “%@” is not in the library – the call is skipped.", {name})));
            continue;
        }
        ++run.counter;
        const int calledSegment = run.counter;
        std::vector<int> calledSegments;
        callStack.push_back(name);
        std::vector<ActionStepEntry> expanded = flatten(*called, run, callStack, depth + 1, calledSegment, calledSegments);
        callStack.pop_back();
        if (expanded.empty()) {
            keep(replaced(entry, CoreStrings::s("action.nested.empty", "The action “%@” has no steps – nothing to play.", {name})));
            continue;
        }
        segments.insert(segments.end(), calledSegments.begin(), calledSegments.end());
        run.collector.warnings.push_back(
            CoreStrings::s("action.nested.played",
                           "The action “%@” was played here – its %lld steps are listed individually below.",
                           {name, static_cast<long long>(expanded.size())}));
        for (std::size_t i = 0; i < expanded.size(); ++i) {
            ActionStepEntry copy = std::move(expanded[i]);
            copy.id = ActionStepEntryID::make();
            copy.isEnabled = copy.isEnabled && entry.isEnabled;
            if (i == 0 && entry.pausesForDialog) {
                copy.pausesForDialog = true;
                if (!copy.note) copy.note = entry.note;
            }
            out.push_back(std::move(copy));
        }
    }
    return out;
}

} // namespace

Expansion expand(const RecordedAction& action, const Lookup& lookup, ActionReportCollector& collector)
{
    Run run{lookup, collector};
    std::vector<std::string> callStack;
    Expansion result;
    result.entries = flatten(action, run, callStack, 0, 0, result.segments);
    return result;
}

} // namespace tavrin::core::NestedActions
