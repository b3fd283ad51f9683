#include "Features/Effects/Styles/LayerStyles.h"

#include "Features/Effects/Styles/StyleCI.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::effects {

using core::Image;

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
    Image shadow = grownAndBlurred(alpha, g.expand, g.sigma);
    if (g.dx != 0 || g.dy != 0) shadow = StyleCI::translated(shadow, g.dx, g.dy);
    shadow = StyleCI::tinted(shadow, p.color, LayerStyleMath::percentageFactor(p.opacity));
    if (p.knocksOutLayer) shadow = StyleCI::ring(shadow, alpha);
    return shadow;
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
