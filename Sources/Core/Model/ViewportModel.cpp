#include "Core/Model/ViewportModel.h"

#include <algorithm>
#include <cmath>

namespace tavrin::core {

namespace {

double clampedZoom(double zoom)
{
    if (!(zoom > ViewportModel::minZoom)) return ViewportModel::minZoom; // NaN too
    return std::min(zoom, ViewportModel::maxZoom);
}

/// Rounds to whole device pixels, halves away from zero.
double snapped(double value, double scale) { return std::round(scale * value) / scale; }

} // namespace

PointF ViewportModel::viewPoint(PointF p) const
{
    const double ppp = pointsPerPixel();
    return {origin_.x + p.x * ppp, origin_.y + p.y * ppp};
}

PointF ViewportModel::documentPoint(PointF v) const
{
    const double ppp = pointsPerPixel();
    return {(v.x - origin_.x) / ppp, (v.y - origin_.y) / ppp};
}

void ViewportModel::setZoom(double zoom, std::optional<PointF> anchor)
{
    const PointF a = anchor.value_or(PointF{viewSize_.width / 2, viewSize_.height / 2});
    const PointF oldOrigin = exactOrigin_;
    const double oldPPP = pointsPerPixel();
    zoom_.set(clampedZoom(zoom));
    const double newPPP = pointsPerPixel();
    exactOrigin_ = {a.x - (a.x - oldOrigin.x) / oldPPP * newPPP, a.y - (a.y - oldOrigin.y) / oldPPP * newPPP};
    changed();
}

void ViewportModel::zoomStep(bool in, std::optional<PointF> anchor)
{
    const double current = zoom_.peek();
    double target = in ? maxZoom : minZoom;
    if (in) {
        for (double step : zoomSteps)
            if (current + 1e-6 < step) {
                target = step;
                break;
            }
    } else {
        for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it)
            if (*it < current - 1e-6) {
                target = *it;
                break;
            }
    }
    setZoom(target, anchor);
}

void ViewportModel::fitOnScreen()
{
    if (!(canvasSize_.width > 0 && canvasSize_.height > 0 && viewSize_.width > 0 && viewSize_.height > 0)) return;
    const double f = std::min((viewSize_.width - fitMargin) / canvasSize_.width,
                              (viewSize_.height - fitMargin) / canvasSize_.height);
    zoom_.set(clampedZoom(std::max(f, 0.0001) * backingScale_));
    center({canvasSize_.width / 2, canvasSize_.height / 2});
}

void ViewportModel::actualPixels() { setZoom(1); }

void ViewportModel::center(PointF p)
{
    const double ppp = pointsPerPixel();
    exactOrigin_ = {viewSize_.width / 2 - p.x * ppp, viewSize_.height / 2 - p.y * ppp};
    changed();
}

void ViewportModel::pan(PointF delta)
{
    exactOrigin_ = {exactOrigin_.x + delta.x, exactOrigin_.y + delta.y};
    changed();
}

void ViewportModel::configure(SizeF viewSize, double backingScale, SizeF canvasSize)
{
    const PointF oldCentre = documentPoint({viewSize_.width / 2, viewSize_.height / 2});
    const SizeF oldView = viewSize_;
    const SizeF oldCanvas = canvasSize_;
    viewSize_ = viewSize;
    // A scale that is not a number would poison every later conversion.
    backingScale_ = std::isfinite(backingScale) ? std::max(backingScale, 1.0) : 1.0;
    canvasSize_ = canvasSize;

    if (!didInitialFit_ && viewSize.width > 0 && viewSize.height > 0 && canvasSize.width > 0) {
        didInitialFit_ = true;
        fitOnScreen();
        // The first look at a small image shows it at its real size, not blown up.
        if (zoom_.peek() > 1) {
            setZoom(1);
            center({canvasSize_.width / 2, canvasSize_.height / 2});
        }
        return;
    }
    if (canvasSize == oldCanvas) {
        if (viewSize == oldView || !(viewSize.width > 0))
            changed();
        else
            center(oldCentre);
        return;
    }
    center({canvasSize_.width / 2, canvasSize_.height / 2});
}

void ViewportModel::setViewSize(SizeF size)
{
    if (size == viewSize_) return;
    viewSize_ = size;
    changed();
}

void ViewportModel::setBackingScale(double scale)
{
    if (!(scale > 0) || !std::isfinite(scale) || scale == backingScale_) return;
    backingScale_ = scale;
    changed();
}

void ViewportModel::setOrigin(PointF origin)
{
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y)) return;
    exactOrigin_ = origin;
    changed();
}

void ViewportModel::zoomToFit(PixelSize canvas)
{
    if (canvas.width <= 0 || canvas.height <= 0 || !(viewSize_.width > 0) || !(viewSize_.height > 0)) return;
    const double points = std::min(viewSize_.width / double(canvas.width), viewSize_.height / double(canvas.height));
    zoom_.set(clampedZoom(points * backingScale_));
    const double ppp = pointsPerPixel();
    exactOrigin_ = {std::round((viewSize_.width - double(canvas.width) * ppp) / 2),
                    std::round((viewSize_.height - double(canvas.height) * ppp) / 2)};
    changed();
}

bool ViewportModel::isPixelExact() const
{
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
    return isPixelExact(zoom_.peek()) && whole(origin_.x * backingScale_) && whole(origin_.y * backingScale_);
}

bool ViewportModel::isPixelExact(double zoom)
{
    if (!(zoom > 0) || !std::isfinite(zoom)) return false;
    if (zoom >= 1) return std::abs(zoom - std::round(zoom)) < 1e-9;
    const double inverse = 1 / zoom;
    const double r = std::round(inverse);
    if (r > 16 || std::abs(inverse - r) > 1e-6) return false;
    const auto n = static_cast<long long>(r);
    return n > 0 && (n & (n - 1)) == 0;
}

void ViewportModel::changed()
{
    origin_ = isPixelExact() ? PointF{snapped(exactOrigin_.x, backingScale_), snapped(exactOrigin_.y, backingScale_)}
                             : exactOrigin_;
    const PointF topLeft = documentPoint({0, 0});
    const PointF farCorner = documentPoint({viewSize_.width, viewSize_.height});
    visibleDocumentRect_.set(RectF{topLeft.x, topLeft.y, farCorner.x - topLeft.x, farCorner.y - topLeft.y});
    if (onChange) onChange();
    for (const auto& observer : observers_) observer();
}

} // namespace tavrin::core
