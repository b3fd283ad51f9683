// Grouping, ungrouping and arranging layers, moving one to a numbered place
// among its siblings, where a drop in the layers panel puts dragged rows, and
// the expanded state of groups. Pixels are never touched.
#include "Features/Layers/Model/LayerOps.h"

#include "Features/Layers/Model/LayerNaming.h"

#include "Core/Actions/RecordedTarget.h"

#include <algorithm>

namespace tavrin::layers::LayerOps {

using core::LayerNode;
using core::LayerTreePosition;

namespace {

/// The stored list of `parent`'s children, or of the top level without one;
/// empty when the parent has gone.
std::vector<LayerNode> arrangementSiblings(const std::optional<LayerID>& parent, const DocumentState& state)
{
    if (!parent) return state.layers;
    const LayerNode* node = state.findNode(*parent);
    return node ? node->children() : std::vector<LayerNode>{};
}

std::optional<std::size_t> arrangementIndex(const std::vector<LayerNode>& list, const LayerID& id)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id) return i;
    return std::nullopt;
}

/// Moves without touching the selected layers, the active layer or the edit target.
void arrangementMove(const std::vector<LayerID>& ids, const LayerTreePosition& to, DocumentState& state)
{
    const auto selected = state.selectedLayerIDs;
    const auto active = state.activeLayerID;
    const auto target = state.activeEditTarget;
    state.move(ids, to);
    state.selectedLayerIDs = selected;
    state.activeLayerID = active;
    state.activeEditTarget = target;
    normalizeClipping(state);
}

LayerID arrangementGroup(const std::vector<LayerID>& ids, const std::optional<std::string>& name,
                         DocumentState& state)
{
    const std::string groupName = name ? *name : LayerNaming::next(LayerNaming::groupPattern(), state);
    const LayerID id = state.group(ids, groupName);
    normalizeClipping(state);
    return id;
}

} // namespace

std::optional<LayerID> groupTargets(const std::optional<std::string>& name, DocumentState& state)
{
    const std::vector<LayerID> ids = topLevelTargets(state);
    if (ids.empty()) return std::nullopt;
    return arrangementGroup(ids, name, state);
}

std::optional<LayerID> groupLayers(const std::vector<core::RecordedTarget>& targets,
                                   const std::optional<std::string>& name, DocumentState& state)
{
    const std::vector<LayerID> resolved = resolveAll(targets, state);
    const std::unordered_set<LayerID> set(resolved.begin(), resolved.end());
    std::vector<LayerID> ids;
    for (const LayerID& id : state.allLayerIDs())
        if (set.contains(id) && !hasAncestor(id, set, state)) ids.push_back(id);
    if (ids.empty()) return std::nullopt;
    return arrangementGroup(ids, name, state);
}

std::vector<LayerID> groupsAmongTargets(const DocumentState& state)
{
    std::vector<LayerID> groups;
    for (const LayerID& id : topLevelTargets(state))
        if (const LayerNode* node = state.findNode(id); node && node->kind.isGroup()) groups.push_back(id);
    return groups;
}

void ungroupTargets(DocumentState& state)
{
    std::vector<LayerID> released;
    for (const LayerID& group : groupsAmongTargets(state)) {
        if (const LayerNode* node = state.findNode(group))
            for (const LayerNode& child : node->children()) released.push_back(child.id);
        state.ungroup(group);
    }
    if (!released.empty()) select(released, released.back(), state);
    normalizeClipping(state);
}

void arrange(ArrangeOp op, DocumentState& state)
{
    for (const ParentTargets& entry : targetsByParent(state)) {
        const std::unordered_set<LayerID> members(entry.members.begin(), entry.members.end());
        auto isMember = [&](const LayerNode& node) { return members.contains(node.id); };
        const std::vector<LayerNode> siblings = arrangementSiblings(entry.parent, state);
        std::vector<LayerID> others;
        for (const LayerNode& node : siblings)
            if (!isMember(node)) others.push_back(node.id);
        switch (op) {
        case ArrangeOp::bringToFront:
            if (!others.empty()) arrangementMove(entry.members, LayerTreePosition::above(others.back()), state);
            break;
        case ArrangeOp::sendToBack:
            if (!others.empty()) arrangementMove(entry.members, LayerTreePosition::below(others.front()), state);
            break;
        case ArrangeOp::bringForward:
            for (auto it = entry.members.rbegin(); it != entry.members.rend(); ++it) {
                const std::vector<LayerNode> list = arrangementSiblings(entry.parent, state);
                const std::optional<std::size_t> k = arrangementIndex(list, *it);
                if (k && *k + 1 < list.size() && !isMember(list[*k + 1]))
                    arrangementMove({*it}, LayerTreePosition::above(list[*k + 1].id), state);
            }
            break;
        case ArrangeOp::sendBackward:
            for (const LayerID& member : entry.members) {
                const std::vector<LayerNode> list = arrangementSiblings(entry.parent, state);
                const std::optional<std::size_t> k = arrangementIndex(list, member);
                if (k && *k > 0 && !isMember(list[*k - 1]))
                    arrangementMove({member}, LayerTreePosition::below(list[*k - 1].id), state);
            }
            break;
        }
    }
}

bool canArrange(ArrangeOp op, const DocumentState& state)
{
    const bool up = op == ArrangeOp::bringToFront || op == ArrangeOp::bringForward;
    for (const ParentTargets& entry : targetsByParent(state)) {
        const std::unordered_set<LayerID> members(entry.members.begin(), entry.members.end());
        const std::vector<LayerNode> list = arrangementSiblings(entry.parent, state);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!members.contains(list[i].id)) continue;
            if (up && i + 1 < list.size() && !members.contains(list[i + 1].id)) return true;
            if (!up && i > 0 && !members.contains(list[i - 1].id)) return true;
        }
    }
    return false;
}

bool moveToIndex(const LayerID& id, std::int64_t index, DocumentState& state)
{
    const std::optional<DocumentState::Siblings> siblings = state.siblings(id);
    if (!siblings) return false;
    std::vector<LayerID> others;
    for (const LayerNode& node : siblings->list)
        if (node.id != id) others.push_back(node.id);
    if (others.empty()) return false;
    const auto current = std::int64_t(siblings->index);
    std::int64_t target = 0;
    if (index >= 0) {
        target = std::min(index, std::int64_t(others.size()));
        if (target == current) return false;
    } else if (current == 0) {
        return false;
    }
    const LayerTreePosition to = target <= 0 ? LayerTreePosition::below(others.front())
                                             : LayerTreePosition::above(others[std::size_t(target - 1)]);
    arrangementMove({id}, to, state);
    return true;
}

std::optional<LayerTreePosition> dropPosition(const std::unordered_set<LayerID>& moving,
                                              const std::optional<LayerID>& parent,
                                              const std::optional<std::int64_t>& displayIndex,
                                              const DocumentState& state)
{
    if (parent) {
        const LayerNode* node = state.findNode(*parent);
        if (!node || !node->kind.isGroup() || moving.contains(*parent) || hasAncestor(*parent, moving, state))
            return std::nullopt;
    }
    if (!displayIndex) {
        if (parent) return LayerTreePosition::insideTop(*parent);
        return std::nullopt;
    }
    const std::vector<LayerNode> list = arrangementSiblings(parent, state);
    std::vector<LayerID> rows;  // top first
    for (auto it = list.rbegin(); it != list.rend(); ++it) rows.push_back(it->id);
    const auto index = std::size_t(std::clamp<std::int64_t>(*displayIndex, 0, std::int64_t(rows.size())));
    std::size_t above = 0;
    for (std::size_t i = 0; i < index; ++i)
        if (!moving.contains(rows[i])) ++above;
    std::vector<LayerID> staying;
    for (const LayerID& row : rows)
        if (!moving.contains(row)) staying.push_back(row);
    if (above < staying.size()) return LayerTreePosition::above(staying[above]);
    if (!staying.empty()) return LayerTreePosition::below(staying.back());
    return parent ? LayerTreePosition::insideTop(*parent) : LayerTreePosition::top();
}

void setExpanded(bool expanded, const LayerID& group, DocumentState& state)
{
    const LayerNode* node = state.findNode(group);
    if (!node || !node->kind.isGroup() || node->kind.isExpanded() == expanded) return;
    state.update(group, [expanded](LayerNode& n) { n.kind.setExpanded(expanded); });
}

} // namespace tavrin::layers::LayerOps
