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

#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavrin::core {
class RecordedTarget;
}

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

} // namespace LayerOps

} // namespace tavrin::layers
