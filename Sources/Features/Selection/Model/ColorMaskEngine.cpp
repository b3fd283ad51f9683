#include "Features/Selection/Model/ColorMaskEngine.h"

#include "Core/IO/TileFactory.h"
#include "Core/Imaging/Image.h"
#include "Core/Support/Parallel.h"

#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

using namespace core;

namespace {

float maskThreshold(std::int64_t tolerance)
{
    return (float(std::clamp<std::int64_t>(tolerance, 0, 255)) + 0.5f) / 255.0f;
}

/// How much a colour at distance `d` scores: 1 within the identical distance,
/// falling linearly to 0 at the threshold.
float distanceScore(float d, float t)
{
    constexpr float e = ColorMaskEngine::identicalDistance;
    if (d <= e) return 1;
    if (t > e && d < t) return (t - d) / (t - e);
    return 0;
}

bool maskFits(const ColorMask& mask, std::int64_t width, std::int64_t height)
{
    return width >= 1 && height >= 1 && mask.size() == std::size_t(width) * std::size_t(height);
}

} // namespace

ColorMatcher::ColorMatcher(const ColorMaskSpec& spec)
    : threshold_(maskThreshold(spec.tolerance)),
      squaredRadius_(spec.radius ? *spec.radius * *spec.radius : -1.0),
      colors_(spec.colors),
      excluded_(spec.excludedColors),
      points_(spec.radius ? spec.points : std::vector<PointF>{})
{
}

std::uint8_t ColorMatcher::score(const MaskColor& c, std::int64_t x, std::int64_t y) const
{
    float m = 0;
    for (const MaskColor& k : colors_) {
        m = std::max(m, distanceScore(ColorMaskEngine::distance(c, k), threshold_));
        if (m >= 1) break;
    }
    if (m <= 0) return 0;
    for (const MaskColor& k : excluded_) {
        m -= distanceScore(ColorMaskEngine::distance(c, k), threshold_);
        if (m <= 0) return 0;
    }
    if (squaredRadius_ >= 0) {
        const double cx = double(x) + 0.5;
        const double cy = double(y) + 0.5;
        const bool near = std::any_of(points_.begin(), points_.end(), [&](const PointF& p) {
            return (cx - p.x) * (cx - p.x) + (cy - p.y) * (cy - p.y) <= squaredRadius_;
        });
        if (!near) return 0;
    }
    if (m >= 1) return 255;
    return std::uint8_t(std::lround(double(m) * 255.0));
}

namespace ColorMaskEngine {

float distance(const MaskColor& a, const MaskColor& b)
{
    return std::max(std::max(std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1])),
                    std::max(std::fabs(a[2] - b[2]), std::fabs(a[3] - b[3])));
}

std::vector<Band> bands(std::int64_t width, std::int64_t height, std::int64_t budget)
{
    std::vector<Band> result;
    if (width < 1 || height < 1) return result;
    const std::int64_t rows = width <= budget ? std::clamp<std::int64_t>(budget / width, 1, height) : 1;
    for (std::int64_t first = 0; first < height; first += rows)
        result.push_back({first, std::min(rows, height - first)});
    return result;
}

void forEachBand(const Image& image, std::int64_t width, std::int64_t height, std::int64_t budget,
                 const std::function<void(const Band& band, const MaskColor* pixels)>& consume)
{
    const std::vector<Band> plan = bands(width, height, budget);
    if (plan.empty()) return;
    // One buffer for every band: the float pixels never exceed one band.
    std::vector<MaskColor> buffer(std::size_t(plan.front().rows) * std::size_t(width));
    for (const Band& band : plan) {
        checkCancellation();
        // The engine counts y upwards: this rectangle holds the band's rows.
        const PixelRect rect(0, height - (band.first + band.rows), width, band.rows);
        image.render(rect, buffer.front().data(), width * 4);
        consume(band, buffer.data());
    }
}

ColorMask matchBlocking(const Image& image, std::int64_t width, std::int64_t height, const ColorMaskSpec& spec)
{
    if (width < 1 || height < 1) return {};
    ColorMask result(std::size_t(width) * std::size_t(height), 0);
    const ColorMatcher matcher(spec);
    if (!matcher.hasColors()) return result;
    auto scoreBand = [&](const Band& band, const MaskColor* pixels) {
        tbb::parallel_for(std::int64_t(0), band.rows, [&](std::int64_t i) {
            const MaskColor* row = pixels + std::size_t(i) * std::size_t(width);
            const std::int64_t y = band.first + i;
            std::uint8_t* out = result.data() + std::size_t(y) * std::size_t(width);
            for (std::int64_t x = 0; x < width; ++x) out[x] = matcher.score(row[x], x, y);
        });
    };
    forEachBand(image, width, height, bandBudget, scoreBand);
    return result;
}

Task<ColorMask> match(Image image, std::int64_t width, std::int64_t height, ColorMaskSpec spec)
{
    auto body = [image = std::move(image), width, height, spec = std::move(spec)] {
        return matchBlocking(image, width, height, spec);
    };
    co_return co_await runOffMain(std::move(body));
}

ColorMask match(const SampleImage& image, const ColorMaskSpec& spec)
{
    if (image.width < 1 || image.height < 1) return {};
    ColorMask result(std::size_t(image.width) * std::size_t(image.height), 0);
    const ColorMatcher matcher(spec);
    if (!matcher.hasColors() || image.pixels.size() != result.size()) return result;
    for (std::int64_t y = 0; y < image.height; ++y) {
        checkCancellation();
        const std::size_t start = std::size_t(y) * std::size_t(image.width);
        for (std::int64_t x = 0; x < image.width; ++x)
            result[start + std::size_t(x)] = matcher.score(image.pixels[start + std::size_t(x)], x, y);
    }
    return result;
}

ColorMask keepConnected(const ColorMask& seed, const ColorMask& candidate, std::int64_t width, std::int64_t height)
{
    if (!maskFits(seed, width, height) || !maskFits(candidate, width, height)) return candidate;
    const auto w = std::size_t(width);
    const auto h = std::size_t(height);
    ColorMask result(candidate.size(), 0);
    // Indices, not coordinates: W × H may pass 2³², and a pixel is pushed once.
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < seed.size(); ++i)
        if (seed[i] != 0) {
            result[i] = 255;
            stack.push_back(i);
        }
    auto visit = [&](std::size_t n) {
        if (result[n] == 0 && candidate[n] != 0) {
            result[n] = candidate[n];
            stack.push_back(n);
        }
    };
    while (!stack.empty()) {
        const std::size_t f = stack.back();
        stack.pop_back();
        const std::size_t column = f % w;
        const std::size_t row = f / w;
        if (column > 0) visit(f - 1);
        if (column + 1 < w) visit(f + 1);
        if (row > 0) visit(f - w);
        if (row + 1 < h) visit(f + w);
    }
    return result;
}

TileGrid makeGrid(const ColorMask& mask, PixelSize size)
{
    if (!maskFits(mask, size.width, size.height)) return TileGrid::mask(0);
    // One row of tiles at a time, so the grey picture handed to the tile
    // factory never holds more than 256 rows, whatever the canvas height.
    const std::int64_t bandRows = TileCoord::tileSize;
    TileGrid result = TileGrid::mask(0);
    TileFactory::SourceImage grey;
    grey.width = size.width;
    grey.bitsPerComponent = 16;
    for (std::int64_t first = 0; first < size.height; first += bandRows) {
        grey.height = std::min(bandRows, size.height - first);
        grey.pixels.resize(std::size_t(grey.width) * std::size_t(grey.height) * 4);
        const std::uint8_t* in = mask.data() + std::size_t(first) * std::size_t(size.width);
        for (std::size_t i = 0; i < std::size_t(grey.width) * std::size_t(grey.height); ++i) {
            // The 16-bit grey value v × 257, as a fraction of 65535.
            const float v = float(std::uint32_t(in[i]) * 257u) / 65535.0f;
            float* p = grey.pixels.data() + i * 4;
            p[0] = p[1] = p[2] = v;
            p[3] = 1;
        }
        const TileGrid band = TileFactory::makeMaskGrid(grey, TileCoord{0, std::int32_t(first / bandRows)});
        for (const auto& [coord, ref] : band.tiles()) result.setEntry(coord, ref);
    }
    return result;
}

Task<TileGrid> grid(ColorMask mask, PixelSize size)
{
    auto body = [mask = std::move(mask), size] { return makeGrid(mask, size); };
    co_return co_await runOffMain(std::move(body));
}

std::vector<MaskColor> referenceColors(const SampleImage& image, const ColorMask& selected, std::int64_t tolerance)
{
    std::vector<MaskColor> colors;
    if (image.width < 1 || image.height < 1 || !maskFits(selected, image.width, image.height) ||
        image.pixels.size() != selected.size())
        return colors;
    const float t = maskThreshold(tolerance);
    for (std::size_t i = 0; i < selected.size() && colors.size() < maxReferenceColors; ++i) {
        if (selected[i] == 0) continue;
        const MaskColor& c = image.pixels[i];
        const bool known =
            std::any_of(colors.begin(), colors.end(), [&](const MaskColor& k) { return distance(c, k) <= t; });
        if (!known) colors.push_back(c);
    }
    return colors;
}

bool addsSomething(const ColorMask& candidate, const ColorMask& existing)
{
    if (candidate.size() != existing.size()) return true;
    for (std::size_t i = 0; i < candidate.size(); ++i)
        if (candidate[i] != 0 && existing[i] == 0) return true;
    return false;
}

} // namespace ColorMaskEngine
} // namespace tavrin::selection
