#include "Features/Layers/Content/GradientFillModel.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/Json.h"

#include <algorithm>
#include <cmath>

namespace tavrin::layers {

namespace {

float gradientModelUnit(float v)
{
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, 0.0f, 1.0f);
}

core::Json gradientModelColor(const core::RGBAColor& c)
{
    return core::Json{{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}};
}

template <class Stop>
void gradientModelSort(std::vector<Stop>& stops)
{
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

} // namespace

GradientFillModel GradientFillModel::defaultModel()
{
    GradientFillModel model;
    model.stops = {{0, 0.5f, core::RGBAColor::black}, {1, 0.5f, core::RGBAColor::white}};
    model.alphaStops = {{0, 0.5f, 1}, {1, 0.5f, 1}};
    return model;
}

GradientFillModel GradientFillModel::sanitized() const
{
    GradientFillModel m = *this;
    for (float* offset : {&m.offsetX, &m.offsetY})
        *offset = std::isfinite(*offset) ? std::clamp(*offset, -4.0f, 4.0f) : 0.0f;
    for (ColorStop& s : m.stops) {
        s.location = gradientModelUnit(s.location);
        s.midpoint = gradientModelUnit(s.midpoint);
        s.color = core::RGBAColor(gradientModelUnit(s.color.r), gradientModelUnit(s.color.g),
                                  gradientModelUnit(s.color.b), gradientModelUnit(s.color.a));
    }
    gradientModelSort(m.stops);
    for (AlphaStop& s : m.alphaStops) {
        s.location = gradientModelUnit(s.location);
        s.midpoint = gradientModelUnit(s.midpoint);
        s.opacity = gradientModelUnit(s.opacity);
    }
    gradientModelSort(m.alphaStops);
    if (m.stops.empty()) m.stops = defaultModel().stops;
    // One opaque stop, not the default pair: the gradient is simply opaque.
    if (m.alphaStops.empty()) m.alphaStops = {{0, 0.5f, 1}};
    // The remainder keeps the sign: −450 is −90, not 270.
    m.angle = std::isfinite(m.angle) ? std::fmod(m.angle, 360.0) : 0.0;
    m.scale = std::isfinite(m.scale) && m.scale > 0 ? std::min(m.scale, 100.0f) : 1.0f;
    return m;
}

core::OpaqueContent GradientFillModel::content() const
{
    return core::OpaqueContent::encoding(std::string(typeID), version, *this);
}

void to_json(core::Json& j, const GradientFillModel& model)
{
    core::Json stops = core::Json::array();
    for (const auto& s : model.stops)
        stops.push_back({{"location", s.location}, {"midpoint", s.midpoint}, {"color", gradientModelColor(s.color)}});
    core::Json alphaStops = core::Json::array();
    for (const auto& s : model.alphaStops)
        alphaStops.push_back({{"location", s.location}, {"midpoint", s.midpoint}, {"opacity", s.opacity}});
    j = core::Json{{"kind", model.kind == GradientFillModel::Kind::linear ? "linear" : "radial"},
                   {"stops", std::move(stops)},
                   {"alphaStops", std::move(alphaStops)},
                   {"angle", model.angle},
                   {"scale", model.scale},
                   {"isReversed", model.isReversed},
                   {"offsetX", model.offsetX},
                   {"offsetY", model.offsetY},
                   {"alignsWithLayer", model.alignsWithLayer}};
}

void from_json(const core::Json& j, GradientFillModel& model)
{
    const std::string kind = j.at("kind").get<std::string>();
    if (kind == "linear")
        model.kind = GradientFillModel::Kind::linear;
    else if (kind == "radial")
        model.kind = GradientFillModel::Kind::radial;
    else
        throw core::DecodingError(core::DecodingError::Kind::typeMismatch, "unknown gradient kind");
    if (!j.at("stops").is_array() || !j.at("alphaStops").is_array())
        throw core::DecodingError(core::DecodingError::Kind::typeMismatch, "gradient stops are not lists");
    model.stops.clear();
    for (const core::Json& s : j.at("stops")) {
        const core::Json& c = s.at("color");
        model.stops.push_back({s.at("location").get<float>(), s.at("midpoint").get<float>(),
                               core::RGBAColor(c.at("r").get<float>(), c.at("g").get<float>(),
                                               c.at("b").get<float>(), c.at("a").get<float>())});
    }
    model.alphaStops.clear();
    for (const core::Json& s : j.at("alphaStops"))
        model.alphaStops.push_back(
            {s.at("location").get<float>(), s.at("midpoint").get<float>(), s.at("opacity").get<float>()});
    model.angle = j.at("angle").get<double>();
    model.scale = j.at("scale").get<float>();
    model.isReversed = j.at("isReversed").get<bool>();
    model.offsetX = j.at("offsetX").get<float>();
    model.offsetY = j.at("offsetY").get<float>();
    model.alignsWithLayer = j.at("alignsWithLayer").get<bool>();
}

} // namespace tavrin::layers
