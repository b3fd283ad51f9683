#include "Core/Actions/ActionRunReport.h"

#include "Core/Support/CoreStrings.h"

#include <algorithm>
#include <functional>

namespace tavrin::core {

std::optional<std::string> ActionStepReport::Outcome::note() const
{
    if (kind_ == Kind::performedWithNote) return text_;
    return std::nullopt;
}

namespace {
std::int64_t countWhere(const std::vector<ActionStepReport>& steps, ActionStepReport::Outcome::Kind kind)
{
    return std::count_if(steps.begin(), steps.end(), [kind](const ActionStepReport& s) { return s.outcome.kind() == kind; });
}
} // namespace

std::int64_t ActionRunReport::performedCount() const
{
    return std::count_if(steps.begin(), steps.end(), [](const ActionStepReport& s) { return s.outcome.isPerformed(); });
}
std::int64_t ActionRunReport::notedCount() const { return countWhere(steps, ActionStepReport::Outcome::Kind::performedWithNote); }
std::int64_t ActionRunReport::skippedCount() const { return countWhere(steps, ActionStepReport::Outcome::Kind::skipped); }
std::int64_t ActionRunReport::failedCount() const { return countWhere(steps, ActionStepReport::Outcome::Kind::failed); }
std::int64_t ActionRunReport::disabledCount() const { return countWhere(steps, ActionStepReport::Outcome::Kind::disabled); }

bool ActionRunReport::isComplete() const { return !wasAborted && skippedCount() == 0 && failedCount() == 0; }

std::string ActionRunReport::summary() const
{
    if (wasAborted) return CoreStrings::s("action.report.aborted", "Action cancelled – the document is unchanged.");
    const auto total = std::int64_t(steps.size());
    const std::int64_t notCarriedOut = skippedCount() + failedCount();
    if (notCarriedOut > 0)
        return CoreStrings::s("action.report.incomplete",
                              "%lld of %lld steps were not carried out. The result is not “almost right” – it is a different image.",
                              {notCarriedOut, total});
    return CoreStrings::s("action.report.complete", "Action finished: %lld of %lld steps.", {performedCount(), total});
}

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::ActionStepReport>::operator()(const tavrin::core::ActionStepReport& v) const noexcept
{
    std::size_t h = std::hash<std::int64_t>{}(v.number);
    h = h * 1000003u ^ std::hash<std::string>{}(v.label);
    h = h * 1000003u ^ std::size_t(v.outcome.kind());
    return h * 1000003u ^ std::hash<std::string>{}(v.outcome.text());
}

std::size_t std::hash<tavrin::core::ActionRunReport>::operator()(const tavrin::core::ActionRunReport& v) const noexcept
{
    std::size_t h = std::hash<std::string>{}(v.actionName);
    for (const auto& step : v.steps) h = h * 1000003u ^ std::hash<tavrin::core::ActionStepReport>{}(step);
    for (const auto& warning : v.warnings) h = h * 1000003u ^ std::hash<std::string>{}(warning);
    return h * 1000003u ^ (v.wasAborted ? 1u : 0u);
}
