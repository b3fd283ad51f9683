#pragma once
// The decisions every layer command starts with, as pure functions of a
// document value: which layers a command acts on, where a new layer goes,
// which layer is the background, and how selecting changes the active and
// selected layers. Later groups of layer operations (creating, merging,
// arranging, masks, properties) join this namespace.
//
// Two orders of the tree are used. Tree order is `DocumentState::allNodes`:
// each node before its children, every list from index 0 (the bottom) up.
// Display order is the order of rows in the layers panel: every list from the
// top down, each node before its children, into collapsed groups too.
//
// The targets of a document are the entries of `selectedLayerIDs` that still
// exist, in selection order; when none remains, the active layer alone if it
// exists. The top-level targets are those without an ancestor group among the
// targets, in tree order: operations that move, delete, duplicate or group
// layers use them, operations that set a property of each layer use all
// targets.
//
// Only `stepTargets` and `applyRecordedSelection` throw; every other function
// accepts any state and drops ids that no longer exist.
//
// Thread safety: no state of its own; call from any thread on a value the
// caller owns.
#include "Core/Model/DocumentState.h"
#include "Core/Support/Task.h"
#include "Features/Layers/Content/GradientFillModel.h"
#include "Features/Layers/Model/LayerMetadata.h"

#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavrin::core {
class Adjustment;
class EditContext;
class RecordedTarget;
struct Selection;
} // namespace tavrin::core

namespace tavrin::layers {

struct RecordedLayerSelection;

namespace LayerOps {

using core::DocumentState;
using core::LayerID;

/// A parent (none for the top level) and its members among the top-level targets.
struct ParentTargets {
    std::optional<LayerID> parent;
    std::vector<LayerID> members;

    bool operator==(const ParentTargets&) const = default;
};

// ---------------------------------------------------------------- targets

std::vector<LayerID> targets(const DocumentState& state);
/// In tree order, not in selection order.
std::vector<LayerID> topLevelTargets(const DocumentState& state);
/// The top-level targets by parent, parents in the order first met, members in tree order.
std::vector<ParentTargets> targetsByParent(const DocumentState& state);
/// The layers a replayed step acts on: the top-level targets (possibly none)
/// for the document and the active layer, otherwise the one layer the target
/// resolves to. Throws the resolution's errors, and EditError::layerNotFound
/// when it resolves to nothing (always for the selection).
std::vector<LayerID> stepTargets(const core::RecordedTarget& target, const DocumentState& state);
/// Whether a group above `layer` (the layer itself not counted) is in `set`.
bool hasAncestor(const LayerID& layer, const std::unordered_set<LayerID>& set, const DocumentState& state);
/// Whether a layer would survive deleting `ids` with their contents; false for no ids.
bool canDelete(const std::vector<LayerID>& ids, const DocumentState& state);
/// Every node whose own visibility is off, in tree order.
std::vector<LayerID> hiddenLayerIDs(const DocumentState& state);

// ---------------------------------------------------------------- orders and places

std::vector<LayerID> displayOrder(const DocumentState& state);
/// Where a new layer, group or fill layer goes: inside an expanded active
/// group on top, otherwise above the active layer in its own list, and on top
/// of everything without an active layer.
core::LayerTreePosition insertionPosition(const DocumentState& state);
/// The bottom top-level layer when it is a pixel layer named exactly
/// "Background", "Hintergrund" or the localized background name.
std::optional<LayerID> backgroundLayerID(const DocumentState& state);
/// Every layer in tree order except the background layer.
std::vector<LayerID> allSelectableLayerIDs(const DocumentState& state);

// ---------------------------------------------------------------- selecting

/// Selects the existing `ids` (in order, duplicates kept) with `active`, or
/// else the last of them, as the active layer. The active layer is always
/// selected; a change of active layer sends edits to its pixels.
void select(const std::vector<LayerID>& ids, const std::optional<LayerID>& active, DocumentState& state);
/// Selects every selectable layer; keeps the active layer when it is among
/// them, otherwise makes the last of them active.
void selectAll(DocumentState& state);
/// Replays a recorded selection. Throws (changing nothing) when a target no
/// longer resolves or a replace, add or range resolves to no layer.
void applyRecordedSelection(const RecordedLayerSelection& selection, DocumentState& state);
/// Whether a row lies above (`up`) or below the active layer's row; without
/// an active row, whether there is any layer.
bool canSelectAdjacent(bool up, const DocumentState& state);
/// Makes the row above or below the active one the only selected and active
/// layer; without an active row, the topmost row.
void selectAdjacent(bool up, DocumentState& state);

// ---------------------------------------------------------------- creating and copying

/// The optional properties adjustment-layer commands carry beside the
/// adjustment's content; an absent field leaves the property as it is.
struct AdjustmentLayerProperties {
    std::optional<core::LayerBlendMode> blendMode;
    std::optional<float> opacity;
    std::optional<bool> isClipped;
    std::optional<LayerLabelColor> labelColor;

    bool operator==(const AdjustmentLayerProperties&) const = default;
};

/// An opacity that is not finite becomes 1, then it is clamped to 0…1.
float sanitizedOpacity(float opacity);

/// The stored default parameters of an adjustment type, tagged with its id
/// and current version; throws when they cannot be encoded.
core::OpaqueContent defaultContent(const core::Adjustment& adjustment);
/// A new adjustment layer with the type's default parameters, named after its
/// title, with an enabled, linked mask that reveals everything; inserted where
/// new layers go and made active. Throws as `defaultContent`, changing nothing.
LayerID addAdjustmentLayer(const core::Adjustment& adjustment, DocumentState& state);

/// A new empty pixel layer, inserted where new layers go and made active.
/// Pass-through becomes normal; clipping is kept only with a layer below.
LayerID addPixelLayer(const std::optional<std::string>& name, core::LayerBlendMode blendMode, float opacity,
                      bool clipped, DocumentState& state);
/// A new empty group, expanded, under `name` (used as given, also when empty;
/// the next "Group %lld" name without one), inserted where new layers go and
/// made active. Groups keep any mode, pass-through included.
LayerID addGroup(const std::optional<std::string>& name, core::LayerBlendMode blendMode, float opacity,
                 DocumentState& state);
/// A new solid colour fill layer of the sanitized colour under `name` (used as
/// given; the next "Color Fill %lld" name without one), with an enabled,
/// linked mask of density 1; fill and mask grids store no tiles. Inserted where
/// new layers go and made active. Throws, changing nothing, when the colour
/// cannot be stored.
LayerID addSolidFillLayer(const core::RGBAColor& color, const std::optional<std::string>& name,
                          core::LayerBlendMode blendMode, float opacity, DocumentState& state);
/// A copy of `node` under a fresh id (its children too), recording every
/// copied node's pixels (shared, not copied) in `pixels`.
core::LayerNode deepCopy(const core::LayerNode& node, const DocumentState& from,
                         std::unordered_map<LayerID, core::LayerPixels>& pixels);
/// Copies each existing layer above itself; selects the copies, the last active.
std::vector<LayerID> duplicate(const std::vector<LayerID>& ids, const std::optional<std::string>& name,
                               DocumentState& state);
/// The pixels of a pixel or content layer inside the selection, weighted by
/// its coverage; transparent elsewhere.
core::Task<core::TileGrid> selectedPixels(core::LayerNode node, core::Selection selection, const DocumentState& state,
                                          core::EditContext& edit);
core::Task<void> layerViaCopy(DocumentState& state, core::EditContext& edit, std::optional<std::string> name);
core::Task<void> layerViaCut(DocumentState& state, core::EditContext& edit);

// ---------------------------------------------------------------- properties

void setVisible(bool visible, const std::vector<LayerID>& ids, DocumentState& state);
/// Pass-through is stored only in groups; other layers get normal.
void setBlendMode(core::LayerBlendMode mode, const std::vector<LayerID>& ids, DocumentState& state);
void setOpacity(float opacity, const std::vector<LayerID>& ids, DocumentState& state);
void setFillOpacity(float opacity, const std::vector<LayerID>& ids, DocumentState& state);
void setLocks(core::LayerLocks locks, const std::vector<LayerID>& ids, DocumentState& state);
/// Removes the flags when every listed layer carries them all, else adds them.
void toggleLock(core::LayerLocks flags, const std::vector<LayerID>& ids, DocumentState& state);
bool isFullyLocked(const DocumentState& state);
/// Keeps the old name when the trimmed new one is blank.
void rename(const LayerID& id, const std::string& name, DocumentState& state);

/// The visibility every layer had before a solo.
using SoloMemory = std::unordered_map<LayerID, bool>;
/// Solos the layer (answering the memory to hand back next time), or, when
/// the document is soloed on it, restores `previous` and answers none.
std::optional<SoloMemory> toggleSolo(const LayerID& id, const std::optional<SoloMemory>& previous,
                                     DocumentState& state);

void toggleClipping(DocumentState& state);
bool canToggleClipping(const DocumentState& state);
/// Unclips the lowest layer of every sibling list.
void normalizeClipping(DocumentState& state);

std::vector<LayerID> rasterizableTargets(const DocumentState& state, const std::optional<std::string>& contentType);
core::Task<void> rasterize(DocumentState& state, core::EditContext& edit, std::optional<std::string> requiring);
void setAdjustmentContent(const core::OpaqueContent& content, const std::optional<std::string>& name,
                          const AdjustmentLayerProperties& properties, const LayerID& id, DocumentState& state);
/// Replaces a gradient fill layer's gradient (sanitized) and its pixels;
/// throws EditError::unsupported for any other layer.
core::Task<void> setGradientFill(GradientFillModel model, LayerID id, DocumentState& state, core::EditContext& edit);
void setSolidFillColor(const core::RGBAColor& color, const LayerID& id, DocumentState& state);

// ---------------------------------------------------------------- merging

enum class MergeKind : std::uint8_t { layers, group, down, none };

MergeKind mergeKind(const DocumentState& state);
core::Task<void> mergeDown(DocumentState& state, core::EditContext& edit);
core::Task<void> mergeSelected(DocumentState& state, core::EditContext& edit);
core::Task<void> mergeGroup(LayerID group, DocumentState& state, core::EditContext& edit);
core::Task<void> mergeVisible(DocumentState& state, core::EditContext& edit);
core::Task<void> mergeVisibleToNew(DocumentState& state, core::EditContext& edit);
core::Task<void> mergeSelectedToNew(DocumentState& state, core::EditContext& edit);
/// The tile bounds of the node's colour grid and those of its descendants.
std::optional<core::PixelRect> occupiedBounds(const core::LayerNode& node, const DocumentState& state);
/// The canvas united with every node's occupied bounds.
core::PixelRect mergeBounds(const std::vector<core::LayerNode>& nodes, const DocumentState& state);

// ---------------------------------------------------------------- grouping and arranging
// Every change of the tree's shape below ends by unclipping the lowest layer
// of every list; none of them looks at locks.

enum class ArrangeOp : std::uint8_t { bringToFront, bringForward, sendBackward, sendToBack };

/// Groups the top-level targets under `name` (used as given, also when empty;
/// the next numbered group name without one), where the topmost of them
/// stood; the group becomes the only selected and active layer. None, with no
/// change, when there are no targets.
std::optional<LayerID> groupTargets(const std::optional<std::string>& name, DocumentState& state);
/// The same for the layers recorded targets resolve to (throwing, with no
/// change, as the resolution does), those inside another of them left out.
std::optional<LayerID> groupLayers(const std::vector<core::RecordedTarget>& targets,
                                   const std::optional<std::string>& name, DocumentState& state);
/// The top-level targets that are groups, in tree order.
std::vector<LayerID> groupsAmongTargets(const DocumentState& state);
/// Dissolves every group among the targets; their children become the
/// selection, the topmost child of the last group active.
void ungroupTargets(DocumentState& state);
/// Moves the top-level targets within their own lists; keeps the selection,
/// the active layer and the edit target.
void arrange(ArrangeOp op, DocumentState& state);
bool canArrange(ArrangeOp op, const DocumentState& state);
/// Moves the layer to `index` among its siblings (0 the bottom; past the end
/// the top; negative the bottom); true when it moved.
bool moveToIndex(const LayerID& id, std::int64_t index, DocumentState& state);
/// Where a drop of `moving` in the layers panel puts them: onto the row of
/// `parent` without a display index, or at a display index (rows counted
/// from the top) among the parent's rows or the top level's. None when the
/// drop is not allowed (into a moving group or below it, onto a non-group).
std::optional<core::LayerTreePosition> dropPosition(const std::unordered_set<LayerID>& moving,
                                                    const std::optional<LayerID>& parent,
                                                    const std::optional<std::int64_t>& displayIndex,
                                                    const DocumentState& state);
/// Changes nothing when the node is not a group or already has the flag.
void setExpanded(bool expanded, const LayerID& group, DocumentState& state);

// ---------------------------------------------------------------- masks
// A layer has a mask when both its node's mask settings and its mask grid
// are there. A new mask is enabled, linked and of density 1; adding one to the
// active layer makes the mask the edit target, removing one the pixels.

enum class MaskSource : std::uint8_t { revealAll, hideAll, revealSelection, hideSelection, fromTransparency };

/// Gives the layer a new mask, replacing one it has. From transparency (pixel
/// layers whose pixels may be edited only), the layer's alpha becomes the
/// mask and its pixels inside their bounds become opaque with their straight
/// colours. Throws layerNotFound, emptySelection (selection sources without a
/// selection), needsRasterize, notPixelLayer or layerLocked, changing nothing.
core::Task<void> addMask(MaskSource source, LayerID id, DocumentState& state, core::EditContext& edit);
/// Removes the mask; a layer without one, or a missing layer, is left alone.
void deleteMask(const LayerID& id, DocumentState& state);
/// Multiplies the mask, weighed by its density, into the layer's pixels and
/// removes it, whether or not it is enabled. Throws noMask, notPixelLayer,
/// needsRasterize or layerLocked.
core::Task<void> applyMask(LayerID id, DocumentState& state, core::EditContext& edit);
/// Every mask value v becomes 1 − v; throws noMask without a mask grid.
core::Task<void> invertMask(LayerID id, DocumentState& state, core::EditContext& edit);
/// Copies the mask of `from` with its settings onto `to`. Throws
/// layerNotFound, noMask (the source has none) or layerLocked (`to` locked entirely).
void duplicateMask(const LayerID& from, const LayerID& to, DocumentState& state);
void setMaskEnabled(bool enabled, const LayerID& id, DocumentState& state);
/// Clamped to 0…1; a value that is not finite counts as 1.
void setMaskDensity(float density, const LayerID& id, DocumentState& state);
/// Makes the layer active if it is not; the mask becomes the edit target only
/// when asked for and the layer has a mask grid.
void setEditTarget(core::LayerEditTarget target, const LayerID& id, DocumentState& state);
/// Selects by the layer: a group by the alpha of its own composite over the
/// canvas, an adjustment layer by its mask (everything without one), other
/// layers by the alpha of their pixels. Throws layerNotFound.
core::Task<void> selectionFromLayer(LayerID id, core::SelectionMode mode, DocumentState& state,
                                    core::EditContext& edit);
bool hasMask(const std::optional<LayerID>& id, const DocumentState& state);
bool canAddMask(MaskSource source, const std::optional<LayerID>& id, const DocumentState& state);
bool canApplyMask(const std::optional<LayerID>& id, const DocumentState& state);

/// Each recorded target resolved in order, duplicates kept; the first that
/// fails or resolves to no layer throws (EditError::layerNotFound).
/// Private to these operations.
std::vector<LayerID> resolveAll(const std::vector<core::RecordedTarget>& targets, const DocumentState& state);

} // namespace LayerOps

} // namespace tavrin::layers
