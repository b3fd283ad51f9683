// Merging: layers are composited once, over a region that reaches past the
// canvas wherever they hold pixels, into one new pixel layer that replaces
// them or, for the stamps, is added above them.
#include "Features/Layers/Model/LayerOps.h"

#include "Features/Layers/LayersStrings.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Editing/EditContext.h"
#include "Core/Support/CoreErrors.h"

#include <algorithm>

namespace tavrin::layers::LayerOps {

using core::CompositeSource;
using core::EditContext;
using core::LayerNode;
using core::LayerPixels;
using core::LayerTreePosition;
using core::PixelRect;
using core::Task;
using core::TileGrid;

namespace {

std::vector<LayerNode> layerMergingNodes(const std::vector<LayerID>& ids, const DocumentState& state)
{
    std::vector<LayerNode> nodes;
    for (const LayerID& id : ids)
        if (const LayerNode* node = state.findNode(id)) nodes.push_back(*node);
    return nodes;
}

std::vector<LayerID> layerMergingIDs(const std::vector<LayerNode>& nodes)
{
    std::vector<LayerID> ids;
    for (const LayerNode& node : nodes) ids.push_back(node.id);
    return ids;
}

bool layerMergingAnyLocked(const std::vector<LayerNode>& nodes)
{
    return std::any_of(nodes.begin(), nodes.end(), [](const LayerNode& n) { return n.locks.blocksPixelEdits(); });
}

/// The nodes as the only layers of a document of the same canvas and pixels,
/// the bottom one unclipped since nothing lies below it there.
DocumentState layerMergingTemporary(std::vector<LayerNode> nodes, const DocumentState& state)
{
    if (!nodes.empty()) nodes.front().isClipped = false;
    return DocumentState(state.canvas, std::move(nodes), state.pixels, std::nullopt, std::nullopt);
}

std::vector<LayerNode> layerMergingVisibleTop(const DocumentState& state)
{
    std::vector<LayerNode> visible;
    for (const LayerNode& node : state.layers)
        if (node.isVisible) visible.push_back(node);
    return visible;
}

DocumentState layerMergingWithoutSelection(const DocumentState& state)
{
    DocumentState copy = state;
    copy.selection.reset();
    return copy;
}

std::string layerMergingStampName(const DocumentState& state)
{
    const std::string base = LayersStrings::s("layers.mergedName", "Merged");
    std::unordered_set<std::string> names;
    for (const LayerNode& node : state.allNodes()) names.insert(node.name);
    if (!names.contains(base)) return base;
    for (std::int64_t n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!names.contains(candidate)) return candidate;
    }
}

/// Inserts a new pixel layer holding `pixels` above `reference` and makes it active.
LayerID layerMergingInsert(const std::string& name, TileGrid pixels, const LayerID& reference, DocumentState& state)
{
    LayerNode node(LayerID::make(), name, core::LayerKind::pixel());
    state.insert(node, LayerPixels{std::move(pixels), std::nullopt}, LayerTreePosition::above(reference));
    return node.id;
}

} // namespace

MergeKind mergeKind(const DocumentState& state)
{
    if (topLevelTargets(state).size() > 1) return MergeKind::layers;
    if (!state.activeLayerID) return MergeKind::none;
    const LayerNode* active = state.findNode(*state.activeLayerID);
    if (!active) return MergeKind::none;
    if (active->kind.isGroup()) return MergeKind::group;
    const std::optional<LayerNode> below = state.layerBelow(active->id);
    if (!below || below->locks.blocksPixelEdits()) return MergeKind::none;
    return below->kind.hasColorPixels() ? MergeKind::down : MergeKind::none;
}

Task<void> mergeDown(DocumentState& state, EditContext& edit)
{
    const MergeKind kind = mergeKind(state);
    if (kind == MergeKind::layers) {
        co_await mergeSelected(state, edit);
        co_return;
    }
    if (!state.activeLayerID) throw core::EditError::noActiveLayer();
    switch (kind) {
    case MergeKind::group: co_await mergeGroup(*state.activeLayerID, state, edit); break;
    case MergeKind::down: co_await edit.mergeDown(*state.activeLayerID, state); break;
    default: throw core::EditError::notPixelLayer();
    }
}

std::optional<PixelRect> occupiedBounds(const LayerNode& node, const DocumentState& state)
{
    std::optional<PixelRect> bounds;
    if (const auto it = state.pixels.find(node.id); it != state.pixels.end() && it->second.color)
        bounds = it->second.color->occupiedBounds();
    if (node.kind.isGroup())
        for (const LayerNode& child : node.children())
            if (const std::optional<PixelRect> inner = occupiedBounds(child, state))
                bounds = bounds ? bounds->united(*inner) : *inner;
    return bounds;
}

PixelRect mergeBounds(const std::vector<LayerNode>& nodes, const DocumentState& state)
{
    PixelRect region = state.canvas.rect();
    for (const LayerNode& node : nodes)
        if (const std::optional<PixelRect> bounds = occupiedBounds(node, state)) region = region.united(*bounds);
    return region;
}

Task<void> mergeSelected(DocumentState& state, EditContext& edit)
{
    const std::vector<LayerNode> nodes = layerMergingNodes(topLevelTargets(state), state);
    if (nodes.size() < 2) co_return;
    if (layerMergingAnyLocked(nodes)) throw core::EditError::layerLocked();
    const PixelRect region = mergeBounds(nodes, state);
    TileGrid merged = co_await edit.composite(layerMergingTemporary(nodes, state), CompositeSource::visible(), region);
    const LayerID id = layerMergingInsert(nodes.back().name, std::move(merged), nodes.back().id, state);
    state.remove(layerMergingIDs(nodes));
    state.setActiveLayer(id);
    normalizeClipping(state);
}

Task<void> mergeGroup(LayerID group, DocumentState& state, EditContext& edit)
{
    const LayerNode* found = state.findNode(group);
    if (!found || !found->kind.isGroup()) throw core::EditError::layerNotFound();
    const LayerNode source = *found;
    const PixelRect region = mergeBounds({source}, state);
    TileGrid merged = co_await edit.composite(state, CompositeSource::layer(group), region);
    LayerNode node(LayerID::make(), source.name, core::LayerKind::pixel());
    node.isVisible = source.isVisible;
    node.opacity = source.opacity;
    node.fillOpacity = source.fillOpacity;
    node.blendMode =
        source.blendMode == core::LayerBlendMode::passThrough ? core::LayerBlendMode::normal : source.blendMode;
    node.isClipped = source.isClipped;
    node.mask = source.mask;
    std::optional<TileGrid> mask;
    if (const auto it = state.pixels.find(group); it != state.pixels.end()) mask = it->second.mask;
    state.insert(node, LayerPixels{std::move(merged), std::move(mask)}, LayerTreePosition::above(group));
    state.remove({group});
    state.setActiveLayer(node.id);
}

Task<void> mergeVisible(DocumentState& state, EditContext& edit)
{
    const std::vector<LayerNode> visible = layerMergingVisibleTop(state);
    if (visible.empty()) co_return;
    if (layerMergingAnyLocked(visible)) throw core::EditError::layerLocked();
    const PixelRect region = mergeBounds(visible, state);
    TileGrid merged = co_await edit.composite(layerMergingWithoutSelection(state), CompositeSource::visible(), region);

    std::string name = visible.back().name;
    if (state.activeLayerID) {
        LayerID top = *state.activeLayerID;
        for (std::optional<LayerID> parent = state.parent(top); parent; parent = state.parent(*parent)) top = *parent;
        if (const LayerNode* node = state.findNode(top); node && node->isVisible) name = node->name;
    }
    const LayerID id = layerMergingInsert(name, std::move(merged), visible.back().id, state);
    state.remove(layerMergingIDs(visible));
    state.setActiveLayer(id);
    normalizeClipping(state);
}

Task<void> mergeVisibleToNew(DocumentState& state, EditContext& edit)
{
    const std::vector<LayerNode> visible = layerMergingVisibleTop(state);
    if (visible.empty()) throw core::EditError::noActiveLayer();
    const PixelRect region = mergeBounds(visible, state);
    TileGrid merged = co_await edit.composite(layerMergingWithoutSelection(state), CompositeSource::visible(), region);
    const LayerID id = layerMergingInsert(layerMergingStampName(state), std::move(merged), visible.back().id, state);
    state.setActiveLayer(id);
    normalizeClipping(state);
}

Task<void> mergeSelectedToNew(DocumentState& state, EditContext& edit)
{
    const std::vector<LayerNode> nodes = layerMergingNodes(topLevelTargets(state), state);
    if (nodes.empty()) throw core::EditError::noActiveLayer();
    const PixelRect region = mergeBounds(nodes, state);
    TileGrid merged = co_await edit.composite(layerMergingTemporary(nodes, state), CompositeSource::visible(), region);
    const LayerID id = layerMergingInsert(layerMergingStampName(state), std::move(merged), nodes.back().id, state);
    state.setActiveLayer(id);
    normalizeClipping(state);
}

} // namespace tavrin::layers::LayerOps
