// Moving, scaling, turning or skewing the selected pixels of one layer: lift
// them off the layer's edit target, clear what was lifted by the selection's
// coverage, transform the lifted pixels and the outline by one matrix and put
// them down at the new place.
#include "Features/Transform/Operations/TransformOps.h"

#include "Core/Support/CoreErrors.h"

namespace tavrin::transform::TransformOps {

using core::EditContext;
using core::Image;
using core::Interpolation;
using core::PixelRect;
using core::RenderBlend;
using core::RenderOptions;
using core::TileFormat;
using core::TileGrid;

core::Task<void> transformSelectionContent(core::LayerID layer, core::AffineTransform matrix,
                                           Interpolation interpolation, core::DocumentState& state,
                                           EditContext& edit)
{
    if (!state.selection) throw core::EditError::emptySelection();
    const core::Selection selection = *state.selection;
    const EditContext::EditableGrid target = edit.editableGrid(layer, state, false);

    // Only the part of the selection on the canvas is lifted; selected pixels
    // beyond the canvas edge stay where they are.
    const std::optional<PixelRect> found = state.canvas.rect().intersection(selection.bounds);
    if (!found) throw core::EditError::emptySelection();
    const PixelRect region = *found;
    const core::RectF engineRegion = core::DocumentGeometry::engineRect(region, edit.canvas().size.height);
    const Interpolation maskSampling =
        interpolation == Interpolation::nearest ? Interpolation::nearest : Interpolation::bilinear;

    const Image source = edit.image(target.grid, region);
    const Image coverage = edit.image(selection.mask, region);

    // The new outline.
    TileGrid movedSelection = co_await edit.transform(selection.mask, matrix, maskSampling);

    // The lifted area mixed towards transparent (a mask towards 0) by the coverage.
    const Image transparent = Image::solid({0, 0, 0, 0}).cropped(engineRegion);
    const RenderOptions clearing(RenderBlend::mixWithSelection, selection, std::nullopt);
    TileGrid cleared = co_await edit.render(transparent, target.grid, region, clearing);

    // The lifted pixels, weighted by the coverage, moved to their new place.
    const RenderOptions replacing(RenderBlend::replace, std::nullopt, std::nullopt);
    TileGrid floating;
    if (!target.isMask) {
        const Image lifted = source.blendedWithMask(Image::empty(), coverage).cropped(engineRegion);
        TileGrid empty = EditContext::newGrid(TileFormat::rgba16Float, {0, 0, 0, 0});
        TileGrid liftedGrid = co_await edit.render(lifted, std::move(empty), region, replacing);
        floating = co_await edit.transform(std::move(liftedGrid), matrix, interpolation);
    } else {
        const Image lifted = source.multiplyCompositing(coverage).cropped(engineRegion);
        TileGrid empty = EditContext::newGrid(TileFormat::r16Float, {0, 0, 0, 0});
        TileGrid liftedGrid = co_await edit.render(lifted, std::move(empty), region, replacing);
        floating = co_await edit.transform(std::move(liftedGrid), matrix, maskSampling);
    }

    // Putting down.
    TileGrid result = std::move(cleared);
    if (!target.isMask) {
        // The moved pixels lie over whatever the layer holds at the destination.
        if (const std::optional<PixelRect> bounds = floating.occupiedBounds()) {
            const Image moved = edit.image(floating, *bounds);
            const RenderOptions over(RenderBlend::sourceOver, std::nullopt, std::nullopt);
            result = co_await edit.render(moved, std::move(result), *bounds, over);
        }
    } else if (const std::optional<PixelRect> outline = movedSelection.occupiedBounds()) {
        // Inside the moved outline the mask takes the moved values, outside
        // it keeps the cleared mask, soft edges mixed by the coverage:
        // F' + G1 × (1 − S').
        PixelRect area = *outline;
        if (const std::optional<PixelRect> moved = floating.occupiedBounds()) area = area.united(*moved);
        const Image kept = edit.image(movedSelection, area).colorInverted().multiplyCompositing(edit.image(result, area));
        const Image combined = edit.image(floating, area).additionCompositing(kept);
        result = co_await edit.render(combined, std::move(result), area, replacing);
    }

    core::LayerPixels& entry = state.pixels[layer];
    if (target.isMask)
        entry.mask = std::move(result);
    else
        entry.color = std::move(result);
    std::optional<TileGrid> outline = std::move(movedSelection);
    co_await edit.setSelection(std::move(outline), core::SelectionMode::replace, state);
}

} // namespace tavrin::transform::TransformOps
