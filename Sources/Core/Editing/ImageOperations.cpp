// Filters, adjustments and other image operations applied to a layer, its
// mask or (with the quick mask on) the selection mask: chunk by chunk off the
// main thread, always reading the grid as it was before the operation, and
// blended back under the selection.
#include "Core/Editing/EditContext.h"

#include "Core/Compositing/Internal/GridImageProvider.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"

namespace tavrin::core {

namespace {

/// Operations work in squares of at most this many pixels a side, so no
/// intermediate image or buffer grows with the region.
constexpr std::int64_t kChunk = 2048;

constexpr std::int64_t kMaxCountedPixels = (std::int64_t(1) << 59) - 1;

/// Bytes of a region at 8 bytes a pixel (colour) or 2 (mask), saturating.
std::int64_t regionBytes(const PixelRect& region, bool isMask)
{
    std::int64_t count = 0;
    if (__builtin_mul_overflow(region.width, region.height, &count))
        return isMask ? (std::int64_t(1) << 60) - 1 : (std::int64_t(1) << 62) - 1;
    return std::min(count, kMaxCountedPixels) * (isMask ? 2 : 8);
}

/// The chunks of a region: rows from the top, each row from the left.
std::vector<PixelRect> chunks(const PixelRect& region)
{
    std::vector<PixelRect> result;
    if (region.isEmpty()) return result;
    for (std::int64_t y = region.y; y < region.maxY(); y += kChunk)
        for (std::int64_t x = region.x; x < region.maxX(); x += kChunk)
            result.emplace_back(x, y, std::min(kChunk, region.maxX() - x), std::min(kChunk, region.maxY() - y));
    return result;
}

/// A document rectangle in the engine space of a canvas `canvasHeight` high.
PixelRect engineChunk(const PixelRect& chunk, std::int64_t canvasHeight)
{
    return PixelRect(chunk.x, saturatingSub(canvasHeight, chunk.maxY()), chunk.width, chunk.height);
}

struct ChunkJob {
    TileGrid grid;
    PixelRect region;
    std::int64_t margin = 0;
    FilterRenderContext context;
    std::int64_t canvasHeight = 0;
    std::optional<Selection> clip;
    bool preserveAlpha = false;
    EditContext::ImageOperation operation;

    TileGrid operator()() const
    {
        RenderOptions options(RenderBlend::mixWithSelection, clip, std::nullopt);
        options.respectTransparencyLock = false;
        TileGrid result = grid;
        // One buffer serves every chunk of its size: rendering writes each of
        // its pixels, so it needs no clearing in between.
        RGBABuffer pixels;
        for (const PixelRect& chunk : chunks(region)) {
            checkCancellation();
            const PixelRect inputRect = chunk.insetBy(-margin, -margin);
            // Every chunk reads the grid as it was before the operation.
            const Image input = inputRect.isEmpty() ? Image::empty()
                                                    : GridImageProvider::image(grid, inputRect, canvasHeight);
            const Image output = operation(input, context);
            if (pixels.rect.size() != chunk.size()) pixels = RGBABuffer::uninitialized(chunk);
            pixels.rect = chunk;
            output.render(engineChunk(chunk, canvasHeight), pixels.pixels.front().data(), chunk.width * 4);
            result = EditContext::blendInto(result, pixels, options, preserveAlpha);
        }
        return result;
    }
};

} // namespace

Task<void> EditContext::applyAdjustment(std::string typeID, std::string payload, LayerID layer,
                                        DocumentState& state)
{
    const auto it = resolver_.types.find(typeID);
    if (it == resolver_.types.end() || !it->second) throw EditError::missingAdjustment(typeID);
    const AdjustmentType type = it->second;
    const OpaqueContent content(typeID, type->currentVersion(), std::move(payload));
    // Decoding the parameters once up front lets a damaged payload fail before
    // any pixel work: applying to the empty image only builds a recipe.
    (void)type->applyErased(Image::empty(), content, FilterRenderContext(state.canvas, 1, 0));
    MarginFunction margin = [type, content](double scale) { return type->marginErased(content, scale); };
    ImageOperation operation = [type, content](const Image& input, const FilterRenderContext& context) {
        return type->applyErased(input, content, context);
    };
    co_await applyImageOperation(layer, state, std::move(margin), std::move(operation));
}

Task<void> EditContext::applyImageOperation(LayerID layer, DocumentState& state, MarginFunction margin,
                                            ImageOperation operation)
{
    if (state.isQuickMaskActive) {
        co_await applyToQuickMask(state, std::move(margin), std::move(operation));
        co_return;
    }
    EditableGrid target = editableGrid(layer, state, true);
    const PixelRect canvasRect = state.canvas.rect();
    PixelRect region = canvasRect;
    if (state.selection) {
        const std::optional<PixelRect> inside = state.selection->bounds.intersection(canvasRect);
        if (!inside) throw EditError::emptySelection();
        region = *inside;
    }
    if (region.width >= 1 && region.height >= 1) ensureAvailable(regionBytes(region, target.isMask));

    bool preserve = false;
    if (!target.isMask)
        if (const LayerNode* node = DocumentState::find(layer, state.layers))
            preserve = node->locks.contains(LayerLocks::transparency);

    ChunkJob job{std::move(target.grid),
                 region,
                 std::max<std::int64_t>(0, margin ? margin(1) : 0),
                 FilterRenderContext(state.canvas, 1, 0),
                 state.canvas.size.height,
                 state.selection,
                 preserve,
                 std::move(operation)};
    TileGrid result = co_await runOffMain(std::move(job));

    LayerPixels& pixels = state.pixels[layer];
    if (target.isMask)
        pixels.mask = std::move(result);
    else
        pixels.color = std::move(result);
}

Task<void> EditContext::applyToQuickMask(DocumentState& state, MarginFunction margin, ImageOperation operation)
{
    TileGrid grid = state.selection ? state.selection->mask : TileGrid::mask(1);
    const PixelRect canvasRect = state.canvas.rect();
    PixelRect region = canvasRect;
    if (state.quickMaskClip) {
        const std::optional<PixelRect> inside = state.quickMaskClip->bounds.intersection(canvasRect);
        if (!inside) throw EditError::emptySelection();
        region = *inside;
    }
    if (region.width >= 1 && region.height >= 1) ensureAvailable(regionBytes(region, true));

    ChunkJob job{std::move(grid),
                 region,
                 std::max<std::int64_t>(0, margin ? margin(1) : 0),
                 FilterRenderContext(state.canvas, 1, 0),
                 state.canvas.size.height,
                 state.quickMaskClip,
                 false,
                 std::move(operation)};
    TileGrid mask = co_await runOffMain(std::move(job));
    auto measure = [&mask, canvasRect] { return MaskOps::exactBoundsSync(mask, canvasRect); };
    const std::optional<PixelRect> bounds = co_await runOffMain(std::move(measure));
    // The selection stays even when nothing is left selected.
    state.selection = Selection(std::move(mask), bounds.value_or(PixelRect(0, 0, 0, 0)));
}

} // namespace tavrin::core
