#pragma once
// The pointer position over the canvas and the colour under it, which the
// info panel and the status bar show; one for the application. Updates come
// with every pointer move but are taken at most ten times a second, so the
// panels do not redraw faster than anyone can read them.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Observation.h"

#include <functional>
#include <optional>

namespace tavrin::core {

class CursorModel {
public:
    /// Updates closer together than this (in seconds) are dropped unless forced.
    static constexpr double minimumInterval = 0.1;

    CursorModel();
    CursorModel(const CursorModel&) = delete;
    CursorModel& operator=(const CursorModel&) = delete;

    /// Absent while the pointer is not over the canvas.
    std::optional<PointF> documentLocation() const { return documentLocation_.get(); }
    std::optional<RGBAColor> sampledColor() const { return sampledColor_.get(); }

    /// Takes the new location and colour when `force` is set, when the last
    /// accepted update is at least `minimumInterval` old, or when the
    /// pointer left the canvas (no location); otherwise changes nothing.
    void update(std::optional<PointF> location, std::optional<RGBAColor> color, bool force = false);

    const Observable<std::optional<PointF>>& documentLocationProperty() const { return documentLocation_; }
    const Observable<std::optional<RGBAColor>>& sampledColorProperty() const { return sampledColor_; }

    /// Seconds of a monotonic clock; replaceable in tests.
    std::function<double()> clock;

private:
    Observable<std::optional<PointF>> documentLocation_;
    Observable<std::optional<RGBAColor>> sampledColor_;
    double lastUpdate_ = 0;
};

} // namespace tavrin::core
