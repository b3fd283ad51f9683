#include "Core/Actions/PreviousStateActionCommands.h"

#include "Core/Editing/EditContext.h"
#include "Core/Imaging/FadeMath.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Json.h"
#include "Core/Support/MainThread.h"

#include <algorithm>
#include <set>

namespace tavrin::core {

void to_json(Json& j, const RecordedFade& v)
{
    j = Json{{"opacity", json::number(v.opacity)}, {"mode", Json(v.mode)}};
}

void from_json(const Json& j, RecordedFade& v)
{
    RecordedFade out;
    out.opacity = json::dbl(j, "opacity");
    out.mode = json::require(j, "mode").get<LayerBlendMode>();
    v = out;
}

namespace PreviousStateActionCommands {

namespace {

ActionStepSkipped skipped(std::string_view key, std::string_view english)
{
    return ActionStepSkipped(CoreStrings::s(key, english));
}

ActionStepSkipped layerMissing()
{
    return skipped("action.fade.layerMissing", "The active layer did not exist before the previous step – there is "
                                               "nothing to blend it with, so the step is skipped.");
}

/// Every tile of the canvas and every stored tile of either grid, once,
/// by row and then column.
std::vector<TileCoord> fadeCoordinates(const PixelSize& canvas, const TileGrid& old, const TileGrid& current)
{
    std::set<std::pair<std::int32_t, std::int32_t>> ordered;
    if (canvas.width > 0 && canvas.height > 0)
        for (const TileCoord& c : PixelRect{0, 0, canvas.width, canvas.height}.tileCoords()) ordered.insert({c.y, c.x});
    for (const TileGrid* grid : {&old, &current})
        for (const auto& entry : grid->tiles()) ordered.insert({entry.first.y, entry.first.x});
    std::vector<TileCoord> coords;
    coords.reserve(ordered.size());
    for (const auto& [y, x] : ordered) coords.push_back(TileCoord{x, y});
    return coords;
}

} // namespace

Task<void> fade(ActionStepContext& context)
{
    assertMainThread();
    const RecordedFade parameters = context.decode<RecordedFade>();
    if (!context.previous)
        throw skipped("action.fade.noPrevious", "“Fade” weakens the result of the step before it – in this action "
                                                "there is no such step here, so the step is skipped.");
    const DocumentState& before = context.previous->state;
    const DocumentState& working = context.state;
    if (working.isQuickMaskActive)
        throw skipped("action.fade.quickMask", "“Fade” in Quick Mask mode is not rebuilt – the step is skipped.");
    if (before.canvas.size.width != working.canvas.size.width || before.canvas.size.height != working.canvas.size.height)
        throw skipped("action.fade.canvasChanged",
                      "The step before “Fade” changed the canvas size – the two states cannot be blended pixel by "
                      "pixel, so the step is skipped.");
    const LayerID layer = context.layer();
    if (!context.edit) throw EditError::unsupported("edit context");
    const EditContext::EditableGrid editable = context.edit->editableGrid(layer, working, true);
    const TileGrid& current = editable.grid;
    if (!before.findNode(layer)) throw layerMissing();

    const LayerPixels* oldPixels = before.pixels.get(layer);
    TileGrid old(TileFormat::rgba16Float);
    if (editable.isMask) {
        if (!oldPixels || !oldPixels->mask) throw layerMissing();
        old = *oldPixels->mask;
    } else if (oldPixels && oldPixels->color) {
        old = *oldPixels->color;
    }
    if (old.format() != current.format()) throw layerMissing();
    if (old.fill() == current.fill() && current.changedTiles(old).empty())
        throw skipped("action.fade.layerUnchanged", "The step before “Fade” did not change the active layer – "
                                                    "there is nothing to fade, so the step is skipped.");

    std::optional<TileGrid> selection;
    if (working.selection) {
        context.note(CoreStrings::s("action.fade.selection",
                                    "Faded inside the active selection only. Whether Photoshop limits “Fade” to the "
                                    "selection in the same way has not been checked."));
        selection = working.selection->mask;
    }
    std::vector<TileCoord> coords = fadeCoordinates(working.canvas.size, old, current);
    const std::int64_t perTile = editable.isMask ? 65536 * 2 : 65536 * 8;
    context.edit->ensureAvailable(static_cast<std::int64_t>(coords.size()) * perTile);

    // Written so that an opacity that is not a number fades nothing
    // instead of writing NaN pixels.
    const double opacity = parameters.opacity;
    const float weight = opacity > 0 ? static_cast<float>(opacity < 1 ? opacity : 1.0) : 0.0f;
    TileGrid result = co_await FadeMath::mix(std::move(old), current, std::move(coords), std::move(selection),
                                             weight, parameters.mode);

    // A pixel layer that had no stored grid yet gets one: the faded result
    // would otherwise be computed and lost while the step reports success.
    LayerPixels& stored = context.state.pixels[layer];
    if (editable.isMask)
        stored.mask = std::move(result);
    else
        stored.color = std::move(result);
}

void stepBack(ActionStepContext& context)
{
    assertMainThread();
    if (!context.previous)
        throw skipped("action.previousState.none",
                      "“Select previous history state” needs a step before it in this action that can still be "
                      "stepped back to – there is none here, so the step is skipped.");
    DocumentState restored = context.previous->state;
    restored.holdpoints = context.state.holdpoints;
    restored.currentHoldpointID = context.state.currentHoldpointID;
    context.state = std::move(restored);
    context.consumedPreviousState = true;
}

} // namespace PreviousStateActionCommands

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::RecordedFade>::operator()(const tavrin::core::RecordedFade& v) const noexcept
{
    return std::hash<double>{}(v.opacity) * 1000003u ^ std::size_t(v.mode);
}
