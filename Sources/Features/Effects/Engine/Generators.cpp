#include "Features/Effects/Engine/Generators.h"

#include "Features/Effects/Engine/EffectsCI.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace tavrin::effects::EffectsCI {

using core::Image;
using core::PixelRect;
using core::RectF;

namespace {

/// One channel's sliding-window selection over the ranks of a region: a bit
/// per rank (ranks are unique) and a count per block of 256 ranks, with the
/// block that holds the wanted position followed as values come and go.
struct MedianRankWindow {
    std::vector<std::uint64_t> bits;
    std::vector<std::int32_t> blocks;
    std::int64_t block = 0;   // block holding the wanted position
    std::int64_t below = 0;   // ranks in the window in blocks before `block`

    explicit MedianRankWindow(std::size_t ranks) : bits(ranks / 64 + 4, 0), blocks(ranks / 256 + 1, 0) {}

    void insert(std::uint32_t q)
    {
        bits[q >> 6] |= std::uint64_t(1) << (q & 63);
        const std::int64_t b = q >> 8;
        ++blocks[std::size_t(b)];
        if (b < block) ++below;
    }
    void remove(std::uint32_t q)
    {
        bits[q >> 6] &= ~(std::uint64_t(1) << (q & 63));
        const std::int64_t b = q >> 8;
        --blocks[std::size_t(b)];
        if (b < block) --below;
    }
    /// The rank at 0-based position `m` of the window in ascending order.
    std::uint32_t select(std::int64_t m)
    {
        while (below + blocks[std::size_t(block)] <= m) below += blocks[std::size_t(block++)];
        while (below > m) below -= blocks[std::size_t(--block)];
        std::int64_t k = m - below;
        for (std::int64_t w = block * 4;; ++w) {
            std::uint64_t word = bits[std::size_t(w)];
            const int count = std::popcount(word);
            if (k >= count) {
                k -= count;
                continue;
            }
            for (; k > 0; --k) word &= word - 1;
            return std::uint32_t(w * 64 + std::countr_zero(word));
        }
    }
};

} // namespace

__attribute__((target_clones("avx2", "default"), optimize("tree-vectorize"))) void
randomRow(std::int64_t x0, std::uint32_t rowKey, std::int64_t count, float* out, std::int64_t stride)
{
    const auto first = std::uint32_t(x0);
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint32_t v = ((first + std::uint32_t(i)) * 0x9E3779B1u) ^ rowKey;
        v ^= v >> 16;
        v *= 0x7FEB352Du;
        v ^= v >> 15;
        v *= 0x846CA68Bu;
        v ^= v >> 16;
        out[i * stride] = (float(v >> 8) + 0.5f) * (1.0f / 16777216.0f);
    }
}

std::array<std::int64_t, 2> noiseOffset(std::uint64_t seed)
{
    const std::uint64_t tx = ((seed * 268475395571501ull) >> 32) & 0xFFFF;
    const std::uint64_t ty = ((seed * 2654435761ull + 1013904223ull) >> 24) & 0xFFFF;
    return {std::int64_t(tx), std::int64_t(ty)};
}

Image whiteNoise(const RectF& extent, std::uint64_t seed)
{
    if (extent.isNull() || extent.isEmpty() || extent.isInfinite()) return Image::empty();
    const PixelRect area = PixelRect::enclosing(extent);
    const auto [tx, ty] = noiseOffset(seed);
    auto provide = [tx = tx, ty = ty](const PixelRect& region, float* out, std::int64_t rowStride) {
        for (std::int64_t i = 0; i < region.height; ++i) {
            const std::int64_t y = region.maxY() - 1 - i;
            float* o = out + i * rowStride;
            for (std::int64_t x = 0; x < region.width; ++x) {
                const auto v = randomAt(region.x + x - tx, y - ty);
                o[x * 4] = v[0];
                o[x * 4 + 1] = v[1];
                o[x * 4 + 2] = v[2];
                o[x * 4 + 3] = 1;
            }
        }
    };
    return Image::fromProvider(area, std::move(provide)).cropped(extent);
}

std::array<std::int64_t, 2> fractalGridSize(const RectF& documentExtent, int octave)
{
    const RectF& d = documentExtent;
    const double longer = std::max({d.width, d.height, 1.0});
    const double f = std::ldexp(1.0, std::clamp(octave, 1, 30) + 1);
    auto side = [&](double length) {
        const double cells = std::ceil(length / longer * f);
        return std::int64_t(std::isfinite(cells) ? std::clamp(cells, 2.0, f) : 2.0);
    };
    return {side(d.width), side(d.height)};
}

Image fractalNoise(const RectF& documentExtent, const RectF& extent, double /*scale*/, std::uint64_t seed,
                   int octaves)
{
    const int n = std::max(octaves, 1);
    const RectF& d = documentExtent;
    if (d.isNull() || d.isEmpty() || d.isInfinite()) return Image::solid({0.5f, 0.5f, 0.5f, 1}).cropped(extent);
    Image sum;
    double total = 0, amplitude = 1;
    std::uint64_t octaveSeed = seed;
    for (int k = 1; k <= n; ++k) {
        const auto cells = fractalGridSize(d, k);
        const auto nw = double(cells[0]), nh = double(cells[1]);
        const Image grid = whiteNoise(RectF{0, 0, nw, nh}, octaveSeed).clampedToExtent();
        const double sy = d.height / nh, sx = d.width / nw;
        const Image layer = scaled(grid.lanczosScaled(sy, sx / sy)
                                       .transformed(core::AffineTransform::translation(d.x, d.y))
                                       .cropped(extent),
                                   float(amplitude));
        sum = k == 1 ? layer : add(sum, layer);
        total += amplitude;
        amplitude /= 2;
        octaveSeed += 2654435769ull;
    }
    if (!(total > 0) || sum.isEmpty()) return Image::solid({0.5f, 0.5f, 0.5f, 1}).cropped(extent);
    return clamped(scaled(sum, float(1 / total))).cropped(extent);
}

Image radialGradient(const RectF& extent, const core::PointF& center, double radiusX, double radiusY)
{
    if (extent.isNull() || extent.isEmpty() || extent.isInfinite()) return Image::empty();
    const PixelRect area = PixelRect::enclosing(extent);
    const double ix = radiusX != 0 ? 1 / radiusX : 0, iy = radiusY != 0 ? 1 / radiusY : 0;
    auto provide = [center, ix, iy](const PixelRect& region, float* out, std::int64_t rowStride) {
        for (std::int64_t i = 0; i < region.height; ++i) {
            const double dy = (double(region.maxY() - 1 - i) + 0.5 - center.y) * iy;
            float* o = out + i * rowStride;
            for (std::int64_t x = 0; x < region.width; ++x) {
                const double dx = (double(region.x + x) + 0.5 - center.x) * ix;
                const auto v = float(std::min(std::sqrt(dx * dx + dy * dy), 1.0));
                o[x * 4] = o[x * 4 + 1] = o[x * 4 + 2] = std::isfinite(v) ? v : 1.0f;
                o[x * 4 + 3] = 1;
            }
        }
    };
    return Image::fromProvider(area, std::move(provide)).cropped(extent);
}

Image differenceBlend(const Image& top, const Image& background)
{
    const RectF& e = background.extent();
    if (e.isNull() || e.isEmpty() || e.isInfinite()) return background;
    auto kernel = [](const float* const* in, float* out, std::int64_t count) {
        for (std::int64_t p = 0; p < count; ++p) {
            const float* a = in[0] + p * 4;
            const float* b = in[1] + p * 4;
            const float ia = a[3] > 0 ? 1 / a[3] : 1, ib = b[3] > 0 ? 1 / b[3] : 1;
            for (int c = 0; c < 3; ++c) out[p * 4 + c] = std::fabs(a[c] * ia - b[c] * ib);
            out[p * 4 + 3] = 1;
        }
    };
    return Image::processing(e, {top, background}, std::move(kernel));
}

Image medianWindow(const Image& source, std::int64_t radius, const RectF& extent)
{
    const PixelRect area = PixelRect::enclosing(extent);
    if (area.isEmpty()) return Image::empty();
    if (radius <= 0) return source.cropped(area.rectF());
    auto provide = [source, radius](const PixelRect& region, float* out, std::int64_t rowStride) {
        const PixelRect grown = region.insetBy(-radius, -radius);
        const std::vector<float> in = source.render(grown, core::Threading::single);
        const std::size_t count = std::size_t(grown.width * grown.height);
        const std::int64_t side = 2 * radius + 1;
        const std::int64_t middle = side * side / 2;
        std::vector<std::uint64_t> keys(count);
        std::vector<float> sorted(count);
        std::vector<std::uint32_t> rank(count);
        for (int c = 0; c < 4; ++c) {
            // Ranks make every value distinct and ordered, so the window's
            // median is found by counting instead of sorting each window.
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t bits = std::bit_cast<std::uint32_t>(in[i * 4 + std::size_t(c)]);
                const std::uint32_t ordered = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
                keys[i] = (std::uint64_t(ordered) << 32) | i;
            }
            std::sort(keys.begin(), keys.end());
            for (std::size_t q = 0; q < count; ++q) {
                const auto i = std::size_t(keys[q] & 0xFFFFFFFFu);
                rank[i] = std::uint32_t(q);
                sorted[q] = in[i * 4 + std::size_t(c)];
            }
            MedianRankWindow window(count);
            for (std::int64_t row = 0; row < region.height; ++row) {
                const std::uint32_t* top = rank.data() + row * grown.width;
                auto column = [&](std::int64_t x, bool insert) {
                    const std::uint32_t* r = top + x;
                    for (std::int64_t k = 0; k < side; ++k, r += grown.width)
                        insert ? window.insert(*r) : window.remove(*r);
                };
                for (std::int64_t x = 0; x < side; ++x) column(x, true);
                float* o = out + row * rowStride + c;
                for (std::int64_t x = 0; x < region.width; ++x) {
                    if (x > 0) {
                        column(x - 1, false);
                        column(x + side - 1, true);
                    }
                    o[x * 4] = sorted[window.select(middle)];
                }
                for (std::int64_t x = region.width - 1; x < region.width - 1 + side; ++x) column(x, false);
            }
        }
    };
    return Image::fromProvider(area, std::move(provide));
}

} // namespace tavrin::effects::EffectsCI
