#include "Features/Effects/Adjustments/ShadowsHighlightsAdjustment.h"

#include "Core/Imaging/ColorTables.h"
#include "Core/Imaging/GaussianBlur.h"
#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorMath.h"
#include "Features/Effects/Engine/EffectsCI.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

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

// One stage of the blend, fused over a row: `out` becomes the cubed `in`
// blended over `in` through the mask curve of the blurred luma, exactly as
// the cube, the un-premultiplied opaque mask, its curve and the masked blend
// give it one after another. Where the mask is 0 the blend gives the input
// itself, so the cube is looked up only where the mask is not.
struct ShadowsHighlightsStage {
    ColorCube::Table cube;
    ColorCube::Table curves;

    /// `luma` holds `lumaFloats` floats a pixel: the luma first, the alpha last.
    void run(const float* in, const float* luma, std::int64_t lumaFloats, float* out, std::int64_t count,
             std::vector<float>& masks, std::vector<float>& cubed) const
    {
        masks.resize(std::size_t(count));
        std::int64_t masked = 0;
        const float* table = curves->data();
        constexpr float last = float(ColorCube::curveSamples - 1);
        constexpr float highest = float(ColorCube::curveSamples - 2);
        for (std::int64_t i = 0; i < count; ++i) {
            const float* l = luma + i * lumaFloats;
            const float a = l[lumaFloats - 1];
            const float level = a > 0 ? l[0] / a : l[0];
            // The red curve at the level, read as the curve table reads an
            // opaque grey (the three curves are one).
            float v = level > 0.0f ? level : 0.0f;
            v = v < 1.0f ? v : 1.0f;
            const float at = last * v;
            const auto lower = std::int64_t(at < highest ? at : highest);
            const float* e = table + lower * 3;
            const float m = e[0] + (e[3] - e[0]) * (at - float(lower));
            masks[std::size_t(i)] = m;
            masked += m != 0 ? 1 : 0;
        }
        // Only the masked pixels go through the cube, gathered into one run so
        // the cube's vectorised pass serves them.
        cubed.resize(std::size_t(masked * 4));
        float* gathered = cubed.data();
        for (std::int64_t i = 0; i < count; ++i)
            if (masks[std::size_t(i)] != 0) {
                std::copy_n(in + i * 4, 4, gathered);
                gathered += 4;
            }
        core::ColorTables::applyCube(cube->data(), ShadowsHighlightsAdjustment::cubeDimension, cubed.data(), masked);
        const float* f = cubed.data();
        for (std::int64_t i = 0; i < count; ++i) {
            const float* b = in + i * 4;
            float* d = out + i * 4;
            const float m = masks[std::size_t(i)];
            if (m == 0) {
                std::copy_n(b, 4, d);
                continue;
            }
            for (int c = 0; c < 4; ++c) d[c] = b[c] + (f[c] - b[c]) * m;
            f += 4;
        }
    }
};

// The pixel rectangle `rect` covers exactly, when its edges lie on whole pixels.
std::optional<core::PixelRect> wholePixelRect(const core::RectF& rect)
{
    if (rect.isEmpty() || rect.isInfinite()) return std::nullopt;
    const core::PixelRect pixels = core::PixelRect::enclosing(rect);
    if (pixels.isEmpty() || !(pixels.rectF() == rect)) return std::nullopt;
    return pixels;
}

// The luma of `image` within `inside`, its edge pixels repeated beyond,
// blurred by σ (not at all below 0.05) within `region`: what cropping,
// clamping to the extent, the luma matrix and the blur give one after
// another (luma of the straight colour premultiplied again is the luma of the
// premultiplied colour). Two channels, luma and alpha, rows in order of
// growing y: the mask reads only those two, and the blur of each channel has
// the same bits whatever the channels beside it, so the grey's other two
// channels (copies of its luma) need no blurring of their own. `reach` is
// the blur's radius.
void blurredLumaInto(const core::Image& image, const core::PixelRect& inside, const core::PixelRect& region,
                     double sigma, int reach, std::vector<float>& blurred)
{
    const bool blurs = sigma >= 0.05;
    const std::int64_t r = blurs ? reach : 0;
    const core::PixelRect around(region.x - r, region.y - r, region.width + 2 * r, region.height + 2 * r);
    const auto clampX = [&inside](std::int64_t x) { return std::clamp(x, inside.x, inside.maxX() - 1); };
    const auto clampY = [&inside](std::int64_t y) { return std::clamp(y, inside.y, inside.maxY() - 1); };
    const std::int64_t x0 = clampX(around.x), x1 = clampX(around.maxX() - 1);
    const std::int64_t y0 = clampY(around.y), y1 = clampY(around.maxY() - 1);
    const core::PixelRect source(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    // Buffers per worker, reused from tile to tile.
    thread_local std::vector<float> src, grey;
    src.resize(std::size_t(source.width * source.height * 4));
    image.render(source, src.data(), source.width * 4, core::Threading::single);
    std::vector<float>& luma = blurs ? grey : blurred;
    luma.resize(std::size_t(around.width * around.height * 2));
    const auto& w = ColorMath::luma601;
    for (std::int64_t row = 0; row < around.height; ++row) {
        const std::int64_t y = around.y + row;
        const float* line = src.data() + (source.maxY() - 1 - clampY(y)) * source.width * 4;
        float* d = luma.data() + row * around.width * 2;
        for (std::int64_t x = around.x; x < around.maxX(); ++x, d += 2) {
            const float* p = line + (clampX(x) - source.x) * 4;
            const float a = p[3];
            // A transparent pixel has no colour to weigh.
            d[0] = a > 0 ? w[0] * p[0] + w[1] * p[1] + w[2] * p[2] : 0.0f;
            d[1] = a;
        }
    }
    if (!blurs) return;
    blurred.resize(std::size_t(region.width * region.height * 2));
    core::GaussianBlur::blur(grey.data(), around, blurred.data(), region, sigma, core::Threading::parallel, 0, 2);
}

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
    const core::RectF inside = extent.intersected(EffectsCI::wholePixels(context.documentExtent));
    const double sigma = context.scale * effectiveRadius(parameters) / 3;
    const auto layerPixels = wholePixelRect(extent);
    const auto insidePixels = wholePixelRect(inside);

    core::Image blurred;
    if (layerPixels && insidePixels) {
        // Drawn below, region by region, with the blend.
    } else {
        // The mask reads the layer's own pixels repeated past its edges (and
        // past the canvas), so edges do not darken into transparency under
        // the blur.
        const core::Image source =
            inside.isEmpty() ? image.clampedToExtent() : image.cropped(inside).clampedToExtent();
        core::ColorMatrix luma;
        const auto& w = ColorMath::luma601;
        luma.red = luma.green = luma.blue = {w[0], w[1], w[2], 0};
        luma.alpha = {0, 0, 0, 1};
        luma.bias = {0, 0, 0, 0};
        const core::Image grey = source.applyingColorMatrix(luma);
        blurred = sigma >= 0.05 ? grey.gaussianBlurred(sigma).cropped(extent) : grey.cropped(extent);
    }

    const std::string payload = shadowsHighlightsPayload(parameters);
    std::optional<ShadowsHighlightsStage> lift, compress;
    if (shadows) {
        const auto curve = [&parameters](float v) { return shadowMask(parameters, v); };
        lift = ShadowsHighlightsStage{liftCube(), ColorCube::curves("effects.sh.shadowMask", payload, curve, curve, curve)};
    }
    if (highlights) {
        const auto curve = [&parameters](float v) { return highlightMask(parameters, v); };
        compress = ShadowsHighlightsStage{compressionCube(),
                                          ColorCube::curves("effects.sh.highlightMask", payload, curve, curve, curve)};
    }

    if (layerPixels && insidePixels) {
        // A layer on whole pixels: each region reads the layer and its blurred
        // luma into buffers kept by the worker and blends straight into the
        // output, so no region-sized buffer is made and cleared per region.
        const int reach = sigma >= 0.05 ? core::GaussianBlur::radius(sigma) : 0;
        auto provider = [image, inside = *insidePixels, sigma, reach, lift, compress](
                            const core::PixelRect& region, float* out, std::int64_t stride) {
            thread_local std::vector<float> pixels, luma, masks, cubed, lifted;
            pixels.resize(std::size_t(region.width * region.height * 4));
            image.render(region, pixels.data(), region.width * 4, core::Threading::single);
            blurredLumaInto(image, inside, region, sigma, reach, luma);
            lifted.resize(std::size_t(region.width * 4));
            for (std::int64_t row = 0; row < region.height; ++row) {
                // `pixels` and `out` are top row first, `luma` bottom row first.
                const float* in = pixels.data() + row * region.width * 4;
                const float* l = luma.data() + (region.height - 1 - row) * region.width * 2;
                float* d = out + row * stride;
                if (lift && compress) {
                    lift->run(in, l, 2, lifted.data(), region.width, masks, cubed);
                    compress->run(lifted.data(), l, 2, d, region.width, masks, cubed);
                } else {
                    (lift ? *lift : *compress).run(in, l, 2, d, region.width, masks, cubed);
                }
            }
        };
        return core::Image::fromProvider(*layerPixels, std::move(provider));
    }

    if (!extent.isEmpty() && !extent.isInfinite()) {
        // A layer's pixels: both stages in one pass over each row, so the
        // cubed images, the masks and the blends cost no passes of their own.
        auto kernel = [lift, compress](const float* const* inputs, float* out, std::int64_t count) {
            thread_local std::vector<float> masks, cubed, lifted;
            const float* in = inputs[0];
            if (lift && compress) {
                lifted.resize(std::size_t(count * 4));
                lift->run(in, inputs[1], 4, lifted.data(), count, masks, cubed);
                compress->run(lifted.data(), inputs[1], 4, out, count, masks, cubed);
            } else {
                (lift ? *lift : *compress).run(in, inputs[1], 4, out, count, masks, cubed);
            }
        };
        return core::Image::processing(extent, {image, blurred}, std::move(kernel));
    }

    // The mask depends on colour only: the blurred luma un-premultiplied and opaque.
    const core::Image maskBase = blurred.unpremultiplyingAlpha().settingAlphaOne(blurred.extent());
    core::Image result = image;
    if (lift) {
        const core::Image mask = ColorCube::applyCurves(maskBase, lift->curves);
        result = EffectsCI::blend(ColorCube::apply(image, lift->cube, cubeDimension), image, mask);
    }
    if (compress) {
        const core::Image mask = ColorCube::applyCurves(maskBase, compress->curves);
        result = EffectsCI::blend(ColorCube::apply(result, compress->cube, cubeDimension), result, mask);
    }
    return result.cropped(extent);
}

} // namespace tavrin::effects
