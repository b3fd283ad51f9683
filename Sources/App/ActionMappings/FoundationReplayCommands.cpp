// The replay-only commands of translated Photoshop steps. None of them is
// ever enabled or shown in a menu: they exist so that an imported action can
// store and replay the step on the run's working document.
#include "App/ActionMappings/FoundationActionMappings.h"
#include "App/ActionMappings/FoundationActionMappingsInternal.h"

#include "App/AppStrings.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/PreviousStateActionCommands.h"
#include "Core/Editing/EditContext.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tavrin::app {

using Json = nlohmann::json;
namespace json = core::json;

void to_json(Json& j, const ActionStopParameters& v)
{
    j = Json{{"message", v.message}, {"allowsContinue", v.allowsContinue}};
}

void from_json(const Json& j, ActionStopParameters& v)
{
    v = ActionStopParameters{json::string(j, "message"), json::boolean(j, "allowsContinue")};
}

void to_json(Json& j, const ActionQuickMaskParameters& v) { j = Json{{"isActive", v.isActive}}; }

void from_json(const Json& j, ActionQuickMaskParameters& v) { v = ActionQuickMaskParameters{json::boolean(j, "isActive")}; }

void to_json(Json& j, const ActionCropParameters::Fraction& v)
{
    j = Json{{"x", json::number(v.x)},
             {"y", json::number(v.y)},
             {"width", json::number(v.width)},
             {"height", json::number(v.height)}};
}

void from_json(const Json& j, ActionCropParameters::Fraction& v)
{
    v = ActionCropParameters::Fraction{json::dbl(j, "x"), json::dbl(j, "y"), json::dbl(j, "width"),
                                       json::dbl(j, "height")};
}

void to_json(Json& j, const ActionCropParameters& v)
{
    j = Json{{"deletesCroppedPixels", v.deletesCroppedPixels}};
    if (v.rect) j["rect"] = *v.rect;
}

void from_json(const Json& j, ActionCropParameters& v)
{
    ActionCropParameters out;
    out.deletesCroppedPixels = json::boolean(j, "deletesCroppedPixels");
    if (const Json* rect = json::optional(j, "rect")) out.rect = rect->get<ActionCropParameters::Fraction>();
    v = out;
}

void to_json(Json& j, const ActionResolutionParameters& v) { j = Json{{"dpi", json::number(v.dpi)}}; }

void from_json(const Json& j, ActionResolutionParameters& v) { v = ActionResolutionParameters{json::dbl(j, "dpi")}; }

namespace FoundationActionMappings {

namespace {

using core::ActionStepContext;
using core::Task;

Task<void> replayStop(ActionStepContext& context)
{
    const auto parameters = context.decode<ActionStopParameters>();
    if (!parameters.message.empty() && context.progress) (*context.progress)(std::nullopt, parameters.message);
    co_return;
}

Task<void> replayQuickMask(ActionStepContext& context)
{
    const auto parameters = context.decode<ActionQuickMaskParameters>();
    core::DocumentState& state = context.state;
    if (parameters.isActive == state.isQuickMaskActive) co_return;
    if (parameters.isActive) {
        if (!state.selection) {
            const core::PixelSize size = state.canvas.size;
            state.selection = core::Selection(core::TileGrid(core::TileFormat::r16Float, core::Float4{1, 1, 1, 1}),
                                              core::PixelRect(0, 0, size.width, size.height));
        }
        state.isQuickMaskActive = true;
        co_return;
    }
    if (state.selection && (state.selection->bounds.width < 1 || state.selection->bounds.height < 1)) {
        state.lastSelection = std::move(state.selection);
        state.selection.reset();
    }
    state.isQuickMaskActive = false;
    state.quickMaskClip.reset();
}

Task<void> replayCrop(ActionStepContext& context)
{
    const auto parameters = context.decode<ActionCropParameters>();
    const core::PixelSize size = context.state.canvas.size;
    const core::PixelRect canvas(0, 0, size.width, size.height);
    std::optional<core::PixelRect> target;
    if (const auto& r = parameters.rect) {
        const double w = static_cast<double>(size.width);
        const double h = static_cast<double>(size.height);
        const bool finite = std::isfinite(r->x) && std::isfinite(r->y) && std::isfinite(r->width) &&
                            std::isfinite(r->height);
        // A rectangle without area selects nothing, even where its enclosing
        // pixels would be one wide.
        if (finite && r->width > 0 && r->height > 0)
            target = core::PixelRect::enclosing(core::RectF{r->x * w, r->y * h, r->width * w, r->height * h})
                         .intersection(canvas);
    } else if (context.state.selection) {
        target = context.state.selection->bounds.intersection(canvas);
    }
    if (!target || target->width < 1 || target->height < 1) throw core::EditError::emptySelection();
    const core::PixelRect rect = *target;
    const bool deletes = parameters.deletesCroppedPixels;
    auto crop = [rect, deletes](core::DocumentState& state, core::EditContext& edit) {
        return edit.crop(rect, 0, deletes, state);
    };
    co_await context.update(crop);
}

Task<void> replayResolution(ActionStepContext& context)
{
    const auto parameters = context.decode<ActionResolutionParameters>();
    context.state.canvas.dpi = boundedResolution(parameters.dpi);
    co_return;
}

Task<void> replayFade(ActionStepContext& context) { return core::PreviousStateActionCommands::fade(context); }

Task<void> replayStepBack(ActionStepContext& context)
{
    core::PreviousStateActionCommands::stepBack(context);
    co_return;
}

} // namespace

double boundedResolution(double dpi)
{
    if (!std::isfinite(dpi)) return 72;
    if (dpi <= 1) return 1;
    return std::min(dpi, 1'000'000.0);
}

void registerReplayOnly(core::FeatureRegistry& registry, const std::string& id, core::LocalizedString title,
                        const std::string& symbol, std::function<Task<void>(ActionStepContext&)> replay)
{
    registry.registerCommand(core::CommandDescriptor(
        id, std::move(title), symbol, std::nullopt, {}, {}, [](core::CommandContext&) { return false; },
        std::move(replay), [](core::CommandContext&) -> Task<void> { co_return; }));
}

void registerFoundationReplayCommands(core::FeatureRegistry& registry)
{
    registerReplayOnly(registry, stopID, AppStrings::r("cmd.action.stop", "Stop with Message"),
                       "exclamationmark.bubble", replayStop);
    registerReplayOnly(registry, quickMaskID, AppStrings::r("cmd.action.quickMask", "Quick Mask Mode On or Off"),
                       "circle.dashed.inset.filled", replayQuickMask);
    registerReplayOnly(registry, cropID, AppStrings::r("cmd.action.crop", "Crop Image"), "crop", replayCrop);
    registerReplayOnly(registry, resolutionID, AppStrings::r("cmd.action.imageResolution", "Image Resolution"),
                       "ruler", replayResolution);
    registerReplayOnly(registry, std::string(core::PreviousStateActionCommands::fadeID),
                       AppStrings::r("cmd.action.fade", "Fade"), "circle.lefthalf.filled", replayFade);
    registerReplayOnly(registry, std::string(core::PreviousStateActionCommands::stepBackID),
                       AppStrings::r("cmd.action.selectPreviousState", "Select Previous History State"),
                       "arrow.uturn.backward", replayStepBack);
}

} // namespace FoundationActionMappings
} // namespace tavrin::app
