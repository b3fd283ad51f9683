#include "Core/Model/DocumentState.h"

#include "Core/Model/FrameContent.h"
#include "Core/Model/SourceAvailability.h"
#include "Core/Support/Json.h"

namespace tavrin::core {

namespace {

void appendSubtree(const LayerNode& node, std::vector<LayerNode>& out)
{
    out.push_back(node);
    for (const auto& child : node.children()) appendSubtree(child, out);
}

void appendSubtreeIDs(const LayerNode& node, std::vector<LayerID>& out)
{
    out.push_back(node.id);
    for (const auto& child : node.children()) appendSubtreeIDs(child, out);
}

template <typename Visit>
void forEachNode(const std::vector<LayerNode>& list, const Visit& visit)
{
    for (const auto& node : list) {
        visit(node);
        forEachNode(node.children(), visit);
    }
}

// Replaces the group `id` by its children, searching this level first, then
// the groups of this level in order.
bool replaceGroupByChildren(const LayerID& id, std::vector<LayerNode>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            std::vector<LayerNode> children = list[i].children();
            list.erase(list.begin() + std::ptrdiff_t(i));
            list.insert(list.begin() + std::ptrdiff_t(i), children.begin(), children.end());
            return true;
        }
    }
    for (auto& node : list) {
        if (!node.kind.isGroup() || !DocumentState::find(id, node.children())) continue;
        if (replaceGroupByChildren(id, node.kind.mutableChildren())) return true;
    }
    return false;
}

} // namespace

DocumentState::DocumentState(CanvasInfo canvas, std::vector<LayerNode> layers,
                             LayerPixelMap pixels, std::optional<Selection> selection,
                             std::optional<LayerID> activeLayerID)
    : canvas(std::move(canvas)), layers(std::move(layers)), pixels(std::move(pixels)), selection(std::move(selection))
{
    if (activeLayerID)
        this->activeLayerID = activeLayerID;
    else if (!this->layers.empty())
        this->activeLayerID = this->layers.back().id;
    if (this->activeLayerID) selectedLayerIDs = {*this->activeLayerID};
}

// ------------------------------------------------------------------ reading

const LayerNode* DocumentState::find(const LayerID& id, const std::vector<LayerNode>& list)
{
    for (const auto& node : list) {
        if (node.id == id) return &node;
        if (node.kind.isGroup())
            if (const LayerNode* found = find(id, node.children())) return found;
    }
    return nullptr;
}

std::optional<std::optional<LayerID>> DocumentState::findParent(const LayerID& id, const std::vector<LayerNode>& list,
                                                                const std::optional<LayerID>& parent)
{
    for (const auto& node : list) {
        if (node.id == id) return std::optional<std::optional<LayerID>>(parent);
        if (node.kind.isGroup())
            if (auto found = findParent(id, node.children(), node.id)) return found;
    }
    return std::nullopt;
}

const LayerNode* DocumentState::findNode(const LayerID& id) const { return find(id, layers); }

std::optional<LayerNode> DocumentState::node(const LayerID& id) const
{
    if (const LayerNode* n = find(id, layers)) return *n;
    return std::nullopt;
}

std::optional<LayerNode> DocumentState::activeLayer() const
{
    if (!activeLayerID) return std::nullopt;
    return node(*activeLayerID);
}

std::vector<LayerNode> DocumentState::allNodes() const
{
    std::vector<LayerNode> out;
    out.reserve(nodeCount(layers));
    for (const auto& node : layers) appendSubtree(node, out);
    return out;
}

std::vector<LayerID> DocumentState::allLayerIDs() const
{
    std::vector<LayerID> out;
    out.reserve(nodeCount(layers));
    for (const auto& node : layers) appendSubtreeIDs(node, out);
    return out;
}

std::optional<LayerID> DocumentState::parent(const LayerID& id) const
{
    auto found = findParent(id, layers);
    if (!found) return std::nullopt;
    return *found;
}

std::optional<DocumentState::Siblings> DocumentState::siblings(const LayerID& id) const
{
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].id == id) return Siblings{layers, i};
    std::optional<Siblings> result;
    forEachNode(layers, [&](const LayerNode& node) {
        if (result || !node.kind.isGroup()) return;
        const auto& children = node.children();
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i].id == id) {
                result = Siblings{children, i};
                return;
            }
    });
    return result;
}

std::optional<LayerNode> DocumentState::layerBelow(const LayerID& id) const
{
    auto s = siblings(id);
    if (!s || s->index == 0) return std::nullopt;
    return s->list[s->index - 1];
}

bool DocumentState::isEffectivelyVisible(const LayerID& id) const
{
    std::optional<LayerID> current = id;
    while (current) {
        const LayerNode* n = findNode(*current);
        if (!n || !n->isVisible) return false;
        current = parent(*current);
    }
    return true;
}

std::unordered_set<SourceID> DocumentState::usedSourceIDs() const
{
    std::unordered_set<SourceID> result;
    forEachNode(layers, [&](const LayerNode& node) {
        if (node.kind.kind() != LayerKind::Case::content) return;
        const OpaqueContent* payload = node.kind.payload();
        if (!payload || payload->typeID != FrameContent::typeID) return;
        try {
            if (auto content = payload->decode<FrameContent>(); content.sourceID) result.insert(*content.sourceID);
        } catch (const Error&) {
            // A frame payload that does not decode names no source.
        }
    });
    return result;
}

// ------------------------------------------------------------------ changing

void DocumentState::setActiveLayer(const std::optional<LayerID>& id)
{
    activeLayerID = id;
    selectedLayerIDs.clear();
    if (id) selectedLayerIDs.push_back(*id);
    activeEditTarget = LayerEditTarget::pixels;
}

void DocumentState::addSource(const DocumentSource& source)
{
    sources.insert_or_assign(source.id, source);
    SourceAvailability::registerSources(std::span<const SourceID>(&source.id, 1));
}

// ------------------------------------------------------------------ holdpoints

DocumentHoldpoint DocumentState::addHoldpoint(const std::optional<std::string>& name)
{
    checkRoomForHoldpoint(holdpoints);
    DocumentState snapshot = *this;
    snapshot.holdpoints.clear();
    auto content = std::make_shared<const HoldpointContent>(HoldpointContent{std::move(snapshot)});
    return appendHoldpoint(holdpoints, currentHoldpointID, name, std::move(content));
}

std::int64_t DocumentState::nextHoldpointNumber() const { return core::nextHoldpointNumber(holdpoints); }

bool DocumentState::renameHoldpoint(const QUuid& id, const std::optional<std::string>& name)
{
    return core::renameHoldpoint(holdpoints, id, name);
}

std::optional<DocumentHoldpoint> DocumentState::holdpoint(const QUuid& id) const { return findHoldpoint(holdpoints, id); }

std::optional<DocumentHoldpoint> DocumentState::holdpoint(std::string_view named) const
{
    return findHoldpoint(holdpoints, named);
}

bool DocumentState::restoreHoldpoint(const QUuid& id)
{
    auto found = holdpoint(id);
    if (!found || !found->content) return false;
    std::vector<DocumentHoldpoint> kept = std::move(holdpoints);
    *this = found->content->state;
    holdpoints = std::move(kept);
    currentHoldpointID = id;
    return true;
}

bool DocumentState::removeHoldpoint(const QUuid& id) { return core::removeHoldpoint(holdpoints, currentHoldpointID, id); }

std::optional<DocumentHoldpoint> DocumentState::currentHoldpoint() const
{
    if (!currentHoldpointID) return std::nullopt;
    return holdpoint(*currentHoldpointID);
}

const CanvasInfo& DocumentHoldpoint::canvas() const
{
    // A holdpoint made without a snapshot has the canvas of an empty value.
    static const CanvasInfo none;
    return content ? content->state.canvas : none;
}

std::size_t DocumentHoldpoint::layerCount() const { return content ? nodeCount(content->state.layers) : 0; }

const CanvasInfo& holdpointCanvas(const DocumentHoldpoint& holdpoint) { return holdpoint.canvas(); }

std::size_t holdpointLayerCount(const DocumentHoldpoint& holdpoint) { return holdpoint.layerCount(); }

// ------------------------------------------------------------------ list-level edits

bool DocumentState::update(const LayerID& id, std::vector<LayerNode>& list, const NodeChange& change)
{
    for (auto& node : list) {
        if (node.id == id) {
            change(node);
            return true;
        }
        // Search read-only first so groups off the path keep sharing their children.
        if (node.kind.isGroup() && find(id, node.children())) return update(id, node.kind.mutableChildren(), change);
    }
    return false;
}

bool DocumentState::insert(const LayerNode& node, const LayerID& reference, int offset, std::vector<LayerNode>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == reference) {
            list.insert(list.begin() + std::ptrdiff_t(i) + offset, node);
            return true;
        }
    }
    for (auto& candidate : list) {
        if (!candidate.kind.isGroup() || !find(reference, candidate.children())) continue;
        if (insert(node, reference, offset, candidate.kind.mutableChildren())) return true;
    }
    return false;
}

bool DocumentState::appendChild(const LayerNode& node, const LayerID& group, std::vector<LayerNode>& list)
{
    for (auto& candidate : list) {
        if (!candidate.kind.isGroup()) continue;
        if (candidate.id == group) {
            candidate.kind.mutableChildren().push_back(node);
            return true;
        }
        if (!find(group, candidate.children())) continue;
        if (appendChild(node, group, candidate.kind.mutableChildren())) return true;
    }
    return false;
}

std::vector<LayerNode> DocumentState::removing(const std::unordered_set<LayerID>& ids, const std::vector<LayerNode>& list)
{
    std::vector<LayerNode> out;
    out.reserve(list.size());
    for (const auto& node : list) {
        if (ids.count(node.id)) continue;
        // Rebuild a group only when something inside it goes, so others stay shared.
        bool touched = false;
        forEachNode(node.children(), [&](const LayerNode& n) { touched = touched || ids.count(n.id); });
        if (touched) {
            LayerNode kept = node;
            kept.kind = LayerKind::group(removing(ids, node.children()), node.kind.isExpanded());
            out.push_back(std::move(kept));
        } else {
            out.push_back(node);
        }
    }
    return out;
}

// ------------------------------------------------------------------ document-level edits

void DocumentState::insert(const LayerNode& node, const LayerPixels& nodePixels, const LayerTreePosition& at)
{
    pixels.insert_or_assign(node.id, nodePixels);
    switch (at.kind()) {
    case LayerTreePosition::Case::above:
        if (!insert(node, *at.layer(), 1, layers)) layers.push_back(node);
        break;
    case LayerTreePosition::Case::below:
        if (!insert(node, *at.layer(), 0, layers)) layers.insert(layers.begin(), node);
        break;
    case LayerTreePosition::Case::insideTop:
        if (!appendChild(node, *at.layer(), layers)) layers.push_back(node);
        break;
    case LayerTreePosition::Case::top:
        layers.push_back(node);
        break;
    }
}

void DocumentState::update(const LayerID& id, const NodeChange& change) { update(id, layers, change); }

void DocumentState::remove(const std::vector<LayerID>& ids)
{
    const std::unordered_set<LayerID> removed(ids.begin(), ids.end());

    std::vector<LayerID> collected;
    forEachNode(layers, [&](const LayerNode& node) {
        if (removed.count(node.id)) appendSubtreeIDs(node, collected);
    });
    const std::unordered_set<LayerID> collectedSet(collected.begin(), collected.end());

    std::optional<LayerID> replacement;
    if (activeLayerID && collectedSet.count(*activeLayerID)) {
        if (auto s = siblings(*activeLayerID)) {
            std::optional<LayerID> firstKept;
            for (std::size_t i = 0; i < s->list.size(); ++i) {
                if (removed.count(s->list[i].id)) continue;
                if (!firstKept) firstKept = s->list[i].id;
                if (i < s->index) replacement = s->list[i].id;  // nearest survivor below
            }
            if (!replacement) replacement = firstKept;
        }
        if (!replacement) replacement = parent(*activeLayerID);
    }

    layers = removing(removed, layers);
    for (const auto& id : collected) pixels.erase(id);

    const auto remaining = allLayerIDs();
    const std::unordered_set<LayerID> alive(remaining.begin(), remaining.end());
    if (activeLayerID && !alive.count(*activeLayerID)) {
        if (replacement && alive.count(*replacement))
            activeLayerID = replacement;
        else if (!layers.empty())
            activeLayerID = layers.back().id;
        else
            activeLayerID.reset();
        activeEditTarget = LayerEditTarget::pixels;
    }

    std::vector<LayerID> kept;
    for (const auto& id : selectedLayerIDs)
        if (alive.count(id)) kept.push_back(id);
    if (kept.empty() && activeLayerID) kept.push_back(*activeLayerID);
    selectedLayerIDs = std::move(kept);
}

bool DocumentState::hasAncestor(const std::unordered_set<LayerID>& set, const LayerID& id) const
{
    for (auto p = parent(id); p; p = parent(*p))
        if (set.count(*p)) return true;
    return false;
}

void DocumentState::move(const std::vector<LayerID>& ids, const LayerTreePosition& to)
{
    const std::unordered_set<LayerID> moving(ids.begin(), ids.end());
    if (auto reference = to.layer()) {
        // A node cannot be placed relative to itself or inside its own subtree.
        for (std::optional<LayerID> current = *reference; current; current = parent(*current))
            if (moving.count(*current)) return;
    }

    std::vector<LayerNode> members;
    forEachNode(layers, [&](const LayerNode& node) {
        if (moving.count(node.id) && !hasAncestor(moving, node.id)) members.push_back(node);
    });
    if (members.empty()) return;

    layers = removing(moving, layers);

    std::optional<LayerID> anchor = to.layer();
    for (const auto& node : members) {
        switch (to.kind()) {
        case LayerTreePosition::Case::top:
            layers.push_back(node);
            break;
        case LayerTreePosition::Case::insideTop:
            if (!appendChild(node, *anchor, layers)) layers.push_back(node);
            break;
        case LayerTreePosition::Case::below:
            if (!insert(node, *anchor, 0, layers)) layers.insert(layers.begin(), node);
            break;
        case LayerTreePosition::Case::above:
            if (!insert(node, *anchor, 1, layers)) layers.push_back(node);
            anchor = node.id;  // the next node goes directly above this one
            break;
        }
    }
}

LayerID DocumentState::group(const std::vector<LayerID>& ids, const std::string& name)
{
    const std::unordered_set<LayerID> set(ids.begin(), ids.end());
    std::vector<LayerNode> members;
    forEachNode(layers, [&](const LayerNode& node) {
        if (set.count(node.id) && !hasAncestor(set, node.id)) members.push_back(node);
    });

    LayerNode groupNode(LayerID::make(), name, LayerKind::group(members, true));
    groupNode.blendMode = LayerBlendMode::passThrough;

    if (members.empty()) {
        insert(groupNode, LayerPixels{}, LayerTreePosition::top());
        return groupNode.id;
    }

    const LayerNode placeholder(LayerID::make(), std::string(), LayerKind::pixel());
    insert(placeholder, members.back().id, 1, layers);
    layers = removing(set, layers);
    update(placeholder.id, layers, [&](LayerNode& node) { node = groupNode; });
    pixels.insert_or_assign(groupNode.id, LayerPixels{});
    setActiveLayer(groupNode.id);
    return groupNode.id;
}

void DocumentState::ungroup(const LayerID& id)
{
    const LayerNode* found = findNode(id);
    if (!found || !found->kind.isGroup()) return;
    const std::vector<LayerNode> children = found->children();

    replaceGroupByChildren(id, layers);
    pixels.erase(id);
    if (activeLayerID == id) {
        if (children.empty())
            activeLayerID.reset();
        else
            activeLayerID = children.back().id;
    }
    selectedLayerIDs.clear();
    for (const auto& child : children) selectedLayerIDs.push_back(child.id);
}

} // namespace tavrin::core
