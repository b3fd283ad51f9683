#pragma once
// Snapping while layers, the free transform box or the crop box are dragged.
//
// A `SnapDrag` is the snapping state of one drag: an engine configured for
// the document and the view when the drag starts, the lines of the latest
// step, and the collection of the other layers' edges, which runs off the
// main thread while the drag proceeds. Collected edges are cached (one entry)
// under the document, its current history entry and the excluded layers, so
// dragging the same layers of an unchanged document again snaps to them at
// once without scanning.
//
// Thread safety: main thread only; the edge scan runs on a worker over a copy
// of the document value.
#include "Core/Extensibility/Overlay.h"
#include "Core/Model/SnapEngine.h"
#include "Core/Support/Task.h"

#include <QUuid>

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace tavrin::core {
class ToolContext;
}

namespace tavrin::transform {

/// The name of one set of layer edges.
struct TransformSnappingKey {
    core::DocumentID document;
    std::optional<QUuid> mark;
    std::unordered_set<core::LayerID> exclude;
    bool operator==(const TransformSnappingKey&) const = default;
};

class SnapDrag : public std::enable_shared_from_this<SnapDrag> {
public:
    /// Configures the engine from the context and, when layer edges are among
    /// the enabled targets, takes them from the cache or starts collecting
    /// them without the edges of `excluding`.
    static std::shared_ptr<SnapDrag> make(core::ToolContext& context, std::unordered_set<core::LayerID> excluding);
    /// Drops a collection still running: its result is discarded.
    ~SnapDrag();
    SnapDrag(const SnapDrag&) = delete;
    SnapDrag& operator=(const SnapDrag&) = delete;

    core::SnapEngine engine;
    /// The lines of the latest step, as the overlay draws them.
    std::vector<core::SnapLine> lines;
    /// Whether a collection was started for this drag.
    bool startedCollection() const { return work_.has_value(); }
    /// Whether the started collection has delivered its edges.
    bool hasCollectedEdges() const { return collected_; }

private:
    SnapDrag() = default;
    static core::Task<void> collect(std::weak_ptr<SnapDrag> weak, std::shared_ptr<bool> cancelled,
                                    TransformSnappingKey key, core::DocumentState state,
                                    std::unordered_set<core::LayerID> excluding);

    std::optional<core::TaskHandle> work_;
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
    bool collected_ = false;
};

namespace TransformSnapping {

using Edges = core::SnapEngine::Edges;

/// The layer edges of a document value, collected on a worker.
core::Task<Edges> layerEdges(core::DocumentState state, std::unordered_set<core::LayerID> excluding);
/// The cached edges when the cache holds that key.
std::optional<Edges> cachedEdges(const TransformSnappingKey& key);
/// Replaces the one cache entry.
void storeEdges(const TransformSnappingKey& key, Edges edges);
/// One item drawing every line across the visible area and the canvas; none without lines.
std::vector<core::OverlayItem> overlay(const std::vector<core::SnapLine>& lines, core::ToolContext& context);
/// Opaque magenta lines, 1 point wide.
const core::OverlayStyle& snapLineStyle();

} // namespace TransformSnapping

} // namespace tavrin::transform
