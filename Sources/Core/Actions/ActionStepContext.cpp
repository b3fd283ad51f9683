#include "Core/Actions/ActionStepContext.h"

#include "Core/Support/CoreStrings.h"

namespace tavrin::core {

ActionStepContext::ActionStepContext(DocumentState state, EditContext* edit, std::optional<OpaqueContent> parameters,
                                     RecordedTarget target, FeatureRegistry* registry, ColorState* colors,
                                     SettingsStore* settings, OffscreenRenderer* renderer, const JobReporter* progress,
                                     std::shared_ptr<ActionPreviousState> previous)
    : state(std::move(state)), edit(edit), parameters(std::move(parameters)), target(std::move(target)),
      registry(registry), colors(colors), settings(settings), renderer(renderer), progress(progress),
      previous(std::move(previous))
{
}

LayerID ActionStepContext::layer() const
{
    auto layer = target.resolve(state);
    if (!layer) throw EditError::noActiveLayer();
    return *layer;
}

void ActionStepContext::note(const std::string& text)
{
    if (text.empty()) return;
    if (!reportNote_)
        reportNote_ = text;
    else
        *reportNote_ += " " + text;
}

EditError ActionStepContext::missingParameters()
{
    return EditError::unsupported(CoreStrings::s("action.missingParameters", "step without parameters"));
}

} // namespace tavrin::core
