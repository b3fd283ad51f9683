#pragma once
// The complete value of one open document: canvas, layer tree with the grids
// of each layer, selection and quick mask, active and selected layers,
// guides, saved selections, metadata, embedded sources and holdpoints.
//
// It is a plain value: copying it copies no pixels (tiles are immutable and
// shared, the tree's larger parts are copy-on-write). Every edit receives a
// copy, changes it and hands it back.
//
// Layer lists run bottom to top (index 0 is the lowest layer). Tree order is
// pre-order: a node, then its children in tree order, then the next sibling.
//
// Thread safety: a value; each holder owns its copy and may use it on any
// thread. `addSource` also touches the process-wide source availability.
#include "Core/Model/HistoryHoldpoint.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/DocumentSources.h"
#include "Core/Model/Guides.h"
#include "Core/Model/LayerPixelMap.h"
#include "Core/Model/Layers.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Model/Selection.h"

#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavrin::core {

struct DocumentState {
    CanvasInfo canvas;
    std::vector<LayerNode> layers;
    LayerPixelMap pixels;
    std::optional<Selection> selection;
    bool isQuickMaskActive = false;
    std::optional<Selection> quickMaskClip;
    /// The selection the last deselection dropped, kept so it can be restored.
    std::optional<Selection> lastSelection;
    std::optional<LayerID> activeLayerID;
    LayerEditTarget activeEditTarget = LayerEditTarget::pixels;
    /// In selection order; not de-duplicated.
    std::vector<LayerID> selectedLayerIDs;
    std::vector<Guide> guides;
    bool guidesLocked = false;
    std::vector<SavedSelection> savedSelections;
    std::map<std::string, OpaqueContent> metadata;
    std::unordered_map<SourceID, DocumentSource> sources;
    std::vector<DocumentHoldpoint> holdpoints;
    std::optional<QUuid> currentHoldpointID;

    /// The active layer is `activeLayerID` when given, otherwise the topmost
    /// root-level node (possibly a group), otherwise none.
    DocumentState(CanvasInfo canvas, std::vector<LayerNode> layers, LayerPixelMap pixels,
                  std::optional<Selection> selection = std::nullopt,
                  std::optional<LayerID> activeLayerID = std::nullopt);

    // ---------------------------------------------------------------- reading
    std::optional<LayerNode> node(const LayerID& id) const;
    /// The node itself, without a copy; nullptr when absent.
    const LayerNode* findNode(const LayerID& id) const;
    std::optional<LayerNode> activeLayer() const;
    std::vector<LayerNode> allNodes() const;
    std::vector<LayerID> allLayerIDs() const;
    std::optional<LayerID> parent(const LayerID& id) const;
    struct Siblings {
        std::vector<LayerNode> list;
        std::size_t index = 0;
    };
    std::optional<Siblings> siblings(const LayerID& id) const;
    std::optional<LayerNode> layerBelow(const LayerID& id) const;
    /// The layer and every group above it exist and are visible.
    bool isEffectivelyVisible(const LayerID& id) const;
    /// The sources that frame layers name (payloads that do not decode are skipped).
    std::unordered_set<SourceID> usedSourceIDs() const;

    static const LayerNode* find(const LayerID& id, const std::vector<LayerNode>& list);
    /// Not found: nullopt. Found: the id of its parent group (nullopt at the root).
    static std::optional<std::optional<LayerID>> findParent(const LayerID& id, const std::vector<LayerNode>& list,
                                                            const std::optional<LayerID>& parent = std::nullopt);

    // ---------------------------------------------------------------- changing
    /// Sets the active layer (unchecked), selects only it and targets its pixels.
    void setActiveLayer(const std::optional<LayerID>& id);
    /// Stores the source (replacing one with its id) and marks it available.
    void addSource(const DocumentSource& source);

    // ---------------------------------------------------------------- holdpoints
    /// Takes a snapshot of this value (with an empty holdpoint list) and makes
    /// it current. Throws EditError::tooLarge at the limit, changing nothing.
    DocumentHoldpoint addHoldpoint(const std::optional<std::string>& name);
    std::int64_t nextHoldpointNumber() const;
    bool renameHoldpoint(const QUuid& id, const std::optional<std::string>& name);
    [[nodiscard]] std::optional<DocumentHoldpoint> holdpoint(const QUuid& id) const;
    [[nodiscard]] std::optional<DocumentHoldpoint> holdpoint(std::string_view named) const;
    /// Becomes the snapshot, keeping today's holdpoint list; the restored one becomes current.
    bool restoreHoldpoint(const QUuid& id);
    bool removeHoldpoint(const QUuid& id);
    [[nodiscard]] std::optional<DocumentHoldpoint> currentHoldpoint() const;

    // ---------------------------------------------------------------- tree edits
    using NodeChange = std::function<void(LayerNode&)>;
    /// Stores the pixels under the node's id, then places the node.
    void insert(const LayerNode& node, const LayerPixels& pixels, const LayerTreePosition& at);
    /// Changes the node with that id in place, wherever it is; nothing when absent.
    void update(const LayerID& id, const NodeChange& change);
    /// Removes the nodes with their subtrees and pixels; repairs active and selected layers.
    void remove(const std::vector<LayerID>& ids);
    /// Moves the nodes (with their subtrees); a move relative to a moving node changes nothing.
    void move(const std::vector<LayerID>& ids, const LayerTreePosition& to);
    /// Wraps the nodes in a new pass-through group standing where the last member stood.
    LayerID group(const std::vector<LayerID>& ids, const std::string& name);
    /// Replaces a group by its children.
    void ungroup(const LayerID& id);
    /// Whether any group above the layer is in `set`.
    bool hasAncestor(const std::unordered_set<LayerID>& set, const LayerID& id) const;

    static bool update(const LayerID& id, std::vector<LayerNode>& list, const NodeChange& change);
    /// Inserts next to `reference` (offset 0 below it, 1 above it), searching this level first.
    static bool insert(const LayerNode& node, const LayerID& reference, int offset, std::vector<LayerNode>& list);
    /// Appends as the topmost child of the group `group`.
    static bool appendChild(const LayerNode& node, const LayerID& group, std::vector<LayerNode>& list);
    [[nodiscard]] static std::vector<LayerNode> removing(const std::unordered_set<LayerID>& ids, const std::vector<LayerNode>& list);
};

/// The immutable snapshot of a holdpoint, shared by every copy of it.
struct HoldpointContent {
    DocumentState state;
};

/// The snapshot's canvas and its number of layers (groups and their contents counted).
const CanvasInfo& holdpointCanvas(const DocumentHoldpoint& holdpoint);
std::size_t holdpointLayerCount(const DocumentHoldpoint& holdpoint);

} // namespace tavrin::core
