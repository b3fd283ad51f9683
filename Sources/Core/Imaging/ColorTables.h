#pragma once
// How a sampled colour table is read: the one reading shared by the image
// engine's colour cube and colour curves operations and by the compositor's
// baked adjustment layers, so that an adjustment applied to pixels and the
// same adjustment kept in an adjustment layer give the same colours.
//
// Cube: n³ entries of four floats (r, g, b, a); entry (r, g, b), each index in
// 0 … n − 1, is entry b·n² + g·n + r (red fastest) and holds the colour for
// the input (r, g, b)/(n − 1). Its fourth float is not read.
// Curves: n entries of `entryFloats` floats (three in the engine's tables);
// entry i holds, at offsets 0, 1 and 2, the red, green and blue values for
// the input level i/(n − 1).
//
// A premultiplied pixel is read as its straight colour (black when alpha is at
// most 1e-6), each component clamped to 0 … 1 with NaN taken as 0, then read
// with linear interpolation between curve entries or trilinear interpolation
// (red, then green, then blue) between lattice points. An input of exactly 1
// reads the last entry.
//
// Thread safety: pure functions; any thread.
#include <array>
#include <cstdint>
#include <vector>

namespace tavrin::core::ColorTables {

/// Lattice points per side a colour cube may have.
inline constexpr std::int64_t minimumCubeDimension = 2;
inline constexpr std::int64_t maximumCubeDimension = 65;

namespace detail {

/// Per channel, the lower entry index and the fraction towards the next.
struct Position {
    std::array<std::int64_t, 3> index;
    std::array<float, 3> fraction;
};

inline Position position(const float* premultiplied, std::int64_t n)
{
    const float a = premultiplied[3];
    const float inverse = a > 1e-6f ? 1.0f / a : 0.0f;
    const float last = float(n - 1);
    const float highest = float(n - 2);
    Position pos;
    for (int c = 0; c < 3; ++c) {
        // Written with comparisons rather than fmin, fmax and floor, which
        // are calls into the maths library on the baseline processor: NaN
        // fails `> 0` and becomes 0, and a level ≥ 0 truncates to its floor.
        float v = premultiplied[c] * inverse;
        v = v > 0.0f ? v : 0.0f;
        v = v < 1.0f ? v : 1.0f;
        const float at = last * v;
        const auto lower = std::int64_t(at < highest ? at : highest);
        pos.index[c] = lower;
        pos.fraction[c] = at - float(lower);
    }
    return pos;
}

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

} // namespace detail

/// The straight colour the cube gives a premultiplied pixel. Requires n ≥ 2
/// and a table of n³ four-float entries.
inline std::array<float, 3> sampleCube(const float* table, std::int64_t n, const float* premultiplied)
{
    const auto pos = detail::position(premultiplied, n);
    const std::int64_t base = ((pos.index[2] * n + pos.index[1]) * n + pos.index[0]) * 4;
    const std::int64_t dr = 4, dg = n * 4, db = n * n * 4;
    const float fr = pos.fraction[0], fg = pos.fraction[1], fb = pos.fraction[2];
    const float* e = table + base;
    std::array<float, 3> out;
    for (int c = 0; c < 3; ++c) {
        // Red first, then green, then blue.
        const float r00 = detail::lerp(e[c], e[dr + c], fr);
        const float r10 = detail::lerp(e[dg + c], e[dg + dr + c], fr);
        const float r01 = detail::lerp(e[db + c], e[db + dr + c], fr);
        const float r11 = detail::lerp(e[db + dg + c], e[db + dg + dr + c], fr);
        const float g0 = detail::lerp(r00, r10, fg);
        const float g1 = detail::lerp(r01, r11, fg);
        out[c] = detail::lerp(g0, g1, fb);
    }
    return out;
}

/// The straight colour the curves give a premultiplied pixel. Requires n ≥ 2
/// and a table of n entries of `entryFloats` (≥ 3) floats.
inline std::array<float, 3> sampleCurves(const float* table, std::int64_t n, std::int64_t entryFloats,
                                         const float* premultiplied)
{
    const auto pos = detail::position(premultiplied, n);
    std::array<float, 3> out;
    for (int c = 0; c < 3; ++c) {
        const float* e = table + pos.index[c] * entryFloats + c;
        out[c] = detail::lerp(e[0], e[entryFloats], pos.fraction[c]);
    }
    return out;
}

/// Applies the cube in place to `count` premultiplied pixels: each colour
/// becomes the cube's colour times the pixel's alpha; alpha is kept. Eight
/// pixels at a time with gathered look-ups where the processor has AVX2,
/// giving the same bits as `sampleCube`.
void applyCube(const float* table, std::int64_t n, float* pixels, std::int64_t count);

/// Applies curves of n three-float entries in place, as `applyCube` does.
void applyCurves(const float* table, std::int64_t n, float* pixels, std::int64_t count);

/// The working form of curves that `applyCurvePairs` reads: per channel, per
/// entry, the entry and its difference to the next (6n floats). Made once per
/// operation, so that each row reads both numbers with one look-up.
std::vector<float> curvePairs(const float* table, std::int64_t n);
/// `applyCurves` over the working form, with the same bits.
void applyCurvePairs(const float* pairs, std::int64_t n, float* pixels, std::int64_t count);

} // namespace tavrin::core::ColorTables
