#include "Features/Layers/Model/LayerOps.h"

#include "Features/Layers/Actions/RecordedLayerSelection.h"

#include "Core/Actions/RecordedTarget.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/CoreStrings.h"

#include <algorithm>

namespace tavrin::layers::LayerOps {

using core::LayerEditTarget;
using core::LayerNode;
using core::LayerTreePosition;

namespace {

std::unordered_set<LayerID> layerOpsIDSet(const std::vector<LayerID>& ids)
{
    return std::unordered_set<LayerID>(ids.begin(), ids.end());
}

void layerOpsCollectDisplayOrder(const std::vector<LayerNode>& list, std::vector<LayerID>& out)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        out.push_back(it->id);
        layerOpsCollectDisplayOrder(it->children(), out);
    }
}

/// `first` unchanged, then the ids of `second` not yet listed, in their order.
std::vector<LayerID> layerOpsUnion(const std::vector<LayerID>& first, const std::vector<LayerID>& second)
{
    std::vector<LayerID> result = first;
    std::unordered_set<LayerID> seen = layerOpsIDSet(first);
    for (const LayerID& id : second)
        if (seen.insert(id).second) result.push_back(id);
    return result;
}

/// The rows of display order from `from` to `to`, both included; `to` alone
/// when either is not found.
std::vector<LayerID> layerOpsRange(const std::optional<LayerID>& from, const LayerID& to, const DocumentState& state)
{
    const std::vector<LayerID> order = displayOrder(state);
    const auto end = std::find(order.begin(), order.end(), to);
    if (!from || end == order.end()) return {to};
    const auto start = std::find(order.begin(), order.end(), *from);
    if (start == order.end()) return {to};
    const auto [low, high] = std::minmax(start, end);
    return std::vector<LayerID>(low, high + 1);
}

std::optional<std::size_t> layerOpsActiveRow(const std::vector<LayerID>& order, const DocumentState& state)
{
    if (!state.activeLayerID) return std::nullopt;
    const auto it = std::find(order.begin(), order.end(), *state.activeLayerID);
    if (it == order.end()) return std::nullopt;
    return std::size_t(it - order.begin());
}

} // namespace

std::vector<LayerID> resolveAll(const std::vector<core::RecordedTarget>& targets, const DocumentState& state)
{
    std::vector<LayerID> ids;
    ids.reserve(targets.size());
    for (const core::RecordedTarget& target : targets) {
        const std::optional<LayerID> id = target.resolve(state);
        if (!id) throw core::EditError::layerNotFound();
        ids.push_back(*id);
    }
    return ids;
}

// ---------------------------------------------------------------- targets

std::vector<LayerID> targets(const DocumentState& state)
{
    const std::unordered_set<LayerID> all = layerOpsIDSet(state.allLayerIDs());
    std::vector<LayerID> kept;
    for (const LayerID& id : state.selectedLayerIDs)
        if (all.contains(id)) kept.push_back(id);
    if (kept.empty() && state.activeLayerID && all.contains(*state.activeLayerID)) return {*state.activeLayerID};
    return kept;
}

bool hasAncestor(const LayerID& layer, const std::unordered_set<LayerID>& set, const DocumentState& state)
{
    std::optional<LayerID> parent = state.parent(layer);
    while (parent) {
        if (set.contains(*parent)) return true;
        parent = state.parent(*parent);
    }
    return false;
}

std::vector<LayerID> topLevelTargets(const DocumentState& state)
{
    const std::unordered_set<LayerID> set = layerOpsIDSet(targets(state));
    std::vector<LayerID> result;
    if (set.empty()) return result;
    for (const LayerID& id : state.allLayerIDs())
        if (set.contains(id) && !hasAncestor(id, set, state)) result.push_back(id);
    return result;
}

std::vector<ParentTargets> targetsByParent(const DocumentState& state)
{
    std::vector<ParentTargets> result;
    for (const LayerID& id : topLevelTargets(state)) {
        const std::optional<LayerID> parent = state.parent(id);
        auto it = std::find_if(result.begin(), result.end(), [&](const ParentTargets& p) { return p.parent == parent; });
        if (it == result.end()) {
            result.push_back({parent, {}});
            it = result.end() - 1;
        }
        it->members.push_back(id);
    }
    return result;
}

std::vector<LayerID> stepTargets(const core::RecordedTarget& target, const DocumentState& state)
{
    using Kind = core::RecordedTarget::Kind;
    if (target.kind() == Kind::document || target.kind() == Kind::activeLayer) return topLevelTargets(state);
    const std::optional<LayerID> id = target.resolve(state);
    if (!id) throw core::EditError::layerNotFound();
    return {*id};
}

bool canDelete(const std::vector<LayerID>& ids, const DocumentState& state)
{
    if (ids.empty()) return false;
    const std::unordered_set<LayerID> set = layerOpsIDSet(ids);
    for (const LayerID& id : state.allLayerIDs())
        if (!set.contains(id) && !hasAncestor(id, set, state)) return true;
    return false;
}

std::vector<LayerID> hiddenLayerIDs(const DocumentState& state)
{
    std::vector<LayerID> result;
    for (const LayerNode& node : state.allNodes())
        if (!node.isVisible) result.push_back(node.id);
    return result;
}

// ---------------------------------------------------------------- orders and places

std::vector<LayerID> displayOrder(const DocumentState& state)
{
    std::vector<LayerID> order;
    layerOpsCollectDisplayOrder(state.layers, order);
    return order;
}

LayerTreePosition insertionPosition(const DocumentState& state)
{
    if (!state.activeLayerID) return LayerTreePosition::top();
    const LayerNode* active = state.findNode(*state.activeLayerID);
    if (!active) return LayerTreePosition::top();
    if (active->kind.isGroup() && active->kind.isExpanded()) return LayerTreePosition::insideTop(active->id);
    return LayerTreePosition::above(active->id);
}

std::optional<LayerID> backgroundLayerID(const DocumentState& state)
{
    if (state.layers.empty()) return std::nullopt;
    const LayerNode& bottom = state.layers.front();
    if (bottom.kind.kind() != core::LayerKind::Case::pixel) return std::nullopt;
    // Compared exactly: a name that merely looks like the background's (a
    // trailing space, other capitals) belongs to an ordinary layer.
    const bool named = bottom.name == "Background" || bottom.name == "Hintergrund" ||
                       bottom.name == core::CoreStrings::s("layer.background", "Background");
    return named ? std::optional(bottom.id) : std::nullopt;
}

std::vector<LayerID> allSelectableLayerIDs(const DocumentState& state)
{
    std::vector<LayerID> ids = state.allLayerIDs();
    if (const auto background = backgroundLayerID(state)) std::erase(ids, *background);
    return ids;
}

// ---------------------------------------------------------------- selecting

void select(const std::vector<LayerID>& ids, const std::optional<LayerID>& active, DocumentState& state)
{
    const std::unordered_set<LayerID> all = layerOpsIDSet(state.allLayerIDs());
    std::vector<LayerID> kept;
    for (const LayerID& id : ids)
        if (all.contains(id)) kept.push_back(id);

    std::optional<LayerID> newActive;
    if (active && all.contains(*active))
        newActive = active;
    else if (!kept.empty())
        newActive = kept.back();

    if (newActive != state.activeLayerID) state.activeEditTarget = LayerEditTarget::pixels;
    state.activeLayerID = newActive;
    if (kept.empty() && newActive) kept.push_back(*newActive);
    if (newActive && std::find(kept.begin(), kept.end(), *newActive) == kept.end()) kept.push_back(*newActive);
    state.selectedLayerIDs = std::move(kept);
}

void selectAll(DocumentState& state)
{
    if (state.layers.empty()) return;
    std::vector<LayerID> ids = allSelectableLayerIDs(state);
    if (ids.empty()) return;
    const bool keepsActive =
        state.activeLayerID && std::find(ids.begin(), ids.end(), *state.activeLayerID) != ids.end();
    if (!keepsActive) {
        state.activeLayerID = ids.back();
        state.activeEditTarget = LayerEditTarget::pixels;
    }
    state.selectedLayerIDs = std::move(ids);
}

void applyRecordedSelection(const RecordedLayerSelection& selection, DocumentState& state)
{
    using Mode = RecordedLayerSelection::Mode;
    // Every target is resolved before the state is touched, so a failure
    // leaves it as it was.
    switch (selection.mode) {
    case Mode::replace: {
        const std::vector<LayerID> ids = resolveAll(selection.targets, state);
        if (ids.empty()) throw core::EditError::layerNotFound();
        select(ids, ids.back(), state);
        return;
    }
    case Mode::add: {
        const std::vector<LayerID> ids = resolveAll(selection.targets, state);
        if (ids.empty()) throw core::EditError::layerNotFound();
        select(layerOpsUnion(targets(state), ids), ids.back(), state);
        return;
    }
    case Mode::addRange: {
        const std::vector<LayerID> ids = resolveAll(selection.targets, state);
        if (ids.empty()) throw core::EditError::layerNotFound();
        const std::optional<LayerID> anchor = state.activeLayerID;
        std::vector<LayerID> selected = targets(state);
        for (const LayerID& id : ids) selected = layerOpsUnion(selected, layerOpsRange(anchor, id, state));
        select(selected, ids.back(), state);
        return;
    }
    case Mode::all:
        selectAll(state);
        return;
    case Mode::deselect:
        state.selectedLayerIDs.clear();
        state.activeLayerID.reset();
        state.activeEditTarget = LayerEditTarget::pixels;
        return;
    }
}

bool canSelectAdjacent(bool up, const DocumentState& state)
{
    const std::vector<LayerID> order = displayOrder(state);
    const std::optional<std::size_t> row = layerOpsActiveRow(order, state);
    if (!row) return !order.empty();
    return up ? *row > 0 : *row + 1 < order.size();
}

void selectAdjacent(bool up, DocumentState& state)
{
    const std::vector<LayerID> order = displayOrder(state);
    if (order.empty()) return;
    const std::optional<std::size_t> row = layerOpsActiveRow(order, state);
    if (!row) {
        state.setActiveLayer(order.front());
        return;
    }
    if (up ? *row == 0 : *row + 1 >= order.size()) return;
    state.setActiveLayer(order[up ? *row - 1 : *row + 1]);
}

} // namespace tavrin::layers::LayerOps
