#include "Features/Text/Tools/ShapeToolOptions.h"

#include "Core/Settings/Settings.h"
#include "Core/Support/CodingErrors.h"

#include <algorithm>
#include <cmath>

namespace tavrin::text {

using ColorSource = ShapeToolOptions::ColorSource;

std::string_view rawValue(ColorSource source)
{
    switch (source) {
    case ColorSource::foreground: return "foreground";
    case ColorSource::background: return "background";
    case ColorSource::none: return "none";
    }
    return "none";
}

std::optional<ColorSource> colorSource(std::string_view raw)
{
    for (ColorSource s : {ColorSource::foreground, ColorSource::background, ColorSource::none})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

namespace {

ColorSource shapeOptionsSource(const core::Json& j, const std::string& key)
{
    const std::string raw = core::json::string(j, key);
    const auto source = colorSource(raw);
    if (!source) throw core::DecodingError::dataCorrupted("“" + raw + "” is not a colour source for “" + key + "”");
    return *source;
}

/// A finite value limited to the range; otherwise the fallback.
double shapeOptionsRepaired(double value, double low, double high, double fallback)
{
    if (!std::isfinite(value)) return fallback;
    return std::min(std::max(value, low), high);
}

} // namespace

void to_json(core::Json& j, const ShapeToolOptions::Stored& v)
{
    j = core::Json::object();
    j["fill"] = std::string(rawValue(v.fill));
    j["stroke"] = std::string(rawValue(v.stroke));
    j["strokeWidth"] = core::json::number(v.strokeWidth);
    j["cornerRadius"] = core::json::number(v.cornerRadius);
    j["lineWidth"] = core::json::number(v.lineWidth);
    j["antiAlias"] = v.antiAlias;
    if (v.lineColor) j["lineColor"] = std::string(rawValue(*v.lineColor));
}

void from_json(const core::Json& j, ShapeToolOptions::Stored& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("", "an object");
    ShapeToolOptions::Stored out;
    out.fill = shapeOptionsSource(j, "fill");
    out.stroke = shapeOptionsSource(j, "stroke");
    out.strokeWidth = core::json::dbl(j, "strokeWidth");
    out.cornerRadius = core::json::dbl(j, "cornerRadius");
    out.lineWidth = core::json::dbl(j, "lineWidth");
    out.antiAlias = core::json::boolean(j, "antiAlias");
    if (const auto it = j.find("lineColor"); it != j.end() && !it->is_null())
        out.lineColor = shapeOptionsSource(j, "lineColor");
    v = out;
}

void to_json(core::Json& j, const ShapeToolOptions::StoredSlot& v)
{
    if (v.record)
        to_json(j, *v.record);
    else
        j = nullptr;
}

void from_json(const core::Json& j, ShapeToolOptions::StoredSlot& v)
{
    if (j.is_null()) {
        v.record.reset();
        return;
    }
    ShapeToolOptions::Stored record;
    from_json(j, record);
    v.record = record;
}

const core::SettingKey<ShapeToolOptions::StoredSlot>& ShapeToolOptions::storageKey()
{
    static const core::SettingKey<StoredSlot> key("qv.text.shapeOptions", StoredSlot{});
    return key;
}

ShapeToolOptions::Stored ShapeToolOptions::record() const
{
    return Stored{fill.peek(), stroke.peek(), strokeWidth.peek(), cornerRadius.peek(),
                  lineWidth.peek(), antiAlias.peek(), lineColor.peek()};
}

void ShapeToolOptions::restore(core::SettingsStore& settings)
{
    const StoredSlot slot = settings.get(storageKey());
    if (!slot.record) return;
    const Stored& r = *slot.record;
    const Stored fallback;
    fill.set(r.fill);
    stroke.set(r.stroke);
    strokeWidth.set(shapeOptionsRepaired(r.strokeWidth, minWidth, maxWidth, fallback.strokeWidth));
    cornerRadius.set(shapeOptionsRepaired(r.cornerRadius, 0, maxCornerRadius, fallback.cornerRadius));
    lineWidth.set(shapeOptionsRepaired(r.lineWidth, minWidth, maxWidth, fallback.lineWidth));
    antiAlias.set(r.antiAlias);
    // A line always has a colour: a stored "none" draws in the foreground colour.
    lineColor.set(r.lineColor == ColorSource::background ? ColorSource::background : ColorSource::foreground);
}

void ShapeToolOptions::store(core::SettingsStore& settings) const
{
    const Stored now = record();
    if (const StoredSlot stored = settings.get(storageKey()); stored.record == now) return;
    settings.set(storageKey(), StoredSlot{now});
}

void ShapeToolOptions::resetToDefaults()
{
    const Stored d;
    fill.set(d.fill);
    stroke.set(d.stroke);
    strokeWidth.set(d.strokeWidth);
    cornerRadius.set(d.cornerRadius);
    lineWidth.set(d.lineWidth);
    lineColor.set(ColorSource::foreground);
    antiAlias.set(d.antiAlias);
}

} // namespace tavrin::text
