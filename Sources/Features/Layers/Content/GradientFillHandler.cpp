#include "Features/Layers/Content/GradientFillHandler.h"

#include "Features/Layers/LayersStrings.h"

#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace tavrin::layers {

namespace GradientFillRaster {

namespace {

/// How far along a segment `t` lies, bent by the segment's midpoint.
template <class Stop>
float gradientRasterFraction(float t, const Stop& a, const Stop& b)
{
    float f = std::clamp((t - a.location) / (b.location - a.location), 0.0f, 1.0f);
    const float m = a.midpoint;
    if (std::abs(m - 0.5f) > 0.001f && m > 0.001f && m < 0.999f)
        f = float(std::pow(double(f), -0.6931471805599453 / std::log(double(m))));
    return f;
}

/// Finds the first neighbouring pair holding `t` and mixes their values.
template <class Stop, class Value, class Mix>
Value gradientRasterAt(float t, const std::vector<Stop>& stops, Value empty, const Value& (*value)(const Stop&),
                       const Mix& mix)
{
    if (stops.empty()) return empty;
    if (t <= stops.front().location) return value(stops.front());
    if (stops.size() == 1 || t >= stops.back().location) return value(stops.back());
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        const Stop& a = stops[i];
        const Stop& b = stops[i + 1];
        if (a.location <= t && t <= b.location) {
            if (a.location == b.location) return value(a);
            return mix(value(a), value(b), gradientRasterFraction(t, a, b));
        }
    }
    return value(stops.back());
}

const core::RGBAColor& gradientRasterColorOf(const GradientFillModel::ColorStop& s) { return s.color; }
const float& gradientRasterOpacityOf(const GradientFillModel::AlphaStop& s) { return s.opacity; }

template <class Stop>
void gradientRasterAddSegments(const std::vector<Stop>& stops, std::set<float>& positions)
{
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        const float lo = stops[i].location;
        const float hi = stops[i + 1].location;
        if (std::abs(stops[i].midpoint - 0.5f) > 0.001f && lo < hi)
            for (int j = 1; j <= 31; ++j) positions.insert(lo + ((hi - lo) * float(j)) * 0.03125f);
    }
}

/// The straight-alpha colour of the samples at `t`, premultiplied.
[[gnu::always_inline]] inline core::Float4 gradientRasterPixel(const std::vector<Sample>& samples, float t,
                                                                std::size_t& segment)
{
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    core::RGBAColor c;
    if (!(t > first.location)) {
        c = first.color;
    } else if (!(t < last.location)) {
        c = last.color;
    } else [[likely]] {
        // Neighbouring pixels usually share a segment: try the last one, then
        // search; samples[segment].location <= t < samples[segment + 1].location.
        if (segment + 1 >= samples.size() || !(samples[segment].location <= t) ||
            !(t < samples[segment + 1].location)) {
            const auto after = std::upper_bound(samples.begin(), samples.end(), t,
                                                [](float v, const Sample& s) { return v < s.location; });
            segment = std::size_t(after - samples.begin()) - 1;
        }
        const Sample& a = samples[segment];
        const Sample& b = samples[segment + 1];
        const float span = b.location - a.location;
        const float f = span > 0 ? (t - a.location) / span : 0.0f;
        c = core::RGBAColor(a.color.r + (b.color.r - a.color.r) * f, a.color.g + (b.color.g - a.color.g) * f,
                            a.color.b + (b.color.b - a.color.b) * f, a.color.a + (b.color.a - a.color.a) * f);
    }
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

} // namespace

core::RGBAColor colorAt(float t, const std::vector<GradientFillModel::ColorStop>& stops)
{
    return gradientRasterAt(t, stops, core::RGBAColor::black, &gradientRasterColorOf,
                            [](const core::RGBAColor& a, const core::RGBAColor& b, float f) {
                                return core::RGBAColor(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f,
                                                       a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f);
                            });
}

float opacityAt(float t, const std::vector<GradientFillModel::AlphaStop>& stops)
{
    return gradientRasterAt(t, stops, 1.0f, &gradientRasterOpacityOf,
                            [](float a, float b, float f) { return a + (b - a) * f; });
}

std::vector<Sample> rgbaStops(const GradientFillModel& model)
{
    std::set<float> positions;
    for (const auto& s : model.stops) positions.insert(s.location);
    for (const auto& s : model.alphaStops) positions.insert(s.location);
    gradientRasterAddSegments(model.stops, positions);
    gradientRasterAddSegments(model.alphaStops, positions);
    std::vector<Sample> samples;
    samples.reserve(positions.size());
    for (const float t : positions) {
        const core::RGBAColor c = colorAt(t, model.stops);
        samples.push_back({t, core::RGBAColor(c.r, c.g, c.b, opacityAt(t, model.alphaStops))});
    }
    return samples;
}

std::vector<Sample> drawnSamples(const GradientFillModel& model)
{
    std::vector<Sample> samples = rgbaStops(model);
    if (model.isReversed) {
        for (Sample& s : samples) s.location = 1 - s.location;
        std::reverse(samples.begin(), samples.end());
    }
    for (Sample& s : samples) s.location = std::clamp(s.location, 0.0f, 1.0f);
    return samples;
}

void drawRow(const std::vector<Sample>& samples, const GradientFillModel& model, const core::PixelRect& rect,
             const core::EditContext::FloatRow& row)
{
    if (samples.empty() || row.y < rect.y || row.y >= rect.maxY()) return;
    const std::int64_t from = std::max(row.x, rect.x);
    const std::int64_t to = std::min(row.x + row.width, rect.maxX());
    if (from >= to) return;
    const double width = double(rect.width);
    const double height = double(rect.height);
    const double cx = double(rect.x) + width * 0.5 + width * double(model.offsetX);
    const double cy = double(rect.y) + height * 0.5 - height * double(model.offsetY);
    // The gradient parameter is taken at pixel centres.
    const double py = double(row.y) + 0.5;
    std::size_t segment = 0;
    core::Float4* out = row.pixels + (from - row.x);
    if (model.kind == GradientFillModel::Kind::radial) {
        double radius = 0.5 * std::sqrt(width * width + height * height) * double(model.scale);
        if (radius <= 1) radius = 1;
        const float dy = float(py - cy);
        const float inverse = float(1 / radius);
        float dx = float(double(from) + 0.5 - cx);
        for (std::int64_t x = from; x < to; ++x, ++out, dx += 1)
            *out = gradientRasterPixel(samples, std::sqrt(dx * dx + dy * dy) * inverse, segment);
        return;
    }
    const double theta = model.angle * std::numbers::pi / 180.0;
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    double length = (std::abs(width * cosT) + std::abs(height * sinT)) * double(model.scale);
    if (length <= 1) length = 1;
    const double half = length * 0.5;
    const double s0x = cx - cosT * half;
    const double s0y = cy + sinT * half;
    const double dx = 2 * cosT * half;
    const double dy = -2 * sinT * half;
    const double squared = dx * dx + dy * dy;
    // The parameter is linear along the row: one step per pixel.
    const double step = dx / squared;
    double t = ((double(from) + 0.5 - s0x) * dx + (py - s0y) * dy) / squared;
    if (float(t) == float(t + step * double(to - from - 1))) {
        // A row across which the parameter does not change (a vertical
        // gradient, the default) is one colour.
        std::fill(out, out + (to - from), gradientRasterPixel(samples, float(t), segment));
        return;
    }
    for (std::int64_t x = from; x < to; ++x, ++out, t += step) *out = gradientRasterPixel(samples, float(t), segment);
}

} // namespace GradientFillRaster

namespace {

std::optional<GradientFillModel> gradientHandlerDecode(const core::OpaqueContent& content)
{
    try {
        return content.decode<GradientFillModel>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::string GradientFillHandler::typeID() const { return std::string(GradientFillModel::typeID); }

core::OpaqueContent GradientFillHandler::migrate(const core::OpaqueContent& content) const
{
    if (content.version > GradientFillModel::version) throw core::ContentError::unsupportedVersion(content.version);
    return content.decode<GradientFillModel>().sanitized().content();
}

core::Task<core::TileGrid> GradientFillHandler::rasterize(core::OpaqueContent content, core::CanvasInfo canvas,
                                                          core::EditContext& context) const
{
    GradientFillModel model = content.decode<GradientFillModel>().sanitized();
    core::TileGrid result = co_await grid(std::move(model), std::move(canvas), context);
    co_return result;
}

std::optional<core::OpaqueContent> GradientFillHandler::transformed(const core::OpaqueContent&,
                                                                    const core::AffineTransform&) const
{
    return std::nullopt;
}

std::string GradientFillHandler::accessibilitySummary(const core::OpaqueContent& content) const
{
    const std::optional<GradientFillModel> decoded = gradientHandlerDecode(content);
    if (!decoded) return LayersStrings::s("layers.gradientFill.unreadable", "Gradient fill layer (unreadable)");
    const GradientFillModel model = decoded->sanitized();
    const std::string kind = model.kind == GradientFillModel::Kind::linear
                                 ? LayersStrings::s("layers.gradientFill.linear", "linear")
                                 : LayersStrings::s("layers.gradientFill.radial", "radial");
    return LayersStrings::s("layers.gradientFill.summary", "Gradient, %@, %lld colour stops",
                            {kind, std::int64_t(model.stops.size())});
}

bool GradientFillHandler::canRender(const core::OpaqueContent& content) const
{
    return gradientHandlerDecode(content).has_value();
}

core::Task<core::TileGrid> GradientFillHandler::grid(GradientFillModel model, core::CanvasInfo canvas,
                                                     core::EditContext& context)
{
    const core::PixelRect rect = canvas.rect();
    auto samples = std::make_shared<const std::vector<GradientFillRaster::Sample>>(
        GradientFillRaster::drawnSamples(model));
    auto shared = std::make_shared<const GradientFillModel>(std::move(model));
    core::EditContext::FloatRowDrawing drawing{[samples, shared, rect](const core::EditContext::FloatRow& row) {
        GradientFillRaster::drawRow(*samples, *shared, rect, row);
    }};
    core::RenderOptions options(core::RenderBlend::replace, std::nullopt, std::nullopt);
    core::TileGrid result = co_await context.draw(core::EditContext::newGrid(core::TileFormat::rgba16Float, {0, 0, 0, 0}),
                                                  rect, std::move(options), std::move(drawing));
    co_return result;
}

} // namespace tavrin::layers
