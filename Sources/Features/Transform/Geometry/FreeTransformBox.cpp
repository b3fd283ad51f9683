// Free transform boxes: their matrix, hit test and drags; the quarter turns and flips.
#include "Features/Transform/Geometry/FreeTransformBox.h"

#include "Features/Transform/Operations/TransformLimits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::transform {

using core::AffineTransform;
using core::PointF;
using core::RectF;

namespace {

constexpr double kBoxPi = 3.141592653589793;

double boxDistance(PointF a, PointF b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// Magnitude within 0.001 … 1000, sign kept (zero counts as positive); NaN gives 0.001.
double limitedScale(double s)
{
    if (std::isnan(s)) return 0.001;
    const double magnitude = std::clamp(std::fabs(s), 0.001, 1000.0);
    return std::signbit(s) && s != 0 ? -magnitude : magnitude;
}

} // namespace

PointF FreeTransformBox::unit(Handle handle)
{
    switch (handle) {
    case Handle::topLeft: return {0, 0};
    case Handle::top: return {0.5, 0};
    case Handle::topRight: return {1, 0};
    case Handle::right: return {1, 0.5};
    case Handle::bottomRight: return {1, 1};
    case Handle::bottom: return {0.5, 1};
    case Handle::bottomLeft: return {0, 1};
    case Handle::left: return {0, 0.5};
    }
    return {0, 0};
}

PointF FreeTransformBox::opposite(Handle handle)
{
    const PointF u = unit(handle);
    return {1 - u.x, 1 - u.y};
}

bool FreeTransformBox::isCorner(Handle handle)
{
    return handle == Handle::topLeft || handle == Handle::topRight || handle == Handle::bottomRight ||
           handle == Handle::bottomLeft;
}

FreeTransformBox::FreeTransformBox(const RectF& r)
    : bounds(r), pivotPosition{r.x + r.width / 2, r.y + r.height / 2}
{
    const RectF s = r.standardized();
    pivotPosition = {s.x + s.width / 2, s.y + s.height / 2};
}

PointF FreeTransformBox::point(PointF u) const
{
    return {bounds.minX() + u.x * bounds.standardWidth(), bounds.minY() + u.y * bounds.standardHeight()};
}

double FreeTransformBox::normalizedAngle(double degrees)
{
    double r = std::fmod(degrees, 360.0);
    if (r > 180) r -= 360;
    if (r <= -180) r += 360;
    return r;
}

double FreeTransformBox::shearFactor(double degrees)
{
    const auto range = TransformLimits::skewDegreesRange;
    double limited = 0;
    if (std::isnan(degrees))
        limited = 0;
    else
        limited = std::clamp(degrees, range.lowerBound, range.upperBound);
    const double factor = std::tan(limited * kBoxPi / 180);
    return std::isfinite(factor) ? factor : 0;
}

AffineTransform FreeTransformBox::shear() const
{
    return {1, shearFactor(skewVertical), shearFactor(skewHorizontal), 1, 0, 0};
}

AffineTransform FreeTransformBox::matrix() const
{
    const PointF origin = pivotOrigin();
    return AffineTransform::translation(-origin.x, -origin.y)
        .concatenating(AffineTransform::scale(scaleX, scaleY))
        .concatenating(shear())
        .concatenating(AffineTransform::rotation(angle * kBoxPi / 180))
        .concatenating(AffineTransform::translation(pivotPosition.x, pivotPosition.y));
}

bool FreeTransformBox::isIdentity() const
{
    const AffineTransform m = matrix();
    return std::fabs(m.a - 1) < 1e-9 && std::fabs(m.b) < 1e-9 && std::fabs(m.c) < 1e-9 && std::fabs(m.d - 1) < 1e-9 &&
           std::fabs(m.tx) < 1e-9 && std::fabs(m.ty) < 1e-9;
}

PointF FreeTransformBox::transformedPoint(PointF u) const { return matrix().apply(point(u)); }

std::array<PointF, 4> FreeTransformBox::corners() const
{
    return {transformedPoint({0, 0}), transformedPoint({1, 0}), transformedPoint({1, 1}), transformedPoint({0, 1})};
}

QPainterPath FreeTransformBox::outlinePath() const
{
    const auto c = corners();
    QPainterPath path(QPointF(c[0].x, c[0].y));
    for (std::size_t i = 1; i < c.size(); ++i) path.lineTo(c[i].x, c[i].y);
    path.closeSubpath();
    return path;
}

bool FreeTransformBox::contains(PointF p) const
{
    const AffineTransform m = matrix();
    if (std::fabs(m.determinant()) <= 1e-12) return false;
    const PointF u = m.inverted().apply(p);
    return bounds.minX() <= u.x && u.x <= bounds.maxX() && bounds.minY() <= u.y && u.y <= bounds.maxY();
}

FreeTransformBox::HitPart FreeTransformBox::hitTest(PointF p, double tolerance) const
{
    if (boxDistance(p, pivotPosition) <= tolerance) return HitPart::of(HitPart::Kind::pivot);
    std::optional<Handle> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const Handle h : allHandles) {
        const double d = boxDistance(p, transformedPoint(unit(h)));
        if (d <= tolerance && (!best || d < bestDistance)) {
            best = h;
            bestDistance = d;
        }
    }
    if (best) return HitPart::onHandle(*best);
    return HitPart::of(contains(p) ? HitPart::Kind::inside : HitPart::Kind::outside);
}

FreeTransformBox FreeTransformBox::scaled(const FreeTransformBox& box, Handle handle, PointF to, bool proportional,
                                          bool fromPivot)
{
    const PointF anchorUnit = fromPivot ? box.pivotUnit : opposite(handle);
    const PointF anchorLocal = box.point(anchorUnit);
    const PointF anchorWorld = box.matrix().apply(anchorLocal);
    const double dx = to.x - anchorWorld.x, dy = to.y - anchorWorld.y;
    const double theta = box.angle * kBoxPi / 180;
    const double lx = dx * std::cos(theta) + dy * std::sin(theta);
    const double ly = -dx * std::sin(theta) + dy * std::cos(theta);
    const PointF u = unit(handle);
    double e = box.bounds.minX() + u.x * box.bounds.standardWidth() - anchorLocal.x;
    double f = box.bounds.minY() + u.y * box.bounds.standardHeight() - anchorLocal.y;
    const bool eZero = std::fabs(e) <= 1e-9, fZero = std::fabs(f) <= 1e-9;
    const bool vertical = handle == Handle::top || handle == Handle::bottom;
    const bool horizontal = handle == Handle::left || handle == Handle::right;
    double sx = box.scaleX, sy = box.scaleY;
    if (eZero && fZero) {
        return box;
    } else if (fZero) {
        if (vertical) return box;
        sx = lx / e;
    } else if (horizontal) {
        if (!eZero) sx = lx / e;
    } else if (vertical) {
        sy = ly / f;
    } else if (!proportional) {
        if (!eZero) sx = lx / e;
        sy = ly / f;
    } else if (eZero) {
        sy = ly / f;
    } else {
        const double p = sx * e, q = sy * f, k = p * p + q * q;
        if (k <= 1e-12) return box;
        const double t = (lx * p + ly * q) / k;
        sx *= t;
        sy *= t;
    }
    FreeTransformBox result = box;
    result.scaleX = limitedScale(sx);
    result.scaleY = limitedScale(sy);
    const PointF newAnchor = result.matrix().apply(anchorLocal);
    result.pivotPosition = {box.pivotPosition.x + anchorWorld.x - newAnchor.x,
                            box.pivotPosition.y + anchorWorld.y - newAnchor.y};
    return result;
}

FreeTransformBox FreeTransformBox::rotated(const FreeTransformBox& box, PointF from, PointF to, bool snap)
{
    const double a0 = std::atan2(from.y - box.pivotPosition.y, from.x - box.pivotPosition.x);
    const double a1 = std::atan2(to.y - box.pivotPosition.y, to.x - box.pivotPosition.x);
    double angle = box.angle + (a1 - a0) * 180 / kBoxPi;
    if (snap) angle = std::round(angle / 15) * 15;
    FreeTransformBox result = box;
    result.angle = normalizedAngle(angle);
    return result;
}

FreeTransformBox FreeTransformBox::moved(const FreeTransformBox& box, PointF by, bool constrain)
{
    PointF v = by;
    if (constrain) v = std::fabs(v.y) <= std::fabs(v.x) ? PointF{v.x, 0} : PointF{0, v.y};
    FreeTransformBox result = box;
    result.pivotPosition = {box.pivotPosition.x + v.x, box.pivotPosition.y + v.y};
    return result;
}

FreeTransformBox FreeTransformBox::withPivot(PointF at) const
{
    const AffineTransform m = matrix();
    const double w = bounds.standardWidth(), h = bounds.standardHeight();
    if (!(std::fabs(m.determinant()) > 1e-12) || !(w > 0) || !(h > 0) || bounds.isNull()) return *this;
    const PointF u = m.inverted().apply(at);
    FreeTransformBox result = *this;
    result.pivotUnit = {(u.x - bounds.minX()) / w, (u.y - bounds.minY()) / h};
    result.pivotPosition = at;
    return result;
}

FreeTransformBox FreeTransformBox::withPivotUnit(PointF u) const
{
    FreeTransformBox result = *this;
    result.pivotPosition = transformedPoint(u);
    result.pivotUnit = u;
    return result;
}

AffineTransform FreeTransformBox::again(const AffineTransform& m, PointF p)
{
    const PointF g = m.apply(p);
    AffineTransform linear = m;
    linear.tx = 0;
    linear.ty = 0;
    return AffineTransform::translation(-g.x, -g.y)
        .concatenating(linear)
        .concatenating(AffineTransform::translation(2 * g.x - p.x, 2 * g.y - p.y));
}

bool FreeTransformBox::operator==(const FreeTransformBox& o) const
{
    return bounds.standardized() == o.bounds.standardized() && pivotUnit == o.pivotUnit &&
           pivotPosition == o.pivotPosition && scaleX == o.scaleX && scaleY == o.scaleY && angle == o.angle &&
           skewHorizontal == o.skewHorizontal && skewVertical == o.skewVertical;
}

namespace Orthogonal {

std::string_view rawValue(OrthogonalTransform value)
{
    switch (value) {
    case OrthogonalTransform::rotate180: return "rotate180";
    case OrthogonalTransform::rotate90CW: return "rotate90CW";
    case OrthogonalTransform::rotate90CCW: return "rotate90CCW";
    case OrthogonalTransform::flipHorizontal: return "flipHorizontal";
    case OrthogonalTransform::flipVertical: return "flipVertical";
    }
    return "";
}

std::optional<OrthogonalTransform> fromRawValue(std::string_view raw)
{
    for (const OrthogonalTransform value : allCases)
        if (rawValue(value) == raw) return value;
    return std::nullopt;
}

PointF rotationPivot(const RectF& r)
{
    const double mx = r.minX() + r.standardWidth() / 2, my = r.minY() + r.standardHeight() / 2;
    const double sRaw = 2 * (mx + my), dRaw = 2 * (my - mx);
    const double s = std::round(sRaw), d = std::round(dRaw);
    if (std::fabs(sRaw - s) >= 1e-9 || std::fabs(dRaw - d) >= 1e-9 || std::fmod(s, 2.0) == 0) return {mx, my};
    const double a = std::floor((s + 1) / 4), b = std::floor((d + 1) / 4);
    return {a - b, a + b};
}

PointF pivot(OrthogonalTransform value, const RectF& r)
{
    if (value == OrthogonalTransform::rotate90CW || value == OrthogonalTransform::rotate90CCW) return rotationPivot(r);
    return {r.minX() + r.standardWidth() / 2, r.minY() + r.standardHeight() / 2};
}

AffineTransform matrix(OrthogonalTransform value, const RectF& r)
{
    const PointF p = rotationPivot(r);
    switch (value) {
    case OrthogonalTransform::rotate180: return {-1, 0, 0, -1, r.minX() + r.maxX(), r.minY() + r.maxY()};
    case OrthogonalTransform::rotate90CW: return {0, 1, -1, 0, p.x + p.y, p.y - p.x};
    case OrthogonalTransform::rotate90CCW: return {0, -1, 1, 0, p.x - p.y, p.x + p.y};
    case OrthogonalTransform::flipHorizontal: return {-1, 0, 0, 1, r.minX() + r.maxX(), 0};
    case OrthogonalTransform::flipVertical: return {1, 0, 0, -1, 0, r.minY() + r.maxY()};
    }
    return {};
}

std::pair<AffineTransform, core::PixelSize> canvasMatrix(OrthogonalTransform value, core::PixelSize size)
{
    const double w = double(size.width), h = double(size.height);
    const core::PixelSize swapped{size.height, size.width};
    switch (value) {
    case OrthogonalTransform::rotate180: return {{-1, 0, 0, -1, w, h}, size};
    case OrthogonalTransform::rotate90CW: return {{0, 1, -1, 0, h, 0}, swapped};
    case OrthogonalTransform::rotate90CCW: return {{0, -1, 1, 0, 0, w}, swapped};
    case OrthogonalTransform::flipHorizontal: return {{-1, 0, 0, 1, w, 0}, size};
    case OrthogonalTransform::flipVertical: return {{1, 0, 0, -1, 0, h}, size};
    }
    return {{}, size};
}

} // namespace Orthogonal

} // namespace tavrin::transform
