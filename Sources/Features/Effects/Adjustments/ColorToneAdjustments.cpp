#include "Features/Effects/Adjustments/ColorToneAdjustments.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::effects {

void to_json(core::Json& j, const VibranceParameters& v)
{
    j = core::Json{{"vibrance", core::json::number(v.vibrance)}, {"saturation", core::json::number(v.saturation)}};
}

void from_json(const core::Json& j, VibranceParameters& v)
{
    VibranceParameters read;
    read.vibrance = core::json::dbl(j, "vibrance");
    read.saturation = core::json::dbl(j, "saturation");
    v = read;
}

void to_json(core::Json& j, const WhiteBalanceParameters& v)
{
    j = core::Json{{"temperature", core::json::number(v.temperature)}, {"tint", core::json::number(v.tint)}};
}

void from_json(const core::Json& j, WhiteBalanceParameters& v)
{
    WhiteBalanceParameters read;
    read.temperature = core::json::dbl(j, "temperature");
    read.tint = core::json::dbl(j, "tint");
    v = read;
}

void to_json(core::Json& j, const BlackWhiteParameters& v)
{
    using core::json::number;
    j = core::Json{{"reds", number(v.reds)},       {"yellows", number(v.yellows)},
                   {"greens", number(v.greens)},   {"cyans", number(v.cyans)},
                   {"blues", number(v.blues)},     {"magentas", number(v.magentas)},
                   {"tint", v.tint},               {"tintHue", number(v.tintHue)},
                   {"tintSaturation", number(v.tintSaturation)}};
}

void from_json(const core::Json& j, BlackWhiteParameters& v)
{
    using core::json::dbl;
    BlackWhiteParameters read;
    read.reds = dbl(j, "reds");
    read.yellows = dbl(j, "yellows");
    read.greens = dbl(j, "greens");
    read.cyans = dbl(j, "cyans");
    read.blues = dbl(j, "blues");
    read.magentas = dbl(j, "magentas");
    read.tint = core::json::boolean(j, "tint");
    read.tintHue = dbl(j, "tintHue");
    read.tintSaturation = dbl(j, "tintSaturation");
    v = read;
}

float percentAmount(double percent) { return percent <= -100 ? -1.0f : float(std::min(percent, 100.0) / 100); }

namespace {

float toneUnit(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

float signedDecodeSRGB(float x)
{
    const float a = std::fabs(x);
    const float lin = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return std::copysign(lin, x);
}

float signedEncodeSRGB(float y)
{
    const float a = std::fabs(y);
    const float v = a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 1 / 2.4f) - 0.055f;
    return std::copysign(v, y);
}

} // namespace

ColorCube::Transfer linearGainTransfer(const std::array<float, 3>& gains)
{
    return [gains](const ColorCube::RGB& c) {
        ColorCube::RGB out;
        for (std::size_t k = 0; k < 3; ++k)
            out[k] = signedEncodeSRGB(toneUnit(signedDecodeSRGB(toneUnit(c[k])) * gains[k]));
        return out;
    };
}

// ------------------------------------------------------------ Vibrance

const core::AdjustmentDescriptor& VibranceAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.vibrance", EffectsStrings::r("effects.vibrance", "Vibrance"),
                                              "drop.halffull", 10, "color"};
    return d;
}

ColorCube::Transfer VibranceAdjustment::transfer(const Parameters& p) const
{
    const float v = percentAmount(p.vibrance), s = percentAmount(p.saturation);
    return [v, s](const ColorCube::RGB& in) {
        const ColorCube::RGB c{toneUnit(in[0]), toneUnit(in[1]), toneUnit(in[2])};
        const auto& w = ColorMath::luma601;
        const float y = w[0] * c[0] + w[1] * c[1] + w[2] * c[2];
        const float chroma = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
        float f = (1 + s) * (1 + v * (1 - chroma));
        if (f > 1) {
            // No channel may leave 0 … 1: the boost stops where the first one
            // reaches its edge.
            float limit = std::numeric_limits<float>::max();
            for (float ck : c) {
                const float d = ck - y;
                if (d > 1e-7f) limit = std::min(limit, (1 - y) / d);
                else if (d < -1e-7f) limit = std::min(limit, y / -d);
            }
            f = limit < 1 ? 1 : std::min(f, limit);
        }
        f = std::fmax(f, 0.0f);
        return ColorCube::RGB{toneUnit(y + (c[0] - y) * f), toneUnit(y + (c[1] - y) * f), toneUnit(y + (c[2] - y) * f)};
    };
}

// ------------------------------------------------------------ White Balance

const core::AdjustmentDescriptor& WhiteBalanceAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.whiteBalance",
                                              EffectsStrings::r("effects.whiteBalance", "White Balance"),
                                              "thermometer.sun", 40, "color"};
    return d;
}

std::array<float, 3> WhiteBalanceAdjustment::gains(const Parameters& p)
{
    const float t = percentAmount(p.temperature), tint = percentAmount(p.tint);
    const float r = std::exp2(0.35f * t), g = std::exp2(-0.3f * tint), b = std::exp2(-0.35f * t);
    const auto& w = ColorMath::luma709;
    const float n = w[0] * r + w[1] * g + w[2] * b;
    return {r / n, g / n, b / n};
}

ColorCube::Transfer WhiteBalanceAdjustment::transfer(const Parameters& p) const { return linearGainTransfer(gains(p)); }

// ------------------------------------------------------------ Black & White

const core::AdjustmentDescriptor& BlackWhiteAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.blackWhite",
                                              EffectsStrings::r("effects.blackWhite", "Black & White"),
                                              "circle.lefthalf.filled", 30, "color"};
    return d;
}

ColorCube::Transfer BlackWhiteAdjustment::transfer(const Parameters& p) const
{
    const auto weight = [](double v) { return float(std::clamp(v, -200.0, 300.0) / 100); };
    const float wr = weight(p.reds), wy = weight(p.yellows), wg = weight(p.greens), wc = weight(p.cyans),
                wb = weight(p.blues), wm = weight(p.magentas);
    const float turn = float(p.tintHue / 360);
    float th = turn - std::floor(turn);
    if (th >= 1) th = 0;
    const float ts = p.tintSaturation <= 0 ? 0.0f : float(std::min(p.tintSaturation, 100.0) / 100);
    const bool tint = p.tint;
    return [=](const ColorCube::RGB& in) {
        const float r = toneUnit(in[0]), g = toneUnit(in[1]), b = toneUnit(in[2]);
        // The smallest channel, plus the secondary colour's weight times
        // (middle − smallest), plus the primary's times (largest − middle).
        float grey;
        if (r >= g && r >= b)
            grey = b > g ? g + wm * (b - g) + wr * (r - b) : b + wy * (g - b) + wr * (r - g);
        else if (g >= r && g >= b)
            grey = b > r ? r + wc * (b - r) + wg * (g - b) : b + wy * (r - b) + wg * (g - r);
        else
            grey = g > r ? r + wc * (g - r) + wb * (b - g) : g + wm * (r - g) + wb * (b - r);
        grey = toneUnit(grey);
        if (!tint) return ColorCube::RGB{grey, grey, grey};
        return ColorMath::hslToRGB(th, ts, grey);
    };
}

} // namespace tavrin::effects
