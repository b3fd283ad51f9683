#include "Core/Actions/ForeignNestedActions.h"

#include "Core/Support/CoreStrings.h"

#include <algorithm>
#include <map>

namespace tavrin::core {

namespace {

enum class NestedVerdict : std::uint8_t { complete, hasGaps, cycle };

struct NestedCallEntry {
    std::size_t step = 0;
    ForeignNestedActions::Call call;
    std::optional<std::size_t> target;
};

/// The verdicts of the set's actions, each computed once. The chain of calls
/// is walked with an explicit stack, since a set may hold a million actions
/// calling one another; a loop found on the way is remembered for every
/// action on the chain, as each of them reaches it.
class NestedVerdicts {
public:
    NestedVerdicts(const std::vector<std::vector<NestedCallEntry>>& calls, const std::vector<bool>& gapFree)
        : calls_(calls), gapFree_(gapFree), memo_(calls.size()), onChain_(calls.size(), false)
    {
    }

    NestedVerdict of(std::size_t root)
    {
        if (memo_[root]) return *memo_[root];
        struct Frame {
            std::size_t action;
            std::size_t next;
            NestedVerdict verdict;
        };
        std::vector<Frame> stack;
        const auto enter = [&](std::size_t action) {
            onChain_[action] = true;
            stack.push_back({action, 0, gapFree_[action] ? NestedVerdict::complete : NestedVerdict::hasGaps});
        };
        enter(root);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const auto& entries = calls_[frame.action];
            if (frame.next == entries.size()) {
                const NestedVerdict verdict = frame.verdict;
                memo_[frame.action] = verdict;
                onChain_[frame.action] = false;
                stack.pop_back();
                if (!stack.empty() && verdict == NestedVerdict::hasGaps) stack.back().verdict = NestedVerdict::hasGaps;
                continue;
            }
            const NestedCallEntry& entry = entries[frame.next++];
            if (!entry.target) {
                frame.verdict = NestedVerdict::hasGaps;
                continue;
            }
            const std::size_t target = *entry.target;
            NestedVerdict verdict;
            if (memo_[target]) {
                verdict = *memo_[target];
            } else if (onChain_[target]) {
                verdict = NestedVerdict::cycle;
            } else {
                enter(target);
                continue;
            }
            if (verdict == NestedVerdict::hasGaps) frame.verdict = NestedVerdict::hasGaps;
            if (verdict != NestedVerdict::cycle) continue;
            for (const Frame& onStack : stack) {
                memo_[onStack.action] = NestedVerdict::cycle;
                onChain_[onStack.action] = false;
            }
            stack.clear();
        }
        return *memo_[root];
    }

private:
    const std::vector<std::vector<NestedCallEntry>>& calls_;
    const std::vector<bool>& gapFree_;
    std::vector<std::optional<NestedVerdict>> memo_;
    std::vector<bool> onChain_;
};

} // namespace

std::string ForeignResourceName::resolved(const std::string& name)
{
    if (name.rfind("$$$/", 0) != 0) return name;
    const std::size_t equals = name.find('=');
    if (equals == std::string::npos) return name;
    return name.substr(equals + 1);
}

namespace ForeignNestedActions {

std::optional<Call> call(const ForeignStep& step)
{
    if (step.event != "play") return std::nullopt;
    Call result;
    if (step.reference)
        for (const auto& link : step.reference->links) {
            if (link.form.kind() != ForeignReference::Form::Kind::named) continue;
            if (link.classID == "ASet")
                result.set = ForeignResourceName::resolved(link.form.text());
            else if (link.classID == "Actn")
                result.action = ForeignResourceName::resolved(link.form.text());
        }
    if (result.action.empty()) return std::nullopt;
    return result;
}

std::vector<ImportedActionPlan> resolve(std::vector<ImportedActionPlan> plans, const ForeignActionSet& set)
{
    const std::size_t count = set.actions.size();
    std::vector<std::vector<NestedCallEntry>> calls(count);
    bool anyCall = false;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < set.actions[i].steps.size(); ++j)
            if (set.actions[i].steps[j].event == "play") {
                calls[i].push_back({j, {}, std::nullopt});
                anyCall = true;
            }
    if (!anyCall) return plans;

    const std::string ownName = ForeignResourceName::resolved(set.name);
    std::map<std::string, std::size_t> nameIndex;
    std::vector<std::string> resolvedNames(count);
    for (std::size_t i = 0; i < count; ++i) {
        resolvedNames[i] = ForeignResourceName::resolved(set.actions[i].name);
        nameIndex.emplace(resolvedNames[i], i);
    }
    for (std::size_t i = 0; i < count; ++i)
        for (NestedCallEntry& entry : calls[i]) {
            const auto found = call(set.actions[i].steps[entry.step]);
            if (!found) continue;
            entry.call = *found;
            if (found->set && *found->set != ownName) continue;
            if (const auto it = nameIndex.find(found->action); it != nameIndex.end()) entry.target = it->second;
        }

    // Gap-free flags and the counts quoted in reasons, from the plans as handed in.
    const std::size_t planCount = std::min(count, plans.size());
    std::vector<bool> gapFree(count, true);
    std::vector<std::pair<std::int64_t, std::int64_t>> counts(count, {0, 0});
    for (std::size_t i = 0; i < planCount; ++i) {
        const auto& steps = plans[i].steps;
        for (std::size_t j = 0; j < steps.size(); ++j) {
            if (!steps[j].isEnabled) continue;
            ++counts[i].second;
            if (steps[j].fidelity == ForeignStepFidelity::adopted) ++counts[i].first;
            const bool playStep = j < set.actions[i].steps.size() && set.actions[i].steps[j].event == "play";
            if (!playStep && steps[j].fidelity != ForeignStepFidelity::adopted) gapFree[i] = false;
        }
    }

    NestedVerdicts verdicts(calls, gapFree);
    for (std::size_t i = 0; i < planCount; ++i) {
        ImportedActionPlan& plan = plans[i];
        for (const NestedCallEntry& entry : calls[i]) {
            if (entry.step >= plan.steps.size() || entry.step >= plan.action.steps.size()) continue;
            const std::string& name = entry.call.action;
            ForeignStepTranslation translation;
            if (!entry.target) {
                translation = ForeignStepTranslation::unsupported(Reasons::nestedUnknown(name));
            } else {
                const std::size_t t = *entry.target;
                const ActionStep play = ActionStep::playAction(resolvedNames[t], ownName);
                switch (verdicts.of(t)) {
                case NestedVerdict::complete: translation = ForeignStepTranslation::adopted(play); break;
                case NestedVerdict::hasGaps:
                    translation = ForeignStepTranslation::approximated(
                        play, Reasons::nestedHasGaps(name, counts[t].first, counts[t].second));
                    break;
                case NestedVerdict::cycle:
                    translation = ForeignStepTranslation::unsupported(Reasons::nestedCycle(name));
                    break;
                }
            }
            ImportedStepPlan& stepPlan = plan.steps[entry.step];
            stepPlan.fidelity = translation.fidelity;
            stepPlan.reason = translation.reason;
            stepPlan.commandID.reset();
            plan.action.steps[entry.step].step =
                translation.step ? *translation.step
                                 : ActionStep::notRecordable(stepPlan.sourceName + " \u2013 " +
                                                             translation.reason.value_or(name));
        }
    }
    return plans;
}

namespace Reasons {

std::string nestedNeedsTheSet()
{
    return CoreStrings::s("foreign.reason.nestedNeedsSet",
                          "This step plays another action. Which one, and whether it is gap-free, is only known for "
                          "the whole set.");
}

std::string nestedCycle(const std::string& action)
{
    return CoreStrings::s("foreign.reason.nestedCycle",
                          "This step plays the action “%@”, which leads back to this one – a loop. It is skipped.",
                          {action});
}

std::string nestedUnknown(const std::string& action)
{
    return CoreStrings::s("foreign.reason.nestedMissing",
                          "This step plays the action “%@”, which is not in this set – it is skipped.", {action});
}

std::string nestedHasGaps(const std::string& action, std::int64_t adopted, std::int64_t total)
{
    return CoreStrings::s("foreign.reason.nestedHasGaps",
                          "This step plays the action “%@”, and that action is not gap-free itself (%lld of %lld "
                          "steps adopted) – it runs, but skips those steps.",
                          {action, adopted, total});
}

} // namespace Reasons
} // namespace ForeignNestedActions
} // namespace tavrin::core
