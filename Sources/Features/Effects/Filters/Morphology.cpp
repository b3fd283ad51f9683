#include "Features/Effects/Filters/Morphology.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/EffectsCI.h"
#include "Features/Effects/Filters/FilterSteps.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tavrin::effects {

using core::Image;
using core::PixelRect;

namespace {

/// out[j · outStep] = the extreme of in[(j … j + 2h) · inStep] for j < n − 2h,
/// in a constant number of comparisons per value whatever h (van Herk / Gil–Werman).
void slidingExtreme(const float* in, std::int64_t inStep, std::int64_t n, std::int64_t h, float* out,
                    std::int64_t outStep, bool maximum, std::vector<float>& pre, std::vector<float>& suf)
{
    const std::int64_t k = 2 * h + 1;
    if (n < k) return;
    pre.resize(std::size_t(n));
    suf.resize(std::size_t(n));
    const auto pick = [maximum](float a, float b) { return maximum ? std::max(a, b) : std::min(a, b); };
    for (std::int64_t i = 0; i < n; ++i)
        pre[std::size_t(i)] = i % k == 0 ? in[i * inStep] : pick(pre[std::size_t(i - 1)], in[i * inStep]);
    for (std::int64_t i = n - 1; i >= 0; --i)
        suf[std::size_t(i)] =
            (i % k == k - 1 || i == n - 1) ? in[i * inStep] : pick(suf[std::size_t(i + 1)], in[i * inStep]);
    for (std::int64_t j = 0; j + 2 * h < n; ++j)
        out[j * outStep] = pick(suf[std::size_t(j)], pre[std::size_t(j + 2 * h)]);
}

double morphologyRadius(double radius)
{
    if (!std::isfinite(radius)) return 1;
    return std::clamp(radius, 0.0, 100.0);
}

double highPassRadius(double radius)
{
    if (!std::isfinite(radius)) return 3;
    return std::clamp(radius, 0.0, 250.0);
}

Image morphologyApply(const Image& image, const MorphologyParameters& parameters,
                      const core::FilterRenderContext& context, bool maximum)
{
    const double r = context.scale * morphologyRadius(parameters.radius);
    if (!(r >= 0.5) || !FilterSteps::hasPixelArea(image.extent())) return image;
    const Image source = FilterSteps::edgeClampedSource(image, context);
    // The filter works on the premultiplied image directly; there is no alpha step.
    if (parameters.shape == "squareness")
        return Morphology::square(source, std::int64_t(std::round(r)), maximum, image.extent()).cropped(image.extent());
    return Morphology::round(source, r, maximum, image.extent()).cropped(image.extent());
}

} // namespace

std::int64_t Morphology::margin(double radius, double scale)
{
    const double reach = std::ceil(scale * morphologyRadius(radius));
    return std::isfinite(reach) ? std::int64_t(std::max(reach, 0.0)) + 1 : 1;
}

std::vector<std::int64_t> Morphology::roundHalfWidths(double r)
{
    const double outer = std::max(r, 0.0) + 0.5;
    const double limit = outer * outer + 1e-9;
    const auto reach = std::int64_t(std::floor(outer + 1e-9));
    std::vector<std::int64_t> widths;
    for (std::int64_t dy = -reach; dy <= reach; ++dy)
        widths.push_back(std::int64_t(std::floor(std::sqrt(std::max(limit - double(dy * dy), 0.0)))));
    return widths;
}

Image Morphology::square(const Image& source, std::int64_t h, bool maximum, const core::RectF& extent)
{
    const PixelRect area = PixelRect::enclosing(extent);
    if (area.isEmpty()) return Image::empty();
    if (h <= 0) return source.cropped(area.rectF());
    auto provide = [source, h, maximum](const PixelRect& region, float* out, std::int64_t rowStride) {
        const PixelRect grown = region.insetBy(-h, -h);
        const std::vector<float> in = source.render(grown, core::Threading::single);
        std::vector<float> across(std::size_t(grown.height * region.width * 4));
        std::vector<float> pre, suf;
        for (std::int64_t row = 0; row < grown.height; ++row)
            for (int c = 0; c < 4; ++c)
                slidingExtreme(in.data() + row * grown.width * 4 + c, 4, grown.width, h,
                               across.data() + row * region.width * 4 + c, 4, maximum, pre, suf);
        for (std::int64_t x = 0; x < region.width; ++x)
            for (int c = 0; c < 4; ++c)
                slidingExtreme(across.data() + x * 4 + c, region.width * 4, grown.height, h, out + x * 4 + c,
                               rowStride, maximum, pre, suf);
    };
    return Image::fromProvider(area, std::move(provide));
}

Image Morphology::round(const Image& source, double r, bool maximum, const core::RectF& extent)
{
    const PixelRect area = PixelRect::enclosing(extent);
    if (area.isEmpty()) return Image::empty();
    const std::vector<std::int64_t> widths = roundHalfWidths(r);
    const auto reach = std::int64_t(widths.size() / 2);
    if (reach == 0) return source.cropped(area.rectF());
    auto provide = [source, widths, reach, maximum](const PixelRect& region, float* out, std::int64_t rowStride) {
        const PixelRect grown = region.insetBy(-reach, -reach);
        const std::vector<float> in = source.render(grown, core::Threading::single);
        // One horizontal pass per distinct half-width, then the extreme down the rows.
        std::map<std::int64_t, std::vector<float>> across;
        std::vector<float> pre, suf;
        for (const std::int64_t w : widths) {
            if (across.count(w)) continue;
            std::vector<float>& pass = across[w];
            pass.resize(std::size_t(grown.height * region.width * 4));
            for (std::int64_t row = 0; row < grown.height; ++row)
                for (int c = 0; c < 4; ++c)
                    slidingExtreme(in.data() + row * grown.width * 4 + (reach - w) * 4 + c, 4, region.width + 2 * w,
                                   w, pass.data() + row * region.width * 4 + c, 4, maximum, pre, suf);
        }
        const std::int64_t rowFloats = region.width * 4;
        for (std::int64_t i = 0; i < region.height; ++i) {
            float* o = out + i * rowStride;
            const float* first = across[widths[0]].data() + i * rowFloats;
            std::copy(first, first + rowFloats, o);
            for (std::size_t k = 1; k < widths.size(); ++k) {
                const float* line = across[widths[k]].data() + (i + std::int64_t(k)) * rowFloats;
                if (maximum)
                    for (std::int64_t v = 0; v < rowFloats; ++v) o[v] = std::max(o[v], line[v]);
                else
                    for (std::int64_t v = 0; v < rowFloats; ++v) o[v] = std::min(o[v], line[v]);
            }
        }
    };
    return Image::fromProvider(area, std::move(provide));
}

// ------------------------------------------------------------ records

void to_json(core::Json& j, const HighPassParameters& v) { j = core::Json{{"radius", core::json::number(v.radius)}}; }
void from_json(const core::Json& j, HighPassParameters& v) { v.radius = core::json::dbl(j, "radius"); }

void to_json(core::Json& j, const MorphologyParameters& v)
{
    j = core::Json{{"radius", core::json::number(v.radius)}, {"shape", v.shape}};
}
void from_json(const core::Json& j, MorphologyParameters& v)
{
    MorphologyParameters read;
    read.radius = core::json::dbl(j, "radius");
    read.shape = core::json::string(j, "shape");
    v = read;
}

// ------------------------------------------------------------ High Pass

const core::FilterDescriptor& HighPassFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.highPass", EffectsStrings::r("effects.highPass", "High Pass"),
                                          core::FilterCategory::other, 10, true};
    return d;
}

std::int64_t HighPassFilter::margin(const Parameters& parameters, double scale) const
{
    const double reach = std::ceil(scale * highPassRadius(parameters.radius) * 3);
    return std::isfinite(reach) ? std::int64_t(std::max(reach, 0.0)) + 1 : 1;
}

Image HighPassFilter::apply(const Image& image, const Parameters& parameters,
                            const core::FilterRenderContext& context) const
{
    const double sigma = context.scale * highPassRadius(parameters.radius);
    if (!(sigma >= 0.05))
        return EffectsCI::restoreAlpha(Image::solid({0.5f, 0.5f, 0.5f, 1}).cropped(image.extent()), image);
    const Image sharp = FilterSteps::straightOpaque(image);
    const Image blurred = FilterSteps::straightOpaque(
        FilterSteps::edgeClampedSource(image, context).gaussianBlurred(sigma).cropped(image.extent()));
    core::ColorMatrix lift;
    lift.bias = {0.5f, 0.5f, 0.5f, 0};
    const Image sum = EffectsCI::add(sharp.applyingColorMatrix(lift), EffectsCI::scaled(blurred, -1));
    return EffectsCI::restoreAlpha(EffectsCI::clamped(sum), image);
}

// ------------------------------------------------------------ Maximum and Minimum

const core::FilterDescriptor& MaximumFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.maximum", EffectsStrings::r("effects.maximum", "Maximum"),
                                          core::FilterCategory::other, 20, true};
    return d;
}

std::int64_t MaximumFilter::margin(const Parameters& parameters, double scale) const
{
    return Morphology::margin(parameters.radius, scale);
}

Image MaximumFilter::apply(const Image& image, const Parameters& parameters,
                           const core::FilterRenderContext& context) const
{
    return morphologyApply(image, parameters, context, true);
}

const core::FilterDescriptor& MinimumFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.minimum", EffectsStrings::r("effects.minimum", "Minimum"),
                                          core::FilterCategory::other, 30, true};
    return d;
}

std::int64_t MinimumFilter::margin(const Parameters& parameters, double scale) const
{
    return Morphology::margin(parameters.radius, scale);
}

Image MinimumFilter::apply(const Image& image, const Parameters& parameters,
                           const core::FilterRenderContext& context) const
{
    return morphologyApply(image, parameters, context, false);
}

} // namespace tavrin::effects
