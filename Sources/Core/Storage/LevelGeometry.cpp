#include "Core/Storage/LevelGeometry.h"


#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::core::LevelGeometry {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Rounds towards plus infinity; b > 0.
constexpr std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

std::int64_t saturatingMul(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    return ((a < 0) != (b < 0)) ? kMin : kMax;
}

// 2^level as a divisor. Levels from 62 up behave alike for every coordinate
// below 2^62 in magnitude, and 2^63 does not fit, so they share 2^62.
std::int64_t divisor(int level) { return std::int64_t(1) << std::min(level, 62); }

std::int32_t clamp32(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

} // namespace

int displayLevel(double zoom)
{
    if (!std::isfinite(zoom) || zoom <= 0) return 0;
    // The addend keeps exact powers of two on their own level despite rounding
    // in the logarithm.
    const double level = std::floor(std::log2(1.0 / zoom) + 0.000000001);
    if (!(level > 0)) return 0;
    return level >= maxLevel ? maxLevel : int(level);
}

TileCoord displayCoord(TileCoord coord, int level)
{
    if (level >= 0) {
        const int shift = std::min(level, 31);
        return {std::int32_t(coord.x >> shift), std::int32_t(coord.y >> shift)};
    }
    const int shift = level <= -32 ? 32 : -level;
    auto left = [shift](std::int32_t v) {
        return shift >= 32 ? std::int32_t(0) : std::int32_t(std::uint32_t(v) << shift);
    };
    return {left(coord.x), left(coord.y)};
}

PixelRect documentRect(const PixelRect& rect, int level)
{
    if (level <= 0) return rect;
    const std::int64_t f = level >= 63 ? kMax : (std::int64_t(1) << level);
    return {saturatingMul(rect.x, f), saturatingMul(rect.y, f), saturatingMul(rect.width, f),
            saturatingMul(rect.height, f)};
}

PixelRect levelRect(const PixelRect& rect, int level)
{
    if (level <= 0 || rect.width <= 0 || rect.height <= 0) return rect;
    const std::int64_t f = divisor(level);
    const std::int64_t left = floorDiv(rect.x, f);
    const std::int64_t top = floorDiv(rect.y, f);
    const std::int64_t right = ceilDiv(rect.maxX(), f);
    const std::int64_t bottom = ceilDiv(rect.maxY(), f);
    return {left, top, right - left, bottom - top};
}

PixelRect canvasRect(PixelSize canvasSize, int level)
{
    return levelRect(PixelRect(0, 0, canvasSize.width, canvasSize.height), level);
}

std::int64_t canvasHeight(std::int64_t height, int level)
{
    if (level <= 0) return height;
    if (level >= 63) {
        // ⌈h / 2^63⌉: 1 for any positive height, −1 only for the lowest value.
        return height > 0 ? 1 : (height == kMin ? -1 : 0);
    }
    return ceilDiv(height, std::int64_t(1) << level);
}

std::vector<TileCoord> tileCoords(const PixelRect& rect, std::int64_t side)
{
    std::vector<TileCoord> out;
    if (rect.isEmpty() || side < 1) return out;
    const std::int64_t c0 = clamp32(floorDiv(rect.x, side));
    const std::int64_t c1 = clamp32(floorDiv(saturatingSub(rect.maxX(), 1), side));
    const std::int64_t r0 = clamp32(floorDiv(rect.y, side));
    const std::int64_t r1 = clamp32(floorDiv(saturatingSub(rect.maxY(), 1), side));
    out.reserve(std::size_t((c1 - c0 + 1) * (r1 - r0 + 1)));
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c) out.emplace_back(std::int32_t(c), std::int32_t(r));
    return out;
}

AffineTransform documentToLevelEngine(std::int64_t height, int level)
{
    if (level <= 0) return AffineTransform::identity();
    const double f = std::ldexp(1.0, level);
    const double shift = double(canvasHeight(height, level)) - double(height) / f;
    return AffineTransform::scale(1.0 / f, 1.0 / f).concatenating(AffineTransform::translation(0, shift));
}

AffineTransform levelTransform(const AffineTransform& transform, int level)
{
    if (level <= 0) return transform;
    const double f = std::ldexp(1.0, level);
    return AffineTransform::scale(f, f).concatenating(transform).concatenating(AffineTransform::scale(1.0 / f, 1.0 / f));
}

} // namespace tavrin::core::LevelGeometry
