#pragma once
// The one road by which commands, dialogs and panels change a document's
// layer tree. Each operation turns one intention into exactly one history
// step of the document, or into none when a check of the committed value
// finds nothing to do. Operations build their localized undo title and
// symbol and leave the mechanics of the tree to `LayerOps`; they never touch
// the user interface and never record action steps (commands do that).
//
// An edit reads its targets from the working value it is handed, not from the
// value seen by its check. Errors of an edit pass through unchanged; the
// document then stays as it was and no step is added.
//
// The tasks of the operations refer to the actions value: keep it alive
// until they have finished.
//
// Thread safety: main thread only, like the document it edits.
#include "Features/Layers/Model/LayerOps.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Model/DocumentViewState.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {
class Adjustment;
}

namespace tavrin::layers {

class LayerActions {
public:
    using IDs = std::optional<std::vector<core::LayerID>>;

    explicit LayerActions(core::DocumentEditing& document) : document_(&document) {}
    core::DocumentEditing& document() const { return *document_; }

    // ---------------------------------------------------------------- creating
    /// A name given (an empty one too) is used as it is; none takes the next
    /// "Layer %lld" name. Opacity is clamped, pass-through becomes normal.
    core::Task<void> newLayer(std::optional<std::string> name, core::LayerBlendMode blendMode, float opacity,
                              bool clipped);
    core::Task<void> newGroup(std::optional<std::string> name, core::LayerBlendMode blendMode, float opacity);
    core::Task<void> newSolidFillLayer(core::RGBAColor color, std::optional<std::string> name,
                                       core::LayerBlendMode blendMode, float opacity);
    /// Titled and pictured by the adjustment's descriptor; the layer carries
    /// the adjustment's default settings.
    core::Task<void> newAdjustmentLayer(std::shared_ptr<const core::Adjustment> adjustment);
    core::Task<void> duplicate(std::optional<std::string> name);
    core::Task<void> layerViaCopy();
    core::Task<void> layerViaCut();
    core::Task<void> group(std::optional<std::string> name);
    core::Task<void> ungroup();

    /// What differs between a changed value and the one it came from in the
    /// active and selected layers, the edit target and the disclosure of
    /// groups present in both; none when nothing of that differs.
    static std::optional<core::DocumentViewState> viewState(const core::DocumentState& changed,
                                                            const core::DocumentState& original);

    // ---------------------------------------------------------------- structure and properties
    /// Refuses with "the last layer" when nothing would remain or nothing is listed.
    core::Task<void> remove(IDs ids);
    core::Task<void> removeHidden();
    core::Task<void> move(std::vector<core::LayerID> ids, core::LayerTreePosition to);
    core::Task<void> arrange(LayerOps::ArrangeOp op);
    core::Task<void> setVisible(bool visible, std::vector<core::LayerID> ids);
    core::Task<void> toggleVisibility(core::LayerID id);
    /// The visibility map to hand back when the solo ends; none when it ended.
    core::Task<std::optional<LayerOps::SoloMemory>> toggleSolo(core::LayerID id,
                                                               std::optional<LayerOps::SoloMemory> previous);
    core::Task<void> toggleLock(core::LayerLocks locks, IDs ids);
    core::Task<void> setOpacity(float opacity, IDs ids);
    core::Task<void> setBlendMode(core::LayerBlendMode mode, IDs ids);
    core::Task<void> rename(core::LayerID id, std::string name);
    core::Task<void> setProperties(core::LayerID id, std::string name, core::LayerBlendMode blendMode, float opacity);
    core::Task<void> toggleClipping();
    core::Task<void> mergeDown();
    core::Task<void> mergeVisible();
    core::Task<void> mergeVisibleToNew();
    core::Task<void> mergeSelectedToNew();
    core::Task<void> flatten();
    core::Task<void> rasterize();

    // ---------------------------------------------------------------- masks, selection, styles
    /// Without a source: the selection's mask, or all revealed without a selection.
    core::Task<void> addMask(std::optional<LayerOps::MaskSource> source, std::optional<core::LayerID> layer);
    core::Task<void> deleteMask(std::optional<core::LayerID> layer);
    core::Task<void> applyMask(std::optional<core::LayerID> layer);
    core::Task<void> invertMask(std::optional<core::LayerID> layer);
    core::Task<void> toggleMaskEnabled(std::optional<core::LayerID> layer);
    core::Task<void> selectionFromLayer(core::LayerID layer, core::SelectionMode mode);
    core::Task<void> setStyleEnabled(bool enabled, std::int64_t index, core::LayerID layer);
    core::Task<void> deleteStyle(std::int64_t index, core::LayerID layer);
    core::Task<void> deleteAllStyles(core::LayerID layer);
    core::Task<void> moveStyle(std::int64_t from, std::int64_t to, core::LayerID layer);

private:
    core::Task<void> run(core::LocalizedString title, std::string symbol, core::HistoryKind kind,
                         core::DocumentEditing::Body body);
    core::Task<void> changeStyles(core::LocalizedString title, std::string symbol,
                                  std::function<bool(core::DocumentState&)> change);
    core::LayerID maskTarget(const std::optional<core::LayerID>& layer) const;

    core::DocumentEditing* document_;
};

/// The refusal of deleting every layer: "Not supported: the last layer".
core::EditError lastLayerRefusal();

} // namespace tavrin::layers
