#include "Core/Painting/PrefilledProvider.h"

#include "Core/Painting/BrushStrokeOverlay.h"
#include "Core/Painting/BrushStrokeSession.h"
#include "Core/Support/Half.h"

#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace tavrin::core {

namespace {

PixelRect blockRect(const PixelRect& region, std::int64_t key)
{
    const PixelRect block(region.x + (key % 65536) * PrefilledProvider::blockSide,
                          region.y + (key / 65536) * PrefilledProvider::blockSide, PrefilledProvider::blockSide,
                          PrefilledProvider::blockSide);
    return block.intersection(region).value_or(PixelRect());
}

float throughHalf(float v) { return Half::toFloat(Half::fromFloat(v)); }

} // namespace

PrefilledProvider::PrefilledProvider(const PixelRect& region, const std::vector<PixelRect>& needed, Fill fill)
    : region_(region), fill_(std::move(fill))
{
    std::set<std::int64_t> keys;
    for (const PixelRect& r : needed) {
        const std::optional<PixelRect> part = r.intersection(region);
        if (!part) continue;
        for (std::int64_t row = (part->y - region.y) / blockSide; row <= (part->maxY() - 1 - region.y) / blockSide; ++row)
            for (std::int64_t col = (part->x - region.x) / blockSide; col <= (part->maxX() - 1 - region.x) / blockSide;
                 ++col)
                keys.insert(row * 65536 + col);
    }
    std::vector<std::int64_t> kept(keys.begin(), keys.end());
    if (kept.size() > maxBlocks) kept.resize(maxBlocks);
    std::vector<std::vector<float>> buffers(kept.size());
    tbb::parallel_for(std::size_t(0), kept.size(), [&](std::size_t i) {
        const PixelRect block = blockRect(region_, kept[i]);
        if (block.isEmpty()) return;
        buffers[i].resize(std::size_t(block.width * block.height * 4));
        fill_(block, buffers[i].data(), block.width * 4);
    });
    for (std::size_t i = 0; i < kept.size(); ++i) pieces_.emplace(kept[i], std::move(buffers[i]));
}

std::vector<PixelRect> PrefilledProvider::neededArea(const std::vector<TileCoord>& coords, std::int64_t dilate)
{
    std::vector<PixelRect> out;
    for (const auto& run : BrushStrokeSession::tileRuns(coords)) {
        const TileCoord first = run.front();
        const std::int64_t n = std::int64_t(run.size());
        out.emplace_back((std::int64_t(first.x) - dilate) * 256, (std::int64_t(first.y) - dilate) * 256,
                         (n + 2 * dilate) * 256, (2 * dilate + 1) * 256);
    }
    return out;
}

void PrefilledProvider::provide(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height, float* out,
                                std::int64_t stride) const
{
    if (x % blockSide == 0 && y % blockSide == 0) {
        const std::int64_t key = (y / blockSide) * 65536 + x / blockSide;
        if (const auto it = pieces_.find(key); it != pieces_.end()) {
            const PixelRect block = blockRect(region_, key);
            if (width <= block.width && height <= block.height && !it->second.empty()) {
                for (std::int64_t r = 0; r < height; ++r)
                    std::memcpy(out + r * stride, it->second.data() + r * block.width * 4,
                                std::size_t(width) * 4 * sizeof(float));
                return;
            }
        }
    }
    fill_(PixelRect(region_.x + x, region_.y + y, width, height), out, stride);
}

std::vector<std::int64_t> PrefilledProvider::prefilledKeys() const
{
    std::vector<std::int64_t> keys;
    for (const auto& [k, v] : pieces_) keys.push_back(k);
    return keys;
}

Image PrefilledProvider::image(std::shared_ptr<const PrefilledProvider> provider, std::int64_t canvasHeight)
{
    const PixelRect region = provider->region();
    if (region.isEmpty()) return Image::empty();
    const PixelRect extent(region.x, canvasHeight - (region.y + region.height), region.width, region.height);
    return Image::fromProvider(extent, [provider, extent](const PixelRect& r, float* out, std::int64_t stride) {
        // Engine space is y up; the provider's rows run from the region's top.
        provider->provide(r.x - extent.x, extent.maxY() - r.maxY(), r.width, r.height, out, stride);
    });
}

Image PrefilledProvider::gridImage(const TileGrid& grid, const PixelRect& region, const std::vector<PixelRect>& needed,
                                   std::int64_t canvasHeight)
{
    auto provider = std::make_shared<const PrefilledProvider>(
        region, needed, [grid](const PixelRect& rect, float* out, std::int64_t stride) {
            const RGBABuffer pixels = grid.readRGBA(rect);
            for (std::int64_t r = 0; r < rect.height; ++r)
                for (std::int64_t c = 0; c < rect.width; ++c)
                    for (int k = 0; k < 4; ++k)
                        out[r * stride + c * 4 + k] = throughHalf(pixels.pixels[std::size_t(r * rect.width + c)][k]);
        });
    return image(std::move(provider), canvasHeight);
}

Image PrefilledProvider::maskImage(const BrushStrokeOverlay& overlay, const PixelRect& region,
                                   const std::vector<PixelRect>& needed, std::int64_t canvasHeight)
{
    auto copy = std::make_shared<const BrushStrokeOverlay>(overlay);
    auto provider = std::make_shared<const PrefilledProvider>(
        region, needed, [copy](const PixelRect& rect, float* out, std::int64_t stride) {
            const std::optional<MaskBuffer> alpha = copy->alpha(rect);
            for (std::int64_t r = 0; r < rect.height; ++r)
                for (std::int64_t c = 0; c < rect.width; ++c) {
                    const float m = alpha ? throughHalf(alpha->values[std::size_t(r * rect.width + c)]) : 0.0f;
                    float* p = out + r * stride + c * 4;
                    p[0] = p[1] = p[2] = m;
                    p[3] = 1;
                }
        });
    return image(std::move(provider), canvasHeight);
}

// ------------------------------------------------------------ the stroke's part

std::vector<std::vector<TileCoord>> BrushStrokeSession::tileRuns(const std::vector<TileCoord>& coords)
{
    std::vector<std::vector<TileCoord>> runs;
    for (const TileCoord& c : coords) {
        if (!runs.empty() && runs.back().back().y == c.y && std::int64_t(runs.back().back().x) + 1 == c.x)
            runs.back().push_back(c);
        else
            runs.push_back({c});
    }
    return runs;
}

std::vector<std::pair<TileCoord, std::optional<TileRef>>> BrushStrokeSession::postProcessed(
    const TileGrid& painted, const TileGrid& original, const BrushStrokeOverlay& overlay,
    const std::vector<TileCoord>& coords, const PixelRect& rect, const CanvasInfo& canvas,
    const PostProcess& postProcess)
{
    auto clock = std::chrono::steady_clock::now();
    const std::int64_t H = canvas.size.height;
    const std::vector<PixelRect> needed = PrefilledProvider::neededArea(coords, 1);
    Image paintedImage, maskImage;
    if (rect.width >= 1 && rect.height >= 1) {
        paintedImage = PrefilledProvider::gridImage(painted, rect, needed, H);
        maskImage = PrefilledProvider::maskImage(overlay, rect, needed, H);
    }
    diag("Eingänge vorbereiten", clock);
    clock = std::chrono::steady_clock::now();
    const Image originalImage = PrefilledProvider::gridImage(original, rect, {}, H);
    const Image result = postProcess(paintedImage, originalImage, maskImage, FilterRenderContext(canvas, 1, 0));
    diag("postProcess (Graph)", clock);
    clock = std::chrono::steady_clock::now();

    const std::vector<std::vector<TileCoord>> runs = tileRuns(coords);
    std::vector<PixelRect> runRects;
    std::int64_t pixels = 0;
    for (const auto& run : runs) {
        PixelRect r = run.front().rect();
        for (const TileCoord& c : run) r = r.united(c.rect());
        const PixelRect clipped = r.intersection(rect).value_or(PixelRect());
        runRects.push_back(clipped);
        pixels += clipped.width * clipped.height;
    }
    std::vector<std::vector<float>> rendered(runs.size());
    tbb::parallel_for(std::size_t(0), runs.size(), [&](std::size_t i) {
        const PixelRect& r = runRects[i];
        if (r.isEmpty()) return;
        rendered[i] = result.render(PixelRect(r.x, H - (r.y + r.height), r.width, r.height), Threading::single);
    });
    diag("rendern " + std::to_string(runs.size()) + " Läufe, " + std::to_string(pixels / 1000) + " kpx", clock);
    clock = std::chrono::steady_clock::now();

    std::vector<std::vector<std::pair<TileCoord, std::optional<TileRef>>>> perRun(runs.size());
    tbb::parallel_for(std::size_t(0), runs.size(), [&](std::size_t i) {
        const PixelRect& r = runRects[i];
        if (r.width <= 0 || r.height <= 0) return;
        RGBABuffer buffer = original.readRGBA(r);
        if (const std::optional<MaskBuffer> alpha = overlay.alpha(r)) {
            for (std::size_t p = 0; p < buffer.pixels.size(); ++p) {
                const float a = alpha->values[p];
                Float4& o = buffer.pixels[p];
                for (int k = 0; k < 4; ++k) o[k] = o[k] + (rendered[i][p * 4 + std::size_t(k)] - o[k]) * a;
            }
        }
        for (const TileCoord& c : runs[i]) perRun[i].emplace_back(c, painted.tileRef(buffer, c));
    });
    std::vector<std::pair<TileCoord, std::optional<TileRef>>> out;
    for (auto& run : perRun)
        for (auto& pair : run) out.push_back(std::move(pair));
    diag("zurückmischen", clock);
    return out;
}

} // namespace tavrin::core
