#pragma once
// The observable projection of one open document. Panels, inspectors, option
// bars, tools and the window bind to it rather than to the document value, so
// each is woken only when what it shows has changed. It holds the current
// document value (the session keeps no second copy), a flat set of published
// properties derived from it, one layer model per layer, the layer tree of
// the layers panel and the document's history model.
//
// Only the document session writes it: every change of the document value
// goes through `apply`, which writes a property only when its value changed
// and always bumps `revision`; the session's job runner writes
// `isBlockedByJob`; its history sync writes the history model's entries.
//
// Thread safety: main thread only, the lookups and the release included.
#include "Core/Extensibility/LayerViewModel.h"
#include "Core/History/HistoryModel.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Observation.h"

#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavrin::core {

class DocumentModel {
public:
    /// Creates the model for `state` and applies it with no previous value.
    explicit DocumentModel(DocumentState state);
    /// Tells the source registry that this document supplies its sources no more.
    ~DocumentModel();
    DocumentModel(const DocumentModel&) = delete;
    DocumentModel& operator=(const DocumentModel&) = delete;

    /// Brings the model up to `state`. `previous`, the value the document had
    /// before the change, only tells which layers' grids changed; with none
    /// every grid counts as new.
    void apply(const DocumentState& state, const DocumentState* previous);
    void apply(const DocumentState& state, const std::optional<DocumentState>& previous)
    {
        apply(state, previous ? &*previous : nullptr);
    }

    /// The layer model of a layer of the current value; null for any other
    /// identifier. Not an observed read: lists track `layerTree` or `revision`.
    std::shared_ptr<LayerViewModel> layer(const LayerID& id) const;

    /// This model's identity; the owner of the document's embedded sources.
    const QUuid& id() const { return id_; }
    /// The current document value; written only by `apply`.
    const DocumentState& state() const { return state_; }
    HistoryModel& history() { return history_; }
    const HistoryModel& history() const { return history_; }

    const CanvasInfo& canvas() const { return canvas_.get(); }
    /// Top-most layer first.
    const std::vector<LayerTreeItem>& layerTree() const { return layerTree_.get(); }
    const std::optional<LayerID>& activeLayerID() const { return activeLayerID_.get(); }
    LayerEditTarget activeEditTarget() const { return activeEditTarget_.get(); }
    const std::vector<LayerID>& selectedLayerIDs() const { return selectedLayerIDs_.get(); }
    const std::optional<PixelRect>& selectionBounds() const { return selectionBounds_.get(); }
    bool isQuickMaskActive() const { return isQuickMaskActive_.get(); }
    const std::optional<PixelRect>& quickMaskClipBounds() const { return quickMaskClipBounds_.get(); }
    bool isBlockedByJob() const { return isBlockedByJob_.get(); }
    /// Grows by one with every apply.
    std::int64_t revision() const { return revision_.get(); }

    /// Written by the session's job runner while a blocking job runs.
    void setBlockedByJob(bool blocked) { isBlockedByJob_.set(blocked); }

    const Observable<CanvasInfo>& canvasProperty() const { return canvas_; }
    const Observable<std::vector<LayerTreeItem>>& layerTreeProperty() const { return layerTree_; }
    const Observable<std::optional<LayerID>>& activeLayerIDProperty() const { return activeLayerID_; }
    const Observable<LayerEditTarget>& activeEditTargetProperty() const { return activeEditTarget_; }
    const Observable<std::vector<LayerID>>& selectedLayerIDsProperty() const { return selectedLayerIDs_; }
    const Observable<std::optional<PixelRect>>& selectionBoundsProperty() const { return selectionBounds_; }
    const Observable<bool>& isQuickMaskActiveProperty() const { return isQuickMaskActive_; }
    const Observable<std::optional<PixelRect>>& quickMaskClipBoundsProperty() const { return quickMaskClipBounds_; }
    const Observable<bool>& isBlockedByJobProperty() const { return isBlockedByJob_; }
    const Observable<std::int64_t>& revisionProperty() const { return revision_; }

    /// Whether the program handles layers of a kind; installed by the session.
    LayerViewModel::HandlerLookup handlerLookup;
    /// What a content handler reports about a payload; installed by the session.
    LayerViewModel::StatusLookup statusLookup;

    /// The tree of the layers panel for a bottom-up layer list.
    static std::vector<LayerTreeItem> makeTree(const std::vector<LayerNode>& nodes) { return makeLayerTree(nodes); }
    /// Whether a layer's grid changed between two values, without reading pixels.
    static bool gridChanged(const std::optional<TileGrid>& grid, const std::optional<TileGrid>& previous)
    {
        return LayerViewModel::gridChanged(grid, previous);
    }

private:
    QUuid id_;
    HistoryModel history_;
    DocumentState state_;
    std::unordered_map<LayerID, std::shared_ptr<LayerViewModel>> layerModels_;

    Observable<CanvasInfo> canvas_;
    Observable<std::vector<LayerTreeItem>> layerTree_;
    Observable<std::optional<LayerID>> activeLayerID_;
    Observable<LayerEditTarget> activeEditTarget_{LayerEditTarget::pixels};
    Observable<std::vector<LayerID>> selectedLayerIDs_;
    Observable<std::optional<PixelRect>> selectionBounds_;
    Observable<bool> isQuickMaskActive_{false};
    Observable<std::optional<PixelRect>> quickMaskClipBounds_;
    Observable<bool> isBlockedByJob_{false};
    Observable<std::int64_t> revision_{0};
};

} // namespace tavrin::core
