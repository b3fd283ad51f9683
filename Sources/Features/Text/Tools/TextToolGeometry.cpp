#include "Features/Text/Tools/TextToolGeometry.h"

#include "Features/Text/Engine/TextLayoutEngine.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Model/ViewportModel.h"

#include <algorithm>
#include <cmath>

namespace tavrin::text {

namespace TextToolGeometry {

core::RectF constrainedRect(core::PointF from, core::PointF to, core::ModifierFlags modifiers)
{
    double dx = to.x - from.x;
    double dy = to.y - from.y;
    if (modifiers & core::Modifier::shift) {
        const double side = std::max(std::abs(dx), std::abs(dy));
        dx = std::copysign(side, dx);
        dy = std::copysign(side, dy);
    }
    if (modifiers & core::Modifier::option)
        return core::RectF{from.x - std::abs(dx), from.y - std::abs(dy), 2 * std::abs(dx), 2 * std::abs(dy)};
    return core::RectF{from.x, from.y, dx, dy}.standardized();
}

bool isEffectivelyVisible(const core::LayerID& layer, const core::DocumentState& state)
{
    std::optional<core::LayerID> id = layer;
    while (id) {
        const core::LayerNode* node = state.findNode(*id);
        if (!node || !node->isVisible) return false;
        id = state.parent(*id);
    }
    return true;
}

std::optional<std::pair<core::LayerID, TextLayerModel>> textLayer(core::PointF point, const core::DocumentState& state)
{
    const std::vector<core::LayerNode> nodes = state.allNodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const core::OpaqueContent* payload = it->kind.kind() == core::LayerKind::Case::content ? it->kind.payload()
                                                                                               : nullptr;
        if (!payload || payload->typeID != TextLayerModel::typeID || payload->version >= 2) continue;
        TextLayerModel model;
        try {
            model = payload->decode<TextLayerModel>();
        } catch (const std::exception&) {
            continue;
        }
        if (!isEffectivelyVisible(it->id, state)) continue;
        const core::AffineTransform t = model.transform.affine();
        const core::PointF local = t.inverted().apply(point);
        const core::RectF box = TextLayoutEngine::geometry(model, true).box;
        const double s = std::max(std::sqrt(std::abs(model.transform.determinant())), 1e-6);
        const double margin = 4 / s;
        const core::RectF grown = box.insetBy(-margin, -margin);
        if (local.x >= grown.minX() && local.x <= grown.maxX() && local.y >= grown.minY() && local.y <= grown.maxY())
            return std::pair(it->id, model);
    }
    return std::nullopt;
}

} // namespace TextToolGeometry

namespace TextSnapping {

core::SnapTargets supportedTargets()
{
    return {core::SnapTargets::guides().rawValue | core::SnapTargets::grid().rawValue |
            core::SnapTargets::documentBounds().rawValue};
}

std::vector<core::OverlayItem> overlayItems(const std::vector<core::SnapLine>& lines, core::ToolContext& context)
{
    std::vector<core::OverlayItem> items;
    if (lines.empty()) return items;
    const core::PixelSize size = context.document().state().canvas.size;
    const core::RectF canvas{0, 0, double(size.width), double(size.height)};
    core::RectF area = context.viewport().visibleDocumentRect();
    area = area.isNull() || area.isEmpty() ? canvas : area.united(canvas);
    core::OverlayStyle style;
    style.stroke = core::OverlayStyle::Paint::color(core::RGBAColor(1, 0, 1, 1));
    style.lineWidth = 1;
    std::vector<core::SnapLine> drawn;
    for (const core::SnapLine& line : lines) {
        const bool seen = std::any_of(drawn.begin(), drawn.end(), [&](const core::SnapLine& d) {
            return d.axis == line.axis && d.position == line.position;
        });
        if (seen) continue;
        drawn.push_back(line);
        QPainterPath path;
        if (line.axis == core::GuideAxis::vertical) {
            path.moveTo(line.position, area.minY());
            path.lineTo(line.position, area.maxY());
        } else {
            path.moveTo(area.minX(), line.position);
            path.lineTo(area.maxX(), line.position);
        }
        items.push_back({path, style, true});
    }
    return items;
}

} // namespace TextSnapping

} // namespace tavrin::text
