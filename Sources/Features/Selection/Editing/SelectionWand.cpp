// The magic wand edit and what it samples.
#include "Features/Selection/Editing/SelectionEditing.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Editing/EditContext.h"
#include "Core/Imaging/FloodFill.h"
#include "Features/Selection/SelectionStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::selection::SelectionEditing {

using namespace core;

namespace {

/// The pixel a point falls on, when it lies on the canvas; far-off and
/// non-finite points never reach an integer conversion.
std::optional<std::pair<std::int64_t, std::int64_t>> wandPixel(PointF at, PixelSize canvas)
{
    const double x = std::floor(at.x);
    const double y = std::floor(at.y);
    if (!(x >= 0 && y >= 0 && x < double(canvas.width) && y < double(canvas.height))) return std::nullopt;
    return std::pair{std::int64_t(x), std::int64_t(y)};
}

Task<void> wandBody(PointF at, WandClick click, SelectionMode mode, DocumentState& state, EditContext& edit)
{
    if (!wandPixel(at, state.canvas.size)) co_return;
    TileGrid source = co_await wandSource(state, click.sampleAllLayers, edit);
    TileGrid mask = co_await edit.floodFill(std::move(source), at, wandFloodOptions(click));
    co_await edit.setSelection(std::move(mask), mode, state);
}

} // namespace

FloodFillOptions wandFloodOptions(const WandClick& click)
{
    const float tolerance = float(std::clamp<std::int64_t>(click.tolerance, 0, 255));
    return FloodFillOptions(tolerance, click.contiguous, click.antiAlias, click.sampleSize);
}

bool liesOnCanvas(PointF at, PixelSize canvas) { return wandPixel(at, canvas).has_value(); }

Task<TileGrid> wandSource(const DocumentState& state, bool sampleAllLayers, EditContext& edit)
{
    const LayerNode* node = state.activeLayerID ? state.findNode(*state.activeLayerID) : nullptr;
    if (sampleAllLayers || !node || node->kind.kind() == LayerKind::Case::adjustment)
        co_return co_await edit.composite(state, CompositeSource::visible(), std::nullopt);
    if (node->kind.isGroup()) co_return co_await edit.composite(state, CompositeSource::layer(node->id), std::nullopt);
    const LayerPixels* pixels = state.pixels.get(node->id);
    if (pixels && pixels->color) co_return *pixels->color;
    co_return EditContext::newGrid(TileFormat::rgba16Float, Float4{0, 0, 0, 0});
}

Task<SelectionChange> magicWand(PointF at, WandClick click, SelectionMode mode, DocumentEditing& document)
{
    if (!liesOnCanvas(at, document.state().canvas.size)) co_return SelectionChange::unchanged();
    EditBody body = [at, click, mode](DocumentState& state, EditContext& edit) {
        return wandBody(at, click, mode, state, edit);
    };
    co_return co_await change(document, SelectionStrings::r("selection.undo.magicWand", "Magic Wand"),
                              std::string("wand.and.rays"), std::move(body));
}

Task<void> applyWand(PointF at, WandClick click, SelectionMode mode, DocumentState& state, EditContext& edit)
{
    co_await wandBody(at, click, mode, state, edit);
}

} // namespace tavrin::selection::SelectionEditing
