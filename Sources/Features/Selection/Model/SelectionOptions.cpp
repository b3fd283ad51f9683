#include "Features/Selection/Model/SelectionOptions.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/Json.h"
#include "Features/Selection/SelectionStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

using namespace core;

std::string_view rawValue(SelectionModeOption mode)
{
    switch (mode) {
    case SelectionModeOption::newSelection: return "new";
    case SelectionModeOption::add: return "add";
    case SelectionModeOption::subtract: return "subtract";
    case SelectionModeOption::intersect: return "intersect";
    }
    return "new";
}

std::optional<SelectionModeOption> selectionModeOption(std::string_view raw)
{
    for (SelectionModeOption mode : allSelectionModeOptions)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

std::string_view rawValue(MarqueeStyle style)
{
    switch (style) {
    case MarqueeStyle::normal: return "normal";
    case MarqueeStyle::fixedRatio: return "fixedRatio";
    case MarqueeStyle::fixedSize: return "fixedSize";
    }
    return "normal";
}

std::optional<MarqueeStyle> marqueeStyle(std::string_view raw)
{
    for (MarqueeStyle style : allMarqueeStyles)
        if (rawValue(style) == raw) return style;
    return std::nullopt;
}

std::optional<WandSampleSize> wandSampleSize(std::int64_t raw)
{
    for (WandSampleSize size : allWandSampleSizes)
        if (std::int64_t(size) == raw) return size;
    return std::nullopt;
}

LocalizedString title(SelectionModeOption mode)
{
    switch (mode) {
    case SelectionModeOption::newSelection: return SelectionStrings::r("selection.mode.new", "New Selection");
    case SelectionModeOption::add: return SelectionStrings::r("selection.mode.add", "Add to Selection");
    case SelectionModeOption::subtract:
        return SelectionStrings::r("selection.mode.subtract", "Subtract from Selection");
    case SelectionModeOption::intersect:
        return SelectionStrings::r("selection.mode.intersect", "Intersect with Selection");
    }
    return SelectionStrings::r("selection.mode.new", "New Selection");
}

LocalizedString title(MarqueeStyle style)
{
    switch (style) {
    case MarqueeStyle::normal: return SelectionStrings::r("selection.style.normal", "Normal");
    case MarqueeStyle::fixedRatio: return SelectionStrings::r("selection.style.fixedRatio", "Fixed Ratio");
    case MarqueeStyle::fixedSize: return SelectionStrings::r("selection.style.fixedSize", "Fixed Size");
    }
    return SelectionStrings::r("selection.style.normal", "Normal");
}

LocalizedString title(WandSampleSize size)
{
    switch (size) {
    case WandSampleSize::point: return SelectionStrings::r("selection.sample.point", "Point Sample");
    case WandSampleSize::threeByThree: return SelectionStrings::r("selection.sample.3x3", "3 × 3 Average");
    case WandSampleSize::fiveByFive: return SelectionStrings::r("selection.sample.5x5", "5 × 5 Average");
    }
    return SelectionStrings::r("selection.sample.point", "Point Sample");
}

SelectionMode selectionMode(SelectionModeOption mode)
{
    switch (mode) {
    case SelectionModeOption::newSelection: return SelectionMode::replace;
    case SelectionModeOption::add: return SelectionMode::add;
    case SelectionModeOption::subtract: return SelectionMode::subtract;
    case SelectionModeOption::intersect: return SelectionMode::intersect;
    }
    return SelectionMode::replace;
}

namespace {

double clampedOptionValue(double value, double low, double high)
{
    if (!(value > low)) return low; // also a value that is not a number
    return std::min(value, high);
}

MarqueeStyle decodeMarqueeStyle(const Json& j, const std::string& key)
{
    const std::string raw = json::string(j, key);
    if (const auto style = marqueeStyle(raw)) return *style;
    throw DecodingError::dataCorrupted("Unknown marquee style \"" + raw + "\"");
}

} // namespace

MarqueeOptions MarqueeOptions::sanitized() const
{
    MarqueeOptions o = *this;
    o.feather = clampedOptionValue(feather, 0, 1000);
    o.ratioWidth = clampedOptionValue(ratioWidth, 0.001, 1000);
    o.ratioHeight = clampedOptionValue(ratioHeight, 0.001, 1000);
    o.fixedWidth = std::clamp<std::int64_t>(fixedWidth, 1, 100000);
    o.fixedHeight = std::clamp<std::int64_t>(fixedHeight, 1, 100000);
    return o;
}

void to_json(Json& j, SelectionModeOption v) { j = std::string(rawValue(v)); }

void from_json(const Json& j, SelectionModeOption& v)
{
    const std::string raw = json::toString(j, "mode");
    const auto mode = selectionModeOption(raw);
    if (!mode) throw DecodingError::dataCorrupted("Unknown selection mode \"" + raw + "\"");
    v = *mode;
}

void to_json(Json& j, const MarqueeOptions& v)
{
    j = Json{{"mode", v.mode},
             {"feather", json::number(v.feather)},
             {"antiAlias", v.antiAlias},
             {"style", std::string(rawValue(v.style))},
             {"ratioWidth", json::number(v.ratioWidth)},
             {"ratioHeight", json::number(v.ratioHeight)},
             {"fixedWidth", v.fixedWidth},
             {"fixedHeight", v.fixedHeight}};
}

void from_json(const Json& j, MarqueeOptions& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("MarqueeOptions", "object");
    MarqueeOptions o;
    o.mode = json::require(j, "mode").get<SelectionModeOption>();
    o.feather = json::dbl(j, "feather");
    o.antiAlias = json::boolean(j, "antiAlias");
    o.style = decodeMarqueeStyle(j, "style");
    o.ratioWidth = json::dbl(j, "ratioWidth");
    o.ratioHeight = json::dbl(j, "ratioHeight");
    o.fixedWidth = json::int64(j, "fixedWidth");
    o.fixedHeight = json::int64(j, "fixedHeight");
    v = o;
}

void to_json(Json& j, const LassoOptions& v)
{
    j = Json{{"mode", v.mode}, {"feather", json::number(v.feather)}, {"antiAlias", v.antiAlias}};
}

void from_json(const Json& j, LassoOptions& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("LassoOptions", "object");
    LassoOptions o;
    o.mode = json::require(j, "mode").get<SelectionModeOption>();
    o.feather = json::dbl(j, "feather");
    o.antiAlias = json::boolean(j, "antiAlias");
    v = o;
}

void to_json(Json& j, const WandOptions& v)
{
    j = Json{{"mode", v.mode},           {"sampleSize", std::int64_t(v.sampleSize)},
             {"tolerance", v.tolerance}, {"antiAlias", v.antiAlias},
             {"contiguous", v.contiguous}, {"sampleAllLayers", v.sampleAllLayers}};
}

void from_json(const Json& j, WandOptions& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("WandOptions", "object");
    WandOptions o;
    o.mode = json::require(j, "mode").get<SelectionModeOption>();
    const std::int64_t raw = json::int64(j, "sampleSize");
    const auto size = wandSampleSize(raw);
    if (!size) throw DecodingError::dataCorrupted("Unknown wand sample size " + std::to_string(raw));
    o.sampleSize = *size;
    o.tolerance = json::int64(j, "tolerance");
    o.antiAlias = json::boolean(j, "antiAlias");
    o.contiguous = json::boolean(j, "contiguous");
    o.sampleAllLayers = json::boolean(j, "sampleAllLayers");
    v = o;
}

namespace SelectionSettings {
const SettingKey<MarqueeOptions> marquee{"qv.selection.marquee", MarqueeOptions{}};
const SettingKey<LassoOptions> lasso{"qv.selection.lasso", LassoOptions{}};
const SettingKey<WandOptions> wand{"qv.selection.wand", WandOptions{}};
const SettingKey<std::map<std::string, double>> lastModifyValues{"qv.selection.modifyValues", {}};
} // namespace SelectionSettings

} // namespace tavrin::selection
