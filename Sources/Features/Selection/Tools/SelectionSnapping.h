#pragma once
// Snapping of the selection tools: one snap engine per drag, limited to the
// targets selection tools use, fed with layer edges from a one-slot cache
// keyed by document and history position (computed off the main thread when
// the slot holds another state); two points snapped at once for the marquee's
// corners; and the magenta lines of what was snapped to.
//
// Thread safety: main thread only, but for the edge computation itself.
#include "Core/Extensibility/Overlay.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/SnapEngine.h"
#include "Core/Support/Task.h"

#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::core {
class DocumentEditing;
class ToolContext;
} // namespace tavrin::core

namespace tavrin::selection {

namespace SelectionSnapping {

/// Guides, grid, layers and the document bounds.
constexpr core::SnapTargets supportedTargets = core::SnapTargets::all();

/// One state of one document: its id and the id of its current history entry.
struct EdgeKey {
    core::DocumentID document;
    std::optional<QUuid> mark;
    bool operator==(const EdgeKey&) const = default;
};

/// Magenta, 1 point, solid.
const core::OverlayStyle& snapLineStyle();
/// The id of the entry at the history's current position; none when the
/// position lies outside the entries (or the document keeps no history).
std::optional<QUuid> historyMark(const core::DocumentEditing& document);
/// The layers' edges with no layer excluded, computed on a worker.
core::Task<core::SnapEngine::Edges> layerEdges(core::DocumentState state);
/// One path of the lines (each distinct line once) across the canvas, or
/// across the visible area where that reaches further; none without lines.
std::vector<core::OverlayItem> overlayItems(const std::vector<core::SnapLine>& lines, core::ToolContext& context);

/// How often layer edges were computed in this run; for diagnostics.
std::int64_t edgeComputationCount();

} // namespace SelectionSnapping

/// The snapping of one drag. Made shared: the preparation of its layer edges
/// holds it weakly and fills its engine when they arrive.
class SelectionSnapDrag : public std::enable_shared_from_this<SelectionSnapDrag> {
public:
    static std::shared_ptr<SelectionSnapDrag> make(core::ToolContext& context);
    ~SelectionSnapDrag();
    SelectionSnapDrag(const SelectionSnapDrag&) = delete;
    SelectionSnapDrag& operator=(const SelectionSnapDrag&) = delete;

    core::SnapEngine engine;
    /// The lines of the latest snap, drawn by the tool.
    std::vector<core::SnapLine> lines;

    /// Both points snapped on both axes by the same engine; `lines` becomes
    /// a's lines followed by b's.
    std::pair<core::PointF, core::PointF> snapDrag(core::PointF a, core::PointF b, bool bypass);
    /// Whether layer edges are still being prepared.
    bool isPreparing() const { return work_ && !work_->isFinished(); }

private:
    SelectionSnapDrag() = default;
    void prepare(core::ToolContext& context);
    std::optional<core::TaskHandle> work_;
};

} // namespace tavrin::selection
