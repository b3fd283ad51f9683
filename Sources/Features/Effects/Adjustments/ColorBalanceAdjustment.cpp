#include "Features/Effects/Adjustments/ColorBalanceAdjustment.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorMath.h"

#include <cmath>

namespace tavrin::effects {

std::string_view rawValue(ColorBalanceRange range)
{
    switch (range) {
    case ColorBalanceRange::shadows: return "shadows";
    case ColorBalanceRange::midtones: return "midtones";
    case ColorBalanceRange::highlights: break;
    }
    return "highlights";
}

std::optional<ColorBalanceRange> colorBalanceRange(std::string_view raw)
{
    for (ColorBalanceRange r : colorBalanceRanges)
        if (rawValue(r) == raw) return r;
    return std::nullopt;
}

core::LocalizedString title(ColorBalanceRange range)
{
    switch (range) {
    case ColorBalanceRange::shadows: return EffectsStrings::r("effects.range.shadows", "Shadows");
    case ColorBalanceRange::midtones: return EffectsStrings::r("effects.range.midtones", "Midtones");
    case ColorBalanceRange::highlights: break;
    }
    return EffectsStrings::r("effects.range.highlights", "Highlights");
}

ColorBalanceBand ColorBalanceBand::sanitized() const
{
    const auto limit = [](double v) {
        if (!std::isfinite(v)) return 0.0;
        if (v <= -100) return -100.0;
        return v > 100 ? 100.0 : v;
    };
    return {limit(cyanRed), limit(magentaGreen), limit(yellowBlue)};
}

void to_json(core::Json& j, const ColorBalanceBand& v)
{
    using core::json::number;
    j = core::Json{
        {"cyanRed", number(v.cyanRed)}, {"magentaGreen", number(v.magentaGreen)}, {"yellowBlue", number(v.yellowBlue)}};
}

void from_json(const core::Json& j, ColorBalanceBand& v)
{
    ColorBalanceBand read;
    read.cyanRed = core::json::dbl(j, "cyanRed");
    read.magentaGreen = core::json::dbl(j, "magentaGreen");
    read.yellowBlue = core::json::dbl(j, "yellowBlue");
    v = read;
}

ColorBalanceBand& ColorBalanceParameters::operator[](ColorBalanceRange range)
{
    switch (range) {
    case ColorBalanceRange::shadows: return shadows;
    case ColorBalanceRange::midtones: return midtones;
    case ColorBalanceRange::highlights: break;
    }
    return highlights;
}

const ColorBalanceBand& ColorBalanceParameters::operator[](ColorBalanceRange range) const
{
    return const_cast<ColorBalanceParameters&>(*this)[range];
}

void to_json(core::Json& j, const ColorBalanceParameters& v)
{
    j = core::Json{{"shadows", v.shadows},
                   {"midtones", v.midtones},
                   {"highlights", v.highlights},
                   {"preserveLuminosity", v.preserveLuminosity}};
}

void from_json(const core::Json& j, ColorBalanceParameters& v)
{
    ColorBalanceParameters read;
    read.shadows = core::json::require(j, "shadows").get<ColorBalanceBand>();
    read.midtones = core::json::require(j, "midtones").get<ColorBalanceBand>();
    read.highlights = core::json::require(j, "highlights").get<ColorBalanceBand>();
    read.preserveLuminosity = core::json::boolean(j, "preserveLuminosity");
    v = read;
}

const core::AdjustmentDescriptor& ColorBalanceAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.colorBalance",
                                              EffectsStrings::r("effects.colorBalance", "Color Balance"),
                                              "slider.horizontal.3", 25, "color"};
    return d;
}

namespace {

float balanceUnit(float x)
{
    if (!(x > 0)) return 0;
    return x > 1 ? 1 : x;
}

} // namespace

std::array<float, 3> ColorBalanceAdjustment::weights(float v)
{
    const float t = 0.33333334f;
    const float a = (v - t) * 4;
    const float b = ((v + t) - 1) * 4;
    return {balanceUnit(0.5f - a) * 0.7f, balanceUnit(a + 0.5f) * balanceUnit(0.5f - b) * 0.7f,
            balanceUnit(b + 0.5f) * 0.7f};
}

ColorCube::Transfer ColorBalanceAdjustment::transfer(const Parameters& p) const
{
    // Per channel k: the shadows, midtones and highlights shifts, as fractions.
    std::array<std::array<float, 3>, 3> shift{};
    for (std::size_t r = 0; r < 3; ++r) {
        const ColorBalanceBand band = p[colorBalanceRanges[r]].sanitized();
        shift[0][r] = float(band.cyanRed / 100);
        shift[1][r] = float(band.magentaGreen / 100);
        shift[2][r] = float(band.yellowBlue / 100);
    }
    const bool preserve = p.preserveLuminosity;
    return [shift, preserve](const ColorCube::RGB& in) {
        const ColorCube::RGB c{balanceUnit(in[0]), balanceUnit(in[1]), balanceUnit(in[2])};
        ColorCube::RGB o;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto w = weights(c[k]);
            o[k] = balanceUnit(c[k] + shift[k][0] * w[0] + shift[k][1] * w[1] + shift[k][2] * w[2]);
        }
        if (preserve) {
            const auto& y = ColorMath::luma601;
            const float d = (y[0] * c[0] + y[1] * c[1] + y[2] * c[2]) - (y[0] * o[0] + y[1] * o[1] + y[2] * o[2]);
            for (float& v : o) v = balanceUnit(v + d);
        }
        return o;
    };
}

} // namespace tavrin::effects
