#pragma once
// The zoom and scroll position of one canvas view, with the conversion
// between view points and document pixels; one per canvas.
//
// `zoom` counts device pixels per document pixel (1 shows every document
// pixel as one device pixel); a view point is `backingScale` device pixels.
// `zoom` and `visibleDocumentRect` are observable; the other values are read
// when the view draws.
//
// Thread safety: main thread only; `onChange` runs on it, inside the change.
#include "Core/Support/Geometry.h"
#include "Core/Support/Observation.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace tavrin::core {

class ViewportModel {
public:
    static constexpr double minZoom = 0.01;
    static constexpr double maxZoom = 32;
    /// The zoom steps of zoom in and out, ascending. The four fractions are
    /// these decimal numbers, so a step lands on exactly what the menu shows.
    static constexpr std::array<double, 22> zoomSteps = {0.01, 0.02, 0.03, 0.04, 0.05, 0.0625, 0.0833, 0.125,
                                                         0.1667, 0.25, 0.3333, 0.5, 0.6667, 1, 2, 3, 4, 6, 8,
                                                         12, 16, 32};
    /// The room left around the canvas by a fit, in points, both sides together.
    static constexpr double fitMargin = 48;

    ViewportModel() = default;
    ViewportModel(const ViewportModel&) = delete;
    ViewportModel& operator=(const ViewportModel&) = delete;

    double zoom() const { return zoom_.get(); }
    /// The part of the document the view shows, in document coordinates.
    RectF visibleDocumentRect() const { return visibleDocumentRect_.get(); }
    SizeF viewSize() const { return viewSize_; }
    double backingScale() const { return backingScale_; }
    SizeF canvasSize() const { return canvasSize_; }
    /// The view position of the document's top-left corner, in points; on
    /// whole device pixels at pixel-exact zooms so pixels stay sharp.
    PointF origin() const { return origin_; }
    /// Points per document pixel.
    double pointsPerPixel() const { return zoom_.peek() / backingScale_; }
    /// Whether document pixel edges land on device pixel edges: a pixel-exact
    /// zoom with the origin on whole device pixels.
    bool isPixelExact() const;

    PointF viewPoint(PointF documentPoint) const;
    PointF documentPoint(PointF viewPoint) const;

    /// Sets the zoom (clamped to minZoom … maxZoom), keeping the document
    /// point under `anchor` (the view centre when none) where it is.
    void setZoom(double zoom, std::optional<PointF> anchor = std::nullopt);
    void setZoom(double zoom, PointF anchor) { setZoom(zoom, std::optional<PointF>(anchor)); }
    /// The next zoom step up (`in`) or down.
    void zoomStep(bool in, std::optional<PointF> anchor = std::nullopt);
    /// Shows the whole canvas with a margin, centred. Nothing while the view
    /// or the canvas has no size.
    void fitOnScreen();
    /// Zoom 1 about the view centre.
    void actualPixels();
    /// Moves the view so that `documentPoint` is at its centre.
    void center(PointF documentPoint);
    /// Scrolls by `delta` points.
    void pan(PointF delta);
    /// A new view size, backing scale (at least 1) or canvas size. The first
    /// time everything has a size the canvas is fitted, never beyond zoom 1;
    /// a resized view keeps the same document point in its middle; a changed
    /// canvas is centred.
    void configure(SizeF viewSize, double backingScale, SizeF canvasSize);
    /// Single changes of the view as the canvas widget reports them; the
    /// canvas keeps its place (no fit, no centring).
    void setViewSize(SizeF size);
    void setBackingScale(double scale);
    /// Puts the document's top-left corner at `origin` (view points).
    void setOrigin(PointF origin);
    /// The largest zoom at which all of `canvas` fits the view (no margin),
    /// centred on whole points.
    void zoomToFit(PixelSize canvas);

    /// Whether `zoom` maps document pixels onto whole device pixels: a whole
    /// number from 1 up, or 1/2, 1/4, 1/8, 1/16.
    static bool isPixelExact(double zoom);

    const Observable<double>& zoomProperty() const { return zoom_; }
    const Observable<RectF>& visibleDocumentRectProperty() const { return visibleDocumentRect_; }

    /// Called after every change of the view mapping.
    std::function<void()> onChange;
    /// Adds an observer called, after `onChange`, on every change.
    void observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

private:
    void changed();

    Observable<double> zoom_{1.0};
    Observable<RectF> visibleDocumentRect_;
    SizeF viewSize_;
    double backingScale_ = 1;
    SizeF canvasSize_;
    PointF origin_;
    PointF exactOrigin_;
    bool didInitialFit_ = false;
    std::vector<std::function<void()>> observers_;
};

} // namespace tavrin::core
