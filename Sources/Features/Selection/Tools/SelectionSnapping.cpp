#include "Features/Selection/Tools/SelectionSnapping.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Support/Parallel.h"

#include <atomic>

namespace tavrin::selection {

namespace {

// The one slot of edges shared by every drag of the program: the edges of
// the last document state they were computed for. Main thread only.
struct SnapEdgeSlot {
    std::optional<SelectionSnapping::EdgeKey> key;
    core::SnapEngine::Edges edges;
};

SnapEdgeSlot& snapEdgeSlot()
{
    static SnapEdgeSlot slot;
    return slot;
}

std::atomic<std::int64_t> snapEdgeComputations{0};

core::Task<void> prepareSnapEdges(std::weak_ptr<SelectionSnapDrag> weak, core::DocumentState state,
                                  SelectionSnapping::EdgeKey key)
{
    core::SnapEngine::Edges edges = co_await SelectionSnapping::layerEdges(std::move(state));
    if (core::isCancelled()) co_return;
    snapEdgeSlot() = {key, edges};
    if (const auto drag = weak.lock()) {
        drag->engine.layerEdgesX = std::move(edges.x);
        drag->engine.layerEdgesY = std::move(edges.y);
    }
}

} // namespace

const core::OverlayStyle& SelectionSnapping::snapLineStyle()
{
    static const core::OverlayStyle style = [] {
        core::OverlayStyle s;
        s.stroke = core::OverlayStyle::Paint::color(core::RGBAColor{1, 0, 1, 1});
        s.lineWidth = 1;
        return s;
    }();
    return style;
}

std::optional<QUuid> SelectionSnapping::historyMark(const core::DocumentEditing& document)
{
    const auto* session = dynamic_cast<const core::DocumentSession*>(&document);
    if (!session) return std::nullopt;
    const auto& entries = session->history().entries();
    const std::size_t index = session->history().current();
    if (index >= entries.size()) return std::nullopt;
    return entries[index].id;
}

core::Task<core::SnapEngine::Edges> SelectionSnapping::layerEdges(core::DocumentState state)
{
    auto body = [state = std::move(state)]() {
        ++snapEdgeComputations;
        return core::SnapEngine::layerEdges(state, {});
    };
    co_return co_await core::runOffMain(std::move(body));
}

std::int64_t SelectionSnapping::edgeComputationCount() { return snapEdgeComputations.load(); }

std::vector<core::OverlayItem> SelectionSnapping::overlayItems(const std::vector<core::SnapLine>& lines,
                                                               core::ToolContext& context)
{
    if (lines.empty()) return {};
    const core::PixelSize size = context.document().state().canvas.size;
    core::RectF extent{0, 0, double(size.width), double(size.height)};
    const core::RectF visible = context.viewport().visibleDocumentRect();
    if (!visible.isNull() && !visible.isEmpty()) extent = extent.united(visible);
    QPainterPath path;
    std::vector<core::SnapLine> drawn;
    for (const core::SnapLine& line : lines) {
        if (std::find(drawn.begin(), drawn.end(), line) != drawn.end()) continue;
        drawn.push_back(line);
        if (line.axis == core::GuideAxis::vertical) {
            path.moveTo(line.position, extent.minY());
            path.lineTo(line.position, extent.maxY());
        } else {
            path.moveTo(extent.minX(), line.position);
            path.lineTo(extent.maxX(), line.position);
        }
    }
    if (path.isEmpty()) return {};
    return {core::OverlayItem{path, snapLineStyle(), true}};
}

// ------------------------------------------------------------ one drag

std::shared_ptr<SelectionSnapDrag> SelectionSnapDrag::make(core::ToolContext& context)
{
    std::shared_ptr<SelectionSnapDrag> drag(new SelectionSnapDrag());
    drag->prepare(context);
    return drag;
}

SelectionSnapDrag::~SelectionSnapDrag()
{
    if (work_) work_->cancel();
}

void SelectionSnapDrag::prepare(core::ToolContext& context)
{
    engine = context.snapEngine(SelectionSnapping::supportedTargets, {});
    if (!engine.isEnabled || !engine.targets.contains(core::SnapTargets::layers())) return;
    core::DocumentEditing& document = context.document();
    SelectionSnapping::EdgeKey key{document.id(), SelectionSnapping::historyMark(document)};
    SnapEdgeSlot& slot = snapEdgeSlot();
    if (slot.key == key) {
        engine.layerEdgesX = slot.edges.x;
        engine.layerEdgesY = slot.edges.y;
        return;
    }
    work_ = core::startOnMain(prepareSnapEdges(weak_from_this(), document.state(), key));
}

std::pair<core::PointF, core::PointF> SelectionSnapDrag::snapDrag(core::PointF a, core::PointF b, bool bypass)
{
    const core::SnapResult ra = engine.snap(a, core::SnapAxes::both(), bypass);
    const core::SnapResult rb = engine.snap(b, core::SnapAxes::both(), bypass);
    lines = ra.lines;
    lines.insert(lines.end(), rb.lines.begin(), rb.lines.end());
    return {ra.applied(a), rb.applied(b)};
}

} // namespace tavrin::selection
