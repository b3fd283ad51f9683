#pragma once
// The object behind the layers panel's list. It turns the document's layer
// tree into rows (layers with their style rows before their children), keeps
// them in step with the document through three change stamps per revision
// (styles rebuild the rows; frames and label colours refresh the visible
// rows only), hands the rows' selection and expansion to the document as view
// state (never an undo step) and sets the list back to what the document
// holds, gives visible rows their cells from a pool (at most `newRowsPerPass`
// new ones per turn of the event loop, placeholders refilled by a queued
// call), asks for thumbnails, and judges and performs row drops.
//
// The document is held weakly: once it has gone, the next rebuild empties the
// list and every operation that needs it does nothing.
//
// Thread safety: main thread only.
#include "Features/Layers/Model/FrameOps.h"
#include "Features/Layers/Panel/LayerOutlineItems.h"
#include "Features/Layers/Panel/LayersUI.h"
#include "Features/Layers/Panel/ThumbnailCache.h"

#include "Core/Model/DocumentState.h"
#include "Core/Support/Observation.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QMimeData;
class QWidget;

namespace tavrin::core {
class DocumentEditing;
class DocumentModel;
class DocumentSession;
class LayerViewModel;
class PanelContext;
class CommandContext;
struct LayerTreeItem;
} // namespace tavrin::core

namespace tavrin::layers {

class LayerOutlineModel;
class LayerOutlineView;
class LayerPanelInteraction;
class LayerRowCell;
class LayerRowPlaceholder;
class LayerStyleRowCell;

class LayerOutlineController : public QObject {
public:
    /// `newRowsPerPass` is raised to at least 1; none means no limit.
    LayerOutlineController(core::PanelContext& context, const std::shared_ptr<core::DocumentSession>& document,
                           std::optional<int> newRowsPerPass);
    ~LayerOutlineController() override;

    core::PanelContext& context() const { return context_; }
    /// The document; null once it has gone.
    core::DocumentEditing* document() const;
    /// The document's session, kept alive by the caller while it works; null once it has gone.
    std::shared_ptr<core::DocumentSession> session() const { return document_.lock(); }
    /// The document's observable model; null once the document has gone.
    core::DocumentModel* model() const;
    /// The observable model the list follows (kept by the controller).
    std::shared_ptr<core::DocumentModel> sharedModel() const { return documentModel_; }
    /// The list view, owned by whoever embeds it (the panel).
    LayerOutlineView* outline() const { return outline_; }
    LayerOutlineModel& itemModel() const { return *model_; }
    ThumbnailCache& thumbnails() const { return *thumbnails_; }
    /// Made on first use, kept from then on.
    LayerPanelInteraction& interaction();

    const std::vector<std::shared_ptr<LayerItem>>& roots() const { return roots_; }
    bool isSyncing() const { return isSyncing_; }

    /// Rebuilds every row from the document.
    void reload();
    /// Brings the frame state and label colour of the visible rows up to date.
    void refreshFrameBadges();
    /// Sets the list's selection from the document (and scrolls the active layer into view).
    void syncSelection();
    /// The shown cell of a layer's row; none is made.
    LayerRowCell* cell(const core::LayerID& id) const;
    /// The widget shown on an item's row (cell or placeholder); none is made.
    QWidget* shownWidget(const OutlineItem* item) const;
    LayerItem* item(const core::LayerID& id) const;
    int styleCount(const core::LayerID& id) const;
    /// Expands or collapses a layer's row from its style badge.
    void toggleStyleList(const core::LayerID& id);
    /// Shows the cached thumbnails of a row at once and asks for fresh ones.
    void requestThumbnails(const core::LayerViewModel& model, LayerRowCell& cell);
    std::vector<std::shared_ptr<LayerStyleItem>> styleItems(const core::LayerID& id,
                                                            const std::vector<std::shared_ptr<LayerStyleItem>>& reusing,
                                                            const core::DocumentState* state) const;

    // ---------------------------------------------------------------- the list's notifications
    /// The list's selection changed; `clickedRow` is the row of the click that caused it, or -1.
    void selectionChanged(int clickedRow);
    void expansionChanged(const OutlineItem* item, bool expanded);

    // ---------------------------------------------------------------- cells
    /// Gives every visible row its widget and takes the others back into the pool.
    void layoutCells();
    /// New layer row cells made so far (for tests and the probe).
    int cellsMade() const { return cellsMade_; }
    /// Rebuilds of the rows so far (for tests and the probe).
    int reloadCount() const { return reloadCount_; }
    int placeholdersShown() const;

    // ---------------------------------------------------------------- dragging
    /// The ids a drag carries that the document has, in the drag's order.
    std::vector<core::LayerID> draggedIDs(const QMimeData* data) const;
    /// Whether a drop from `source` onto `item` (null: the top level) at
    /// `childIndex` (-1: onto the item) is taken as a move.
    bool validateDrop(const QMimeData* data, const QObject* source, const OutlineItem* item, int childIndex) const;
    /// Performs the drop as one "Layer Order" step; false when refused.
    bool acceptDrop(const QMimeData* data, const OutlineItem* item, int childIndex);

private:
    struct DropTarget {
        std::optional<core::LayerID> parent;
        std::optional<std::int64_t> displayIndex;
    };
    std::optional<DropTarget> dropTarget(const OutlineItem* item, int childIndex,
                                         const core::DocumentState& state) const;
    std::shared_ptr<LayerItem> make(const core::LayerTreeItem& entry, LayerItem* parent, int row,
                                    std::unordered_map<core::LayerID, std::shared_ptr<LayerItem>>& into,
                                    const core::DocumentState* state);
    void restoreExpansion(const std::vector<core::LayerTreeItem>& entries);
    void armTree();
    void armSelection();
    void armRevision();
    void stampCheck();
    void storeStamps(const core::DocumentState& state);
    void keepStampInputs(const core::DocumentState& state);
    bool stampInputsKept(const core::DocumentState& state) const;
    void refreshBadges(LayerRowCell& cell, const core::DocumentState& state);
    QWidget* viewFor(OutlineItem& item);
    void countNewRow();
    void scheduleRefill();
    void recycle(QWidget* widget);
    void recycleAll();
    std::vector<OutlineItem*> visibleItems() const;

    core::PanelContext& context_;
    std::weak_ptr<core::DocumentSession> document_;
    std::shared_ptr<core::DocumentModel> documentModel_;
    QPointer<LayerOutlineView> outline_;
    std::unique_ptr<LayerOutlineModel> model_;
    std::unique_ptr<ThumbnailCache> thumbnails_;
    std::unique_ptr<LayerPanelInteraction> interaction_;
    std::vector<std::shared_ptr<LayerItem>> roots_;
    std::unordered_map<core::LayerID, std::shared_ptr<LayerItem>> items_;
    bool isSyncing_ = false;
    std::uint64_t styleStamp_ = 0, frameStamp_ = 0, labelStamp_ = 0;
    // What the stamps were last taken from: while the layers' identifiers,
    // kinds, extensions and effects and the document's sources stay so, the
    // stamps cannot differ, and a change of, say, opacity skips hashing them.
    std::optional<std::vector<core::LayerNode>> stampLayers_;
    std::unordered_set<core::SourceID> stampSources_;
    bool stampCheckScheduled_ = false;
    std::optional<int> newRowsPerPass_;
    int newRowsThisPass_ = 0;
    bool passResetScheduled_ = false;
    bool deferredFlushScheduled_ = false;
    bool layoutScheduled_ = false;
    int cellsMade_ = 0;
    int reloadCount_ = 0;
    /// The widget shown on each visible row.
    std::unordered_map<const OutlineItem*, QWidget*> shown_;
    std::vector<LayerRowCell*> rowPool_;
    std::vector<LayerStyleRowCell*> stylePool_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last, so it is cancelled before anything its observer reads goes.
    core::Subscription revisionWatch_;
};

} // namespace tavrin::layers
