#pragma once
// Colour arithmetic the adjustments share: luma weights and the conversion
// between RGB and HSL (hue, saturation, lightness, each 0 … 1, hue as a
// fraction of the colour circle).
//
// Thread safety: pure functions and constants; any thread.
#include <array>

namespace tavrin::effects::ColorMath {

using RGB = std::array<float, 3>;

/// Weights of red, green and blue in a luma (a dot product with the colour).
inline constexpr RGB luma601{0.299f, 0.587f, 0.114f};
inline constexpr RGB luma709{0.2126f, 0.7152f, 0.0722f};

/// (h, s, l) of an RGB colour; a grey (max − min ≤ 1e-7) has h = s = 0.
std::array<float, 3> rgbToHSL(const RGB& rgb);
/// The RGB colour of (h, s, l); s ≤ 1e-7 or NaN gives the grey (l, l, l).
RGB hslToRGB(float h, float s, float l);

} // namespace tavrin::effects::ColorMath
