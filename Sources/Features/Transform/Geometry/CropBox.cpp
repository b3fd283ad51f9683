// Crop box geometry.
#include "Features/Transform/Geometry/CropBox.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::transform {

using core::PointF;
using core::RectF;

namespace {

constexpr double kCropPi = 3.141592653589793;
constexpr double kCropCoordinateLimit = 1200000;

PointF rotatedAbout(PointF p, PointF c, double degrees)
{
    const double t = degrees * kCropPi / 180, cs = std::cos(t), sn = std::sin(t);
    return {c.x + (p.x - c.x) * cs - (p.y - c.y) * sn, c.y + (p.x - c.x) * sn + (p.y - c.y) * cs};
}

/// Handle fractions and directions, in handle order.
struct CropHandleInfo {
    double fx, fy;
    int sx, sy;
};

CropHandleInfo cropHandleInfo(FreeTransformBox::Handle h)
{
    const PointF u = FreeTransformBox::unit(h);
    auto direction = [](double f) { return f == 0 ? -1 : (f == 1 ? 1 : 0); };
    return {u.x, u.y, direction(u.x), direction(u.y)};
}

double cropNormalized(double a)
{
    a = std::fmod(a, 360.0);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}

} // namespace

std::optional<double> CropAspect::value(core::PixelSize canvas) const
{
    switch (kind) {
    case Kind::free: return std::nullopt;
    case Kind::original:
        if (canvas.height <= 0) return std::nullopt;
        return double(canvas.width) / double(canvas.height);
    case Kind::ratio:
        if (!(width > 0) || !(height > 0)) return std::nullopt;
        return width / height;
    }
    return std::nullopt;
}

PointF CropBox::center() const
{
    return {rect.minX() + rect.standardWidth() / 2, rect.minY() + rect.standardHeight() / 2};
}

PointF CropBox::toLocal(PointF p) const { return rotatedAbout(p, center(), -angle); }
PointF CropBox::toDocument(PointF p) const { return rotatedAbout(p, center(), angle); }

std::array<PointF, 4> CropBox::corners() const
{
    return {toDocument({rect.minX(), rect.minY()}), toDocument({rect.maxX(), rect.minY()}),
            toDocument({rect.maxX(), rect.maxY()}), toDocument({rect.minX(), rect.maxY()})};
}

QPainterPath CropBox::outlinePath() const
{
    const auto c = corners();
    QPainterPath path(QPointF(c[0].x, c[0].y));
    for (std::size_t i = 1; i < c.size(); ++i) path.lineTo(c[i].x, c[i].y);
    path.closeSubpath();
    return path;
}

bool CropBox::contains(PointF p) const
{
    if (rect.isEmpty()) return false;
    const PointF q = toLocal(p);
    return q.x >= rect.minX() && q.x < rect.maxX() && q.y >= rect.minY() && q.y < rect.maxY();
}

PointF CropBox::handlePoint(Handle h) const
{
    const CropHandleInfo info = cropHandleInfo(h);
    return toDocument({rect.minX() + info.fx * rect.standardWidth(), rect.minY() + info.fy * rect.standardHeight()});
}

CropBox::HitPart CropBox::hitTest(PointF p, double tolerance) const
{
    std::optional<Handle> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const Handle h : FreeTransformBox::allHandles) {
        const PointF hp = handlePoint(h);
        const double d = std::hypot(p.x - hp.x, p.y - hp.y);
        if (std::isfinite(d) && d <= tolerance && (!best || d < bestDistance)) {
            best = h;
            bestDistance = d;
        }
    }
    if (best) return HitPart::onHandle(*best);
    return HitPart::of(contains(p) ? HitPart::Kind::inside : HitPart::Kind::outside);
}

core::PixelRect CropBox::pixelRect() const
{
    if (rect.isNull() || !std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height))
        return {0, 0, 1, 1};
    auto edge = [](double v) { return std::clamp(std::round(v), 1.0, kCropCoordinateLimit); };
    const double w = edge(rect.standardWidth()), h = edge(rect.standardHeight());
    const PointF c = center();
    auto place = [](double v) { return std::clamp(std::round(v), -kCropCoordinateLimit, kCropCoordinateLimit); };
    return {std::int64_t(place(c.x - w / 2)), std::int64_t(place(c.y - h / 2)), std::int64_t(w), std::int64_t(h)};
}

CropBox CropBox::replacingLocal(const RectF& local) const
{
    const PointF localCenter{local.minX() + local.standardWidth() / 2, local.minY() + local.standardHeight() / 2};
    const PointF c = rotatedAbout(localCenter, center(), angle);
    const double w = local.standardWidth(), h = local.standardHeight();
    return {RectF{c.x - w / 2, c.y - h / 2, w, h}, angle};
}

CropBox CropBox::constrained(double ratio) const
{
    const PointF c = center();
    double w = rect.standardWidth(), h = rect.standardHeight();
    if (ratio < w / h)
        w = h * ratio;
    else
        h = w / ratio;
    return {RectF{c.x - w / 2, c.y - h / 2, w, h}, angle};
}

CropBox CropBox::swapped() const
{
    const PointF c = center();
    const double w = rect.standardHeight(), h = rect.standardWidth();
    return {RectF{c.x - w / 2, c.y - h / 2, w, h}, angle};
}

CropBox CropBox::fitted(const RectF& r) const
{
    const PointF c = center();
    double s = 1;
    for (const PointF p : corners()) {
        const double dx = p.x - c.x, dy = p.y - c.y;
        if (dx > 1e-9) s = std::min(s, (r.maxX() - c.x) / dx);
        if (dx < -1e-9) s = std::min(s, (r.minX() - c.x) / dx);
        if (dy > 1e-9) s = std::min(s, (r.maxY() - c.y) / dy);
        if (dy < -1e-9) s = std::min(s, (r.minY() - c.y) / dy);
    }
    if (!(s < 1)) return *this;
    s = std::max(s, 0.001);
    const double w = rect.standardWidth() * s, h = rect.standardHeight() * s;
    return {RectF{c.x - w / 2, c.y - h / 2, w, h}, angle};
}

CropBox CropBox::resized(const CropBox& box, Handle handle, PointF to, std::optional<double> aspect, double minSize)
{
    const PointF q = box.toLocal(to);
    const CropHandleInfo info = cropHandleInfo(handle);
    const RectF& r = box.rect;
    const double ax = r.minX() + (1 - info.fx) * r.standardWidth();
    const double ay = r.minY() + (1 - info.fy) * r.standardHeight();
    auto extent = [minSize](double v) { return std::isnan(v) ? minSize : std::max(minSize, v); };
    double w = info.sx != 0 ? extent((q.x - ax) * info.sx) : r.standardWidth();
    double v = info.sy != 0 ? extent((q.y - ay) * info.sy) : r.standardHeight();
    if (aspect) {
        const double ratio = *aspect;
        if (info.sx == 0)
            w = v * ratio;
        else if (info.sy == 0)
            v = w / ratio;
        else if (v <= w / ratio)
            v = w / ratio;
        else
            w = v * ratio;
    }
    const PointF c = box.center();
    const double x = info.sx > 0 ? ax : (info.sx < 0 ? ax - w : c.x - w / 2);
    const double y = info.sy > 0 ? ay : (info.sy < 0 ? ay - v : c.y - v / 2);
    return box.replacingLocal(RectF{x, y, w, v});
}

CropBox CropBox::moved(const CropBox& box, PointF by) { return {box.rect.offsetBy(by.x, by.y), box.angle}; }

CropBox CropBox::rotated(const CropBox& box, PointF from, PointF to, bool snap)
{
    const PointF c = box.center();
    const double delta = (std::atan2(to.y - c.y, to.x - c.x) - std::atan2(from.y - c.y, from.x - c.x)) * 180 / kCropPi;
    double a = box.angle + delta;
    if (snap) a = std::round(a / 15) * 15;
    return {box.rect, cropNormalized(a)};
}

CropBox CropBox::drawn(PointF from, PointF to, std::optional<double> aspect)
{
    double w = std::fabs(to.x - from.x), h = std::fabs(to.y - from.y);
    if (aspect) {
        if (h <= w / *aspect)
            h = w / *aspect;
        else
            w = h * *aspect;
    }
    const double x = from.x <= to.x ? from.x : from.x - w;
    const double y = from.y <= to.y ? from.y : from.y - h;
    return {RectF{x, y, std::max(w, 1.0), std::max(h, 1.0)}, 0};
}

std::optional<double> CropBox::straightenAngle(PointF from, PointF to)
{
    if (!(std::hypot(to.x - from.x, to.y - from.y) >= 2)) return std::nullopt;
    double d = std::atan2(to.y - from.y, to.x - from.x) * 180 / kCropPi;
    if (d > 90)
        d -= 180;
    else if (d <= -90)
        d += 180;
    if (std::fabs(d) > 45) d += d > 0 ? -90 : 90;
    return d;
}

} // namespace tavrin::transform
