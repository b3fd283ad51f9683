#include "Features/Effects/Adjustments/GradientMapAdjustment.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorMath.h"

#include <algorithm>
#include <cmath>

namespace tavrin::effects {

namespace {

constexpr std::size_t gradientMapMostStops = 32;

// 0.5 for NaN or an infinity, otherwise limited to 0.05 … 0.95.
double safeMidpoint(double m) { return std::isfinite(m) ? std::clamp(m, 0.05, 0.95) : 0.5; }

float gradientUnit(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

std::vector<GradientMapStop> blackToWhite()
{
    return {{core::Uuid::random(), 0, core::RGBAColor::black, 0.5}, {core::Uuid::random(), 1, core::RGBAColor::white, 0.5}};
}

} // namespace

void to_json(core::Json& j, const GradientMapStop& v)
{
    j = core::Json{{"id", core::uuidString(v.id)}, {"position", core::json::number(v.position)}, {"color", v.color}};
    if (std::fabs(v.midpoint - 0.5) > 1e-9) j["midpoint"] = core::json::number(v.midpoint);
}

void from_json(const core::Json& j, GradientMapStop& v)
{
    GradientMapStop read;
    const auto id = core::Uuid::parse(core::json::string(j, "id"));
    if (!id) throw core::DecodingError::dataCorrupted("The gradient stop's id is not a UUID.");
    read.id = *id;
    read.position = core::json::dbl(j, "position");
    read.color = core::json::require(j, "color").get<core::RGBAColor>();
    const core::Json* midpoint = core::json::optional(j, "midpoint");
    read.midpoint = midpoint ? safeMidpoint(core::json::toDouble(*midpoint, "midpoint")) : 0.5;
    v = read;
}

void to_json(core::Json& j, const GradientMapParameters& v)
{
    core::Json stops = core::Json::array();
    for (const GradientMapStop& s : v.stops) stops.push_back(s);
    j = core::Json{{"stops", std::move(stops)}, {"isReversed", v.isReversed}};
}

void from_json(const core::Json& j, GradientMapParameters& v)
{
    const core::Json& stops = core::json::require(j, "stops");
    if (!stops.is_array()) throw core::DecodingError::typeMismatch("stops", "array");
    GradientMapParameters read;
    read.stops.clear();
    for (const core::Json& s : stops) read.stops.push_back(s.get<GradientMapStop>());
    read.isReversed = core::json::boolean(j, "isReversed");
    v = std::move(read);
}

std::vector<GradientMapStop> GradientMapParameters::resolvedStops() const
{
    std::vector<GradientMapStop> kept;
    for (const GradientMapStop& s : stops)
        if (std::isfinite(s.position))
            kept.push_back({core::Uuid::random(), std::clamp(s.position, 0.0, 1.0), s.color, safeMidpoint(s.midpoint)});
    std::stable_sort(kept.begin(), kept.end(),
                     [](const GradientMapStop& a, const GradientMapStop& b) { return a.position < b.position; });
    if (kept.size() < 2) return blackToWhite();
    if (kept.size() > gradientMapMostStops) kept.resize(gradientMapMostStops);
    return kept;
}

const core::AdjustmentDescriptor& GradientMapAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.gradientMap",
                                              EffectsStrings::r("effects.gradientMap", "Gradient Map"),
                                              "circle.lefthalf.striped.horizontal.inverse", 16, "other"};
    return d;
}

float GradientMapAdjustment::mixAt(float fraction, double midpoint)
{
    const float f = gradientUnit(fraction);
    if (!std::isfinite(midpoint) || !(midpoint > 0 && midpoint < 1) || std::fabs(midpoint - 0.5) <= 1e-9) return f;
    const auto m = float(midpoint);
    return f <= m ? 0.5f * f / m : 0.5f + 0.5f * (f - m) / (1 - m);
}

ColorCube::RGB GradientMapAdjustment::color(const std::vector<GradientMapStop>& stops, float t)
{
    if (stops.empty()) return {t, t, t};
    const auto rgbOf = [](const GradientMapStop& s) {
        return ColorCube::RGB{gradientUnit(s.color.r), gradientUnit(s.color.g), gradientUnit(s.color.b)};
    };
    if (t <= float(stops.front().position)) return rgbOf(stops.front());
    if (t >= float(stops.back().position)) return rgbOf(stops.back());
    std::size_t k = 1;
    while (k < stops.size() && float(stops[k].position) < t) ++k;
    const GradientMapStop& lower = stops[k - 1];
    const GradientMapStop& upper = stops[k];
    const float lo = float(lower.position), span = float(upper.position) - lo;
    const float f = span > 1e-6f ? (t - lo) / span : 0.0f;
    const float m = mixAt(f, lower.midpoint);
    const ColorCube::RGB a = rgbOf(lower), b = rgbOf(upper);
    return {a[0] + m * (b[0] - a[0]), a[1] + m * (b[1] - a[1]), a[2] + m * (b[2] - a[2])};
}

ColorCube::Transfer GradientMapAdjustment::transfer(const Parameters& p) const
{
    return [stops = p.resolvedStops(), reversed = p.isReversed](const ColorCube::RGB& in) {
        const auto& w = ColorMath::luma601;
        const float y = w[0] * gradientUnit(in[0]) + w[1] * gradientUnit(in[1]) + w[2] * gradientUnit(in[2]);
        const ColorCube::RGB c = color(stops, reversed ? 1 - y : y);
        return ColorCube::RGB{gradientUnit(c[0]), gradientUnit(c[1]), gradientUnit(c[2])};
    };
}

} // namespace tavrin::effects
