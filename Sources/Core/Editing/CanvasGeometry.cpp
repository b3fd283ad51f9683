// Whole-document geometry: moving everything by whole pixels, changing the
// canvas size about an anchor, resampling to a new pixel size, and cropping.
#include "Core/Editing/EditContext.h"

#include "Core/Imaging/MaskOps.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"

#include <cmath>
#include <numbers>

namespace tavrin::core {

namespace {

/// The record with its bounds measured again within `canvas`; none when its
/// mask covers nothing there. The mask itself is kept uncut.
Task<std::optional<Selection>> remeasured(Selection selection, PixelRect canvas)
{
    auto body = [&selection, canvas] { return MaskOps::exactBoundsSync(selection.mask, canvas); };
    const std::optional<PixelRect> bounds = co_await runOffMain(std::move(body));
    if (!bounds) co_return std::nullopt;
    selection.bounds = *bounds;
    co_return selection;
}

void translate(std::optional<Selection>& selection, std::int64_t dx, std::int64_t dy)
{
    if (!selection) return;
    selection->mask = selection->mask.translated(dx, dy);
    selection->bounds.x = saturatingAdd(selection->bounds.x, dx);
    selection->bounds.y = saturatingAdd(selection->bounds.y, dy);
}

/// Whole-number rounding with halves away from zero.
std::int64_t roundedOffset(double value) { return std::int64_t(std::round(value)); }

} // namespace

Task<void> EditContext::translateAll(std::int64_t dx, std::int64_t dy, DocumentState& state)
{
    if (dx == 0 && dy == 0) co_return;
    const AffineTransform matrix = AffineTransform::translation(double(dx), double(dy));
    const std::vector<LayerNode> nodes = state.layers;
    for (const LayerNode& node : nodes) co_await transformNode(node, matrix, Interpolation::nearest, true, state);
    translate(state.selection, dx, dy);
    translate(state.lastSelection, dx, dy);
    translate(state.quickMaskClip, dx, dy);
}

Task<void> EditContext::resizeCanvas(PixelSize size, UnitPoint anchor, DocumentState& state)
{
    const PixelSize old = state.canvas.size;
    const std::int64_t dx = roundedOffset(anchor.x * double(size.width - old.width));
    const std::int64_t dy = roundedOffset(anchor.y * double(size.height - old.height));
    co_await translateAll(dx, dy, state);
    state.canvas.size = size;
    const PixelRect canvasRect(size);
    if (state.selection) state.selection = co_await remeasured(std::move(*state.selection), canvasRect);
    if (state.quickMaskClip) state.quickMaskClip = co_await remeasured(std::move(*state.quickMaskClip), canvasRect);
}

Task<void> EditContext::resample(PixelSize size, Interpolation interpolation, DocumentState& state)
{
    const PixelSize old = state.canvas.size;
    if (size == old || old.width < 1 || old.height < 1) co_return;
    if (size.width >= 1 && size.height >= 1) ensureAvailable(layerBytes(PixelRect(size)));
    const AffineTransform matrix =
        AffineTransform::scale(double(size.width) / double(old.width), double(size.height) / double(old.height));
    // Content handlers that render again do so for the new canvas.
    state.canvas.size = size;
    const std::vector<LayerNode> nodes = state.layers;
    for (const LayerNode& node : nodes) co_await transformNode(node, matrix, interpolation, true, state);
    const PixelRect canvasRect(size);
    std::optional<Selection>* const records[] = {&state.selection, &state.quickMaskClip};
    for (std::optional<Selection>* record : records) {
        if (!*record) continue;
        Selection selection = std::move(**record);
        selection.mask = co_await transform(std::move(selection.mask), matrix, Interpolation::bilinear);
        *record = co_await remeasured(std::move(selection), canvasRect);
    }
    state.lastSelection.reset();
}

Task<void> EditContext::crop(PixelRect rect, double rotation, bool deleteCroppedPixels, DocumentState& state)
{
    if (rect.width <= 0 || rect.height <= 0) co_return;
    // The same bound as a new canvas from the canvas-size and image-size commands.
    if (rect.width > DocumentLimits::maxCanvasEdge || rect.height > DocumentLimits::maxCanvasEdge)
        throw EditError::tooLarge();

    AffineTransform matrix;
    if (rotation == 0) {
        co_await translateAll(saturatingSub(0, rect.x), saturatingSub(0, rect.y), state);
    } else {
        const double cx = double(rect.x) + double(rect.width) / 2, cy = double(rect.y) + double(rect.height) / 2;
        const double phi = rotation * std::numbers::pi / 180;
        matrix = AffineTransform::translation(-cx, -cy)
                     .concatenating(AffineTransform::rotation(-phi))
                     .concatenating(AffineTransform::translation(double(rect.width) / 2, double(rect.height) / 2));
        const std::vector<LayerNode> nodes = state.layers;
        for (const LayerNode& node : nodes) co_await transformNode(node, matrix, Interpolation::bicubic, true, state);
    }

    state.canvas.size = PixelSize{rect.width, rect.height};
    const PixelRect canvasRect(state.canvas.size);
    if (deleteCroppedPixels) {
        for (auto& [id, pixels] : state.pixels) {
            if (pixels.color) pixels.color = pixels.color->clipped(canvasRect);
            if (pixels.mask) pixels.mask = pixels.mask->clipped(canvasRect);
        }
    }

    if (state.isQuickMaskActive && state.selection) {
        Selection selection = std::move(*state.selection);
        if (rotation != 0)
            selection.mask = co_await transform(std::move(selection.mask), matrix, Interpolation::bilinear);
        state.selection = co_await remeasured(std::move(selection), canvasRect);
    } else {
        state.selection.reset();
    }
    state.quickMaskClip.reset();
    state.lastSelection.reset();
}

} // namespace tavrin::core
