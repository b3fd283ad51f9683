#include "Features/Effects/Adjustments/ShadowsHighlightsAdjustment.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorMath.h"
#include "Features/Effects/Engine/EffectsCI.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace tavrin::effects {

void to_json(core::Json& j, const ShadowsHighlightsParameters& v)
{
    using core::json::number;
    j = core::Json{{"shadowsAmount", number(v.shadowsAmount)},
                   {"shadowsTone", number(v.shadowsTone)},
                   {"highlightsAmount", number(v.highlightsAmount)},
                   {"highlightsTone", number(v.highlightsTone)},
                   {"radius", number(v.radius)}};
}

void from_json(const core::Json& j, ShadowsHighlightsParameters& v)
{
    using core::json::dbl;
    v = {dbl(j, "shadowsAmount"), dbl(j, "shadowsTone"), dbl(j, "highlightsAmount"), dbl(j, "highlightsTone"),
         dbl(j, "radius")};
}

namespace {

constexpr double largestShadowsRadius = 500;
constexpr float darkestLuma = 0.0001f;

// An amount in percent as a fraction: 0 at or below 0 (and for NaN), 1 above 100.
float maskAmount(double percent)
{
    if (!(percent > 0)) return 0;
    if (percent > 100) return 1;
    return float(percent / 100);
}

// A tone in percent as a fraction of the tonal range, 0 … 1 (NaN as 0).
float toneFraction(double percent)
{
    if (!(percent > 0)) return 0;
    return float(std::min(percent, 100.0) / 100);
}

float smoothStep(float t) { return t * t * (3 - 2 * t); }

float clampedSample(float v) { return std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, 0.0f), 1.0f); }

// The key of the mask curves: the record's canonical JSON. A record that
// cannot be written as JSON (a NaN or an infinity) is keyed by the bits of its
// five numbers instead, so two such records never share curves that differ.
std::string shadowsHighlightsPayload(const ShadowsHighlightsParameters& p)
{
    try {
        return core::json::dump(core::Json(p));
    } catch (const std::exception&) {
        std::string bits = "bits:";
        char part[20];
        for (double v : {p.shadowsAmount, p.shadowsTone, p.highlightsAmount, p.highlightsTone, p.radius}) {
            std::snprintf(part, sizeof part, "%016llx;", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
            bits += part;
        }
        return bits;
    }
}

// c · (target luma / luma) for a lattice colour, black for the darkest ones.
ColorCube::Transfer lumaReshaping(float (*target)(float))
{
    return [target](const ColorCube::RGB& c) {
        const float y = ColorMath::luma601[0] * c[0] + ColorMath::luma601[1] * c[1] + ColorMath::luma601[2] * c[2];
        if (!(y > darkestLuma)) return ColorCube::RGB{0, 0, 0};
        const float k = target(y) / y;
        return ColorCube::RGB{c[0] * k, c[1] * k, c[2] * k};
    };
}

float liftedLuma(float y)
{
    const float d = 1 - y;
    return 1 - d * d * d;
}

float compressedLuma(float y) { return y * y * y; }

} // namespace

const core::AdjustmentDescriptor& ShadowsHighlightsAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.shadowsHighlights",
                                              EffectsStrings::r("effects.shadowsHighlights", "Shadows/Highlights"),
                                              "circle.lefthalf.striped.horizontal", 20, "other"};
    return d;
}

ShadowsHighlightsAdjustment::Parameters ShadowsHighlightsAdjustment::migrate(const std::string& payload,
                                                                             std::int64_t) const
{
    return core::json::parse(payload).get<Parameters>();
}

double ShadowsHighlightsAdjustment::effectiveRadius(const Parameters& parameters)
{
    const double r = parameters.radius;
    if (!(r >= 0)) return 0;
    return std::min(r, largestShadowsRadius);
}

std::int64_t ShadowsHighlightsAdjustment::margin(const Parameters& parameters, double scale) const
{
    const double sigma = scale * effectiveRadius(parameters) / 3;
    const double reach = std::ceil(sigma * 3);
    // A scale that is not a finite number reads nothing beyond the pixel.
    if (!std::isfinite(reach) || reach < 0) return 2;
    return std::int64_t(reach) + 2;
}

float ShadowsHighlightsAdjustment::shadowMask(const Parameters& parameters, float level)
{
    const float amount = maskAmount(parameters.shadowsAmount);
    const float w = std::fmax(toneFraction(parameters.shadowsTone), 0.01f);
    const float t = std::fmin(std::fmax(level / w, 0.0f), 1.0f);
    return clampedSample(amount * (1 - smoothStep(t)));
}

float ShadowsHighlightsAdjustment::highlightMask(const Parameters& parameters, float level)
{
    const float amount = maskAmount(parameters.highlightsAmount);
    const float w = toneFraction(parameters.highlightsTone);
    const float e = w >= 0.01f ? 1 - w : 0.99f;
    const float t = std::fmin(std::fmax((level - e) / (1 - e), 0.0f), 1.0f);
    return clampedSample(amount * smoothStep(t));
}

ColorCube::Table ShadowsHighlightsAdjustment::liftCube()
{
    return ColorCube::data("effects.sh.lift", "", cubeDimension, lumaReshaping(liftedLuma));
}

ColorCube::Table ShadowsHighlightsAdjustment::compressionCube()
{
    return ColorCube::data("effects.sh.compress", "", cubeDimension, lumaReshaping(compressedLuma));
}

core::Image ShadowsHighlightsAdjustment::apply(const core::Image& image, const Parameters& parameters,
                                               const core::FilterRenderContext& context) const
{
    const bool shadows = parameters.shadowsAmount > 0;
    const bool highlights = parameters.highlightsAmount > 0;
    if (!shadows && !highlights) return image;

    const core::RectF extent = image.extent();
    // The mask reads the layer's own pixels repeated past its edges (and past
    // the canvas), so edges do not darken into transparency under the blur.
    const core::RectF inside = extent.intersected(EffectsCI::wholePixels(context.documentExtent));
    const core::Image source =
        inside.isEmpty() ? image.clampedToExtent() : image.cropped(inside).clampedToExtent();

    core::ColorMatrix luma;
    const auto& w = ColorMath::luma601;
    luma.red = luma.green = luma.blue = {w[0], w[1], w[2], 0};
    luma.alpha = {0, 0, 0, 1};
    luma.bias = {0, 0, 0, 0};
    const core::Image grey = source.applyingColorMatrix(luma);

    const double sigma = context.scale * effectiveRadius(parameters) / 3;
    const core::Image blurred = sigma >= 0.05 ? grey.gaussianBlurred(sigma).cropped(extent) : grey.cropped(extent);
    const core::Image maskBase = blurred.unpremultiplyingAlpha().settingAlphaOne(blurred.extent());

    const std::string payload = shadowsHighlightsPayload(parameters);
    core::Image result = image;
    if (shadows) {
        const auto curve = [&parameters](float v) { return shadowMask(parameters, v); };
        const core::Image mask =
            ColorCube::applyCurves(maskBase, ColorCube::curves("effects.sh.shadowMask", payload, curve, curve, curve));
        const core::Image lifted = ColorCube::apply(image, liftCube(), cubeDimension);
        result = EffectsCI::blend(lifted, image, mask);
    }
    if (highlights) {
        const auto curve = [&parameters](float v) { return highlightMask(parameters, v); };
        const core::Image mask = ColorCube::applyCurves(
            maskBase, ColorCube::curves("effects.sh.highlightMask", payload, curve, curve, curve));
        const core::Image compressed = ColorCube::apply(result, compressionCube(), cubeDimension);
        result = EffectsCI::blend(compressed, result, mask);
    }
    return result.cropped(extent);
}

} // namespace tavrin::effects
