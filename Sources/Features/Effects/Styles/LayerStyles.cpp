#include "Features/Effects/Styles/LayerStyles.h"

#include "Features/Effects/Styles/StyleCI.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <numbers>

namespace tavrin::effects {

using core::Image;
using core::RectF;

float LayerStyleMath::percentageFactor(double percent)
{
    if (!std::isfinite(percent)) return 1.0f;
    if (percent <= 0) return 0.0f;
    return float(std::min(percent, 100.0) / 100.0);
}

double LayerStyleMath::clampedLength(double length, double fallback)
{
    if (!std::isfinite(length)) return fallback;
    return std::clamp(length, 0.0, 250.0);
}

double LayerStyleMath::spreadFactor(double spread)
{
    if (!std::isfinite(spread) || spread <= 0) return 0;
    return std::min(spread, 100.0) / 100.0;
}

namespace {

constexpr double smallestStyleSigma = 0.05;

/// Grown by `expand`, then blurred by `sigma` within the grown extent.
Image grownAndBlurred(const Image& alpha, double expand, double sigma)
{
    Image grown = StyleCI::expanded(alpha, expand);
    if (sigma >= smallestStyleSigma) grown = grown.gaussianBlurred(sigma).cropped(grown.extent());
    return grown;
}

std::int64_t styleMarginFor(double reach) { return std::int64_t(std::ceil(reach)) + 1; }

/// The shadow's last three steps in one pass: `coverage` moved by (dx, dy)
/// with bilinear weights (StyleCI::translated), tinted (StyleCI::tinted) and,
/// with a knock-out, cut out under `alpha` (StyleCI::ring). The same pixels
/// as those steps one after the other, without three intermediate images.
Image finishedShadow(const Image& coverage, const Image& alpha, double dx, double dy, const core::RGBAColor& color,
                     float opacity, bool knocksOut)
{
    if (coverage.isEmpty() || coverage.extent().isInfinite() || alpha.extent().isInfinite() || !std::isfinite(dx) ||
        !std::isfinite(dy) || std::abs(dx) > 1e9 || std::abs(dy) > 1e9) {
        Image shadow = (dx != 0 || dy != 0) ? StyleCI::translated(coverage, dx, dy) : coverage;
        shadow = StyleCI::tinted(shadow, color, opacity);
        return knocksOut ? StyleCI::ring(shadow, alpha) : shadow;
    }
    const double wholeX = std::floor(dx), wholeY = std::floor(dy);
    const auto ix = std::int64_t(wholeX), iy = std::int64_t(wholeY);
    const auto fx = float(dx - wholeX), fy = float(dy - wholeY);
    const RectF moved = coverage.extent().offsetBy(dx, dy);
    const core::PixelRect area = core::PixelRect::enclosing(moved);
    if (area.isEmpty()) return {};
    const auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    const std::array<float, 3> tint{unit(color.r), unit(color.g), unit(color.b)};
    const float strength = std::isnan(opacity) ? 0.0f : opacity;
    auto provide = [coverage, alpha, ix, iy, fx, fy, tint, strength, knocksOut](
                       const core::PixelRect& region, float* out, std::int64_t rowStride) {
        const core::PixelRect source(region.x - ix - 1, region.y - iy - 1, region.width + 1, region.height + 1);
        const std::int64_t inRow = source.width * 4;
        std::unique_ptr<float[]> in(new float[std::size_t(source.height * inRow)]);
        std::unique_ptr<float[]> under;
        tbb::this_task_arena::isolate([&] {
            coverage.render(source, in.get(), inRow, core::Threading::parallel);
            if (knocksOut) {
                under.reset(new float[std::size_t(region.height * region.width * 4)]);
                alpha.render(region, under.get(), region.width * 4, core::Threading::parallel);
            }
        });
        // Buffers run top row first: output row i mixes input rows i (weight
        // 1 − fy) and i + 1 (weight fy); column j input columns j (weight fx)
        // and j + 1 (weight 1 − fx).
        auto rows = [&](const tbb::blocked_range<std::int64_t>& range) {
            for (std::int64_t r = range.begin(); r < range.end(); ++r) {
                const float* upper = in.get() + r * inRow;
                const float* lower = upper + inRow;
                const float* cut = knocksOut ? under.get() + r * region.width * 4 : nullptr;
                float* o = out + r * rowStride;
                for (std::int64_t x = 0; x < region.width; ++x) {
                    const std::int64_t v = x * 4 + 3;
                    const float c = (1 - fy) * (fx * upper[v] + (1 - fx) * upper[v + 4]) +
                                    fy * (fx * lower[v] + (1 - fx) * lower[v + 4]);
                    float a = strength * std::max(c, 0.0f);
                    if (cut) a *= 1.0f - std::clamp(cut[v], 0.0f, 1.0f);
                    o[x * 4] = tint[0] * a;
                    o[x * 4 + 1] = tint[1] * a;
                    o[x * 4 + 2] = tint[2] * a;
                    o[x * 4 + 3] = a;
                }
            }
        };
        tbb::this_task_arena::isolate(
            [&] { tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, region.height, 16), rows); });
    };
    return Image::fromProvider(area, std::move(provide));
}

} // namespace

// ------------------------------------------------------------ drop shadow

DropShadowGeometry DropShadowStyle::geometry(const Parameters& p, double scale)
{
    const double s = LayerStyleMath::clampedLength(p.size, 5);
    const double d = LayerStyleMath::clampedLength(p.distance, 5);
    const double k = LayerStyleMath::spreadFactor(p.spread);
    const double theta = std::isfinite(p.angle) ? p.angle * std::numbers::pi / 180 : 2 * std::numbers::pi / 3;
    DropShadowGeometry g;
    g.expand = scale * s * k;
    g.sigma = (scale * s - g.expand) / 3;
    g.dx = -scale * d * std::cos(theta);
    g.dy = -scale * d * std::sin(theta);
    return g;
}

DropShadowParameters DropShadowStyle::migrate(const std::string& payload, std::int64_t fromVersion) const
{
    return StyleRecords::migrateDropShadow(payload, fromVersion);
}

std::int64_t DropShadowStyle::margin(const Parameters& p, double scale) const
{
    const DropShadowGeometry g = geometry(p, scale);
    return styleMarginFor(g.expand + 3 * g.sigma + std::hypot(g.dx, g.dy));
}

Image DropShadowStyle::render(const Image& alpha, const Image&, const Parameters& p,
                              const core::FilterRenderContext& context) const
{
    const DropShadowGeometry g = geometry(p, context.scale);
    return finishedShadow(grownAndBlurred(alpha, g.expand, g.sigma), alpha, g.dx, g.dy, p.color,
                          LayerStyleMath::percentageFactor(p.opacity), p.knocksOutLayer);
}

// ------------------------------------------------------------ outer glow

OuterGlowGeometry OuterGlowStyle::geometry(const Parameters& p, double scale)
{
    const double s = LayerStyleMath::clampedLength(p.size, 8);
    const double k = LayerStyleMath::spreadFactor(p.spread);
    OuterGlowGeometry g;
    g.expand = scale * s * k;
    g.sigma = (scale * s - g.expand) / 3;
    return g;
}

OuterGlowParameters OuterGlowStyle::migrate(const std::string& payload, std::int64_t fromVersion) const
{
    return StyleRecords::migrateOuterGlow(payload, fromVersion);
}

std::int64_t OuterGlowStyle::margin(const Parameters& p, double scale) const
{
    const OuterGlowGeometry g = geometry(p, scale);
    return styleMarginFor(g.expand + 3 * g.sigma);
}

Image OuterGlowStyle::render(const Image& alpha, const Image&, const Parameters& p,
                             const core::FilterRenderContext& context) const
{
    const OuterGlowGeometry g = geometry(p, context.scale);
    return StyleCI::tinted(grownAndBlurred(alpha, g.expand, g.sigma), p.color,
                           LayerStyleMath::percentageFactor(p.opacity));
}

// ------------------------------------------------------------ stroke

StrokeStyleParameters StrokeLayerStyle::migrate(const std::string& payload, std::int64_t fromVersion) const
{
    return StyleRecords::migrateStroke(payload, fromVersion);
}

std::int64_t StrokeLayerStyle::margin(const Parameters& p, double scale) const
{
    return styleMarginFor(scale * LayerStyleMath::clampedLength(p.size, 3));
}

Image StrokeLayerStyle::render(const Image& alpha, const Image& color, const Parameters& p,
                               const core::FilterRenderContext& context) const
{
    const double w = context.scale * LayerStyleMath::clampedLength(p.size, 3);
    if (!(w >= 0.5)) return Image::solid({0, 0, 0, 0}).cropped(alpha.extent());
    Image band;
    switch (strokePositionFromRawValue(p.position).value_or(StrokePosition::outside)) {
    case StrokePosition::inside: band = StyleCI::ring(alpha, StyleCI::contracted(alpha, w)); break;
    case StrokePosition::center:
        band = StyleCI::ring(StyleCI::expanded(alpha, w / 2), StyleCI::contracted(alpha, w / 2));
        break;
    case StrokePosition::outside: band = StyleCI::ring(StyleCI::expanded(alpha, w), alpha); break;
    }
    const Image tint = StyleCI::tinted(band, p.color, LayerStyleMath::percentageFactor(p.opacity));
    return StyleCI::composed(tint, color, p.blendMode);
}

// ------------------------------------------------------------ colour overlay

ColorOverlayParameters ColorOverlayStyle::migrate(const std::string& payload, std::int64_t fromVersion) const
{
    return StyleRecords::migrateColorOverlay(payload, fromVersion);
}

Image ColorOverlayStyle::render(const Image& alpha, const Image& color, const Parameters& p,
                                const core::FilterRenderContext&) const
{
    const Image tint = StyleCI::tinted(alpha, p.color, LayerStyleMath::percentageFactor(p.opacity));
    return StyleCI::composed(tint, color, p.blendMode);
}

} // namespace tavrin::effects
