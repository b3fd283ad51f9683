// Operations that change the size or orientation of the whole document:
// crop, canvas size with its colour extension, image size, and turning or
// mirroring the canvas.
#include "Features/Transform/Operations/TransformLimits.h"
#include "Features/Transform/Operations/TransformOps.h"

#include "Core/Imaging/Image.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/Support/CoreErrors.h"

#include <algorithm>
#include <cmath>

namespace tavrin::transform::TransformOps {

using core::ContentError;
using core::DocumentState;
using core::Interpolation;
using core::LayerKind;
using core::LayerNode;
using core::PixelRect;
using core::PixelSize;
using core::TileGrid;

namespace {

/// Farthest an anchored canvas may move its old image, in pixels.
constexpr double kAnchorOffsetLimit = 1200000;

Interpolation documentMaskInterpolation(Interpolation interpolation)
{
    return interpolation == Interpolation::nearest ? Interpolation::nearest : Interpolation::bilinear;
}

/// Resamples the layer's colour grid (when `withColor`) and mask grid and
/// writes the entry back; a layer without an entry or grid is passed over.
core::Task<void> transformStoredGrids(core::LayerID layer, core::AffineTransform matrix, Interpolation interpolation,
                                      bool withColor, DocumentState& state, core::EditContext& edit)
{
    const core::LayerPixels* stored = state.pixels.get(layer);
    if (!stored) co_return;
    core::LayerPixels entry = *stored;
    if (withColor && entry.color)
        entry.color = co_await edit.transform(std::move(*entry.color), matrix, interpolation);
    if (entry.mask)
        entry.mask = co_await edit.transform(std::move(*entry.mask), matrix, documentMaskInterpolation(interpolation));
    state.pixels[layer] = std::move(entry);
}

/// The selection resampled onto the new canvas; nothing when none of it lands there.
core::Task<std::optional<core::Selection>> transformedSelection(std::optional<core::Selection> selection,
                                                               core::AffineTransform matrix,
                                                               Interpolation interpolation, PixelSize canvas,
                                                               core::EditContext& edit)
{
    if (!selection) co_return std::nullopt;
    TileGrid mask = co_await edit.transform(std::move(selection->mask), matrix, documentMaskInterpolation(interpolation));
    const std::optional<PixelRect> bounds = co_await core::MaskOps::exactBounds(mask, PixelRect(canvas));
    if (!bounds) co_return std::nullopt;
    co_return core::Selection(std::move(mask), *bounds);
}

enum class ContentTransformOutcome : std::uint8_t { done, needsRasterize, missingHandler };

core::Task<ContentTransformOutcome> transformContentNode(const LayerNode& node, core::AffineTransform matrix,
                                                         DocumentState& state, core::EditContext& edit)
{
    std::exception_ptr failure;
    ContentTransformOutcome outcome = ContentTransformOutcome::done;
    try {
        co_await edit.transformLayer(node.id, matrix, state);
    } catch (const ContentError& e) {
        if (e.kind() == ContentError::Kind::needsRasterize)
            outcome = ContentTransformOutcome::needsRasterize;
        else if (e.kind() == ContentError::Kind::missingHandler)
            outcome = ContentTransformOutcome::missingHandler;
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    co_return outcome;
}

/// One content layer: through its handler with its locks lifted for the
/// turn; rasterized when the handler cannot follow; its stored grids moved
/// when no handler is registered. The locks are back on every path.
core::Task<void> transformDocumentContent(LayerNode node, core::AffineTransform matrix, Interpolation interpolation,
                                          DocumentState& state, core::EditContext& edit)
{
    const core::LayerLocks locks = node.locks;
    state.update(node.id, [](LayerNode& n) { n.locks = core::LayerLocks(); });
    std::exception_ptr failure;
    try {
        const ContentTransformOutcome outcome = co_await transformContentNode(node, matrix, state, edit);
        switch (outcome) {
        case ContentTransformOutcome::done:
            if (node.mask && !node.mask->isLinked) {
                const core::LayerPixels* stored = state.pixels.get(node.id);
                if (stored && stored->mask) {
                    core::LayerPixels entry = *stored;
                    entry.mask = co_await edit.transform(std::move(*entry.mask), matrix,
                                                         documentMaskInterpolation(interpolation));
                    state.pixels[node.id] = std::move(entry);
                }
            }
            break;
        case ContentTransformOutcome::needsRasterize:
            co_await edit.rasterizeContentLayer(node.id, state);
            co_await transformStoredGrids(node.id, matrix, interpolation, true, state, edit);
            break;
        case ContentTransformOutcome::missingHandler:
            co_await transformStoredGrids(node.id, matrix, interpolation, true, state, edit);
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    state.update(node.id, [locks](LayerNode& n) { n.locks = locks; });
    if (failure) std::rethrow_exception(failure);
}

/// Multiples of a quarter turn (within 1e-9 of one): 0 … 3 clockwise.
std::optional<int> quarterTurns(double remainder)
{
    const double q = remainder / 90;
    const double n = std::round(q);
    if (!(std::fabs(q - n) < 1e-9)) return std::nullopt;
    return int(std::int64_t(n) & 3);
}

/// Paints the added bands of the bottom pixel layer with the opaque colour,
/// under whatever pixels the layer already has there.
core::Task<void> fillAddedBands(core::RGBAColor color, PixelRect oldPlace, PixelSize size, DocumentState& state,
                                core::EditContext& edit)
{
    if (state.layers.empty()) co_return;
    const LayerNode& bottom = state.layers.front();
    if (bottom.kind.kind() != LayerKind::Case::pixel || bottom.locks.blocksPixelEdits()) co_return;
    const std::vector<PixelRect> bands = subtract(oldPlace, PixelRect(size));
    if (bands.empty()) co_return;
    const core::LayerID target = bottom.id;
    const core::LayerPixels* stored = state.pixels.get(target);
    TileGrid grid = stored && stored->color ? *stored->color
                                            : core::EditContext::newGrid(core::TileFormat::rgba16Float, {0, 0, 0, 0});
    const core::RenderOptions replacing(core::RenderBlend::replace, std::nullopt, std::nullopt);
    const std::int64_t canvasHeight = edit.canvas().size.height;
    for (const PixelRect& band : bands) {
        const core::RectF engineBand = core::DocumentGeometry::engineRect(band, canvasHeight);
        const core::Image paint = core::Image::solid({color.r, color.g, color.b, 1}).cropped(engineBand);
        const core::Image result = edit.image(grid, band).composited(paint).cropped(engineBand);
        grid = co_await edit.render(result, std::move(grid), band, replacing);
    }
    if (stored) {
        core::LayerPixels entry = *stored;
        entry.color = std::move(grid);
        state.pixels[target] = std::move(entry);
    } else {
        state.pixels[target] = core::LayerPixels{std::move(grid), std::nullopt};
    }
}

} // namespace

bool ExtensionFill::operator==(const ExtensionFill& other) const
{
    if (color.has_value() != other.color.has_value()) return false;
    if (!color) return true;
    return color->r == other.color->r && color->g == other.color->g && color->b == other.color->b &&
           color->a == other.color->a;
}

void validateAnchor(core::UnitPoint anchor, PixelSize from, PixelSize to)
{
    const double dx = anchor.x * double(to.width - from.width);
    const double dy = anchor.y * double(to.height - from.height);
    auto usable = [](double v) { return std::isfinite(v) && std::fabs(std::round(v)) <= kAnchorOffsetLimit; };
    if (!usable(dx) || !usable(dy)) throw TransformError::invalidSize();
}

core::Task<void> crop(CropBox box, bool deleteCroppedPixels, DocumentState& state, core::EditContext& edit,
                      std::uint64_t physicalMemory)
{
    const PixelRect r = box.pixelRect();
    if (r.width < 1 || r.width > TransformLimits::maxDimension || r.height < 1 ||
        r.height > TransformLimits::maxDimension || !std::isfinite(box.angle))
        throw TransformError::invalidSize();
    // The new canvas must be one the program can render and export.
    TransformLimits::validateCanvas(PixelSize{r.width, r.height}, physicalMemory);
    co_await edit.crop(r, box.angle, deleteCroppedPixels, state);
}

core::Task<void> canvasSize(PixelSize size, core::UnitPoint anchor, ExtensionFill fill, DocumentState& state,
                            core::EditContext& edit, std::uint64_t physicalMemory)
{
    TransformLimits::validateCanvas(size, physicalMemory);
    const PixelSize old = state.canvas.size;
    validateAnchor(anchor, old, size);
    const auto dx = std::int64_t(std::round(anchor.x * double(size.width - old.width)));
    const auto dy = std::int64_t(std::round(anchor.y * double(size.height - old.height)));
    co_await edit.resizeCanvas(size, anchor, state);
    if (!fill.color) co_return;
    co_await fillAddedBands(*fill.color, PixelRect(dx, dy, old.width, old.height), size, state, edit);
}

core::Task<void> imageSize(PixelSize size, double dpi, Interpolation interpolation, DocumentState& state,
                           core::EditContext& edit, std::uint64_t physicalMemory)
{
    TransformLimits::validateCanvas(size, physicalMemory);
    co_await edit.resample(size, interpolation, state);
    if (std::isfinite(dpi) && dpi > 0)
        state.canvas.dpi = std::clamp(dpi, TransformLimits::resolutionRange.lowerBound,
                                      TransformLimits::resolutionRange.upperBound);
}

core::Task<void> transformDocument(core::AffineTransform matrix, PixelSize newSize, Interpolation interpolation,
                                   DocumentState& state, core::EditContext& edit)
{
    const std::vector<LayerNode> nodes = state.allNodes();
    for (const LayerNode& node : nodes) {
        switch (node.kind.kind()) {
        case LayerKind::Case::pixel:
            co_await transformStoredGrids(node.id, matrix, interpolation, true, state, edit);
            break;
        case LayerKind::Case::content:
            co_await transformDocumentContent(node, matrix, interpolation, state, edit);
            break;
        default:
            // Groups and adjustment layers: only their own mask.
            co_await transformStoredGrids(node.id, matrix, interpolation, false, state, edit);
            break;
        }
    }
    state.canvas.size = newSize;
    state.selection = co_await transformedSelection(std::move(state.selection), matrix, interpolation, newSize, edit);
    state.lastSelection =
        co_await transformedSelection(std::move(state.lastSelection), matrix, interpolation, newSize, edit);
}

core::Task<void> rotateCanvas(OrthogonalTransform turn, DocumentState& state, core::EditContext& edit)
{
    const auto [matrix, size] = Orthogonal::canvasMatrix(turn, state.canvas.size);
    co_await transformDocument(matrix, size, Interpolation::nearest, state, edit);
}

PixelSize rotatedCanvasSize(PixelSize size, double degrees)
{
    const double w = double(size.width), h = double(size.height);
    const core::AffineTransform m = core::AffineTransform::translation(-w / 2, -h / 2)
                                        .concatenating(core::AffineTransform::rotation(degrees * 3.141592653589793 / 180));
    const core::RectF box = m.apply(core::RectF{0, 0, w, h});
    return {std::int64_t(std::ceil(box.standardWidth() - 0.000001)),
            std::int64_t(std::ceil(box.standardHeight() - 0.000001))};
}

core::Task<void> rotateCanvas(double degrees, Interpolation interpolation, DocumentState& state,
                              core::EditContext& edit, std::uint64_t physicalMemory)
{
    if (!std::isfinite(degrees)) throw TransformError::invalidSize();
    const double e = std::fmod(degrees, 360.0);
    if (const std::optional<int> turns = quarterTurns(e)) {
        switch (*turns) {
        case 1: co_await rotateCanvas(OrthogonalTransform::rotate90CW, state, edit); break;
        case 2: co_await rotateCanvas(OrthogonalTransform::rotate180, state, edit); break;
        case 3: co_await rotateCanvas(OrthogonalTransform::rotate90CCW, state, edit); break;
        default: break;
        }
        co_return;
    }
    const PixelSize old = state.canvas.size;
    const PixelSize size = rotatedCanvasSize(old, e);
    TransformLimits::validateCanvas(size, physicalMemory);
    const core::AffineTransform matrix =
        core::AffineTransform::translation(-double(old.width) / 2, -double(old.height) / 2)
            .concatenating(core::AffineTransform::rotation(e * 3.141592653589793 / 180))
            .concatenating(core::AffineTransform::translation(double(size.width) / 2, double(size.height) / 2));
    co_await transformDocument(matrix, size, interpolation, state, edit);
}

} // namespace tavrin::transform::TransformOps
