#include "Features/Effects/Engine/ColorMath.h"

#include <algorithm>
#include <cmath>

namespace tavrin::effects::ColorMath {

std::array<float, 3> rgbToHSL(const RGB& rgb)
{
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float high = std::max({r, g, b});
    const float low = std::min({r, g, b});
    const float d = high - low;
    const float l = (high + low) * 0.5f;
    if (d <= 1e-7f) return {0, 0, l};
    const float s = l > 0.5f ? d / (2 - high - low) : d / (high + low);
    float h = 0;
    // Red is tested first, then green.
    if (high == r) h = ((g - b) / d + (g < b ? 6.0f : 0.0f)) / 6;
    else if (high == g) h = ((b - r) / d + 2) / 6;
    else h = ((r - g) / d + 4) / 6;
    return {h, s, l};
}

namespace {

float hslChannel(float p, float q, float t)
{
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0f / 6) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

} // namespace

RGB hslToRGB(float h, float s, float l)
{
    if (!(s > 1e-7f)) return {l, l, l};
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    return {hslChannel(p, q, h + 1.0f / 3), hslChannel(p, q, h), hslChannel(p, q, h - 1.0f / 3)};
}

} // namespace tavrin::effects::ColorMath
