// Snapping while dragging, with the cached edges of the other layers.
#include "Features/Transform/Tools/TransformSnapping.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Support/Parallel.h"
#include "Features/Transform/Tools/FreeTransformSession.h"

namespace tavrin::transform {

namespace {

struct SnappingCache {
    std::optional<TransformSnappingKey> key;
    TransformSnapping::Edges value;
};

SnappingCache& snappingCache()
{
    static SnappingCache cache;
    return cache;
}

} // namespace

std::shared_ptr<SnapDrag> SnapDrag::make(core::ToolContext& context, std::unordered_set<core::LayerID> excluding)
{
    std::shared_ptr<SnapDrag> drag(new SnapDrag());
    drag->engine = context.snapEngine(core::SnapTargets::all(), {});
    if (!drag->engine.isEnabled || !drag->engine.targets.contains(core::SnapTargets::layers())) return drag;
    core::DocumentEditing& document = context.document();
    TransformSnappingKey key{document.id(), FreeTransformSession::currentEntry(document), excluding};
    if (const std::optional<TransformSnapping::Edges> cached = TransformSnapping::cachedEdges(key)) {
        drag->engine.layerEdgesX = cached->x;
        drag->engine.layerEdgesY = cached->y;
        return drag;
    }
    drag->work_ = core::startOnMain(
        collect(drag, drag->cancelled_, std::move(key), document.state(), std::move(excluding)));
    return drag;
}

SnapDrag::~SnapDrag() { *cancelled_ = true; }

core::Task<void> SnapDrag::collect(std::weak_ptr<SnapDrag> weak, std::shared_ptr<bool> cancelled,
                                   TransformSnappingKey key, core::DocumentState state,
                                   std::unordered_set<core::LayerID> excluding)
{
    TransformSnapping::Edges edges = co_await TransformSnapping::layerEdges(std::move(state), std::move(excluding));
    // A drag that ended meanwhile discards the result; the cache stays.
    if (*cancelled) co_return;
    TransformSnapping::storeEdges(key, edges);
    if (const auto drag = weak.lock()) {
        drag->engine.layerEdgesX = edges.x;
        drag->engine.layerEdgesY = edges.y;
        drag->collected_ = true;
    }
}

namespace TransformSnapping {

core::Task<Edges> layerEdges(core::DocumentState state, std::unordered_set<core::LayerID> excluding)
{
    auto scan = [state = std::move(state), excluding = std::move(excluding)] {
        return core::SnapEngine::layerEdges(state, excluding);
    };
    co_return co_await core::runOffMain(std::move(scan));
}

std::optional<Edges> cachedEdges(const TransformSnappingKey& key)
{
    const SnappingCache& cache = snappingCache();
    if (!cache.key || !(*cache.key == key)) return std::nullopt;
    return cache.value;
}

void storeEdges(const TransformSnappingKey& key, Edges edges)
{
    SnappingCache& cache = snappingCache();
    cache.key = key;
    cache.value = std::move(edges);
}

const core::OverlayStyle& snapLineStyle()
{
    static const core::OverlayStyle style = [] {
        core::OverlayStyle s;
        s.stroke = core::OverlayStyle::Paint::color(core::RGBAColor(1, 0, 1, 1));
        s.lineWidth = 1;
        return s;
    }();
    return style;
}

std::vector<core::OverlayItem> overlay(const std::vector<core::SnapLine>& lines, core::ToolContext& context)
{
    if (lines.empty()) return {};
    const core::PixelSize size = context.document().state().canvas.size;
    const core::RectF canvas{0, 0, double(size.width), double(size.height)};
    const core::RectF visible = context.viewport().visibleDocumentRect();
    const core::RectF extent = visible.isEmpty() || visible.isNull()
                                   ? core::RectF{-canvas.width, -canvas.height, 3 * canvas.width, 3 * canvas.height}
                                   : visible.united(canvas);
    QPainterPath path;
    for (const core::SnapLine& line : lines) {
        if (line.axis == core::GuideAxis::vertical) {
            path.moveTo(line.position, extent.minY());
            path.lineTo(line.position, extent.maxY());
        } else {
            path.moveTo(extent.minX(), line.position);
            path.lineTo(extent.maxX(), line.position);
        }
    }
    return {core::OverlayItem{path, snapLineStyle(), true}};
}

} // namespace TransformSnapping

} // namespace tavrin::transform
