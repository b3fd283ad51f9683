#pragma once
// Generated images and the region operations the noise, render, median and
// radial filters are built from.
//
// The random generator. The value of channel c (0 red, 1 green, 2 blue) at the
// pixel (x, y) of engine space is a fixed function of x, y and c: a row key
// K(y, c) = h(y × 85EBCA6B₁₆ + (c + 1) × C2B2AE35₁₆), then h(x × 9E3779B1₁₆ ⊕
// K(y, c)), all in 32-bit wrapping arithmetic, with h the integer mix
// x ⊕= x ≫ 16, x ×= 7FEB352D₁₆, x ⊕= x ≫ 15, x ×= 846CA68B₁₆, x ⊕= x ≫ 16; its top
// 24 bits b give (b + 0.5) / 2²⁴, so values lie strictly inside 0 … 1, evenly
// spread, and the channels are independent. A seed only moves the field:
// white noise of seed s at (x, y) is the generator at (x − tx, y − ty) with
// the offsets of `noiseOffset`.
//
// Thread safety: pure functions returning lazily evaluated images; any thread.
#include "Core/Imaging/Image.h"
#include "Core/Support/Geometry.h"

#include <array>
#include <cstdint>

namespace tavrin::effects::EffectsCI {

inline std::uint32_t randomMix(std::uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}
/// The key of row y for channel c.
inline std::uint32_t randomRowKey(std::int64_t y, int channel)
{
    return randomMix(std::uint32_t(y) * 0x85EBCA6Bu + std::uint32_t(channel + 1) * 0xC2B2AE35u);
}
/// The generator's value at column x of a row with key `rowKey`.
inline float randomInRow(std::int64_t x, std::uint32_t rowKey)
{
    return (float(randomMix((std::uint32_t(x) * 0x9E3779B1u) ^ rowKey) >> 8) + 0.5f) * (1.0f / 16777216.0f);
}
/// The generator's three channels at the engine pixel (x, y).
inline std::array<float, 3> randomAt(std::int64_t x, std::int64_t y)
{
    return {randomInRow(x, randomRowKey(y, 0)), randomInRow(x, randomRowKey(y, 1)),
            randomInRow(x, randomRowKey(y, 2))};
}
/// `count` values of one channel along a row from column x0, into `out`
/// (`stride` floats apart); the same values as `randomInRow`, several at once
/// where the processor allows.
void randomRow(std::int64_t x0, std::uint32_t rowKey, std::int64_t count, float* out, std::int64_t stride);
/// The whole-pixel shift of the field for `seed`: tx from the bits 32 … 47 of
/// seed × 268475395571501, ty from the bits 24 … 39 of seed × 2654435761 +
/// 1013904223 (both wrapping modulo 2⁶⁴).
std::array<std::int64_t, 2> noiseOffset(std::uint64_t seed);
/// Opaque uniform noise in 0 … 1 per colour channel on exactly `extent`; the
/// value at a pixel depends only on its position and the seed. An empty or
/// infinite extent gives the empty image.
core::Image whiteNoise(const core::RectF& extent, std::uint64_t seed);
/// Octaves of white noise stretched over the canvas `documentExtent` (the
/// finest octave k has 2^(k+1) cells along the canvas's longer side), each half
/// the weight of the one before, normalised to 0 … 1, on exactly `extent`.
/// `scale` does not enter: the pattern is laid out by the canvas alone.
/// Cells across and down of octave k (1, 2, …) over the canvas: the longer
/// side gets 2^(k+1) cells, the shorter one proportionally fewer, at least 2.
std::array<std::int64_t, 2> fractalGridSize(const core::RectF& documentExtent, int octave);
core::Image fractalNoise(const core::RectF& documentExtent, const core::RectF& extent, double scale,
                         std::uint64_t seed, int octaves);
/// Opaque grey on `extent`: the distance of each pixel centre from `center`
/// after dividing x by `radiusX` and y by `radiusY`, at most 1. The gradient
/// is evaluated at every pixel centre, never rasterised and resampled.
core::Image radialGradient(const core::RectF& extent, const core::PointF& center, double radiusX, double radiusY);
/// |top − background| per straight colour channel, opaque, within the
/// background's extent.
core::Image differenceBlend(const core::Image& top, const core::Image& background);
/// The per-channel median of the (2r + 1)² window around every pixel of the
/// whole pixels enclosing `extent`, exact for any r ≥ 0 (r = 0 copies). The
/// window reads `source` r pixels beyond the output on every side; tiles of
/// the result run on worker threads.
core::Image medianWindow(const core::Image& source, std::int64_t radius, const core::RectF& extent);

} // namespace tavrin::effects::EffectsCI
