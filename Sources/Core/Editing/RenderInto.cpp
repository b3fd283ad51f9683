// Rendering images and drawings into grids, compositing document values into
// new grids, and the one blending rule by which all of them write pixels.
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "Core/Editing/EditContext.h"

#include "Core/Compositing/Internal/GridImageProvider.h"
#include "Core/Imaging/CoreImageBridge.h"
#include "Core/IO/QtColorSpace.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Half.h"
#include "Core/Support/Parallel.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>

#include <limits>
#include <thread>

namespace tavrin::core {

namespace {

/// Pixels at or below this alpha count as transparent when the old alpha is kept.
constexpr float kAlphaEpsilon = 1e-6f;

template <class Body>
void forEachRow(std::int64_t height, std::int64_t width, const Body& body)
{
    if (height * width < 65536) {
        for (std::int64_t y = 0; y < height; ++y) body(y);
        return;
    }
    tbb::parallel_for(std::int64_t(0), height, [&](std::int64_t y) { body(y); });
}

/// How a clip weighs one whole tile when its coverage is the same all over
/// the tile (a solid entry, or no entry where the fill holds): a coverage of 0
/// leaves the tile as it was and 1 moves every pixel all the way, so neither
/// needs the coverage read per pixel. Nothing for a tile of varying coverage
/// or for options that do not mix by a clip.
std::optional<float> uniformClipCoverage(const RenderOptions& options, const TileCoord& coord)
{
    if (options.blend != RenderBlend::mixWithSelection || !options.clip) return std::nullopt;
    const TileGrid& mask = options.clip->mask;
    if (mask.format() != TileFormat::r16Float) return std::nullopt;
    const std::optional<TileRef> entry = mask[coord];
    if (!entry) return mask.fill()[0];
    if (entry->isSolid()) return entry->solidValue()[0];
    return std::nullopt;
}

/// The entry of `coord` once the part of the region inside it is blended:
/// untouched where the clip covers the tile with 0, blended without the clip
/// where it covers it with 1, else the pixel work with the clip's coverage.
template <class PartPixels>
std::optional<TileRef> blendedTileEntry(const TileGrid& grid, const TileCoord& coord, const PixelRect& part,
                                        const RenderOptions& options, const RenderOptions& unclipped, bool preserve,
                                        const PartPixels& pixelsOf)
{
    const std::optional<float> coverage = uniformClipCoverage(options, coord);
    if (coverage && *coverage == 0.0f) return grid[coord];
    const RenderOptions& used = coverage && *coverage == 1.0f ? unclipped : options;
    return EditContext::blendInto(grid, pixelsOf(part), used, preserve)[coord];
}

RenderOptions withoutClip(const RenderOptions& options)
{
    RenderOptions unclipped = options;
    unclipped.clip.reset();
    return unclipped;
}

} // namespace

Image EditContext::image(const TileGrid& grid, std::optional<PixelRect> region) const
{
    return GridImageProvider::image(grid, region.value_or(canvas_.rect()), canvas_.size.height);
}

bool EditContext::preservesAlpha(const RenderOptions& options) const
{
    if (!options.respectTransparencyLock || !options.layer) return false;
    const LayerNode* node = DocumentState::find(*options.layer, startState_.layers);
    return node && node->locks.contains(LayerLocks::transparency);
}

TileGrid EditContext::blendInto(const TileGrid& grid, const RGBABuffer& buffer, const RenderOptions& options,
                                bool preserveAlpha)
{
    const PixelRect& rect = buffer.rect;
    if (rect.isEmpty()) return grid;
    const std::int64_t width = rect.width;
    const bool weighted = options.blend == RenderBlend::mixWithSelection && options.clip;
    std::optional<MaskBuffer> weights;
    if (weighted) weights = options.clip->mask.readMask(rect);
    const float* w = weights ? weights->values.data() : nullptr;

    if (grid.format() == TileFormat::r16Float) {
        // Without weights a mix moves all the way: the new value replaces the old.
        const bool needsOld = options.blend == RenderBlend::sourceOver || weighted;
        MaskBuffer out = needsOld ? grid.readMask(rect) : MaskBuffer{rect, std::vector<float>(buffer.pixels.size())};
        forEachRow(rect.height, width, [&](std::int64_t y) {
            const std::size_t row = std::size_t(y * width);
            for (std::size_t i = row; i < row + std::size_t(width); ++i) {
                const Float4& n = buffer.pixels[i];
                float& v = out.values[i];
                switch (options.blend) {
                case RenderBlend::replace: v = n[0]; break;
                case RenderBlend::sourceOver: v = n[0] * n[3] + (1 - n[3]) * v; break;
                case RenderBlend::mixWithSelection: v = w ? v + w[i] * (n[0] - v) : n[0]; break;
                }
            }
        });
        return grid.writing(out);
    }

    const bool needsOld = options.blend == RenderBlend::sourceOver || weighted || preserveAlpha;
    // The new pixels replace the old ones as they are: write them straight in.
    if (!needsOld) return grid.writing(buffer);
    RGBABuffer out = grid.readRGBA(rect);
    forEachRow(rect.height, width, [&](std::int64_t y) {
        const std::size_t row = std::size_t(y * width);
        for (std::size_t i = row; i < row + std::size_t(width); ++i) {
            const Float4& n = buffer.pixels[i];
            Float4& o = out.pixels[i];
            const float oldAlpha = o[3];
            Float4 r;
            switch (options.blend) {
            case RenderBlend::replace: r = n; break;
            case RenderBlend::sourceOver:
                for (int c = 0; c < 4; ++c) r[c] = n[c] + o[c] * (1 - n[3]);
                break;
            case RenderBlend::mixWithSelection:
                if (w)
                    for (int c = 0; c < 4; ++c) r[c] = o[c] + (n[c] - o[c]) * w[i];
                else
                    r = n;
                break;
            }
            if (preserveAlpha) {
                if (r[3] <= kAlphaEpsilon) {
                    r = {0, 0, 0, oldAlpha};
                } else {
                    const float k = oldAlpha / r[3];
                    r = {r[0] * k, r[1] * k, r[2] * k, oldAlpha};
                }
            }
            o = r;
        }
    });
    return grid.writing(out);
}

Task<TileGrid> EditContext::render(Image image, TileGrid grid, PixelRect region, RenderOptions options)
{
    ensureAvailable(region);
    const bool preserve = preservesAlpha(options);
    const std::int64_t canvasHeight = canvas_.size.height;
    // Bodies are named locals: GCC 12 destroys a temporary lambda with
    // captures inside a co_await expression twice.
    auto body = [image = std::move(image), grid = std::move(grid), region, options = std::move(options), preserve,
                 canvasHeight] {
        if (region.isEmpty()) return grid;
        const std::vector<TileCoord> coords = region.tileCoords();
        const RenderOptions unclipped = withoutClip(options);
        const auto renderPart = [&](const PixelRect& part) { return CoreImageEngine::render(image, part, canvasHeight); };
        if (coords.size() == 1) {
            TileGrid result = grid;
            result.setEntry(coords[0], blendedTileEntry(grid, coords[0], region, options, unclipped, preserve, renderPart));
            return result;
        }
        // Tile by tile on the workers: every tile's part is rendered, blended
        // and turned into its entry at once, so no buffer of the whole region
        // is ever made and the blending runs in parallel too. Rendering is
        // deterministic per pixel, so the pieces equal one render of the region.
        std::vector<std::optional<TileRef>> entries(coords.size());
        tbb::parallel_for(std::size_t(0), coords.size(), [&](std::size_t i) {
            const std::optional<PixelRect> part = coords[i].rect().intersection(region);
            if (!part) {
                entries[i] = grid[coords[i]];
                return;
            }
            entries[i] = blendedTileEntry(grid, coords[i], *part, options, unclipped, preserve, renderPart);
        });
        TileGrid result = grid;
        for (std::size_t i = 0; i < coords.size(); ++i) result.setEntry(coords[i], entries[i]);
        return result;
    };
    TileGrid result = co_await runOffMain(std::move(body));
    co_return result;
}

Task<TileGrid> EditContext::draw(TileGrid grid, PixelRect region, RenderOptions options, DrawFunction draw)
{
    ensureAvailable(region);
    const QColorSpace space = qtColorSpace(canvas_.profile);
    const bool preserve = preservesAlpha(options);
    auto body = [grid = std::move(grid), region, options = std::move(options), draw = std::move(draw), space,
                 preserve] {
        if (region.isEmpty()) return grid;
        if (region.width > std::numeric_limits<int>::max() / 8 || region.height > std::numeric_limits<int>::max())
            throw EditError::tooLarge();
        QImage bitmap(int(region.width), int(region.height), QImage::Format_RGBA16FPx4_Premultiplied);
        RGBABuffer pixels{region, PixelBuffer<Float4>(std::size_t(region.width * region.height))};
        // A bitmap that cannot be made leaves the drawing transparent.
        if (!bitmap.isNull()) {
            bitmap.fill(Qt::transparent);
            bitmap.setColorSpace(space);
            {
                QPainter painter(&bitmap);
                painter.translate(double(-region.x), double(-region.y));
                if (draw) draw(painter);
            }
            for (std::int64_t y = 0; y < region.height; ++y) {
                const auto* row = reinterpret_cast<const std::uint16_t*>(bitmap.constScanLine(int(y)));
                Half::toFloat(row, pixels.pixels[std::size_t(y * region.width)].data(),
                              std::size_t(region.width) * 4);
            }
        }
        return blendInto(grid, pixels, options, preserve);
    };
    TileGrid result = co_await runOffMain(std::move(body));
    co_return result;
}

Task<TileGrid> EditContext::draw(TileGrid grid, PixelRect region, RenderOptions options, FloatRowDrawing draw)
{
    ensureAvailable(region);
    const bool preserve = preservesAlpha(options);
    auto body = [grid = std::move(grid), region, options = std::move(options), draw = std::move(draw), preserve] {
        if (region.isEmpty() || !draw.action) return grid;
        // Tile by tile on the workers, as `render` does: each tile's part is
        // drawn row by row into a buffer the worker keeps, blended and turned
        // into its entry at once, so no buffer of the whole region is made.
        const std::vector<TileCoord> coords = region.tileCoords();
        std::vector<std::optional<TileRef>> entries(coords.size());
        tbb::parallel_for(std::size_t(0), coords.size(), [&](std::size_t i) {
            const std::optional<PixelRect> part = coords[i].rect().intersection(region);
            if (!part) {
                entries[i] = grid[coords[i]];
                return;
            }
            // The blend below runs its rows in parallel; while this worker
            // waits for them it must not take up another tile, which would
            // draw into the same kept buffer under the rows being blended.
            tbb::this_task_arena::isolate([&] {
                thread_local RGBABuffer pixels;
                const std::size_t count = std::size_t(part->width * part->height);
                pixels.rect = *part;
                if (pixels.pixels.size() != count) pixels.pixels = PixelBuffer<Float4>(count);
                std::fill(pixels.pixels.begin(), pixels.pixels.end(), Float4{0, 0, 0, 0});
                for (std::int64_t y = 0; y < part->height; ++y)
                    draw.action(FloatRow{part->y + y, part->x, part->width, &pixels.pixels[std::size_t(y * part->width)]});
                entries[i] = blendInto(grid, pixels, options, preserve)[coords[i]];
            });
        });
        TileGrid result = grid;
        for (std::size_t i = 0; i < coords.size(); ++i) result.setEntry(coords[i], entries[i]);
        return result;
    };
    TileGrid result = co_await runOffMain(std::move(body));
    co_return result;
}

Task<TileGrid> EditContext::composite(DocumentState state, CompositeSource source, std::optional<PixelRect> region)
{
    const PixelRect rect = region.value_or(state.canvas.rect());
    CompositeInputs inputs = compositeInputs(std::move(state));
    ensureAvailable(rect);
    TileGrid result = co_await compositeGrid(std::move(inputs), source, rect);
    co_return result;
}

Task<TileGrid> EditContext::compositeGrid(CompositeInputs inputs, CompositeSource source, PixelRect rect)
{
    const std::vector<TileCoord> coords = rect.tileCoords();
    TileGrid grid(TileFormat::rgba16Float);
    const CompositeInputs* shared = &inputs;
    // Each tile's part is composited and turned into its grid entry on a
    // worker; the parts touch one tile each, so storing the entries is the
    // same as writing the buffers one after another.
    auto part = [shared, source, rect, empty = grid](const TileCoord& coord) -> std::optional<TileRef> {
        const std::optional<PixelRect> inside = coord.rect().intersection(rect);
        if (!inside) return std::nullopt;
        const RGBABuffer pixels = Compositor::composite(*shared, source, *inside, Threading::single);
        return empty.tileRef(pixels, coord);
    };
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    const std::vector<std::optional<TileRef>> entries = co_await parallelMap(coords, processors, std::move(part));
    for (std::size_t i = 0; i < coords.size(); ++i)
        if (entries[i]) grid.setEntry(coords[i], entries[i]);
    co_return grid;
}

} // namespace tavrin::core
