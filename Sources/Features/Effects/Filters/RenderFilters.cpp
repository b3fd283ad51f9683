#include "Features/Effects/Filters/RenderFilters.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorCube.h"
#include "Features/Effects/Engine/EffectsCI.h"
#include "Features/Effects/Engine/Generators.h"
#include "Features/Effects/Filters/FilterSteps.h"

#include <algorithm>
#include <cmath>

namespace tavrin::effects {

using core::Image;

// ------------------------------------------------------------ records

void to_json(core::Json& j, const CloudsParameters& v)
{
    j = core::Json{{"fromColor", v.fromColor},
                   {"toColor", v.toColor},
                   {"difference", v.difference},
                   {"seed", v.seed},
                   {"usesToolColors", v.usesToolColors}};
}
void from_json(const core::Json& j, CloudsParameters& v)
{
    CloudsParameters read;
    if (const core::Json* c = core::json::optional(j, "fromColor")) read.fromColor = c->get<core::RGBAColor>();
    if (const core::Json* c = core::json::optional(j, "toColor")) read.toColor = c->get<core::RGBAColor>();
    if (const core::Json* b = core::json::optional(j, "difference")) read.difference = core::json::toBool(*b, "difference");
    if (const core::Json* s = core::json::optional(j, "seed")) read.seed = core::json::toInt64(*s, "seed");
    if (const core::Json* b = core::json::optional(j, "usesToolColors"))
        read.usesToolColors = core::json::toBool(*b, "usesToolColors");
    v = read;
}

void to_json(core::Json& j, const VignetteParameters& v)
{
    j = core::Json{{"amount", core::json::number(v.amount)}, {"midpoint", core::json::number(v.midpoint)}};
}
void from_json(const core::Json& j, VignetteParameters& v)
{
    VignetteParameters read;
    read.amount = core::json::dbl(j, "amount");
    read.midpoint = core::json::dbl(j, "midpoint");
    v = read;
}

// ------------------------------------------------------------ Clouds

const core::FilterDescriptor& CloudsFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.clouds", EffectsStrings::r("effects.clouds", "Clouds"),
                                          core::FilterCategory::render, 10, true};
    return d;
}

Image CloudsFilter::apply(const Image& image, const Parameters& parameters,
                          const core::FilterRenderContext& context) const
{
    const core::RectF& e = image.extent();
    if (!FilterSteps::hasPixelArea(e)) return image;
    const std::uint64_t seed = parameters.seed != 0 ? std::uint64_t(parameters.seed) : context.seed;
    const Image noise = EffectsCI::fractalNoise(context.documentExtent, e, context.scale, seed, 6);
    const core::RGBAColor& from = parameters.fromColor;
    const core::RGBAColor& to = parameters.toColor;
    core::ColorMatrix ramp;
    ramp.red = {0, to.r - from.r, 0, 0};
    ramp.green = {0, to.g - from.g, 0, 0};
    ramp.blue = {0, to.b - from.b, 0, 0};
    ramp.bias = {from.r, from.g, from.b, 0};
    const Image clouds = EffectsCI::clamped(noise.applyingColorMatrix(ramp)).cropped(e);
    if (!parameters.difference) return clouds;
    return EffectsCI::differenceBlend(clouds, FilterSteps::straightOpaque(image)).cropped(e);
}

// ------------------------------------------------------------ Vignette

const core::FilterDescriptor& VignetteFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.vignette", EffectsStrings::r("effects.vignette", "Vignette"),
                                          core::FilterCategory::render, 10, true};
    return d;
}

Image VignetteFilter::apply(const Image& image, const Parameters& parameters,
                            const core::FilterRenderContext& context) const
{
    const double amount = std::isfinite(parameters.amount) ? std::clamp(parameters.amount, -100.0, 100.0) : 0.0;
    const auto c = float(amount / 100);
    const core::RectF& e = image.extent();
    const core::RectF& d = context.documentExtent;
    if (c == 0 || !FilterSteps::hasPixelArea(e) || d.isNull() || d.isEmpty() || d.isInfinite()) return image;
    constexpr double root2 = 1.4142135623730951;
    const Image gradient = EffectsCI::radialGradient(e, {d.x + d.width / 2, d.y + d.height / 2},
                                                     d.width / 2 * root2, d.height / 2 * root2);
    const double midpoint = std::isfinite(parameters.midpoint) ? std::clamp(parameters.midpoint, 0.0, 100.0) : 0.0;
    const auto edge = float(midpoint / 100 * 0.95);
    // The record as used (limited, always finite) keys the mask curve, so
    // records whose stored values cannot be written never share one key.
    const std::string payload = core::json::dump(core::Json(VignetteParameters{amount, midpoint}));
    const ColorCube::Curve curve = [edge](float x) {
        const float q = std::clamp((x - edge) / (1 - edge), 0.0f, 1.0f);
        return q * q * (3 - 2 * q);
    };
    const Image mask = ColorCube::applyCurves(gradient, ColorCube::curves("effects.vignette.mask", payload, curve,
                                                                          curve, curve));
    Image target;
    if (c < 0) {
        target = EffectsCI::scaled(image, 1 + c);
    } else {
        core::ColorMatrix lighten;
        lighten.red = {1 - c, 0, 0, 0};
        lighten.green = {0, 1 - c, 0, 0};
        lighten.blue = {0, 0, 1 - c, 0};
        lighten.bias = {c, c, c, 0};
        target = image.applyingColorMatrix(lighten);
    }
    return EffectsCI::blend(target, image, mask);
}

} // namespace tavrin::effects
