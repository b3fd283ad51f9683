#include "Core/Imaging/FloodFill.h"

#include "Core/Storage/Internal/TileGridDetail.h"
#include "Core/Support/Half.h"
#include "Core/Support/Task.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

/// 1 when the colour lies within `threshold` of `sample` in every component.
inline std::uint8_t matches(const float* p, const Float4& sample, float threshold)
{
    const float d = std::max(std::max(std::fabs(p[0] - sample[0]), std::fabs(p[1] - sample[1])),
                             std::max(std::fabs(p[2] - sample[2]), std::fabs(p[3] - sample[3])));
    return d <= threshold ? 1 : 0;
}

/// One byte a pixel over `bounds`: 1 where the colour lies within `threshold`
/// of `sample` in every component. Colour tiles are read row by row straight
/// from their halves; uniform and missing tiles are compared once.
std::vector<std::uint8_t> matchMap(const TileGrid& source, const PixelRect& bounds, const Float4& sample,
                                   float threshold)
{
    std::vector<std::uint8_t> match;
    tiledetail::resizeFresh(match, tiledetail::checkedPixelCount(bounds, 6));
    const std::int64_t width = bounds.width;
    std::vector<float> row(std::size_t(Tile::size) * 4);
    for (const TileCoord& coord : bounds.tileCoords()) {
        checkCancellation();
        const std::optional<PixelRect> part = coord.rect().intersection(bounds);
        if (!part) continue;
        std::uint8_t* first = match.data() + (part->y - bounds.y) * width + (part->x - bounds.x);
        const std::optional<TileRef> ref = source[coord];
        const bool directTile = ref && ref->isTile() && source.format() == TileFormat::rgba16Float;
        if (!directTile && (source.format() == TileFormat::rgba16Float || !ref)) {
            const Float4 value = ref ? ref->solidValue() : source.fill();
            const Float4 read = source.format() == TileFormat::rgba16Float ? value
                                                                           : Float4{value[0], value[0], value[0], value[0]};
            const std::uint8_t v = matches(read.data(), sample, threshold);
            for (std::int64_t y = 0; y < part->height; ++y) std::memset(first + y * width, v, std::size_t(part->width));
            continue;
        }
        if (!directTile) {
            const RGBABuffer pixels = source.readRGBA(*part);
            for (std::int64_t y = 0; y < part->height; ++y)
                for (std::int64_t x = 0; x < part->width; ++x)
                    first[y * width + x] = matches(pixels.pixels[std::size_t(y * part->width + x)].data(), sample,
                                                   threshold);
            continue;
        }
        const std::uint16_t* data = ref->sharedTile()->data();
        const PixelRect tile = coord.rect();
        for (std::int64_t y = 0; y < part->height; ++y) {
            const std::uint16_t* halves = data + ((part->y - tile.y + y) * Tile::size + (part->x - tile.x)) * 4;
            Half::toFloat(halves, row.data(), std::size_t(part->width) * 4);
            std::uint8_t* out = first + y * width;
            for (std::int64_t x = 0; x < part->width; ++x) out[x] = matches(row.data() + x * 4, sample, threshold);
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
    // Sums of each column over the rows around the current one, then a
    // running sum over three columns.
    std::vector<std::uint8_t> columnSums(std::size_t(width), 0);
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t y0 = std::max<std::int64_t>(0, y - 1), y1 = std::min(height - 1, y + 1);
        const int rows = int(y1 - y0 + 1);
        std::memcpy(columnSums.data(), coverage.data() + y0 * width, std::size_t(width));
        for (std::int64_t yy = y0 + 1; yy <= y1; ++yy) {
            const std::uint8_t* c = coverage.data() + yy * width;
            for (std::int64_t x = 0; x < width; ++x) columnSums[std::size_t(x)] += c[x];
        }
        float* out = values.data() + y * width;
        const std::uint8_t* sums = columnSums.data();
        for (std::int64_t x = 0; x < width; ++x) {
            const int left = x > 0 ? sums[x - 1] : 0;
            const int right = x + 1 < width ? sums[x + 1] : 0;
            const int columns = 1 + (x > 0) + (x + 1 < width);
            const int sum = left + sums[x] + right;
            const int count = rows * columns;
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
