#pragma once
// Plain geometry of the polygons the lasso tools trace: the enclosed area
// that tells a real shape from a click, the closed path that becomes the
// selection and the open path drawn while tracing.
//
// Thread safety: pure functions; any thread.
#include "Core/Support/Geometry.h"

#include <QPainterPath>

#include <vector>

namespace tavrin::selection::SelectionGeometry {

/// The shoelace area of the closed polygon, never negative; 0 below 3 points.
/// The loops of a self-crossing polygon cancel out rather than add up.
double polygonArea(const std::vector<core::PointF>& points);
/// Lines through the points in order, closed; empty for no points.
QPainterPath polygonPath(const std::vector<core::PointF>& points);
/// The same lines, left open.
QPainterPath polyline(const std::vector<core::PointF>& points);

} // namespace tavrin::selection::SelectionGeometry
