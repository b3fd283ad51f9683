#include "Features/Paint/UI/BrushStrokePreview.h"

#include "Core/Painting/BrushRandom.h"
#include "Features/Paint/Model/TemplateImage.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tavrin::paint::BrushStrokePreview {

namespace {

/// The fixed start of the preview's jitter.
constexpr std::uint64_t previewSeed = 0xF8C29353CC1E425Dull;

std::int64_t previewSide(double length)
{
    if (!(length >= 8)) return 8;  // NaN too
    return std::min<std::int64_t>(maxSide, std::int64_t(std::floor(std::min(length, double(maxSide)))));
}

/// The mask's coverage ÷ 255, bilinear at (x, y); 0 outside 0 … w − 1, 0 … h − 1.
double previewMaskSample(const core::BrushTipMask& mask, double x, double y)
{
    const std::int64_t w = mask.width(), h = mask.height();
    if (!(x >= 0 && y >= 0 && x <= double(w - 1) && y <= double(h - 1))) return 0;
    const auto x0 = std::int64_t(std::floor(x)), y0 = std::int64_t(std::floor(y));
    const std::int64_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = x - double(x0), fy = y - double(y0);
    const std::uint8_t* c = mask.coverage().data();
    const auto at = [&](std::int64_t px, std::int64_t py) { return double(c[py * w + px]) / 255.0; };
    const double top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const double bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

} // namespace

QImage image(const core::BrushTipResource& tip, const core::BrushTipMask* mask, QSizeF size)
{
    const std::int64_t W = previewSide(size.width()), H = previewSide(size.height());
    if (W < 12) return {};
    if (mask && (mask->width() < 1 || mask->height() < 1
                 || std::int64_t(mask->coverage().size()) != mask->width() * mask->height()))
        mask = nullptr;

    double D = std::isfinite(tip.diameter) ? double(tip.diameter) : 30.0;
    D = std::max(std::min(D, double(H - 4)), 2.0);

    // The path: one full sine period across the canvas.
    struct Point {
        double x, y;
    };
    std::vector<Point> points;
    const double spacing = std::isfinite(tip.spacing) ? double(tip.spacing) : 0.25;
    const double step = std::max(std::max(spacing, 0.01) * D, 0.5);
    const double amplitude = double(H) / 2 - D / 2 - 2;
    const double span = std::max(double(W - 12), 1.0);
    for (double x = 6; x <= double(W - 6); x += step)
        points.push_back({x, double(H) / 2 + amplitude * std::sin((x - 6) / span * 2 * std::numbers::pi)});
    if (points.size() < 2) return {};

    std::vector<float> coverage(std::size_t(W * H), 0.0f);
    core::BrushRandom random{previewSeed};
    const core::BrushDynamics& dyn = tip.dynamics;
    const auto* round = tip.shape.asRound();
    const double hardness = round && !mask ? double(round->hardness) : 0.8;
    const double falloff = std::max(1 - hardness, 0.0001);
    const double roundness = std::isfinite(tip.roundness) ? double(tip.roundness) : 1.0;
    const double tipAngle = std::isfinite(tip.angle) ? double(tip.angle) * std::numbers::pi / 180 : 0.0;
    // The dynamics' own range: one to sixteen dabs per point.
    const std::int64_t count = std::clamp<std::int64_t>(dyn.count, 0, 16);

    for (std::size_t k = 0; k < points.size(); ++k) {
        const Point p = points[k];
        const Point before = k == 0 ? p : points[k - 1];
        const double theta = std::atan2(p.y - before.y, p.x - before.x);
        const double baseAngle = tipAngle + (dyn.angleFollowsDirection ? theta : 0.0);
        for (std::int64_t dab = 0; dab < count; ++dab) {
            double s = D;
            if (dyn.sizeJitter > 0)
                s = D * ((1 - double(dyn.minSizeFactor)) * (1 - double(dyn.sizeJitter) * random.nextUnit())
                         + double(dyn.minSizeFactor));
            double a = baseAngle;
            if (dyn.angleJitter > 0) a = baseAngle + double(dyn.angleJitter) * (2 * random.nextUnit() - 1) * std::numbers::pi;
            double q = roundness;
            if (dyn.roundnessJitter > 0)
                q = ((1 - double(dyn.minRoundnessFactor)) * (1 - double(dyn.roundnessJitter) * random.nextUnit())
                     + double(dyn.minRoundnessFactor))
                    * q;
            double cx = p.x, cy = p.y;
            if (dyn.scatter > 0) {
                const double across = D * double(dyn.scatter) * (2 * random.nextUnit() - 1);
                cx += -std::sin(theta) * across;
                cy += std::cos(theta) * across;
                if (dyn.scatterBothAxes) {
                    const double along = D * double(dyn.scatter) * (2 * random.nextUnit() - 1);
                    cx += std::cos(theta) * along;
                    cy += std::sin(theta) * along;
                }
            }
            double flow = 1;
            if (dyn.flowJitter > 0) flow = std::clamp(1 - double(dyn.flowJitter) * random.nextUnit(), 0.0, 1.0);
            s = std::max(s, 1.0);
            q = std::clamp(q, 0.01, 1.0);
            if (!std::isfinite(s) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(a)) continue;

            const std::int64_t x0 = std::max<std::int64_t>(0, std::int64_t(std::floor(cx - s / 2)) - 1);
            const std::int64_t x1 = std::min<std::int64_t>(W - 1, std::int64_t(std::floor(cx + s / 2)) + 1);
            const std::int64_t y0 = std::max<std::int64_t>(0, std::int64_t(std::floor(cy - s / 2)) - 1);
            const std::int64_t y1 = std::min<std::int64_t>(H - 1, std::int64_t(std::floor(cy + s / 2)) + 1);
            const double cosA = std::cos(a), sinA = std::sin(a);
            const double k0 = mask ? double(std::max(mask->width(), mask->height())) / s : 0.0;
            const double radius = std::max(s / 2, 0.5);
            for (std::int64_t py = y0; py <= y1; ++py) {
                for (std::int64_t px = x0; px <= x1; ++px) {
                    const double dx = double(px) + 0.5 - cx, dy = double(py) + 0.5 - cy;
                    const double u = cosA * dx + sinA * dy;
                    const double v = (cosA * dy - sinA * dx) / q;
                    double w;
                    if (mask) {
                        w = previewMaskSample(*mask, double(mask->width()) / 2 + u * k0,
                                              double(mask->height()) / 2 + v * k0);
                    } else {
                        const double d = std::sqrt(u * u + v * v) / radius;
                        w = d >= 1 ? 0.0 : (d <= hardness ? 1.0 : 1 - (d - hardness) / falloff);
                    }
                    if (w <= 0) continue;
                    float& c = coverage[std::size_t(py * W + px)];
                    c = float(double(c) + w * (1 - double(c)) * flow);
                }
            }
        }
    }

    QImage out(int(W), int(H), QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return {};
    for (std::int64_t y = 0; y < H; ++y) {
        std::uint8_t* row = out.scanLine(int(y));
        for (std::int64_t x = 0; x < W; ++x) {
            row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = 0;
            row[x * 4 + 3] = std::uint8_t(std::clamp(std::round(coverage[std::size_t(y * W + x)] * 255.0f), 0.0f, 255.0f));
        }
    }
    return markedAsTemplate(std::move(out));
}

} // namespace tavrin::paint::BrushStrokePreview
