#include "Features/Effects/Filters/BlurSharpenFilters.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorCube.h"
#include "Features/Effects/Engine/ColorMath.h"
#include "Features/Effects/Engine/EffectsCI.h"
#include "Features/Effects/Filters/FilterSteps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace tavrin::effects {

using core::Image;

namespace {

/// `value` limited to lo … hi; NaN counts as lo.
double limitedBlurValue(double value, double lo, double hi)
{
    if (!(value > lo)) return lo;
    return std::min(value, hi);
}

double limitedDistance(double distance)
{
    if (!std::isfinite(distance)) return 10;
    return limitedBlurValue(distance, 0, 2000);
}

/// Three sigma plus the pixel the kernel's centre sits on.
std::int64_t gaussianMargin(double radius, double scale)
{
    const double extent = std::ceil(scale * limitedBlurValue(radius, 0, 250) * 3);
    return std::isfinite(extent) ? std::int64_t(std::max(extent, 0.0)) + 1 : 1;
}

Image gaussianOfSource(const Image& input, double sigma, const core::FilterRenderContext& context)
{
    const Image source = FilterSteps::edgeClampedSource(input, context);
    if (sigma >= 0.05) return source.gaussianBlurred(sigma).cropped(input.extent());
    return source.cropped(input.extent());
}

std::string shortestText(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return {text, result.ptr};
}

} // namespace

// ------------------------------------------------------------ records

void to_json(core::Json& j, const GaussianBlurParameters& v) { j = core::Json{{"radius", core::json::number(v.radius)}}; }
void from_json(const core::Json& j, GaussianBlurParameters& v) { v.radius = core::json::dbl(j, "radius"); }

void to_json(core::Json& j, const MotionBlurParameters& v)
{
    j = core::Json{{"angle", core::json::number(v.angle)}, {"distance", core::json::number(v.distance)}};
}
void from_json(const core::Json& j, MotionBlurParameters& v)
{
    MotionBlurParameters read;
    read.angle = core::json::dbl(j, "angle");
    read.distance = core::json::dbl(j, "distance");
    v = read;
}

void to_json(core::Json& j, const UnsharpMaskParameters& v)
{
    using core::json::number;
    j = core::Json{{"amount", number(v.amount)}, {"radius", number(v.radius)}, {"threshold", number(v.threshold)}};
}
void from_json(const core::Json& j, UnsharpMaskParameters& v)
{
    UnsharpMaskParameters read;
    read.amount = core::json::dbl(j, "amount");
    read.radius = core::json::dbl(j, "radius");
    read.threshold = core::json::dbl(j, "threshold");
    v = read;
}

void to_json(core::Json& j, const SharpenParameters& v) { j = core::Json{{"amount", core::json::number(v.amount)}}; }
void from_json(const core::Json& j, SharpenParameters& v) { v.amount = core::json::dbl(j, "amount"); }

// ------------------------------------------------------------ Gaussian Blur

const core::FilterDescriptor& GaussianBlurFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.gaussianBlur",
                                          EffectsStrings::r("effects.gaussianBlur", "Gaussian Blur"),
                                          core::FilterCategory::blur, 10, true};
    return d;
}

std::int64_t GaussianBlurFilter::margin(const Parameters& parameters, double scale) const
{
    return gaussianMargin(parameters.radius, scale);
}

Image GaussianBlurFilter::apply(const Image& image, const Parameters& parameters,
                                const core::FilterRenderContext& context) const
{
    const double sigma = limitedBlurValue(parameters.radius, 0, 250) * context.scale;
    // The blur works on premultiplied colour, so there is no alpha finish.
    return EffectsCI::keepingPartialEdgeCoverage(gaussianOfSource(image, sigma, context), image,
                                                 context.documentExtent);
}

// ------------------------------------------------------------ Motion Blur

const core::FilterDescriptor& MotionBlurFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.motionBlur", EffectsStrings::r("effects.motionBlur", "Motion Blur"),
                                          core::FilterCategory::blur, 20, true};
    return d;
}

std::int64_t MotionBlurFilter::margin(const Parameters& parameters, double scale) const
{
    const double half = std::ceil(scale * limitedDistance(parameters.distance) * 0.5);
    return std::isfinite(half) ? std::int64_t(std::max(half, 0.0)) + 1 : 1;
}

std::int64_t MotionBlurFilter::samples(const Parameters& parameters, double scale)
{
    const double n = std::round(scale * limitedDistance(parameters.distance)) + 1;
    if (!(n > 1)) return 1;
    return std::int64_t(std::min(n, 64.0));
}

Image MotionBlurFilter::apply(const Image& image, const Parameters& parameters,
                              const core::FilterRenderContext& context) const
{
    const double length = limitedDistance(parameters.distance) * context.scale;
    if (!(length >= 1)) return image;
    const std::int64_t n = samples(parameters, context.scale);
    if (n <= 1) return image;
    const double theta = std::isfinite(parameters.angle) ? parameters.angle * std::numbers::pi / 180 : 0;
    const Image source = FilterSteps::edgeClampedSource(image, context);
    const float weight = 1.0f / float(n);
    Image sum;
    for (std::int64_t i = 0; i < n; ++i) {
        const double v = length * (double(i) / double(n - 1) - 0.5);
        const Image moved = source.transformed(core::AffineTransform::translation(std::cos(theta) * v,
                                                                                  std::sin(theta) * v));
        const Image copy = EffectsCI::scaled(FilterSteps::straightOpaque(moved.cropped(image.extent())), weight);
        sum = i == 0 ? copy : EffectsCI::add(sum, copy);
    }
    return FilterSteps::alphaFinish(sum.cropped(image.extent()), image);
}

// ------------------------------------------------------------ Unsharp Mask

const core::FilterDescriptor& UnsharpMaskFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.unsharpMask",
                                          EffectsStrings::r("effects.unsharpMask", "Unsharp Mask"),
                                          core::FilterCategory::sharpen, 20, true};
    return d;
}

std::int64_t UnsharpMaskFilter::margin(const Parameters& parameters, double scale) const
{
    return gaussianMargin(parameters.radius, scale);
}

Image UnsharpMaskFilter::apply(const Image& image, const Parameters& parameters,
                               const core::FilterRenderContext& context) const
{
    const double sigma = limitedBlurValue(parameters.radius, 0, 250) * context.scale;
    const float c = float(limitedBlurValue(parameters.amount, 0, 500) / 100);
    if (!(c > 0) || !(sigma >= 0.05)) return image;
    const Image base = FilterSteps::straightOpaque(image);
    // The blur works on premultiplied colour; the division by alpha follows it.
    const Image blurred = FilterSteps::straightOpaque(gaussianOfSource(image, sigma, context));
    Image sharp = EffectsCI::add(EffectsCI::scaled(base, 1 + c), EffectsCI::scaled(blurred, -c));
    const float t = float(limitedBlurValue(parameters.threshold, 0, 255) / 255);
    if (t > 0) {
        const Image diff = EffectsCI::add(base, EffectsCI::scaled(blurred, -1));
        const std::array<float, 4> row{0.5f * ColorMath::luma601[0], 0.5f * ColorMath::luma601[1],
                                       0.5f * ColorMath::luma601[2], 0};
        core::ColorMatrix toGrey;
        toGrey.red = toGrey.green = toGrey.blue = row;
        toGrey.alpha = {0, 0, 0, 1};
        toGrey.bias = {0.5f, 0.5f, 0.5f, 0};
        const Image grey = diff.applyingColorMatrix(toGrey);
        const float lo = t - 0.003921569f;
        const float hi = t + 0.003921569f;
        const ColorCube::Curve band = [lo, hi](float x) {
            const float v = std::abs(2 * x - 1);
            const float s = std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
            return s * s * (3 - 2 * s);
        };
        const Image mask =
            ColorCube::applyCurves(grey, ColorCube::curves("effects.usm.threshold", shortestText(t), band, band, band));
        sharp = EffectsCI::blend(sharp, base, mask);
    }
    return FilterSteps::alphaFinish(sharp, image);
}

// ------------------------------------------------------------ Sharpen

const core::FilterDescriptor& SharpenFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.sharpen", EffectsStrings::r("effects.sharpen", "Sharpen"),
                                          core::FilterCategory::sharpen, 5, true};
    return d;
}

Image SharpenFilter::sharpened(const Image& image, float amount, const core::FilterRenderContext& context)
{
    const Image base = FilterSteps::straightOpaque(image);
    // The mean of the four direct neighbours, taken on premultiplied colour.
    const Image neighbours = FilterSteps::straightOpaque(
        FilterSteps::convolved3x3(FilterSteps::edgeClampedSource(image, context),
                                  {0, 0.25f, 0, 0.25f, 0, 0.25f, 0, 0.25f, 0}, 0, image.extent())
            .cropped(image.extent()));
    return EffectsCI::add(EffectsCI::scaled(base, 1 + 4 * amount), EffectsCI::scaled(neighbours, -4 * amount));
}

Image SharpenFilter::apply(const Image& image, const Parameters& parameters,
                           const core::FilterRenderContext& context) const
{
    const double a = std::isfinite(parameters.amount) ? std::clamp(parameters.amount, 0.0, 1000.0) : 100;
    const float s = float(a / 100);
    if (!(s > 0) || !FilterSteps::hasPixelArea(image.extent())) return image;
    return FilterSteps::alphaFinish(sharpened(image, s, context), image);
}

} // namespace tavrin::effects
