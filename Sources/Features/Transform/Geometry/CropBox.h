#pragma once
// The crop box: one rectangle turned about its centre, the drags that change
// it, fitting it into the canvas and the whole-pixel rectangle that is
// finally cropped. Document pixels, y down; a positive angle turns clockwise
// on screen.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Support/Geometry.h"
#include "Features/Transform/Geometry/FreeTransformBox.h"

#include <QPainterPath>

#include <array>
#include <optional>

namespace tavrin::transform {

/// How the crop box's proportions are chosen.
struct CropAspect {
    enum class Kind : std::uint8_t { free, original, ratio };
    Kind kind = Kind::free;
    double width = 0;
    double height = 0;

    static CropAspect freeAspect() { return {}; }
    static CropAspect originalAspect() { return {Kind::original, 0, 0}; }
    static CropAspect ratio(double w, double h) { return {Kind::ratio, w, h}; }
    /// Width over height, or nothing without a usable ratio.
    std::optional<double> value(core::PixelSize canvas) const;
    bool operator==(const CropAspect&) const = default;
};

struct CropBox {
    using Handle = FreeTransformBox::Handle;
    using HitPart = FreeTransformBox::HitPart;  // never `pivot`

    core::RectF rect;
    double angle = 0;

    CropBox() = default;
    CropBox(const core::RectF& rect, double angle) : rect(rect), angle(angle) {}

    core::PointF center() const;
    core::PointF toLocal(core::PointF p) const;
    core::PointF toDocument(core::PointF p) const;
    std::array<core::PointF, 4> corners() const;
    QPainterPath outlinePath() const;
    /// Minimum edges inside, maximum edges outside.
    bool contains(core::PointF p) const;
    core::PointF handlePoint(Handle handle) const;
    HitPart hitTest(core::PointF p, double tolerance) const;
    /// The whole-pixel rectangle centred on the box, edges within 1 … 1,200,000.
    core::PixelRect pixelRect() const;
    CropBox replacingLocal(const core::RectF& local) const;
    CropBox constrained(double ratio) const;
    CropBox swapped() const;
    /// Shrunk about its centre until its turned corners lie inside `bounds`.
    CropBox fitted(const core::RectF& bounds) const;

    static CropBox resized(const CropBox& box, Handle handle, core::PointF to, std::optional<double> aspect,
                           double minSize);
    static CropBox moved(const CropBox& box, core::PointF by);
    static CropBox rotated(const CropBox& box, core::PointF from, core::PointF to, bool snap);
    static CropBox drawn(core::PointF from, core::PointF to, std::optional<double> aspect);
    /// The tilt of a line at least 2 pixels long, within −45 … 45 degrees.
    static std::optional<double> straightenAngle(core::PointF from, core::PointF to);

    bool operator==(const CropBox& other) const { return rect == other.rect && angle == other.angle; }
};

} // namespace tavrin::transform
