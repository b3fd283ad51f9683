#include "Features/Effects/Filters/EdgeFilters.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorCube.h"
#include "Features/Effects/Engine/ColorMath.h"
#include "Features/Effects/Engine/EffectsCI.h"
#include "Features/Effects/Filters/BlurSharpenFilters.h"
#include "Features/Effects/Filters/FilterSteps.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavrin::effects {

using core::Image;

namespace {

// The two Sobel kernels divided by 8, top row of the picture first.
constexpr std::array<float, 9> sobelHorizontal{-0.125f, 0, 0.125f, -0.25f, 0, 0.25f, -0.125f, 0, 0.125f};
constexpr std::array<float, 9> sobelVertical{-0.125f, -0.25f, -0.125f, 0, 0, 0, 0.125f, 0.25f, 0.125f};

core::ColorMatrix edgeLumaMatrix()
{
    const std::array<float, 4> row{ColorMath::luma601[0], ColorMath::luma601[1], ColorMath::luma601[2], 0};
    core::ColorMatrix m;
    m.red = m.green = m.blue = row;
    return m;
}

std::string edgeThresholdText(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return {text, result.ptr};
}

} // namespace

Image EffectsCI::sobelPerChannel(const Image& image, const core::FilterRenderContext& context)
{
    const core::RectF e = image.extent();
    if (!FilterSteps::hasPixelArea(e)) return Image::empty();
    const Image source = FilterSteps::edgeClampedSource(FilterSteps::straightOpaque(image), context);
    // |2x − 1| undoes the bias of 0.5 and takes the absolute value. It is
    // computed exactly rather than read from a sampled curve: a table of 4096
    // samples has no point at 0.5, so a flat area would come out 1/4095 short
    // of white.
    const Image::PixelKernel absolute = [](const float* const* inputs, float* out, std::int64_t count) {
        const float* in = inputs[0];
        for (std::int64_t i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) out[i * 4 + c] = std::min(std::abs(2 * in[i * 4 + c] - 1), 1.0f);
            out[i * 4 + 3] = 1;
        }
    };
    const auto response = [&](const std::array<float, 9>& kernel) {
        const Image g = FilterSteps::convolved3x3(source, kernel, 0.5f, e).cropped(e);
        return Image::processing(e, {g}, absolute);
    };
    return EffectsCI::clamped(EffectsCI::add(response(sobelHorizontal), response(sobelVertical)));
}

Image EffectsCI::sobelMagnitude(const Image& image, const core::FilterRenderContext& context)
{
    return sobelPerChannel(image, context).applyingColorMatrix(edgeLumaMatrix());
}

void to_json(core::Json& j, const FindEdgesParameters&) { j = core::Json::object(); }
void from_json(const core::Json&, FindEdgesParameters& v) { v = {}; }

void to_json(core::Json& j, const SharpenEdgesParameters& v)
{
    j = core::Json{{"amount", core::json::number(v.amount)}, {"threshold", core::json::number(v.threshold)}};
}
void from_json(const core::Json& j, SharpenEdgesParameters& v)
{
    SharpenEdgesParameters read;
    read.amount = core::json::dbl(j, "amount");
    read.threshold = core::json::dbl(j, "threshold");
    v = read;
}

const core::FilterDescriptor& FindEdgesFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.findEdges", EffectsStrings::r("effects.findEdges", "Find Edges"),
                                          core::FilterCategory::stylize, 10, false};
    return d;
}

Image FindEdgesFilter::apply(const Image& image, const Parameters&, const core::FilterRenderContext& context) const
{
    if (!FilterSteps::hasPixelArea(image.extent())) return image;
    core::ColorMatrix invert;
    invert.red = {-1, 0, 0, 0};
    invert.green = {0, -1, 0, 0};
    invert.blue = {0, 0, -1, 0};
    invert.bias = {1, 1, 1, 0};
    return FilterSteps::alphaFinish(EffectsCI::sobelPerChannel(image, context).applyingColorMatrix(invert), image);
}

const core::FilterDescriptor& SharpenEdgesFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.sharpenEdges",
                                          EffectsStrings::r("effects.sharpenEdges", "Sharpen Edges"),
                                          core::FilterCategory::sharpen, 7, true};
    return d;
}

Image SharpenEdgesFilter::apply(const Image& image, const Parameters& parameters,
                                const core::FilterRenderContext& context) const
{
    const double a = std::isfinite(parameters.amount) ? std::clamp(parameters.amount, 0.0, 1000.0) : 100;
    const float s = float(a / 100);
    if (!(s > 0) || !FilterSteps::hasPixelArea(image.extent())) return image;
    const Image base = FilterSteps::straightOpaque(image);
    const Image sharp = SharpenFilter::sharpened(image, s, context);
    const Image magnitude = EffectsCI::sobelMagnitude(image, context);
    const double th = std::isfinite(parameters.threshold) ? std::clamp(parameters.threshold, 0.0, 100.0) : 8;
    const float t = float(th / 100);
    const float w = std::max(0.1f * t, 0.003921569f);
    const ColorCube::Curve rise = [t, w](float x) {
        const float q = std::clamp((x - t) / w, 0.0f, 1.0f);
        return q * q * (3 - 2 * q);
    };
    const Image mask = ColorCube::applyCurves(
        magnitude, ColorCube::curves("effects.sharpenEdges.mask", edgeThresholdText(t), rise, rise, rise));
    return FilterSteps::alphaFinish(EffectsCI::blend(sharp, base, mask), image);
}

} // namespace tavrin::effects
