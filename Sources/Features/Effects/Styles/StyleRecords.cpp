#include "Features/Effects/Styles/StyleRecords.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

namespace tavrin::effects {

using core::Json;
using core::json::number;

const std::array<StrokePosition, 3> allStrokePositions{StrokePosition::outside, StrokePosition::inside,
                                                       StrokePosition::center};

std::string_view rawValue(StrokePosition position)
{
    switch (position) {
    case StrokePosition::inside: return "inside";
    case StrokePosition::center: return "center";
    case StrokePosition::outside: break;
    }
    return "outside";
}

std::optional<StrokePosition> strokePositionFromRawValue(std::string_view raw)
{
    for (const StrokePosition p : allStrokePositions)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

core::LocalizedString title(StrokePosition position)
{
    switch (position) {
    case StrokePosition::inside: return EffectsStrings::r("effects.style.stroke.inside", "Inside");
    case StrokePosition::center: return EffectsStrings::r("effects.style.stroke.center", "Center");
    case StrokePosition::outside: break;
    }
    return EffectsStrings::r("effects.style.stroke.outside", "Outside");
}

namespace {

core::RGBAColor styleColor(const Json& j) { return core::json::require(j, "color").get<core::RGBAColor>(); }
core::LayerBlendMode styleBlendMode(const Json& j)
{
    return core::json::require(j, "blendMode").get<core::LayerBlendMode>();
}

// The older records: the fields they held, every one required.
struct DropShadowFirstFields {
    core::RGBAColor color;
    double opacity, angle, distance, spread, size;
};
DropShadowFirstFields readDropShadowFirstFields(const Json& j)
{
    return {styleColor(j),
            core::json::dbl(j, "opacity"),
            core::json::dbl(j, "angle"),
            core::json::dbl(j, "distance"),
            core::json::dbl(j, "spread"),
            core::json::dbl(j, "size")};
}

} // namespace

void to_json(Json& j, const DropShadowParameters& v)
{
    j = Json{{"color", v.color},          {"opacity", number(v.opacity)},   {"angle", number(v.angle)},
             {"distance", number(v.distance)}, {"spread", number(v.spread)}, {"size", number(v.size)},
             {"knocksOutLayer", v.knocksOutLayer}, {"blendMode", v.blendMode}};
}
void from_json(const Json& j, DropShadowParameters& v)
{
    const DropShadowFirstFields f = readDropShadowFirstFields(j);
    const bool knocksOut = core::json::boolean(j, "knocksOutLayer");
    v = {f.color, f.opacity, f.angle, f.distance, f.spread, f.size, knocksOut, styleBlendMode(j)};
}

void to_json(Json& j, const OuterGlowParameters& v)
{
    j = Json{{"color", v.color},
             {"opacity", number(v.opacity)},
             {"spread", number(v.spread)},
             {"size", number(v.size)},
             {"blendMode", v.blendMode}};
}
void from_json(const Json& j, OuterGlowParameters& v)
{
    OuterGlowParameters read;
    read.color = styleColor(j);
    read.opacity = core::json::dbl(j, "opacity");
    read.spread = core::json::dbl(j, "spread");
    read.size = core::json::dbl(j, "size");
    read.blendMode = styleBlendMode(j);
    v = read;
}

void to_json(Json& j, const StrokeStyleParameters& v)
{
    j = Json{{"position", v.position},
             {"size", number(v.size)},
             {"color", v.color},
             {"opacity", number(v.opacity)},
             {"blendMode", v.blendMode}};
}
void from_json(const Json& j, StrokeStyleParameters& v)
{
    StrokeStyleParameters read;
    read.position = core::json::string(j, "position");
    read.size = core::json::dbl(j, "size");
    read.color = styleColor(j);
    read.opacity = core::json::dbl(j, "opacity");
    read.blendMode = styleBlendMode(j);
    v = read;
}

void to_json(Json& j, const ColorOverlayParameters& v)
{
    j = Json{{"color", v.color}, {"opacity", number(v.opacity)}, {"blendMode", v.blendMode}};
}
void from_json(const Json& j, ColorOverlayParameters& v)
{
    ColorOverlayParameters read;
    read.color = styleColor(j);
    read.opacity = core::json::dbl(j, "opacity");
    read.blendMode = styleBlendMode(j);
    v = read;
}

DropShadowParameters StyleRecords::migrateDropShadow(const std::string& payload, std::int64_t fromVersion)
{
    const Json j = core::json::parse(payload);
    const DropShadowFirstFields f = readDropShadowFirstFields(j);
    const bool knocksOut = fromVersion < 2 ? true : core::json::boolean(j, "knocksOutLayer");
    return {f.color, f.opacity, f.angle, f.distance, f.spread, f.size, knocksOut, core::LayerBlendMode::multiply};
}

OuterGlowParameters StyleRecords::migrateOuterGlow(const std::string& payload, std::int64_t)
{
    const Json j = core::json::parse(payload);
    OuterGlowParameters read;
    read.color = styleColor(j);
    read.opacity = core::json::dbl(j, "opacity");
    read.spread = core::json::dbl(j, "spread");
    read.size = core::json::dbl(j, "size");
    read.blendMode = core::LayerBlendMode::screen;
    return read;
}

StrokeStyleParameters StyleRecords::migrateStroke(const std::string& payload, std::int64_t)
{
    return core::json::parse(payload).get<StrokeStyleParameters>();
}

ColorOverlayParameters StyleRecords::migrateColorOverlay(const std::string& payload, std::int64_t)
{
    return core::json::parse(payload).get<ColorOverlayParameters>();
}

const core::LayerEffectDescriptor& StyleRecords::outerGlowDescriptor()
{
    static const core::LayerEffectDescriptor d{"effects.style.outerGlow",
                                               EffectsStrings::r("effects.style.outerGlow", "Outer Glow"), "sun.max",
                                               10, core::LayerEffectPlacement::below, core::LayerBlendMode::screen};
    return d;
}

const core::LayerEffectDescriptor& StyleRecords::dropShadowDescriptor()
{
    static const core::LayerEffectDescriptor d{"effects.style.dropShadow",
                                               EffectsStrings::r("effects.style.dropShadow", "Drop Shadow"), "shadow",
                                               20, core::LayerEffectPlacement::below, core::LayerBlendMode::multiply};
    return d;
}

const core::LayerEffectDescriptor& StyleRecords::colorOverlayDescriptor()
{
    static const core::LayerEffectDescriptor d{
        "effects.style.colorOverlay", EffectsStrings::r("effects.style.colorOverlay", "Color Overlay"),
        "paintbrush.fill", 10, core::LayerEffectPlacement::above, core::LayerBlendMode::normal};
    return d;
}

const core::LayerEffectDescriptor& StyleRecords::strokeDescriptor()
{
    static const core::LayerEffectDescriptor d{"effects.style.stroke",
                                               EffectsStrings::r("effects.style.stroke", "Stroke"), "square.dashed",
                                               20, core::LayerEffectPlacement::above, core::LayerBlendMode::normal};
    return d;
}

} // namespace tavrin::effects
