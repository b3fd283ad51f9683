#include "Core/Model/SnapEngine.h"
#include "Core/Support/Json.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tavrin::core {

std::string_view rawValue(SnapTargetKind kind)
{
    switch (kind) {
    case SnapTargetKind::guide: return "guide";
    case SnapTargetKind::grid: return "grid";
    case SnapTargetKind::layer: return "layer";
    case SnapTargetKind::documentBounds: return "documentBounds";
    }
    return "guide";
}

void to_json(Json& j, SnapTargetKind v) { j = std::string(rawValue(v)); }

void from_json(const Json& j, SnapTargetKind& v)
{
    const std::string text = json::toString(j);
    for (const SnapTargetKind k :
         {SnapTargetKind::guide, SnapTargetKind::grid, SnapTargetKind::layer, SnapTargetKind::documentBounds})
        if (rawValue(k) == text) {
            v = k;
            return;
        }
    throw DecodingError::dataCorrupted("Unknown snap target kind “" + text + "”.");
}

double SnapEngine::toleranceInDocumentPixels() const
{
    const double z = std::isfinite(zoom) && zoom > 0 ? zoom : 1;
    return toleranceInViewPoints / z;
}

std::optional<SnapLine> SnapEngine::nearest(double v, GuideAxis axis) const
{
    if (!std::isfinite(v)) return std::nullopt;
    const double t = toleranceInDocumentPixels();
    double best = INFINITY;
    std::optional<SnapLine> line;
    // Strictly closer replaces: of equal distances the earlier candidate stays.
    auto consider = [&](double c, SnapTargetKind kind) {
        if (!std::isfinite(c)) return;
        const double d = std::fabs(c - v);
        if (d <= t && d < best) {
            best = d;
            line = SnapLine{axis, c, kind};
        }
    };
    const bool vertical = axis == GuideAxis::vertical;
    if (targets.contains(SnapTargets::guides()))
        for (const Guide& g : guides)
            if (g.axis == axis) consider(g.position, SnapTargetKind::guide);
    if (targets.contains(SnapTargets::documentBounds()) && canvas.width > 0 && canvas.height > 0) {
        const double start = double(vertical ? canvas.x : canvas.y);
        consider(start, SnapTargetKind::documentBounds);
        consider(start + double(vertical ? canvas.width : canvas.height), SnapTargetKind::documentBounds);
    }
    if (targets.contains(SnapTargets::layers()))
        for (const double e : vertical ? layerEdgesX : layerEdgesY) consider(e, SnapTargetKind::layer);
    if (targets.contains(SnapTargets::grid()) && std::isfinite(gridSpacing) && gridSpacing > 0) {
        const double step = gridSpacing / double(std::max<std::int64_t>(gridSubdivisions, 1));
        if (std::isfinite(step) && step > 0) {
            const double o = double(vertical ? canvas.x : canvas.y);
            const double n = std::round((v - o) / step); // halves away from zero
            if (std::isfinite(n) && std::fabs(n) < 1e12) {
                consider(o + step * n, SnapTargetKind::grid);
                consider(o + step * (n - 1), SnapTargetKind::grid);
                consider(o + step * (n + 1), SnapTargetKind::grid);
            }
        }
    }
    return line;
}

SnapResult SnapEngine::snap(PointF point, SnapAxes axes, bool bypass) const
{
    SnapResult result;
    if (!isEnabled || bypass || !std::isfinite(point.x) || !std::isfinite(point.y)) return result;
    if (axes.contains(SnapAxes::x()))
        if (const auto line = nearest(point.x, GuideAxis::vertical)) {
            result.lines.push_back(*line);
            result.offset.x = line->position - point.x;
        }
    if (axes.contains(SnapAxes::y()))
        if (const auto line = nearest(point.y, GuideAxis::horizontal)) {
            result.lines.push_back(*line);
            result.offset.y = line->position - point.y;
        }
    return result;
}

SnapResult SnapEngine::snap(const RectF& rect, SnapAxes axes, bool bypass) const
{
    SnapResult result;
    const double x0 = rect.minX(), x1 = rect.maxX(), y0 = rect.minY(), y1 = rect.maxY();
    if (!isEnabled || bypass || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return result;
    // The first candidate with a line wins; a later one only when strictly closer.
    auto best = [&](std::initializer_list<double> candidates, GuideAxis axis, double& delta) -> std::optional<SnapLine> {
        std::optional<SnapLine> chosen;
        for (const double c : candidates) {
            const auto line = nearest(c, axis);
            if (!line) continue;
            const double d = line->position - c;
            if (!chosen || std::fabs(d) < std::fabs(delta)) {
                chosen = line;
                delta = d;
            }
        }
        return chosen;
    };
    if (axes.contains(SnapAxes::x()))
        if (const auto line = best({x0, (x0 + x1) / 2, x1}, GuideAxis::vertical, result.offset.x))
            result.lines.push_back(*line);
    if (axes.contains(SnapAxes::y()))
        if (const auto line = best({y0, (y0 + y1) / 2, y1}, GuideAxis::horizontal, result.offset.y))
            result.lines.push_back(*line);
    return result;
}

PointF SnapEngine::snapped(PointF point, SnapAxes axes, bool bypass) const
{
    return snap(point, axes, bypass).applied(point);
}

SnapEngine::Edges SnapEngine::layerEdges(const DocumentState& state, const std::unordered_set<LayerID>& exclude)
{
    std::set<double> xs, ys;
    const PixelRect canvasRect(0, 0, state.canvas.size.width, state.canvas.size.height);
    for (const LayerNode& node : state.allNodes()) {
        if (exclude.contains(node.id)) continue;
        if (!node.kind.hasColorPixels()) continue;
        if (!state.isEffectivelyVisible(node.id)) continue;
        const LayerPixels* pixels = state.pixels.get(node.id);
        if (!pixels || !pixels->color) continue;
        if (canvasRect.isEmpty()) continue;
        const std::optional<PixelRect> bounds = pixels->color->clipped(canvasRect).tightBounds();
        if (!bounds || bounds->width <= 0 || bounds->height <= 0) continue;
        const double x = double(bounds->x), y = double(bounds->y), w = double(bounds->width), h = double(bounds->height);
        xs.insert({x, x + w, x + w / 2});
        ys.insert({y, y + h, y + h / 2});
    }
    return Edges{{xs.begin(), xs.end()}, {ys.begin(), ys.end()}};
}

} // namespace tavrin::core
