#include "Core/Actions/ImportedRunLog.h"

#include "Core/Actions/ForeignActionImporter.h"
#include "Core/Support/CoreStrings.h"

#include <algorithm>
#include <map>

namespace tavrin::core {

namespace {

using OutcomeKind = ActionStepReport::Outcome::Kind;

bool runLogSkipped(const ImportedRunLog::Line& line)
{
    return line.outcome.kind() == OutcomeKind::skipped || line.outcome.kind() == OutcomeKind::failed;
}

} // namespace

ImportedRunLog::ImportedRunLog(const ImportedActionPlan& plan, const ActionRunReport& report)
    : actionName(report.actionName), warnings(report.warnings), wasAborted(report.wasAborted)
{
    std::map<std::int64_t, const ImportedStepPlan*> byNumber;
    for (const ImportedStepPlan& step : plan.steps) byNumber.emplace(step.number, &step);
    lines.reserve(report.steps.size());
    for (const ActionStepReport& step : report.steps) {
        Line line;
        line.number = step.number;
        line.outcome = step.outcome;
        const auto it = byNumber.find(step.number);
        const ImportedStepPlan* stepPlan = it == byNumber.end() ? nullptr : it->second;
        line.label = stepPlan ? stepPlan->sourceName : step.label;
        line.fidelity = stepPlan ? stepPlan->fidelity : ForeignStepFidelity::adopted;
        if (stepPlan && stepPlan->reason)
            line.reason = stepPlan->reason;
        else if (runLogSkipped(line))
            line.reason = step.outcome.text();
        lines.push_back(std::move(line));
    }
}

std::int64_t ImportedRunLog::performedCount() const
{
    return std::count_if(lines.begin(), lines.end(), [](const Line& line) { return line.outcome.isPerformed(); });
}

std::int64_t ImportedRunLog::approximatedCount() const
{
    return std::count_if(lines.begin(), lines.end(), [](const Line& line) {
        return line.outcome.isPerformed() && line.fidelity == ForeignStepFidelity::approximated;
    });
}

std::int64_t ImportedRunLog::skippedCount() const { return std::count_if(lines.begin(), lines.end(), runLogSkipped); }

std::string ImportedRunLog::summary() const
{
    if (wasAborted) return CoreStrings::s("action.report.aborted", "Action cancelled – the document is unchanged.");
    const std::int64_t total = static_cast<std::int64_t>(lines.size());
    const std::int64_t skipped = skippedCount();
    const std::int64_t approximated = approximatedCount();
    if (skipped > 0 || approximated > 0)
        return CoreStrings::s("foreign.log.mixed",
                              "%lld of %lld steps ran, %lld of them approximated, %lld were skipped. The result is "
                              "not “almost right” – it is a different image.",
                              {performedCount(), total, approximated, skipped});
    return CoreStrings::s("foreign.log.clean", "Action finished: %lld of %lld steps, nothing skipped.",
                          {performedCount(), total});
}

} // namespace tavrin::core
