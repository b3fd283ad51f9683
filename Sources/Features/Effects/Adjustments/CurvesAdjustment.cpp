#include "Features/Effects/Adjustments/CurvesAdjustment.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace tavrin::effects {

const std::vector<CurvePoint>& CurvesParameters::identity()
{
    static const std::vector<CurvePoint> points{{0, 0}, {255, 255}};
    return points;
}

std::vector<CurvePoint>& CurvesParameters::operator[](ToneChannel channel)
{
    switch (channel) {
    case ToneChannel::rgb: return master;
    case ToneChannel::red: return red;
    case ToneChannel::green: return green;
    case ToneChannel::blue: return blue;
    }
    return master;
}

const std::vector<CurvePoint>& CurvesParameters::operator[](ToneChannel channel) const
{
    return const_cast<CurvesParameters&>(*this)[channel];
}

void to_json(core::Json& j, const CurvesParameters& v)
{
    j = core::Json{{"master", v.master}, {"red", v.red}, {"green", v.green}, {"blue", v.blue}};
}

void from_json(const core::Json& j, CurvesParameters& v)
{
    using core::json::require;
    CurvesParameters read;
    read.master = require(j, "master").get<std::vector<CurvePoint>>();
    read.red = require(j, "red").get<std::vector<CurvePoint>>();
    read.green = require(j, "green").get<std::vector<CurvePoint>>();
    read.blue = require(j, "blue").get<std::vector<CurvePoint>>();
    v = read;
}

const core::AdjustmentDescriptor& CurvesAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.curves", EffectsStrings::r("effects.curves", "Curves"),
                                              "point.topleft.down.to.point.bottomright.curvepath", 30, "tone"};
    return d;
}

std::function<float(float)> CurvesAdjustment::curve(const std::vector<CurvePoint>& points)
{
    std::vector<CurvePoint> normalised;
    normalised.reserve(points.size());
    for (const CurvePoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const double x = p.x <= 0 ? 0.0 : p.x > 255 ? 1.0 : p.x / 255;
        normalised.push_back({x, std::clamp(p.y, 0.0, 255.0) / 255});
    }
    // A single point would flatten the channel to one level; it is the identity instead.
    if (normalised.size() < 2) return [](float v) { return v; };
    auto spline = std::make_shared<const MonotoneSpline>(normalised);
    return [spline](float v) {
        const double s = spline->value(double(v));
        return float(s <= 0 ? 0.0 : s > 1 ? 1.0 : s);
    };
}

ColorCube::Transfer CurvesAdjustment::transfer(const Parameters& parameters) const
{
    const auto master = curve(parameters.master);
    const std::array<std::function<float(float)>, 3> own{curve(parameters.red), curve(parameters.green),
                                                         curve(parameters.blue)};
    return [master, own](const ColorCube::RGB& in) {
        ColorCube::RGB out;
        for (std::size_t c = 0; c < 3; ++c) {
            const float v = master(own[c](in[c]));
            out[c] = std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, 0.0f), 1.0f);
        }
        return out;
    };
}

} // namespace tavrin::effects
