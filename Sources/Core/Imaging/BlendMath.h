#pragma once
// Blend modes and the per-pixel mathematics of compositing one premultiplied
// pixel over another: the per-channel (separable) functions, the colour
// functions of the non-separable modes (hue, saturation, colour, luminosity,
// darker and lighter colour), the dissolve pattern, and row functions that
// apply the compositing rule to whole spans of pixels.
//
// All arithmetic is in 32-bit float. Colours handed to `blend` are straight
// (not premultiplied) RGB; pixels handed to `composite` and the row functions
// are premultiplied RGBA.
//
// Thread safety: pure functions; call from any thread.
#include "Core/Model/Layers.h"

#include <array>
#include <cstdint>

namespace tavrin::core {

/// False for the modes that are not a per-pixel formula of both colours alone
/// (`dissolve`, `darkerColor`, `lighterColor`), true for every other mode.
bool isCalculated(LayerBlendMode mode);

namespace BlendMath {

using Color3 = std::array<float, 3>;  // straight red, green, blue
using Pixel4 = std::array<float, 4>;  // premultiplied red, green, blue, alpha

/// 0.3 r + 0.59 g + 0.11 b, summed as (0.3 r + 0.59 g) + 0.11 b.
float lum(const Color3& c);

/// The per-channel function of a separable mode for one backdrop channel `b`
/// and one source channel `s`; modes without a per-channel rule return `s`.
/// The values are used as given (no clamping here).
float separable(LayerBlendMode mode, float b, float s);

/// The blended colour of backdrop `cb` and source `cs`. Separable modes clamp
/// both colours to [0, 1] first (NaN becomes 0); the non-separable modes work
/// on the colours unclamped.
Color3 blend(LayerBlendMode mode, const Color3& cb, const Color3& cs);

/// Where the dissolve pattern shows a source at weight m: pixels whose
/// threshold lies below m. A value in [0, 1), fixed per pixel position; the
/// coordinates wrap to their low 32 bits.
float dissolveThreshold(std::int64_t x, std::int64_t y);

/// Composites premultiplied `source` over premultiplied `destination` with a
/// weight (opacity × mask) and a mode; (x, y) is the pixel's integer position,
/// which only the dissolve pattern reads. A source whose weighted alpha is
/// 0 or less (or NaN) leaves the destination unchanged.
Pixel4 composite(const Pixel4& source, const Pixel4& destination, float weight, LayerBlendMode mode,
                 std::int64_t x, std::int64_t y);

/// Applies `composite` to `count` adjacent pixels of one row: `source` and
/// `destination` hold 4 floats per pixel, `mask` one weight per pixel or is
/// null (weight 1). The weight of pixel i is opacity × mask[i]; pixel i sits
/// at (x + i, y). Gives exactly the values of `composite`, pixel by pixel.
void compositeRow(LayerBlendMode mode, const float* source, float* destination, const float* mask,
                  float opacity, std::int64_t count, std::int64_t x, std::int64_t y);

} // namespace BlendMath

} // namespace tavrin::core
