#include "Features/Effects/Filters/PixelateFilters.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/EffectsCI.h"
#include "Features/Effects/Engine/Generators.h"
#include "Features/Effects/Filters/FilterSteps.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tavrin::effects {

using core::Image;
using core::PixelRect;
using core::PointF;
using core::RectF;

namespace {

/// The source rendered around one region, read at any point within reach.
struct PixelateBuffer {
    PixelRect rect;
    std::vector<float> pixels;

    const float* at(double x, double y) const
    {
        const auto ix = std::clamp<std::int64_t>(std::int64_t(std::floor(x)), rect.x, rect.maxX() - 1);
        const auto iy = std::clamp<std::int64_t>(std::int64_t(std::floor(y)), rect.y, rect.maxY() - 1);
        return pixels.data() + ((rect.maxY() - 1 - iy) * rect.width + (ix - rect.x)) * 4;
    }
};

/// An image on the whole pixels enclosing `extent` whose pixel at centre
/// (x, y) is written by `pixel(x, y, buffer, out)`, reading the source at most
/// `reach` pixels away.
template <class F>
Image pixelateCells(const Image& source, const RectF& extent, double reach, F pixel)
{
    const PixelRect area = PixelRect::enclosing(extent);
    if (area.isEmpty()) return Image::empty();
    const auto grow = std::int64_t(std::ceil(reach)) + 1;
    auto provide = [source, grow, pixel](const PixelRect& region, float* out, std::int64_t rowStride) {
        PixelateBuffer buffer{region.insetBy(-grow, -grow), {}};
        buffer.pixels = source.render(buffer.rect, core::Threading::single);
        for (std::int64_t i = 0; i < region.height; ++i) {
            const double y = double(region.maxY() - 1 - i) + 0.5;
            for (std::int64_t x = 0; x < region.width; ++x)
                pixel(double(region.x + x) + 0.5, y, buffer, out + i * rowStride + x * 4);
        }
    };
    return Image::fromProvider(area, std::move(provide));
}

void copyPixel(const float* from, float* to) { std::copy(from, from + 4, to); }

PointF pixelateAnchor(const core::FilterRenderContext& context)
{
    const RectF& d = context.documentExtent;
    if (d.isNull() || d.isInfinite()) return {0, 0};
    return {d.x, d.y};
}

/// The edge-clamped source in straight colour with alpha 1 everywhere.
Image pixelateOpaqueSource(const Image& image, const core::FilterRenderContext& context)
{
    return FilterSteps::edgeClampedSource(image, context).unpremultiplyingAlpha().settingAlphaOne(RectF::infinite());
}

std::int64_t ceilMargin(double v) { return std::isfinite(v) ? std::int64_t(std::ceil(v)) + 1 : 1; }

} // namespace

double Pixelate::cellSize(double v, double scale, double maximum)
{
    const double c = std::isfinite(v) ? std::max(std::min(v, maximum), 1.0) : 3.0;
    const double size = scale * c;
    return std::isfinite(size) ? std::max(size, 1.0) : 1.0;
}

Image Pixelate::pixellate(const Image& source, const PointF& anchor, double c, const RectF& extent)
{
    auto pixel = [anchor, c](double x, double y, const PixelateBuffer& in, float* out) {
        const double cx = anchor.x + (std::floor((x - anchor.x) / c) + 0.5) * c;
        const double cy = anchor.y + (std::floor((y - anchor.y) / c) + 0.5) * c;
        copyPixel(in.at(cx, cy), out);
    };
    return pixelateCells(source, extent, c, pixel);
}

Image Pixelate::crystallize(const Image& source, const PointF& anchor, double c, const RectF& extent)
{
    auto pixel = [anchor, c](double x, double y, const PixelateBuffer& in, float* out) {
        const auto i0 = std::int64_t(std::floor((x - anchor.x) / c));
        const auto j0 = std::int64_t(std::floor((y - anchor.y) / c));
        double best = INFINITY, sx = x, sy = y;
        // The own square's seed lies within c√2, so no seed beyond two squares is nearer.
        for (std::int64_t j = j0 - 2; j <= j0 + 2; ++j)
            for (std::int64_t i = i0 - 2; i <= i0 + 2; ++i) {
                const auto uv = EffectsCI::randomAt(i, j);
                const double px = anchor.x + (double(i) + uv[0]) * c, py = anchor.y + (double(j) + uv[1]) * c;
                const double d = (px - x) * (px - x) + (py - y) * (py - y);
                if (d < best) {
                    best = d;
                    sx = px;
                    sy = py;
                }
            }
        copyPixel(in.at(sx, sy), out);
    };
    return pixelateCells(source, extent, 2 * c, pixel);
}

Image Pixelate::pointillize(const Image& source, const PointF& anchor, double c, const RectF& extent)
{
    const double spacing = 2 * c;
    auto pixel = [anchor, c, spacing](double x, double y, const PixelateBuffer& in, float* out) {
        const auto i0 = std::int64_t(std::floor((x - anchor.x) / spacing));
        const auto j0 = std::int64_t(std::floor((y - anchor.y) / spacing));
        double best = c * c;
        const float* chosen = nullptr;
        for (std::int64_t j = j0 - 1; j <= j0 + 1; ++j)
            for (std::int64_t i = i0 - 1; i <= i0 + 1; ++i) {
                const auto uv = EffectsCI::randomAt(i, j);
                const double px = anchor.x + (double(i) + uv[0]) * spacing;
                const double py = anchor.y + (double(j) + uv[1]) * spacing;
                const double d = (px - x) * (px - x) + (py - y) * (py - y);
                if (d <= best && (chosen == nullptr || d < best)) {
                    best = d;
                    chosen = in.at(px, py);
                }
            }
        static constexpr float paper[4] = {1, 1, 1, 1};
        copyPixel(chosen ? chosen : paper, out);
    };
    return pixelateCells(source, extent, 2 * c, pixel);
}

Image Pixelate::cmykHalftone(const Image& source, const PointF& anchor, double width, double angle, double sharpness,
                             const RectF& extent)
{
    constexpr double degree = std::numbers::pi / 180;
    const std::array<double, 4> screens{angle + 15 * degree, angle + 75 * degree, angle, angle + 45 * degree};
    const double soft = 0.5 + (1 - sharpness) * width / 2;
    auto pixel = [anchor, width, screens, soft](double x, double y, const PixelateBuffer& in, float* out) {
        double dot[4];
        const double dx = x - anchor.x, dy = y - anchor.y;
        for (int ink = 0; ink < 4; ++ink) {
            const double co = std::cos(screens[std::size_t(ink)]), si = std::sin(screens[std::size_t(ink)]);
            const double qx = co * dx + si * dy, qy = -si * dx + co * dy;
            const double cx = (std::floor(qx / width) + 0.5) * width, cy = (std::floor(qy / width) + 0.5) * width;
            const float* rgb = in.at(anchor.x + co * cx - si * cy, anchor.y + si * cx + co * cy);
            const double c = 1 - double(rgb[0]), m = 1 - double(rgb[1]), yl = 1 - double(rgb[2]);
            const double k = std::min({c, m, yl});
            const double inks[4] = {c - 0.5 * k, m - 0.5 * k, yl - 0.5 * k, k};
            const double amount = std::clamp(inks[ink], 0.0, 1.0);
            const double radius = width * std::sqrt(amount / std::numbers::pi);
            const double d = std::hypot(qx - cx, qy - cy);
            dot[ink] = std::clamp((radius - d) / soft, 0.0, 1.0);
        }
        out[0] = float((1 - dot[0]) * (1 - dot[3]));
        out[1] = float((1 - dot[1]) * (1 - dot[3]));
        out[2] = float((1 - dot[2]) * (1 - dot[3]));
        out[3] = 1;
    };
    return pixelateCells(source, extent, width, pixel);
}

// ------------------------------------------------------------ records

void to_json(core::Json& j, const MosaicParameters& v) { j = core::Json{{"cellSize", core::json::number(v.cellSize)}}; }
void from_json(const core::Json& j, MosaicParameters& v) { v.cellSize = core::json::dbl(j, "cellSize"); }
void to_json(core::Json& j, const CrystallizeParameters& v)
{
    j = core::Json{{"cellSize", core::json::number(v.cellSize)}};
}
void from_json(const core::Json& j, CrystallizeParameters& v) { v.cellSize = core::json::dbl(j, "cellSize"); }
void to_json(core::Json& j, const PointillizeParameters& v)
{
    j = core::Json{{"cellSize", core::json::number(v.cellSize)}};
}
void from_json(const core::Json& j, PointillizeParameters& v) { v.cellSize = core::json::dbl(j, "cellSize"); }
void to_json(core::Json& j, const ColorHalftoneParameters& v)
{
    j = core::Json{{"radius", core::json::number(v.radius)},
                   {"angle", core::json::number(v.angle)},
                   {"sharpness", core::json::number(v.sharpness)}};
}
void from_json(const core::Json& j, ColorHalftoneParameters& v)
{
    ColorHalftoneParameters read;
    read.radius = core::json::dbl(j, "radius");
    read.angle = core::json::dbl(j, "angle");
    read.sharpness = core::json::dbl(j, "sharpness");
    v = read;
}

// ------------------------------------------------------------ the filters

const core::FilterDescriptor& MosaicFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.mosaic", EffectsStrings::r("effects.mosaic", "Mosaic"),
                                          core::FilterCategory::pixelate, 10, true};
    return d;
}

std::int64_t MosaicFilter::margin(const Parameters& parameters, double scale) const
{
    return ceilMargin(Pixelate::cellSize(parameters.cellSize, scale, 200));
}

Image MosaicFilter::apply(const Image& image, const Parameters& parameters,
                          const core::FilterRenderContext& context) const
{
    const double c = Pixelate::cellSize(parameters.cellSize, context.scale, 200);
    if (c <= 1 || !FilterSteps::hasPixelArea(image.extent())) return image;
    // The mosaic works on the premultiplied image directly: alpha goes through the cells.
    return Pixelate::pixellate(FilterSteps::edgeClampedSource(image, context), pixelateAnchor(context), c,
                               image.extent())
        .cropped(image.extent());
}

const core::FilterDescriptor& CrystallizeFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.crystallize",
                                          EffectsStrings::r("effects.crystallize", "Crystallize"),
                                          core::FilterCategory::pixelate, 20, true};
    return d;
}

std::int64_t CrystallizeFilter::margin(const Parameters& parameters, double scale) const
{
    return ceilMargin(2 * Pixelate::cellSize(parameters.cellSize, scale, 300));
}

Image CrystallizeFilter::apply(const Image& image, const Parameters& parameters,
                               const core::FilterRenderContext& context) const
{
    const double c = Pixelate::cellSize(parameters.cellSize, context.scale, 300);
    if (c <= 1 || !FilterSteps::hasPixelArea(image.extent())) return image;
    const Image cells =
        Pixelate::crystallize(pixelateOpaqueSource(image, context), pixelateAnchor(context), c, image.extent());
    return EffectsCI::restoreAlpha(EffectsCI::clamped(cells.cropped(image.extent())), image);
}

const core::FilterDescriptor& PointillizeFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.pointillize",
                                          EffectsStrings::r("effects.pointillize", "Pointillize"),
                                          core::FilterCategory::pixelate, 30, true};
    return d;
}

std::int64_t PointillizeFilter::margin(const Parameters& parameters, double scale) const
{
    return ceilMargin(2 * Pixelate::cellSize(parameters.cellSize, scale, 300));
}

Image PointillizeFilter::apply(const Image& image, const Parameters& parameters,
                               const core::FilterRenderContext& context) const
{
    const double c = Pixelate::cellSize(parameters.cellSize, context.scale, 300);
    if (c <= 1 || !FilterSteps::hasPixelArea(image.extent())) return image;
    const Image dots =
        Pixelate::pointillize(pixelateOpaqueSource(image, context), pixelateAnchor(context), c, image.extent());
    return EffectsCI::restoreAlpha(EffectsCI::clamped(dots.cropped(image.extent())), image);
}

const core::FilterDescriptor& ColorHalftoneFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.colorHalftone",
                                          EffectsStrings::r("effects.colorHalftone", "Color Halftone"),
                                          core::FilterCategory::pixelate, 40, true};
    return d;
}

double ColorHalftoneFilter::dotWidth(const Parameters& parameters, double scale)
{
    const double r = std::isfinite(parameters.radius) ? std::clamp(parameters.radius, 4.0, 127.0) : 8.0;
    const double w = scale * r;
    return std::isfinite(w) ? std::max(w, 1.0) : 1.0;
}

std::int64_t ColorHalftoneFilter::margin(const Parameters& parameters, double scale) const
{
    return ceilMargin(dotWidth(parameters, scale));
}

Image ColorHalftoneFilter::apply(const Image& image, const Parameters& parameters,
                                 const core::FilterRenderContext& context) const
{
    const double w = dotWidth(parameters, context.scale);
    if (w <= 1 || !FilterSteps::hasPixelArea(image.extent())) return image;
    const double angle = std::isfinite(parameters.angle) ? parameters.angle * std::numbers::pi / 180 : 0.0;
    const double sharpness = std::isfinite(parameters.sharpness) ? std::clamp(parameters.sharpness, 0.0, 1.0) : 0.7;
    const Image screen = Pixelate::cmykHalftone(pixelateOpaqueSource(image, context), pixelateAnchor(context), w, angle,
                                                sharpness, image.extent());
    return EffectsCI::restoreAlpha(EffectsCI::clamped(screen.cropped(image.extent())), image);
}

} // namespace tavrin::effects
