#include "Features/Effects/Adjustments/PhotoFilterAdjustment.h"

#include "Core/Support/Json.h"
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorMath.h"

#include <cmath>

namespace tavrin::effects {

namespace {

struct PhotoFilterPresetRow {
    const char* raw;
    const char* titleKey;
    const char* english;
    const char* hex;
};

constexpr PhotoFilterPresetRow photoFilterRows[13] = {
    {"warming85", "effects.photoFilter.warming85", "Warming Filter (85)", "#EC8A00"},
    {"warming81", "effects.photoFilter.warming81", "Warming Filter (81)", "#EBB113"},
    {"cooling80", "effects.photoFilter.cooling80", "Cooling Filter (80)", "#006DFF"},
    {"cooling82", "effects.photoFilter.cooling82", "Cooling Filter (82)", "#00B5FF"},
    {"red", "effects.photoFilter.red", "Red", "#EA1A1A"},
    {"orange", "effects.photoFilter.orange", "Orange", "#F09228"},
    {"yellow", "effects.photoFilter.yellow", "Yellow", "#F5E400"},
    {"green", "effects.photoFilter.green", "Green", "#19C219"},
    {"cyan", "effects.photoFilter.cyan", "Cyan", "#00B6C4"},
    {"blue", "effects.photoFilter.blue", "Blue", "#0F52BA"},
    {"violet", "effects.photoFilter.violet", "Violet", "#9C27B0"},
    {"magenta", "effects.photoFilter.magenta", "Magenta", "#E52E8C"},
    {"custom", "effects.photoFilter.custom", "Custom Color", "#EC8A00"},
};

const PhotoFilterPresetRow& rowOf(PhotoFilterPreset preset) { return photoFilterRows[std::size_t(preset)]; }

float filterUnit(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

float filterDecodeSRGB(float v)
{
    const float a = std::fabs(v);
    return std::copysign(a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f), v);
}

} // namespace

std::string_view rawValue(PhotoFilterPreset preset) { return rowOf(preset).raw; }

std::optional<PhotoFilterPreset> photoFilterPreset(std::string_view raw)
{
    for (PhotoFilterPreset p : photoFilterPresets)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

core::LocalizedString title(PhotoFilterPreset preset)
{
    return EffectsStrings::r(rowOf(preset).titleKey, rowOf(preset).english);
}

core::RGBAColor color(PhotoFilterPreset preset)
{
    return core::RGBAColor::fromHex(rowOf(preset).hex).value_or(core::RGBAColor::black);
}

core::RGBAColor PhotoFilterParameters::color() const
{
    const auto named = photoFilterPreset(preset);
    if (named == PhotoFilterPreset::custom) return customColor;
    return effects::color(named.value_or(PhotoFilterPreset::warming85));
}

void to_json(core::Json& j, const PhotoFilterParameters& v)
{
    j = core::Json{{"preset", v.preset},
                   {"customColor", v.customColor},
                   {"density", core::json::number(v.density)},
                   {"preserveLuminosity", v.preserveLuminosity}};
}

void from_json(const core::Json& j, PhotoFilterParameters& v)
{
    PhotoFilterParameters read;
    read.preset = core::json::string(j, "preset");
    read.customColor = core::json::require(j, "customColor").get<core::RGBAColor>();
    read.density = core::json::dbl(j, "density");
    read.preserveLuminosity = core::json::boolean(j, "preserveLuminosity");
    v = read;
}

const core::AdjustmentDescriptor& PhotoFilterAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.photoFilter",
                                              EffectsStrings::r("effects.photoFilter", "Photo Filter"),
                                              "camera.filters", 35, "color"};
    return d;
}

std::array<float, 3> PhotoFilterAdjustment::gains(std::array<float, 3> t, double density, bool preserveLuminosity)
{
    if (preserveLuminosity) {
        const auto& w = ColorMath::luma709;
        const float y = w[0] * t[0] + w[1] * t[1] + w[2] * t[2];
        if (y > 0.0001f)
            for (float& c : t) c /= y;
        else
            t = {1, 1, 1};
    }
    double share = std::isfinite(density) ? density : 25;
    share = share <= 0 ? 0 : (share > 100 ? 100 : share);
    const auto d = float(share / 100);
    return {(t[0] - 1) * d + 1, (t[1] - 1) * d + 1, (t[2] - 1) * d + 1};
}

std::array<float, 3> PhotoFilterAdjustment::gains(const Parameters& p)
{
    const core::RGBAColor c = p.color();
    return gains({filterDecodeSRGB(filterUnit(c.r)), filterDecodeSRGB(filterUnit(c.g)), filterDecodeSRGB(filterUnit(c.b))},
                 p.density, p.preserveLuminosity);
}

ColorCube::Transfer PhotoFilterAdjustment::transfer(const Parameters& p) const { return linearGainTransfer(gains(p)); }

} // namespace tavrin::effects
