#pragma once
// The geometry of a free transform and of the exact quarter turns and flips.
//
// A free transform box keeps its transform as parameters (scale, rotation,
// skew, pivot and translation) relative to the rectangle the transform began
// from, turns them into a matrix, tests where the pointer is and computes the
// new box for each kind of drag. Coordinates are document pixels, y down; a
// positive angle turns clockwise on screen.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Support/Geometry.h"

#include <QPainterPath>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace tavrin::transform {

class FreeTransformBox {
public:
    enum class Handle : std::uint8_t { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };
    static constexpr std::array<Handle, 8> allHandles{Handle::topLeft,     Handle::top,    Handle::topRight,
                                                      Handle::right,       Handle::bottomRight, Handle::bottom,
                                                      Handle::bottomLeft,  Handle::left};
    /// The handle's place in unit coordinates of the bounds.
    static core::PointF unit(Handle handle);
    /// The unit point of the facing handle.
    static core::PointF opposite(Handle handle);
    static bool isCorner(Handle handle);

    struct HitPart {
        enum class Kind : std::uint8_t { handle, pivot, inside, outside };
        Kind kind = Kind::outside;
        Handle handle = Handle::topLeft;  // meaningful for `handle` only

        static HitPart onHandle(Handle h) { return {Kind::handle, h}; }
        static HitPart of(Kind k) { return {k, Handle::topLeft}; }
        bool operator==(const HitPart& other) const
        {
            return kind == other.kind && (kind != Kind::handle || handle == other.handle);
        }
    };

    core::RectF bounds;
    core::PointF pivotUnit{0.5, 0.5};
    core::PointF pivotPosition;
    double scaleX = 1;
    double scaleY = 1;
    double angle = 0;
    double skewHorizontal = 0;
    double skewVertical = 0;

    FreeTransformBox() = default;
    /// The identity box of `bounds`, pivot at its centre.
    explicit FreeTransformBox(const core::RectF& bounds);

    core::PointF point(core::PointF unit) const;
    core::PointF pivotOrigin() const { return point(pivotUnit); }

    /// Folded into (−180, 180].
    static double normalizedAngle(double degrees);
    /// tan of the skew, limited to ±89 degrees; NaN gives 0.
    static double shearFactor(double degrees);
    core::AffineTransform shear() const;
    core::AffineTransform matrix() const;
    bool isIdentity() const;
    core::PointF transformedPoint(core::PointF unit) const;
    /// Top-left, top-right, bottom-right, bottom-left, transformed.
    std::array<core::PointF, 4> corners() const;
    QPainterPath outlinePath() const;
    HitPart hitTest(core::PointF point, double tolerance) const;
    bool contains(core::PointF point) const;

    static FreeTransformBox scaled(const FreeTransformBox& box, Handle handle, core::PointF to, bool proportional,
                                   bool fromPivot);
    static FreeTransformBox rotated(const FreeTransformBox& box, core::PointF from, core::PointF to, bool snap);
    static FreeTransformBox moved(const FreeTransformBox& box, core::PointF by, bool constrain);
    /// The pivot moved to a document point; the content stays.
    FreeTransformBox withPivot(core::PointF at) const;
    /// The pivot moved to a unit point of the box; the content stays.
    FreeTransformBox withPivotUnit(core::PointF unit) const;
    /// Transform Again: the linear part of `previous` once more about where
    /// its pivot went, moving the pivot on by the same offset.
    static core::AffineTransform again(const core::AffineTransform& previous, core::PointF pivot);

    bool operator==(const FreeTransformBox& other) const;
};

/// The five exact quarter turns and flips.
enum class OrthogonalTransform : std::uint8_t { rotate180, rotate90CW, rotate90CCW, flipHorizontal, flipVertical };

namespace Orthogonal {

inline constexpr std::array<OrthogonalTransform, 5> allCases{
    OrthogonalTransform::rotate180, OrthogonalTransform::rotate90CW, OrthogonalTransform::rotate90CCW,
    OrthogonalTransform::flipHorizontal, OrthogonalTransform::flipVertical};
std::string_view rawValue(OrthogonalTransform value);
/// Exactly the five raw values; nothing for any other text.
std::optional<OrthogonalTransform> fromRawValue(std::string_view raw);
/// The point a quarter turn of `rect` is made about: the centre, or a point
/// near it that keeps a rectangle on whole pixels on whole pixels.
core::PointF rotationPivot(const core::RectF& rect);
core::PointF pivot(OrthogonalTransform value, const core::RectF& rect);
core::AffineTransform matrix(OrthogonalTransform value, const core::RectF& rect);
/// The transform of a whole canvas of `size` and the canvas size after it.
std::pair<core::AffineTransform, core::PixelSize> canvasMatrix(OrthogonalTransform value, core::PixelSize size);

} // namespace Orthogonal

} // namespace tavrin::transform
