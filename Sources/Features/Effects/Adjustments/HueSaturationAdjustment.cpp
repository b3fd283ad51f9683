#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"

#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavrin::effects {

namespace {

// An angle brought into [0, 360).
double intoCircle(double x)
{
    const double r = x - 360 * std::floor(x / 360);
    return r >= 360 ? 0 : r;
}

// The fractional part, a result ≥ 1 taken as 0.
float fractionOfTurn(float x)
{
    const float r = x - std::floor(x);
    return r >= 1 ? 0 : r;
}

float unitClamped(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

ColorCube::RGB unitClamped(const ColorCube::RGB& c) { return {unitClamped(c[0]), unitClamped(c[1]), unitClamped(c[2])}; }

// −1 at or below −100, else up to +1: a lightness amount.
float hueSatLightnessAmount(double v) { return v <= -100 ? -1.0f : float(std::min(v, 100.0) / 100); }

// 0 at or below −100, else up to 2: a saturation factor.
float hueSatSaturationFactor(double v) { return v <= -100 ? 0.0f : float(std::min(v, 100.0) / 100 + 1); }

ColorCube::RGB lightened(ColorCube::RGB rgb, float amount)
{
    if (amount < 0)
        for (float& c : rgb) c *= 1 + amount;
    else if (amount > 0)
        for (float& c : rgb) c += (1 - c) * amount;
    return rgb;
}

struct ActiveHueRange {
    double base, a, b, c;
    double hue, saturation, lightness;
};

} // namespace

std::optional<HueSaturationRangeKind> hueSaturationRangeKind(std::int64_t raw)
{
    if (raw < 1 || raw > 6) return std::nullopt;
    return HueSaturationRangeKind(raw);
}

core::LocalizedString title(HueSaturationRangeKind kind)
{
    switch (kind) {
    case HueSaturationRangeKind::reds: return EffectsStrings::r("effects.selective.reds", "Reds");
    case HueSaturationRangeKind::yellows: return EffectsStrings::r("effects.selective.yellows", "Yellows");
    case HueSaturationRangeKind::greens: return EffectsStrings::r("effects.selective.greens", "Greens");
    case HueSaturationRangeKind::cyans: return EffectsStrings::r("effects.selective.cyans", "Cyans");
    case HueSaturationRangeKind::blues: return EffectsStrings::r("effects.selective.blues", "Blues");
    case HueSaturationRangeKind::magentas: break;
    }
    return EffectsStrings::r("effects.selective.magentas", "Magentas");
}

// ------------------------------------------------------------ ranges

HueSaturationRange::HueSaturationRange(HueSaturationRangeKind kind)
{
    const double centre = 60.0 * (int(kind) - 1);
    beginRamp = intoCircle(centre - 45);
    beginRange = intoCircle(centre - 15);
    endRange = intoCircle(centre + 15);
    endRamp = intoCircle(centre + 45);
}

std::optional<std::array<double, 3>> HueSaturationRange::offsets() const
{
    for (double v : {beginRamp, beginRange, endRange, endRamp})
        if (!std::isfinite(v)) return std::nullopt;
    const double base = intoCircle(beginRamp);
    const auto from = [base](double v) {
        const double d = v - base;
        return std::isfinite(d) ? intoCircle(d) : 0.0;
    };
    const double a = from(beginRange), b = from(endRange), c = from(endRamp);
    if (!(a <= b && b <= c)) return std::nullopt;
    return std::array<double, 3>{a, b, c};
}

double& HueSaturationRange::operator[](Border border)
{
    switch (border) {
    case Border::beginRamp: return beginRamp;
    case Border::beginRange: return beginRange;
    case Border::endRange: return endRange;
    case Border::endRamp: break;
    }
    return endRamp;
}

double HueSaturationRange::operator[](Border border) const { return const_cast<HueSaturationRange&>(*this)[border]; }

double HueSaturationRange::constrained(Border border, double angle) const
{
    const double current = (*this)[border];
    if (!std::isfinite(angle)) return current;
    double v = intoCircle(angle);
    const auto o = offsets();
    if (!o) return v;
    const auto [a, b, c] = *o;
    const double gap = std::min(360 - c, 1.0);
    double lo = 0, hi = 0;
    switch (border) {
    case Border::beginRamp: lo = c - 360 + gap, hi = a; break;
    case Border::beginRange: lo = 0, hi = b; break;
    case Border::endRange: lo = a, hi = c; break;
    case Border::endRamp: lo = b, hi = 360 - gap; break;
    }
    const double start = intoCircle(lo + beginRamp);
    if (intoCircle(v - start) > hi - lo) v = intoCircle(current < angle ? beginRamp + hi : beginRamp + lo);
    HueSaturationRange moved = *this;
    moved[border] = v;
    return moved.offsets() ? v : current;
}

void to_json(core::Json& j, const HueSaturationRange& v)
{
    using core::json::number;
    j = core::Json{{"hue", number(v.hue)},
                   {"saturation", number(v.saturation)},
                   {"lightness", number(v.lightness)},
                   {"beginRamp", number(v.beginRamp)},
                   {"beginRange", number(v.beginRange)},
                   {"endRange", number(v.endRange)},
                   {"endRamp", number(v.endRamp)}};
}

void from_json(const core::Json& j, HueSaturationRange& v)
{
    using core::json::dbl;
    HueSaturationRange read;
    read.hue = dbl(j, "hue");
    read.saturation = dbl(j, "saturation");
    read.lightness = dbl(j, "lightness");
    read.beginRamp = dbl(j, "beginRamp");
    read.beginRange = dbl(j, "beginRange");
    read.endRange = dbl(j, "endRange");
    read.endRamp = dbl(j, "endRamp");
    v = read;
}

// ------------------------------------------------------------ record

HueSaturationRange& HueSaturationParameters::operator[](HueSaturationRangeKind kind)
{
    switch (kind) {
    case HueSaturationRangeKind::reds: return reds;
    case HueSaturationRangeKind::yellows: return yellows;
    case HueSaturationRangeKind::greens: return greens;
    case HueSaturationRangeKind::cyans: return cyans;
    case HueSaturationRangeKind::blues: return blues;
    case HueSaturationRangeKind::magentas: break;
    }
    return magentas;
}

const HueSaturationRange& HueSaturationParameters::operator[](HueSaturationRangeKind kind) const
{
    return const_cast<HueSaturationParameters&>(*this)[kind];
}

namespace {
constexpr const char* hueSaturationRangeKeys[6] = {"reds", "yellows", "greens", "cyans", "blues", "magentas"};
}

void to_json(core::Json& j, const HueSaturationParameters& v)
{
    using core::json::number;
    j = core::Json{{"hue", number(v.hue)},
                   {"saturation", number(v.saturation)},
                   {"lightness", number(v.lightness)},
                   {"colorize", v.colorize},
                   {"colorizeHue", number(v.colorizeHue)},
                   {"colorizeSaturation", number(v.colorizeSaturation)}};
    for (std::size_t k = 0; k < 6; ++k) j[hueSaturationRangeKeys[k]] = v[hueSaturationRangeKinds[k]];
}

void from_json(const core::Json& j, HueSaturationParameters& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("", "object");
    HueSaturationParameters read;
    const auto number = [&j](const char* key, double& field) {
        if (const core::Json* x = core::json::optional(j, key)) field = core::json::toDouble(*x, key);
    };
    number("hue", read.hue);
    number("saturation", read.saturation);
    number("lightness", read.lightness);
    if (const core::Json* x = core::json::optional(j, "colorize")) read.colorize = core::json::toBool(*x, "colorize");
    number("colorizeHue", read.colorizeHue);
    number("colorizeSaturation", read.colorizeSaturation);
    for (std::size_t k = 0; k < 6; ++k)
        if (const core::Json* x = core::json::optional(j, hueSaturationRangeKeys[k]))
            read[hueSaturationRangeKinds[k]] = x->get<HueSaturationRange>();
    v = read;
}

// ------------------------------------------------------------ adjustment

const core::AdjustmentDescriptor& HueSaturationAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{
        "effects.hueSaturation", EffectsStrings::r("effects.hueSaturation", "Hue/Saturation"), "paintpalette", 20,
        "color"};
    return d;
}

HueSaturationAdjustment::Parameters HueSaturationAdjustment::migrate(const std::string& payload,
                                                                     std::int64_t fromVersion) const
{
    if (fromVersion != 1) throw core::ContentError::unsupportedVersion(fromVersion);
    return core::json::parse(payload).get<Parameters>();
}

ColorCube::Transfer HueSaturationAdjustment::masterTransfer(const Parameters& p)
{
    const float hc = fractionOfTurn(float(p.colorizeHue / 360));
    const float sc = p.colorizeSaturation <= 0 ? 0.0f : float(std::min(p.colorizeSaturation, 100.0) / 100);
    const float dh = p.hue <= -180 ? -0.5f : float(std::min(p.hue, 180.0) / 360);
    const float fs = hueSatSaturationFactor(p.saturation);
    const float amount = hueSatLightnessAmount(p.lightness);
    const bool colorize = p.colorize;
    return [=](const ColorCube::RGB& c) {
        const auto [h, s, l] = ColorMath::rgbToHSL(unitClamped(c));
        ColorCube::RGB rgb;
        if (colorize) {
            rgb = ColorMath::hslToRGB(hc, sc, l);
        } else {
            const float saturation = s * fs;
            rgb = ColorMath::hslToRGB(fractionOfTurn(h + dh), unitClamped(saturation), l);
        }
        return lightened(rgb, amount);
    };
}

ColorCube::Transfer HueSaturationAdjustment::transfer(const Parameters& p) const
{
    ColorCube::Transfer master = masterTransfer(p);
    if (p.colorize) return master;
    std::vector<ActiveHueRange> active;
    for (HueSaturationRangeKind kind : hueSaturationRangeKinds) {
        const HueSaturationRange& r = p[kind];
        if (r.hue == 0 && r.saturation == 0 && r.lightness == 0) continue;
        const auto o = r.offsets();  // absent for non-finite borders too
        if (!o) continue;
        active.push_back({intoCircle(r.beginRamp), (*o)[0], (*o)[1], (*o)[2], std::clamp(r.hue, -180.0, 180.0),
                          std::clamp(r.saturation, -100.0, 100.0), std::clamp(r.lightness, -100.0, 100.0)});
    }
    if (active.empty()) return master;
    return [master = std::move(master), active = std::move(active)](const ColorCube::RGB& c) {
        const ColorCube::RGB t = master(c);
        const ColorCube::RGB u = unitClamped(c);
        const float chroma = std::max({u[0], u[1], u[2]}) - std::min({u[0], u[1], u[2]});
        if (!(chroma > 0)) return t;
        const double hue = double(ColorMath::rgbToHSL(u)[0]) * 360;
        double hueSum = 0, satSum = 0, lightSum = 0;
        for (const ActiveHueRange& r : active) {
            const double at = intoCircle(hue - r.base);
            double w;
            if (at < r.a) w = at / r.a;
            else if (at <= r.b) w = 1;
            else if (at < r.c) w = (r.c - at) / (r.c - r.b);
            else continue;
            if (!(w > 0)) continue;
            hueSum += w * r.hue;
            satSum += w * r.saturation;
            lightSum += w * double(chroma) * r.lightness;
        }
        if (hueSum == 0 && satSum == 0 && lightSum == 0) return t;
        const auto [h, s, l] = ColorMath::rgbToHSL(unitClamped(t));
        const float saturation = s * hueSatSaturationFactor(satSum);
        const ColorCube::RGB rgb =
            ColorMath::hslToRGB(fractionOfTurn(h + float(hueSum / 360)), unitClamped(saturation), l);
        return lightened(rgb, hueSatLightnessAmount(lightSum));
    };
}

} // namespace tavrin::effects
