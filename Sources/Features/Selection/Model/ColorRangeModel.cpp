#include "Features/Selection/Model/ColorRangeModel.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/Json.h"
#include "Features/Selection/SelectionStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

using namespace core;

namespace {

double colorRangeSide(std::int64_t side) { return side < 2 ? 1.0 : double(side); }

std::int64_t colorRangeTolerance(std::int64_t tolerance) { return std::clamp<std::int64_t>(tolerance, 0, 255); }

double colorRangePercent(double range)
{
    if (!std::isfinite(range)) return 100;
    return std::clamp(range, 1.0, 100.0);
}

/// A present value that is not null.
const Json* colorRangeValue(const Json& j, const std::string& key)
{
    const Json* v = json::optional(j, key);
    return v && !v->is_null() ? v : nullptr;
}

std::vector<ColorSample> scaledSamples(std::vector<ColorSample> samples, double sx, double sy, bool divide)
{
    for (ColorSample& s : samples) {
        s.point.x = divide ? s.point.x / sx : s.point.x * sx;
        s.point.y = divide ? s.point.y / sy : s.point.y * sy;
    }
    return samples;
}

Json colorJson(const std::array<float, 4>& c)
{
    return Json::array({json::number(c[0]), json::number(c[1]), json::number(c[2]), json::number(c[3])});
}

} // namespace

std::string_view rawValue(ColorRangePreviewStyle style)
{
    return style == ColorRangePreviewStyle::redMask ? "redMask" : "grayscale";
}

std::optional<ColorRangePreviewStyle> colorRangePreviewStyle(std::string_view raw)
{
    if (raw == "grayscale") return ColorRangePreviewStyle::grayscale;
    if (raw == "redMask") return ColorRangePreviewStyle::redMask;
    return std::nullopt;
}

std::string_view rawValue(ColorRangePicker picker)
{
    switch (picker) {
    case ColorRangePicker::replace: return "replace";
    case ColorRangePicker::add: return "add";
    case ColorRangePicker::subtract: return "subtract";
    }
    return "replace";
}

std::optional<ColorRangePicker> colorRangePicker(std::string_view raw)
{
    for (const ColorRangePicker picker : allColorRangePickers)
        if (rawValue(picker) == raw) return picker;
    return std::nullopt;
}

LocalizedString title(ColorRangePicker picker)
{
    switch (picker) {
    case ColorRangePicker::replace: return SelectionStrings::r("selection.colorRange.picker.replace", "Eyedropper");
    case ColorRangePicker::add: return SelectionStrings::r("selection.colorRange.picker.add", "Add to Sample");
    case ColorRangePicker::subtract:
        return SelectionStrings::r("selection.colorRange.picker.subtract", "Subtract from Sample");
    }
    return SelectionStrings::r("selection.colorRange.picker.replace", "Eyedropper");
}

ColorRangeOptions ColorRangeOptions::cleaned() const
{
    ColorRangeOptions o = *this;
    o.tolerance = colorRangeTolerance(tolerance);
    o.range = colorRangePercent(range);
    return o;
}

ColorRangeParameters ColorRangeParameters::relative(PixelSize canvas) const
{
    const double w = colorRangeSide(canvas.width);
    const double h = colorRangeSide(canvas.height);
    return {options, scaledSamples(samples, w, h, true), scaledSamples(exclusions, w, h, true)};
}

ColorRangeParameters ColorRangeParameters::absolute(PixelSize canvas) const
{
    const double w = colorRangeSide(canvas.width);
    const double h = colorRangeSide(canvas.height);
    return {options, scaledSamples(samples, w, h, false), scaledSamples(exclusions, w, h, false)};
}

ColorMaskSpec ColorRangeParameters::maskSpec(double scale, PixelSize canvas) const
{
    ColorMaskSpec spec;
    for (const ColorSample& s : samples) {
        spec.colors.push_back(s.color);
        spec.points.push_back(PointF{s.point.x * scale, s.point.y * scale});
    }
    for (const ColorSample& s : exclusions) spec.excludedColors.push_back(s.color);
    spec.tolerance = colorRangeTolerance(options.tolerance);
    if (options.localized) {
        const double diagonal = std::hypot(double(canvas.width), double(canvas.height));
        spec.radius = std::max(scale * (diagonal * colorRangePercent(options.range) / 100.0), 1.0);
    }
    return spec;
}

void to_json(Json& j, ColorRangePreviewStyle v) { j = std::string(rawValue(v)); }

void to_json(Json& j, const ColorRangeOptions& v)
{
    j = Json::object();
    j["tolerance"] = v.tolerance;
    j["invert"] = v.invert;
    j["localized"] = v.localized;
    j["range"] = json::number(v.range);
    j["preview"] = std::string(rawValue(v.preview));
    j["mode"] = std::string(rawValue(v.mode));
}

void from_json(const Json& j, ColorRangeOptions& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("ColorRangeOptions", "object");
    ColorRangeOptions o;
    if (const Json* t = colorRangeValue(j, "tolerance")) o.tolerance = json::toInt64(*t, "tolerance");
    if (const Json* b = colorRangeValue(j, "invert")) o.invert = json::toBool(*b, "invert");
    if (const Json* b = colorRangeValue(j, "localized")) o.localized = json::toBool(*b, "localized");
    if (const Json* r = colorRangeValue(j, "range")) o.range = json::toDouble(*r, "range");
    if (const Json* p = colorRangeValue(j, "preview"); p && p->is_string())
        o.preview = colorRangePreviewStyle(p->get<std::string>()).value_or(ColorRangePreviewStyle::grayscale);
    if (const Json* m = colorRangeValue(j, "mode"); m && m->is_string())
        o.mode = selectionModeOption(m->get<std::string>()).value_or(SelectionModeOption::newSelection);
    v = o;
}

void to_json(Json& j, const ColorSample& v)
{
    j = Json::object();
    j["id"] = uuidString(v.id);
    j["color"] = colorJson(v.color);
    j["point"] = Json::array({json::number(v.point.x), json::number(v.point.y)});
}

void from_json(const Json& j, ColorSample& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("ColorSample", "object");
    const std::string idText = json::string(j, "id");
    const std::optional<QUuid> id = parseUuid(idText);
    if (!id) throw DecodingError::dataCorrupted("Invalid UUID \"" + idText + "\"");
    const Json& color = json::require(j, "color");
    const Json& point = json::require(j, "point");
    if (!color.is_array() || color.size() != 4) throw DecodingError::typeMismatch("color", "array of four numbers");
    if (!point.is_array() || point.size() != 2) throw DecodingError::typeMismatch("point", "array of two numbers");
    ColorSample s;
    s.id = *id;
    for (std::size_t i = 0; i < 4; ++i) s.color[i] = json::toFloat(color[i], "color");
    s.point = PointF{json::toDouble(point[0], "point"), json::toDouble(point[1], "point")};
    v = s;
}

void to_json(Json& j, const ColorRangeParameters& v)
{
    j = Json::object();
    j["options"] = v.options;
    j["samples"] = v.samples;
    j["exclusions"] = v.exclusions;
}

void from_json(const Json& j, ColorRangeParameters& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("ColorRangeParameters", "object");
    ColorRangeParameters p;
    p.options = json::require(j, "options").get<ColorRangeOptions>();
    const Json& samples = json::require(j, "samples");
    const Json& exclusions = json::require(j, "exclusions");
    if (!samples.is_array()) throw DecodingError::typeMismatch("samples", "array");
    if (!exclusions.is_array()) throw DecodingError::typeMismatch("exclusions", "array");
    for (const Json& s : samples) p.samples.push_back(s.get<ColorSample>());
    for (const Json& s : exclusions) p.exclusions.push_back(s.get<ColorSample>());
    v = std::move(p);
}

namespace SelectionSettings {
const SettingKey<ColorRangeOptions> colorRange{"qv.selection.colorRange", ColorRangeOptions{}};
} // namespace SelectionSettings

} // namespace tavrin::selection
