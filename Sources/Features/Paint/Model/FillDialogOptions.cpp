#include "Features/Paint/Model/FillDialogOptions.h"

#include "Core/Support/CodingErrors.h"

#include <array>
#include <string_view>

namespace tavrin::paint {

namespace {

constexpr std::array<std::string_view, 7> kFillContentNames{"foreground", "background", "color", "pattern",
                                                            "black",      "gray50",     "white"};

} // namespace

void to_json(core::Json& j, FillContent v) { j = std::string(kFillContentNames[std::size_t(v)]); }

void from_json(const core::Json& j, FillContent& v)
{
    const std::string raw = core::json::toString(j, "content");
    for (std::size_t i = 0; i < kFillContentNames.size(); ++i)
        if (kFillContentNames[i] == raw) {
            v = FillContent(i);
            return;
        }
    throw core::DecodingError::dataCorrupted("Unknown fill content \"" + raw + "\"");
}

void to_json(core::Json& j, const FillDialogOptions& v)
{
    j = core::Json{{"content", v.content},
                   {"customColor", v.customColor},
                   {"patternScale", core::json::number(v.patternScale)},
                   {"mode", v.mode},
                   {"opacity", core::json::number(v.opacity)}};
    if (v.pattern) j["pattern"] = *v.pattern;
}

void from_json(const core::Json& j, FillDialogOptions& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("FillDialogOptions", "object");
    FillDialogOptions o;
    o.content = core::json::require(j, "content").get<FillContent>();
    o.customColor = core::json::require(j, "customColor").get<core::RGBAColor>();
    if (const core::Json* p = core::json::optional(j, "pattern")) o.pattern = p->get<PatternSelection>();
    o.patternScale = core::json::dbl(j, "patternScale");
    o.mode = core::json::require(j, "mode").get<core::LayerBlendMode>();
    o.opacity = core::json::dbl(j, "opacity");
    v = o;
}

void to_json(core::Json& j, const StrokeDialogOptions& v)
{
    j = core::Json{{"width", v.width},
                   {"location", v.location},
                   {"content", v.content},
                   {"customColor", v.customColor},
                   {"mode", v.mode},
                   {"opacity", core::json::number(v.opacity)}};
    if (v.pattern) j["pattern"] = *v.pattern;
    if (v.patternScale) j["patternScale"] = core::json::number(*v.patternScale);
}

void from_json(const core::Json& j, StrokeDialogOptions& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("StrokeDialogOptions", "object");
    StrokeDialogOptions o;
    o.width = core::json::int64(j, "width");
    o.location = core::json::require(j, "location").get<StrokeLocation>();
    o.content = core::json::require(j, "content").get<FillContent>();
    o.customColor = core::json::require(j, "customColor").get<core::RGBAColor>();
    o.mode = core::json::require(j, "mode").get<core::LayerBlendMode>();
    o.opacity = core::json::dbl(j, "opacity");
    if (const core::Json* p = core::json::optional(j, "pattern")) o.pattern = p->get<PatternSelection>();
    if (const core::Json* s = core::json::optional(j, "patternScale")) o.patternScale = core::json::toDouble(*s, "patternScale");
    v = o;
}

namespace PaintSettings {
const core::SettingKey<FillDialogOptions> fillDialog{"qv.paint.fillDialog", FillDialogOptions{}};
const core::SettingKey<StrokeDialogOptions> strokeDialog{"qv.paint.strokeDialog", StrokeDialogOptions{}};
} // namespace PaintSettings

} // namespace tavrin::paint
