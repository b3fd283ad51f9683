#include "Features/Effects/Filters/RadialBlurFilter.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Filters/FilterSteps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::effects {

using core::Image;

namespace {

double radialAmount(double amount) { return std::isfinite(amount) ? std::clamp(amount, 0.0, 100.0) : 10.0; }
double radialPercent(double v) { return std::isfinite(v) ? std::clamp(v, -100.0, 200.0) : 50.0; }

} // namespace

std::string_view rawValue(RadialBlurMethod method) { return method == RadialBlurMethod::zoom ? "zoom" : "spin"; }

std::string_view rawValue(RadialBlurQuality quality)
{
    switch (quality) {
    case RadialBlurQuality::draft: return "draft";
    case RadialBlurQuality::best: return "best";
    case RadialBlurQuality::good: break;
    }
    return "good";
}

core::LocalizedString title(RadialBlurQuality quality)
{
    switch (quality) {
    case RadialBlurQuality::draft: return EffectsStrings::r("effects.quality.draft", "Draft");
    case RadialBlurQuality::best: return EffectsStrings::r("effects.quality.best", "Best");
    case RadialBlurQuality::good: break;
    }
    return EffectsStrings::r("effects.quality.good", "Good");
}

void to_json(core::Json& j, const RadialBlurParameters& v)
{
    j = core::Json{{"method", v.method},
                   {"amount", core::json::number(v.amount)},
                   {"centerX", core::json::number(v.centerX)},
                   {"centerY", core::json::number(v.centerY)},
                   {"quality", v.quality}};
}
void from_json(const core::Json& j, RadialBlurParameters& v)
{
    RadialBlurParameters read;
    read.method = core::json::string(j, "method");
    read.amount = core::json::dbl(j, "amount");
    read.centerX = core::json::dbl(j, "centerX");
    read.centerY = core::json::dbl(j, "centerY");
    read.quality = core::json::string(j, "quality");
    v = read;
}

const core::FilterDescriptor& RadialBlurFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.radialBlur", EffectsStrings::r("effects.radialBlur", "Radial Blur"),
                                          core::FilterCategory::blur, 30, true};
    return d;
}

int RadialBlurFilter::copies(const Parameters& parameters)
{
    if (parameters.quality == "draft") return 8;
    if (parameters.quality == "best") return 32;
    return 16;
}

core::PointF RadialBlurFilter::center(const Parameters& parameters, const core::RectF& d)
{
    return {d.x + d.width * radialPercent(parameters.centerX) / 100,
            d.y + d.height * (1 - radialPercent(parameters.centerY) / 100)};
}

double RadialBlurFilter::maxRadius(const Parameters& parameters, const core::RectF& d)
{
    const core::PointF c = center(parameters, d);
    double largest = 0;
    for (const double x : {d.x, d.x + d.width})
        for (const double y : {d.y, d.y + d.height}) largest = std::max(largest, std::hypot(x - c.x, y - c.y));
    return std::isfinite(largest) ? largest : 0;
}

std::int64_t RadialBlurFilter::margin(const Parameters& parameters, double scale) const
{
    const double reach = std::ceil(scale * radialAmount(parameters.amount) * 0.5);
    return std::isfinite(reach) ? std::int64_t(std::max(reach, 0.0)) + 1 : 1;
}

Image RadialBlurFilter::apply(const Image& image, const Parameters& parameters,
                              const core::FilterRenderContext& context) const
{
    const int n = copies(parameters);
    const double t = radialAmount(parameters.amount);
    const core::RectF& e = image.extent();
    if (t == 0 || !FilterSteps::hasPixelArea(e)) return image;
    const core::RectF& d = context.documentExtent;
    if (d.isNull() || d.isEmpty() || d.isInfinite()) return image;
    const core::PointF c = center(parameters, d);
    const double radius = maxRadius(parameters, d);
    const double strength = context.scale * t;
    if (!(radius > 0.000001 && strength > 0.05)) return image;
    const Image source = FilterSteps::edgeClampedSource(image, context);
    const bool zoom = parameters.method == "zoom";
    std::vector<Image> copiesOf;
    for (int k = 0; k < n; ++k) {
        const double w = strength * (double(k) / double(n - 1) - 0.5) / radius;
        // On a small document the amount can exceed twice the distance to the
        // farthest corner: the smallest copies would shrink through the centre
        // (mirrored) or to nothing, and a copy at scale f reads 1/f² times the
        // layer's area. They stop at a quarter of their size instead.
        const double zoomFactor = std::max(1 + w, 0.25);
        const core::AffineTransform about = core::AffineTransform::translation(-c.x, -c.y)
                                                .concatenating(zoom ? core::AffineTransform::scale(zoomFactor, zoomFactor)
                                                                    : core::AffineTransform::rotation(w))
                                                .concatenating(core::AffineTransform::translation(c.x, c.y));
        copiesOf.push_back(source.transformed(about, core::Sampling::bilinear).cropped(e));
    }
    const float weight = 1.0f / float(n);
    // Each copy weighted by 1/n, premultiplied colour and alpha alike, and summed.
    auto kernel = [n, weight](const float* const* in, float* out, std::int64_t count) {
        for (std::int64_t v = 0; v < count * 4; ++v) out[v] = in[0][v] * weight;
        for (int k = 1; k < n; ++k)
            for (std::int64_t v = 0; v < count * 4; ++v) out[v] += in[k][v] * weight;
    };
    return Image::processing(e, std::move(copiesOf), std::move(kernel)).cropped(e);
}

} // namespace tavrin::effects
