#include "Features/Paint/Model/FillToolOptions.h"

#include "Core/Support/CodingErrors.h"

#include <array>
#include <string_view>

namespace tavrin::paint {

namespace {

constexpr std::array<std::string_view, 5> kGradientKindNames{"linear", "radial", "angle", "reflected", "diamond"};
constexpr std::array<std::string_view, 3> kGradientPresetNames{"foregroundToBackground", "foregroundToTransparent",
                                                               "blackToWhite"};

template <class E, std::size_t N>
E fillOptionEnum(const core::Json& j, const std::array<std::string_view, N>& names, const char* what)
{
    const std::string raw = core::json::toString(j, what);
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == raw) return E(i);
    throw core::DecodingError::dataCorrupted(std::string("Unknown ") + what + " \"" + raw + "\"");
}

/// Reads `key` into `into` when present; a wrong type fails the record.
template <class T>
void fillOptionField(const core::Json& j, const char* key, T& into)
{
    const core::Json* value = core::json::optional(j, key);
    if (!value) return;
    if constexpr (std::is_same_v<T, double>)
        into = core::json::toDouble(*value, key);
    else if constexpr (std::is_same_v<T, bool>)
        into = core::json::toBool(*value, key);
    else
        into = value->get<T>();
}

} // namespace

void to_json(core::Json& j, GradientKind v) { j = std::string(kGradientKindNames[std::size_t(v)]); }
void from_json(const core::Json& j, GradientKind& v) { v = fillOptionEnum<GradientKind>(j, kGradientKindNames, "kind"); }
void to_json(core::Json& j, GradientPreset v) { j = std::string(kGradientPresetNames[std::size_t(v)]); }
void from_json(const core::Json& j, GradientPreset& v)
{
    v = fillOptionEnum<GradientPreset>(j, kGradientPresetNames, "preset");
}

void to_json(core::Json& j, const BucketOptions& v)
{
    j = core::Json{{"mode", v.mode},           {"opacity", v.opacity},       {"tolerance", v.tolerance},
                   {"antiAlias", v.antiAlias}, {"contiguous", v.contiguous}, {"allLayers", v.allLayers}};
    if (v.pattern) j["pattern"] = *v.pattern;
    if (v.patternScale) j["patternScale"] = *v.patternScale;
}

void from_json(const core::Json& j, BucketOptions& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("BucketOptions", "object");
    BucketOptions o;
    fillOptionField(j, "mode", o.mode);
    fillOptionField(j, "opacity", o.opacity);
    fillOptionField(j, "tolerance", o.tolerance);
    fillOptionField(j, "antiAlias", o.antiAlias);
    fillOptionField(j, "contiguous", o.contiguous);
    fillOptionField(j, "allLayers", o.allLayers);
    if (const core::Json* p = core::json::optional(j, "pattern")) o.pattern = p->get<PatternSelection>();
    if (const core::Json* s = core::json::optional(j, "patternScale")) o.patternScale = core::json::toDouble(*s, "patternScale");
    v = o;
}

void to_json(core::Json& j, const GradientOptions& v)
{
    j = core::Json{{"preset", v.preset},   {"kind", v.kind},       {"mode", v.mode},
                   {"opacity", v.opacity}, {"reverse", v.reverse}, {"dither", v.dither}};
    if (v.customID) j["customID"] = core::uuidString(*v.customID);
}

void from_json(const core::Json& j, GradientOptions& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("GradientOptions", "object");
    GradientOptions o;
    fillOptionField(j, "preset", o.preset);
    fillOptionField(j, "kind", o.kind);
    fillOptionField(j, "mode", o.mode);
    fillOptionField(j, "opacity", o.opacity);
    fillOptionField(j, "reverse", o.reverse);
    fillOptionField(j, "dither", o.dither);
    if (const core::Json* id = core::json::optional(j, "customID")) {
        const auto uuid = core::Uuid::parse(core::json::toString(*id, "customID"));
        if (!uuid) throw core::DecodingError::dataCorrupted("customID is no UUID");
        o.customID = *uuid;
    }
    v = o;
}

namespace PaintSettings {
const core::SettingKey<BucketOptions> bucket{"qv.paint.bucket", BucketOptions{}};
const core::SettingKey<GradientOptions> gradient{"qv.paint.gradient", GradientOptions{}};
} // namespace PaintSettings

} // namespace tavrin::paint
