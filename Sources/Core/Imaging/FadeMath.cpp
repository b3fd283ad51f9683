#include "Core/Imaging/FadeMath.h"

#include "Core/Imaging/BlendMath.h"
#include "Core/Support/Parallel.h"
#include "Core/Support/SystemInfo.h"

#include <utility>
#include <variant>

namespace tavrin::core::FadeMath {

namespace {

bool isNormal(LayerBlendMode mode) { return mode == LayerBlendMode::normal || mode == LayerBlendMode::passThrough; }

PixelRect areaOf(TileCoord c)
{
    return PixelRect{std::int64_t(c.x) * Tile::size, std::int64_t(c.y) * Tile::size, Tile::size, Tile::size};
}

/// The faded buffer of one area; none where nothing needs to change.
using AreaResult = std::variant<std::monostate, RGBABuffer, MaskBuffer>;

struct AreaJob {
    const TileGrid* old;
    const TileGrid* current;
    const std::optional<TileGrid>* selection;
    float weight;
    LayerBlendMode mode;

    AreaResult operator()(const TileCoord& coord) const
    {
        const PixelRect area = areaOf(coord);
        std::optional<MaskBuffer> coverage;
        if (*selection) coverage = (*selection)->readMask(area);
        const std::int64_t x0 = area.x, y0 = area.y;
        const std::int64_t width = area.width;

        if (current->format() == TileFormat::r16Float) {
            MaskBuffer before = old->readMask(area);
            MaskBuffer now = current->readMask(area);
            for (std::size_t i = 0; i < now.values.size(); ++i) {
                const auto px = static_cast<std::uint32_t>(x0 + std::int64_t(i) % width);
                const auto py = static_cast<std::uint32_t>(y0 + std::int64_t(i) / width);
                const float v = now.values[i];
                float f = fadeValue(before.values[i], v, weight, mode, dissolveThreshold(px, py));
                if (coverage) f = v + (f - v) * coverage->values[i];
                now.values[i] = f;
            }
            return now;
        }

        if (isNormal(mode)) {
            const auto a = (*old)[coord];
            const auto b = (*current)[coord];
            if (a && b && a->sameRef(*b)) return std::monostate{};
        }
        RGBABuffer before = old->readRGBA(area);
        RGBABuffer now = current->readRGBA(area);
        for (std::size_t i = 0; i < now.pixels.size(); ++i) {
            const auto px = static_cast<std::uint32_t>(x0 + std::int64_t(i) % width);
            const auto py = static_cast<std::uint32_t>(y0 + std::int64_t(i) / width);
            const Float4 n = now.pixels[i];
            Float4 f = fadePixel(before.pixels[i], n, weight, mode, dissolveThreshold(px, py));
            if (coverage) {
                const float s = coverage->values[i];
                for (int k = 0; k < 4; ++k) f[k] = n[k] + (f[k] - n[k]) * s;
            }
            now.pixels[i] = f;
        }
        return now;
    }
};

Float4 lerp(const Float4& a, const Float4& b, float w)
{
    return {a[0] + (b[0] - a[0]) * w, a[1] + (b[1] - a[1]) * w, a[2] + (b[2] - a[2]) * w, a[3] + (b[3] - a[3]) * w};
}

} // namespace

float dissolveThreshold(std::uint32_t px, std::uint32_t py)
{
    std::uint32_t h = (px * 73856093u) ^ (py * 19349663u);
    h ^= h >> 13;
    h *= 1540483477u;
    h ^= h >> 15;
    return static_cast<float>(h & 65535u) / 65536.0f;
}

Float4 fadePixel(const Float4& o, const Float4& n, float w, LayerBlendMode mode, float threshold)
{
    if (w <= 0) return o;
    if (isNormal(mode)) return lerp(o, n, w);
    if (mode == LayerBlendMode::dissolve) return w > threshold ? n : o;
    if (o[3] <= 0 || n[3] <= 0) return lerp(o, n, w);
    const BlendMath::Color3 backdrop{o[0] / o[3], o[1] / o[3], o[2] / o[3]};
    const BlendMath::Color3 source{n[0] / n[3], n[1] / n[3], n[2] / n[3]};
    const BlendMath::Color3 x = BlendMath::blend(mode, backdrop, source);
    const Float4 target{x[0] * n[3], x[1] * n[3], x[2] * n[3], n[3]};
    return lerp(o, target, w);
}

float fadeValue(float u, float v, float w, LayerBlendMode mode, float threshold)
{
    if (w <= 0) return u;
    if (isNormal(mode)) return u + (v - u) * w;
    if (mode == LayerBlendMode::dissolve) return w > threshold ? v : u;
    const BlendMath::Color3 x = BlendMath::blend(mode, {u, u, u}, {v, v, v});
    return u + (x[0] - u) * w;
}

Task<TileGrid> mix(TileGrid old, TileGrid current, std::vector<TileCoord> coords, std::optional<TileGrid> selection,
                   float weight, LayerBlendMode mode)
{
    if (coords.empty()) co_return current;
    const AreaJob job{&old, &current, &selection, weight, mode};
    std::vector<AreaResult> results;
    if (coords.size() == 1) {
        results.push_back(job(coords.front()));
    } else {
        // The grids stay alive in this frame until the map has finished.
        results = co_await parallelMap(coords, SystemInfo::activeProcessorCount(), job);
    }
    TileGrid result = current;
    for (const AreaResult& area : results) {
        if (const auto* colour = std::get_if<RGBABuffer>(&area))
            result = result.writing(*colour);
        else if (const auto* mask = std::get_if<MaskBuffer>(&area))
            result = result.writing(*mask);
    }
    co_return result;
}

} // namespace tavrin::core::FadeMath
