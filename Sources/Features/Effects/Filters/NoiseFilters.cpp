#include "Features/Effects/Filters/NoiseFilters.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorCube.h"
#include "Features/Effects/Engine/ColorMath.h"
#include "Features/Effects/Engine/EffectsCI.h"
#include "Features/Effects/Engine/Generators.h"
#include "Features/Effects/Filters/FilterSteps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::effects {

using core::Image;
using core::PixelRect;

namespace {

double addNoiseAmount(double amount) { return std::isfinite(amount) ? std::clamp(amount, 0.0, 400.0) : 12.5; }

std::uint64_t noiseSeed(std::int64_t recordSeed, const core::FilterRenderContext& context)
{
    return recordSeed != 0 ? std::uint64_t(recordSeed) : context.seed;
}

/// Each pixel's straight colour plus k × (2n − 1), limited to 0 … 1, then
/// premultiplied by its alpha again; written without branches so the
/// compiler can do several components at once.
__attribute__((optimize("tree-vectorize"))) void addNoiseRow(float* px, const float* noise, std::int64_t width,
                                                               float k)
{
    for (std::int64_t x = 0; x < width; ++x) {
        float* p = px + x * 4;
        const float* n = noise + x * 4;
        const float a = p[3] > 0 ? (p[3] < 1 ? p[3] : 1) : 0;  // NaN to 0
        const float inverse = a > 0 ? 1 / a : 1;
        for (int c = 0; c < 4; ++c) {
            const float r = p[c] * inverse + k * (2 * n[c] - 1);
            p[c] = (r > 0 ? (r < 1 ? r : 1) : 0) * a;
        }
        p[3] = a;
    }
}

double reduceNoiseColorSigma(double colorNoise)
{
    const double c = std::isfinite(colorNoise) ? std::clamp(colorNoise, 0.0, 100.0) : 0.0;
    return c / 100 * 5;
}

double limitedPercent(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 100.0) : 0.0; }

std::int64_t roundHalfAway(double v) { return std::int64_t(std::round(v)); }

} // namespace

std::string_view rawValue(NoiseDistribution distribution)
{
    return distribution == NoiseDistribution::gaussian ? "gaussian" : "uniform";
}

// ------------------------------------------------------------ records

void to_json(core::Json& j, const AddNoiseParameters& v)
{
    j = core::Json{{"amount", core::json::number(v.amount)},
                   {"distribution", v.distribution},
                   {"monochromatic", v.monochromatic},
                   {"seed", v.seed}};
}
void from_json(const core::Json& j, AddNoiseParameters& v)
{
    AddNoiseParameters read;
    read.amount = core::json::dbl(j, "amount");
    read.distribution = core::json::string(j, "distribution");
    read.monochromatic = core::json::boolean(j, "monochromatic");
    read.seed = core::json::int64(j, "seed");
    v = read;
}

void to_json(core::Json& j, const ReduceNoiseParameters& v)
{
    j = core::Json{{"strength", core::json::number(v.strength)},
                   {"preserveDetails", core::json::number(v.preserveDetails)},
                   {"colorNoise", core::json::number(v.colorNoise)}};
}
void from_json(const core::Json& j, ReduceNoiseParameters& v)
{
    ReduceNoiseParameters read;
    read.strength = core::json::dbl(j, "strength");
    read.preserveDetails = core::json::dbl(j, "preserveDetails");
    read.colorNoise = core::json::dbl(j, "colorNoise");
    v = read;
}

std::int64_t MedianParameters::resolvedRadius() const
{
    if (!std::isfinite(radius)) return 2;
    return std::clamp<std::int64_t>(roundHalfAway(std::clamp(radius, -1e6, 1e6)), 0, 10);
}
void to_json(core::Json& j, const MedianParameters& v) { j = core::Json{{"radius", core::json::number(v.radius)}}; }
void from_json(const core::Json& j, MedianParameters& v) { v.radius = core::json::dbl(j, "radius"); }

// ------------------------------------------------------------ Add Noise

const core::FilterDescriptor& AddNoiseFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.addNoise", EffectsStrings::r("effects.addNoise", "Add Noise"),
                                          core::FilterCategory::noise, 5, true};
    return d;
}

std::int64_t AddNoiseFilter::margin(const Parameters&, double) const { return 0; }

float AddNoiseFilter::gaussianFromUniform(float value)
{
    const double u = std::clamp(double(value), 0.0001, 0.9999);
    const double y = u - 0.5;
    double z;
    if (std::fabs(y) <= 0.42) {
        const double r = y * y;
        z = y * (((-25.44106049637 * r + 41.39119773534) * r - 18.61500062529) * r + 2.50662823884) /
            ((((3.13082909833 * r - 21.06224101826) * r + 23.08336743743) * r - 8.4735109309) * r + 1);
    } else {
        const double p = y > 0 ? 1 - u : u;
        const double s = std::log(-std::log(p));
        constexpr double c[9] = {0.3374754822726147, 0.9761690190917186, 0.1607979714918209,
                                 0.0276438810333863, 0.0038405729373609, 0.0003951896511919,
                                 3.21767881768e-5,   2.888167364e-7,     3.960315187e-7};
        z = c[8];
        for (int i = 7; i >= 0; --i) z = c[i] + s * z;
        if (y < 0) z = -z;
    }
    return float(std::clamp(z / 3, -1.0, 1.0));
}

Image AddNoiseFilter::apply(const Image& image, const Parameters& parameters,
                            const core::FilterRenderContext& context) const
{
    const auto k = float(addNoiseAmount(parameters.amount) / 100);
    if (!(k > 0) || !FilterSteps::hasPixelArea(image.extent())) return image;
    ColorCube::Table gaussian;
    if (parameters.distribution == "gaussian") {
        const ColorCube::Curve curve = [](float x) { return 0.5f * gaussianFromUniform(x) + 0.5f; };
        gaussian = ColorCube::curves("effects.addNoise.gaussian", "", curve, curve, curve);
    }
    const bool mono = parameters.monochromatic;
    const auto [tx, ty] = EffectsCI::noiseOffset(noiseSeed(parameters.seed, context));
    // One pass over the rendered input, in place: the straight opaque colour
    // plus the signed noise of the same position, clamped, and the input's
    // alpha again. The noise is the seed's white noise, pixel for pixel.
    auto provide = [image, k, mono, gaussian, tx = tx, ty = ty](const PixelRect& region, float* out,
                                                               std::int64_t rowStride) {
        image.render(region, out, rowStride, core::Threading::single);
        // Generator values lie strictly inside 0 … 1, so the curve is read
        // without limits: between samples ⌊v · (n − 1)⌋ and the next.
        const float* curve = gaussian ? gaussian->data() : nullptr;
        const float last = gaussian ? float(gaussian->size() / 3 - 1) : 0.0f;
        const auto shape = [curve, last](float v) {
            const float position = v * last;
            const auto s = std::size_t(position);
            const float t = position - float(s);
            return curve[s * 3] + t * (curve[s * 3 + 3] - curve[s * 3]);
        };
        std::vector<float> noise(std::size_t(region.width * 4));
        for (std::int64_t i = 0; i < region.height; ++i) {
            const std::int64_t y = region.maxY() - 1 - i - ty;
            for (int c = 0; c < 3; ++c)
                if (!mono || c == 1)
                    EffectsCI::randomRow(region.x - tx, EffectsCI::randomRowKey(y, c), region.width,
                                         noise.data() + c, 4);
            for (std::int64_t x = 0; x < region.width; ++x) {
                float* slot = noise.data() + x * 4;
                if (mono) slot[0] = slot[2] = slot[1];
                if (curve)
                    for (int c = 0; c < 3; ++c) slot[c] = shape(slot[c]);
                slot[3] = 0.5f;  // alpha gets no noise
            }
            addNoiseRow(out + i * rowStride, noise.data(), region.width, k);
        }
    };
    const core::RectF& e = image.extent();
    const PixelRect area = PixelRect::enclosing(e);
    const Image noisy = Image::fromProvider(area, std::move(provide));
    return area.rectF() == e ? noisy : noisy.cropped(e);
}

// ------------------------------------------------------------ Reduce Noise

const core::FilterDescriptor& ReduceNoiseFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.reduceNoise",
                                          EffectsStrings::r("effects.reduceNoise", "Reduce Noise"),
                                          core::FilterCategory::noise, 20, true};
    return d;
}

std::int64_t ReduceNoiseFilter::margin(const Parameters& parameters, double scale) const
{
    const double reach = std::ceil(scale * reduceNoiseColorSigma(parameters.colorNoise) * 3);
    const std::int64_t blur = std::isfinite(reach) ? std::int64_t(std::max(reach, 0.0)) + 2 : 2;
    return std::max<std::int64_t>(4, blur);
}

Image ReduceNoiseFilter::noiseReduced(const Image& source, float level, float sharpness, const core::RectF& extent)
{
    const PixelRect area = PixelRect::enclosing(extent);
    if (area.isEmpty()) return Image::empty();
    auto provide = [source, level, sharpness](const PixelRect& region, float* out, std::int64_t rowStride) {
        const PixelRect grown = region.insetBy(-2, -2);
        const std::vector<float> in = source.render(grown, core::Threading::single);
        const std::int64_t sw = region.width + 2, sh = region.height + 2;
        std::vector<float> smooth(std::size_t(sw * sh * 4));
        for (std::int64_t i = 0; i < sh; ++i)
            for (std::int64_t x = 0; x < sw; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float centre = in[std::size_t(((i + 1) * grown.width + x + 1) * 4 + c)];
                    float sum = 0, weight = 0;
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx) {
                            const float v = in[std::size_t(((i + dy) * grown.width + x + dx) * 4 + c)];
                            const float w = std::fabs(v - centre) <= level ? 1.0f : 0.0f;
                            sum += w * v;
                            weight += w;
                        }
                    smooth[std::size_t((i * sw + x) * 4 + c)] = weight > 0 ? sum / weight : centre;
                }
        for (std::int64_t i = 0; i < region.height; ++i)
            for (std::int64_t x = 0; x < region.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    float box = 0;
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx) box += smooth[std::size_t(((i + dy) * sw + x + dx) * 4 + c)];
                    const float s = smooth[std::size_t(((i + 1) * sw + x + 1) * 4 + c)];
                    out[i * rowStride + x * 4 + c] = s + sharpness * (s - box / 9);
                }
    };
    return Image::fromProvider(area, std::move(provide)).cropped(extent);
}

Image ReduceNoiseFilter::apply(const Image& image, const Parameters& parameters,
                               const core::FilterRenderContext& context) const
{
    const double s = std::isfinite(parameters.strength) ? std::clamp(parameters.strength, 0.0, 10.0) : 0.0;
    const double sigma = reduceNoiseColorSigma(parameters.colorNoise) * context.scale;
    const bool denoise = s > 0, blurColor = sigma >= 0.05;
    if ((!denoise && !blurColor) || !FilterSteps::hasPixelArea(image.extent())) return image;
    const core::RectF& e = image.extent();
    const Image base = FilterSteps::straightOpaque(FilterSteps::edgeClampedSource(image, context).cropped(e));
    const Image smoothed =
        denoise ? noiseReduced(base.clampedToExtent(), float(s * 0.005),
                               float(limitedPercent(parameters.preserveDetails) * 2 / 100), e)
                : base;
    const auto w = ColorMath::luma601;
    core::ColorMatrix toLuma;
    toLuma.red = toLuma.green = toLuma.blue = {w[0], w[1], w[2], 0};
    core::ColorMatrix toChroma;
    toChroma.red = {1 - w[0], -w[1], -w[2], 0};
    toChroma.green = {-w[0], 1 - w[1], -w[2], 0};
    toChroma.blue = {-w[0], -w[1], 1 - w[2], 0};
    const Image luma = smoothed.applyingColorMatrix(toLuma);
    Image chroma = base.applyingColorMatrix(toChroma);
    if (blurColor) chroma = chroma.clampedToExtent().gaussianBlurred(sigma).cropped(e);
    return FilterSteps::alphaFinish(EffectsCI::add(luma, chroma), image);
}

// ------------------------------------------------------------ Median

const core::FilterDescriptor& MedianFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.median", EffectsStrings::r("effects.median", "Median"),
                                          core::FilterCategory::noise, 30, true};
    return d;
}

std::int64_t MedianFilter::margin(const Parameters& parameters, double scale) const
{
    const double reach = scale * double(parameters.resolvedRadius());
    return std::isfinite(reach) ? std::max<std::int64_t>(roundHalfAway(std::min(reach, 1e9)), 0) + 1 : 1;
}

Image MedianFilter::apply(const Image& image, const Parameters& parameters,
                          const core::FilterRenderContext& context) const
{
    const double reach = context.scale * double(parameters.resolvedRadius());
    if (!std::isfinite(reach) || !FilterSteps::hasPixelArea(image.extent())) return image;
    const std::int64_t p = roundHalfAway(std::min(reach, 1e6));
    if (p <= 0) return image;
    return EffectsCI::medianWindow(FilterSteps::edgeClampedSource(image, context), p, image.extent())
        .cropped(image.extent());
}

} // namespace tavrin::effects
