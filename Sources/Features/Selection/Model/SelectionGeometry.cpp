#include "Features/Selection/Model/SelectionGeometry.h"

#include <cmath>

namespace tavrin::selection::SelectionGeometry {

double polygonArea(const std::vector<core::PointF>& points)
{
    if (points.size() < 3) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const core::PointF& a = points[i];
        const core::PointF& b = points[(i + 1) % points.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::abs(sum) / 2;
}

QPainterPath polyline(const std::vector<core::PointF>& points)
{
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
    return path;
}

QPainterPath polygonPath(const std::vector<core::PointF>& points)
{
    QPainterPath path = polyline(points);
    if (!points.empty()) path.closeSubpath();
    return path;
}

} // namespace tavrin::selection::SelectionGeometry
