#include "Core/Actions/Internal/ActionReportCollector.h"

namespace tavrin::core {

void ActionReportCollector::add(ActionStepReport report)
{
    if (pendingNote && report.outcome.kind() == ActionStepReport::Outcome::Kind::performed)
        report.outcome = ActionStepReport::Outcome::performedWithNote(*pendingNote);
    steps.push_back(std::move(report));
    pendingNote.reset();
}

void ActionReportCollector::note(const std::string& text)
{
    if (!pendingNote)
        pendingNote = text;
    else
        *pendingNote += " " + text;
}

ActionRunReport ActionReportCollector::report(std::string actionName) const
{
    return ActionRunReport{std::move(actionName), steps, warnings, aborted};
}

} // namespace tavrin::core
