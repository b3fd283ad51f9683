#include "Core/Imaging/FloodFill.h"

#include "Core/Storage/Internal/TileGridDetail.h"
#include "Core/Support/Task.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tavrin::core::FloodFill {

namespace {

/// The column or row of a seed coordinate inside [lo, hi), or none (also for
/// NaN, infinities and values beyond the integer range).
std::optional<std::int64_t> seedIndex(double value, std::int64_t lo, std::int64_t hi)
{
    if (!std::isfinite(value)) return std::nullopt;
    const double f = std::floor(value);
    if (f < double(lo) || f >= double(hi)) return std::nullopt;
    return std::int64_t(f);
}

Float4 sampleColor(const TileGrid& source, std::int64_t sx, std::int64_t sy, std::int64_t sampleSize,
                   const PixelRect& bounds)
{
    const std::int64_t half = std::max<std::int64_t>(0, sampleSize / 2);
    const PixelRect square(sx - half, sy - half, 2 * half + 1, 2 * half + 1);
    const PixelRect rect = square.intersection(bounds).value_or(PixelRect(sx, sy, 1, 1));
    const RGBABuffer pixels = source.readRGBA(rect);
    double sum[4] = {0, 0, 0, 0};
    for (const Float4& p : pixels.pixels)
        for (int c = 0; c < 4; ++c) sum[c] += p[c];
    const double n = double(pixels.pixels.size());
    return {float(sum[0] / n), float(sum[1] / n), float(sum[2] / n), float(sum[3] / n)};
}

/// One byte a pixel over `bounds`: 1 where the colour lies within `threshold`
/// of `sample` in every component.
std::vector<std::uint8_t> matchMap(const TileGrid& source, const PixelRect& bounds, const Float4& sample,
                                   float threshold)
{
    std::vector<std::uint8_t> match;
    tiledetail::resizeFresh(match, tiledetail::checkedPixelCount(bounds, 6));
    const std::int64_t width = bounds.width;
    for (const TileCoord& coord : bounds.tileCoords()) {
        checkCancellation();
        const std::optional<PixelRect> part = coord.rect().intersection(bounds);
        if (!part) continue;
        const RGBABuffer pixels = source.readRGBA(*part);
        for (std::int64_t y = 0; y < part->height; ++y) {
            const Float4* row = pixels.pixels.data() + y * part->width;
            std::uint8_t* out = match.data() + (part->y - bounds.y + y) * width + (part->x - bounds.x);
            for (std::int64_t x = 0; x < part->width; ++x) {
                const Float4& p = row[x];
                const float d = std::max(std::max(std::fabs(p[0] - sample[0]), std::fabs(p[1] - sample[1])),
                                         std::max(std::fabs(p[2] - sample[2]), std::fabs(p[3] - sample[3])));
                out[x] = d <= threshold ? 1 : 0;
            }
        }
    }
    return match;
}

/// Four-connected span fill from the seed over the match map.
std::vector<std::uint8_t> spanFill(const std::vector<std::uint8_t>& match, std::int64_t width, std::int64_t height,
                                   std::int64_t sx, std::int64_t sy)
{
    std::vector<std::uint8_t> filled;
    tiledetail::resizeFresh(filled, match.size());
    std::vector<std::pair<std::int64_t, std::int64_t>> stack;
    stack.emplace_back(sx, sy);
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        const std::uint8_t* m = match.data() + y * width;
        std::uint8_t* f = filled.data() + y * width;
        if (f[x] || !m[x]) continue;
        std::int64_t left = x, right = x;
        while (left > 0 && m[left - 1] && !f[left - 1]) --left;
        while (right < width - 1 && m[right + 1] && !f[right + 1]) ++right;
        std::fill(f + left, f + right + 1, std::uint8_t(1));
        for (const std::int64_t ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= height) continue;
            const std::uint8_t* nm = match.data() + ny * width;
            const std::uint8_t* nf = filled.data() + ny * width;
            std::int64_t i = left;
            while (i <= right) {
                if (nm[i] && !nf[i]) {
                    stack.emplace_back(i, ny);
                    while (i <= right && nm[i]) ++i;
                } else {
                    ++i;
                }
            }
        }
    }
    return filled;
}

/// Coverage 0 or 1 per pixel, or with anti-aliasing the mean coverage of the
/// 3 × 3 neighbourhood inside the bounds (which is the centre's own value
/// wherever the whole neighbourhood agrees with it).
std::vector<float> outputValues(const std::vector<std::uint8_t>& coverage, std::int64_t width, std::int64_t height,
                                bool antiAlias)
{
    std::vector<float> values;
    tiledetail::resizeFresh(values, coverage.size());
    if (!antiAlias) {
        for (std::size_t i = 0; i < coverage.size(); ++i) values[i] = coverage[i];
        return values;
    }
    std::vector<int> columnSums(std::size_t(width), 0);
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t y0 = std::max<std::int64_t>(0, y - 1), y1 = std::min(height - 1, y + 1);
        const int rows = int(y1 - y0 + 1);
        std::fill(columnSums.begin(), columnSums.end(), 0);
        for (std::int64_t yy = y0; yy <= y1; ++yy) {
            const std::uint8_t* c = coverage.data() + yy * width;
            for (std::int64_t x = 0; x < width; ++x) columnSums[std::size_t(x)] += c[x];
        }
        float* out = values.data() + y * width;
        for (std::int64_t x = 0; x < width; ++x) {
            const std::int64_t x0 = std::max<std::int64_t>(0, x - 1), x1 = std::min(width - 1, x + 1);
            int sum = 0;
            for (std::int64_t xx = x0; xx <= x1; ++xx) sum += columnSums[std::size_t(xx)];
            const int count = rows * int(x1 - x0 + 1);
            out[x] = sum == 0 ? 0.0f : sum == count ? 1.0f : float(sum) / float(count);
        }
    }
    return values;
}

} // namespace

TileGrid run(const TileGrid& source, PointF seed, const FloodFillOptions& options, const PixelRect& bounds)
{
    TileGrid empty = TileGrid::mask(0);
    if (bounds.isEmpty()) return empty;
    const std::optional<std::int64_t> sx = seedIndex(seed.x, bounds.x, bounds.maxX());
    const std::optional<std::int64_t> sy = seedIndex(seed.y, bounds.y, bounds.maxY());
    if (!sx || !sy) return empty;

    const Float4 sample = sampleColor(source, *sx, *sy, options.sampleSize, bounds);
    const float threshold = (std::max(options.tolerance, 0.0f) + 0.5f) / 255.0f;
    const std::vector<std::uint8_t> match = matchMap(source, bounds, sample, threshold);

    const std::int64_t width = bounds.width, height = bounds.height;
    std::vector<float> values;
    if (options.contiguous) {
        const std::vector<std::uint8_t> filled = spanFill(match, width, height, *sx - bounds.x, *sy - bounds.y);
        values = outputValues(filled, width, height, options.antiAlias);
    } else {
        values = outputValues(match, width, height, options.antiAlias);
    }
    checkCancellation();
    return empty.writing(MaskBuffer{bounds, std::move(values)});
}

} // namespace tavrin::core::FloodFill
