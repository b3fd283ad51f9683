#include "Features/Effects/Adjustments/ToneAdjustments.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::effects {

// ------------------------------------------------------------ coding

void to_json(core::Json& j, const BrightnessContrastParameters& v)
{
    j = core::Json{{"brightness", core::json::number(v.brightness)}, {"contrast", core::json::number(v.contrast)}};
}

void from_json(const core::Json& j, BrightnessContrastParameters& v)
{
    BrightnessContrastParameters read;
    read.brightness = core::json::dbl(j, "brightness");
    read.contrast = core::json::dbl(j, "contrast");
    v = read;
}

void to_json(core::Json& j, const ExposureParameters& v)
{
    using core::json::number;
    j = core::Json{{"exposure", number(v.exposure)}, {"offset", number(v.offset)}, {"gamma", number(v.gamma)}};
}

void from_json(const core::Json& j, ExposureParameters& v)
{
    ExposureParameters read;
    read.exposure = core::json::dbl(j, "exposure");
    read.offset = core::json::dbl(j, "offset");
    read.gamma = core::json::dbl(j, "gamma");
    v = read;
}

void to_json(core::Json& j, const InvertParameters&) { j = core::Json::object(); }

void from_json(const core::Json& j, InvertParameters& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("", "object");
    v = {};
}

namespace {

// NaN → 0, then limited to 0 … 1.
float unitLevel(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

ColorCube::Transfer sameForEveryChannel(std::function<float(float)> curve)
{
    return [curve = std::move(curve)](const ColorCube::RGB& in) {
        return ColorCube::RGB{curve(in[0]), curve(in[1]), curve(in[2])};
    };
}

float decodeSRGB(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

float encodeSRGB(float w)
{
    if (!(w > 0)) return 0;
    if (w > 1) return 1;
    if (w <= 0.0031308f) return 12.92f * w;
    return 1.055f * std::pow(w, 1 / 2.4f) - 0.055f;
}

} // namespace

// ------------------------------------------------------------ Brightness/Contrast

const core::AdjustmentDescriptor& BrightnessContrastAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.brightnessContrast",
                                              EffectsStrings::r("effects.brightnessContrast", "Brightness/Contrast"),
                                              "sun.max", 10, "tone"};
    return d;
}

ColorCube::Transfer BrightnessContrastAdjustment::transfer(const Parameters& parameters) const
{
    // Computed once in double precision, kept as floats.
    const double b = std::clamp(parameters.brightness, -150.0, 150.0);
    const double pd = std::exp2(-b / 100);
    double kd = 0;
    if (b > 0) {
        const double e = std::exp2(-pd);
        kd = (2 * e - 1) / (1 - e);
    }
    const double contrast = parameters.contrast;
    const double c = std::clamp(contrast, -50.0, 100.0);
    const double softenD = c < 0 ? -c / 50 : 0;
    double s = 0;
    if (contrast <= -50) s = 0;
    else if (contrast > 100) s = 130;
    else if (contrast <= 0) s = 0;
    else s = 1.3 * contrast;
    const auto p = float(pd), k = float(kd), soften = float(softenD), q = float(std::exp2(s / 100));
    return sameForEveryChannel([p, k, soften, q](float v) {
        float y = unitLevel(v);
        // Both branches send 0.5 to 2^(−p) and keep 0 and 1 in place.
        y = k > 0 ? (k + 1) * y / (k * y + 1) : std::pow(y, p);
        if (soften > 0) {
            // Away from the smooth S-curve: lower contrast.
            y = y + soften * (y - y * y * (3 - 2 * y));
            y = y <= 0 ? 0 : std::fmin(y, 1.0f);
        } else if (q != 1) {
            const float yq = std::pow(y, q), rest = std::pow(1 - y, q);
            if (yq + rest > 0) y = yq / (yq + rest);
        }
        return y;
    });
}

// ------------------------------------------------------------ Exposure

const core::AdjustmentDescriptor& ExposureAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.exposure", EffectsStrings::r("effects.exposure", "Exposure"),
                                              "plusminus.circle", 40, "tone"};
    return d;
}

ColorCube::Transfer ExposureAdjustment::transfer(const Parameters& parameters) const
{
    const auto gain = float(std::exp2(std::clamp(parameters.exposure, -20.0, 20.0)));
    const auto shift = float(std::clamp(parameters.offset, -0.5, 0.5));
    const double g = std::isnan(parameters.gamma) ? 0.01 : std::clamp(parameters.gamma, 0.01, 9.99);
    const auto exponent = float(1 / g);
    return sameForEveryChannel([gain, shift, exponent](float v) {
        // The offset is added after the gain, in linear light.
        float w = shift + decodeSRGB(v) * gain;
        w = std::pow(w >= 0 ? w : 0.0f, exponent);
        return encodeSRGB(w);
    });
}

// ------------------------------------------------------------ Invert

const core::AdjustmentDescriptor& InvertAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.invert", EffectsStrings::r("effects.invert", "Invert"),
                                              "circle.righthalf.filled.inverse", 10, "other"};
    return d;
}

ColorCube::Transfer InvertAdjustment::transfer(const Parameters&) const
{
    return sameForEveryChannel([](float v) { return 1 - unitLevel(v); });
}

} // namespace tavrin::effects
