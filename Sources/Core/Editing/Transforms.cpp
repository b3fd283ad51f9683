// Moving pixels through affine matrices: one grid, one layer node with its
// linked mask, group children and content payload, and one layer by its
// identifier for feature commands.
#include "Core/Editing/EditContext.h"

#include "Core/Imaging/Resampler.h"
#include "Core/Model/SourceAvailability.h"
#include "Core/Support/CoreErrors.h"

namespace tavrin::core {

namespace {

constexpr std::int64_t kMaxTransformedPixels = (std::int64_t(1) << 59) - 1;

/// Bytes of a transformed grid covering `rect`: 8 a pixel for colour, 2 for a mask.
std::int64_t transformedBytes(const PixelRect& rect, TileFormat format)
{
    const bool isMask = format == TileFormat::r16Float;
    std::int64_t count = 0;
    if (__builtin_mul_overflow(rect.width, rect.height, &count))
        return isMask ? (std::int64_t(1) << 60) - 1 : (std::int64_t(1) << 62) - 1;
    const std::int64_t bytes = std::min(count, kMaxTransformedPixels) * 8;
    return isMask ? bytes / 4 : bytes;
}

} // namespace

Task<TileGrid> EditContext::transform(TileGrid grid, AffineTransform transform, Interpolation interpolation)
{
    if (const std::optional<PixelRect> bounds = grid.occupiedBounds()) {
        const RectF mapped = transform.apply(bounds->rectF());
        // Mapped bounds outside the limits are left for the resampler to refuse.
        if (DocumentLimits::isWithinLimits(mapped)) {
            const PixelRect rect = PixelRect::enclosing(mapped);
            if (rect.width >= 1 && rect.height >= 1) ensureAvailable(transformedBytes(rect, grid.format()));
        }
    }
    TileGrid result = co_await Resampler::transformed(std::move(grid), transform, interpolation);
    co_return result;
}

Task<void> EditContext::transformLayer(LayerID layer, AffineTransform transform, DocumentState& state)
{
    const LayerNode* node = DocumentState::find(layer, state.layers);
    if (!node) throw EditError::layerNotFound();
    if (node->locks.blocksMove()) throw EditError::layerLocked();
    co_await transformNode(*node, transform, Interpolation::bicubic, false, state);
}

Task<void> EditContext::transformNode(LayerNode node, AffineTransform matrix, Interpolation interpolation,
                                      bool rasterizeIfNeeded, DocumentState& state)
{
    const auto entry = state.pixels.find(node.id);
    const bool hadEntry = entry != state.pixels.end();
    std::optional<TileGrid> color = hadEntry ? entry->second.color : std::nullopt;
    std::optional<TileGrid> mask = hadEntry ? entry->second.mask : std::nullopt;

    switch (node.kind.kind()) {
    case LayerKind::Case::group:
        for (const LayerNode& child : node.children())
            co_await transformNode(child, matrix, interpolation, rasterizeIfNeeded, state);
        break;
    case LayerKind::Case::pixel:
        if (color) color = co_await transform(std::move(*color), matrix, interpolation);
        break;
    case LayerKind::Case::adjustment:
        break;
    case LayerKind::Case::content: {
        const OpaqueContent payload = *node.kind.payload();
        const auto found = handlers_.find(payload.typeID);
        const LayerContentHandlerType handler = found == handlers_.end() ? nullptr : found->second;
        std::optional<OpaqueContent> moved = handler ? handler->transformed(payload, matrix) : std::nullopt;
        if (moved) {
            std::unordered_set<SourceID> scope;
            for (const auto& [id, source] : sources_) scope.insert(id);
            const bool renders = SourceAvailability::withDocumentScope(
                std::move(scope), [&] { return handler->canRender(payload); });
            if (renders)
                color = co_await handler->rasterize(*moved, state.canvas, *this);
            else if (color)
                color = co_await transform(std::move(*color), matrix, interpolation);
            state.update(node.id, [&](LayerNode& n) { n.kind = LayerKind::content(*moved); });
        } else {
            if (!rasterizeIfNeeded) {
                if (!handler) throw ContentError::missingHandler(payload.typeID);
                throw ContentError::needsRasterize();
            }
            if (color) color = co_await transform(std::move(*color), matrix, interpolation);
            // Without a handler the layer stays what it is and only its last
            // rendering moves; a handler that refuses the matrix gives up the content.
            if (handler) state.update(node.id, [](LayerNode& n) { n.kind = LayerKind::pixel(); });
        }
        break;
    }
    }

    if (mask && (!node.mask || node.mask->isLinked)) {
        const Interpolation maskSampling =
            interpolation == Interpolation::nearest ? Interpolation::nearest : Interpolation::bilinear;
        mask = co_await transform(std::move(*mask), matrix, maskSampling);
    }
    if (hadEntry || color || mask) state.pixels[node.id] = LayerPixels{std::move(color), std::move(mask)};
}

} // namespace tavrin::core
