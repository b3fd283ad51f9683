#include "Core/History/DocumentModel.h"

#include "Core/Model/SourceAvailability.h"
#include "Core/Support/MainThread.h"

#include <unordered_set>

namespace tavrin::core {

namespace {

/// Visits every node in the order of `DocumentState::allNodes` (each node
/// before its group's children) without copying, each with the node at the
/// same place of `before` when that place holds the same identifier.
template <class Visit>
void documentModelWalk(const std::vector<LayerNode>& nodes, const std::vector<LayerNode>* before, Visit& visit)
{
    const bool aligned = before && before->size() == nodes.size();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const LayerNode& node = nodes[i];
        const LayerNode* old = aligned && (*before)[i].id == node.id ? &(*before)[i] : nullptr;
        visit(node, old);
        if (node.kind.isGroup())
            documentModelWalk(node.kind.children(), old && old->kind.isGroup() ? &old->kind.children() : nullptr,
                              visit);
    }
}

/// Whether `items` is already the tree that `makeLayerTree(nodes)` would make.
bool documentModelTreeMatches(const std::vector<LayerTreeItem>& items, const std::vector<LayerNode>& nodes)
{
    if (items.size() != nodes.size()) return false;
    auto item = items.begin();
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node, ++item) {
        if (!(item->id == node->id)) return false;
        if (node->kind.isGroup()) {
            if (!item->children || item->isExpanded != node->kind.isExpanded() ||
                !documentModelTreeMatches(*item->children, node->kind.children()))
                return false;
        } else if (item->children || item->isExpanded) {
            return false;
        }
    }
    return true;
}

} // namespace

DocumentModel::DocumentModel(DocumentState state)
    : id_(QUuid::createUuid()), state_(state), canvas_(state.canvas)
{
    apply(state, nullptr);
}

DocumentModel::~DocumentModel() { SourceAvailability::forget(id_); }

std::shared_ptr<LayerViewModel> DocumentModel::layer(const LayerID& id) const
{
    const auto it = layerModels_.find(id);
    return it == layerModels_.end() ? nullptr : it->second;
}

void DocumentModel::apply(const DocumentState& state, const DocumentState* previous)
{
    assertMainThread();
    static const std::optional<TileGrid> noGrid;
    // Whether `node`, seen before at the same place as `before`, is a pixel
    // layer this model last saw exactly so, with the same pixels: its model
    // would only be set to what it already shows, so a live change of one
    // layer costs one refresh, not one per layer. A layer of the last value
    // has its model from the last apply.
    auto unchanged = [&](const LayerNode& node, const LayerNode* before, const LayerPixelMap& pixels,
                         const LayerPixelMap& lastPixels) {
        if (!previous || !before || node.kind.kind() != LayerKind::Case::pixel || !(*before == node)) return false;
        if (pixels.sharesStorage(lastPixels)) return true;
        const LayerPixels* now = pixels.get(node.id);
        const LayerPixels* then = lastPixels.get(node.id);
        return !LayerViewModel::gridChanged(now ? now->color : noGrid, then ? then->color : noGrid) &&
               !LayerViewModel::gridChanged(now ? now->mask : noGrid, then ? then->mask : noGrid);
    };

    // Which layers to refresh is decided against the model's own last value
    // before the new value is copied over it in place: the copy then reuses
    // the storage of the last one instead of building and dropping a whole
    // document value per change. When the new or the previous value is the
    // model's own, the last value is kept whole instead.
    const bool again = &state == &state_;
    const bool keepLast = again || previous == &state_;
    std::optional<DocumentState> last;
    std::vector<char> skip;
    bool hadSources = false;
    if (keepLast) {
        last.emplace(state_);
        if (previous == &state_) previous = &*last;
        // Observers woken below already read the new value.
        if (!again) state_ = state;
    } else {
        hadSources = !state_.sources.empty();
        auto decide = [&](const LayerNode& node, const LayerNode* before) {
            skip.push_back(unchanged(node, before, state.pixels, state_.pixels));
        };
        documentModelWalk(state.layers, &state_.layers, decide);
        // Observers woken below already read the new value.
        state_ = state;
    }
    if (last) hadSources = !last->sources.empty();
    revision_.mutate([](std::int64_t& r) { ++r; });

    std::unordered_set<SourceID> sources;
    if (!state_.sources.empty()) {
        sources.reserve(state_.sources.size());
        for (const auto& [sourceID, source] : state_.sources) sources.insert(sourceID);
    }
    // With no sources before and none now, the registry already lists none.
    if (!sources.empty() || hadSources || revision_.peek() == 1) SourceAvailability::replace(sources, id_);

    canvas_.set(state_.canvas);
    // Most changes keep the tree; comparing in place spares building it.
    if (!documentModelTreeMatches(layerTree_.peek(), state_.layers)) layerTree_.set(makeLayerTree(state_.layers));
    activeLayerID_.set(state_.activeLayerID);
    activeEditTarget_.set(state_.activeEditTarget);
    selectedLayerIDs_.set(state_.selectedLayerIDs);
    selectionBounds_.set(state_.selection ? std::optional<PixelRect>(state_.selection->bounds) : std::nullopt);
    isQuickMaskActive_.set(state_.isQuickMaskActive);
    quickMaskClipBounds_.set(state_.quickMaskClip ? std::optional<PixelRect>(state_.quickMaskClip->bounds)
                                                  : std::nullopt);

    std::vector<HoldpointSummary> holdpoints;
    holdpoints.reserve(state_.holdpoints.size());
    for (const auto& holdpoint : state_.holdpoints)
        holdpoints.push_back({holdpoint.id, holdpoint.name, holdpoint.number});
    history_.setHoldpoints(std::move(holdpoints));

    std::size_t visited = 0;
    bool added = false;
    auto visit = [&](const LayerNode& node, const LayerNode* before) {
        const std::size_t index = visited++;
        if (last ? unchanged(node, before, state_.pixels, last->pixels) : index < skip.size() && skip[index])
            return;
        auto& model = layerModels_[node.id];
        if (!model) {
            model = std::make_shared<LayerViewModel>(node.id);
            added = true;
        }
        const LayerPixels* pixels = state_.pixels.get(node.id);
        const LayerPixels* previousPixels = previous ? previous->pixels.get(node.id) : nullptr;
        model->refresh(node, pixels, previousPixels, previous != nullptr, handlerLookup, statusLookup, sources);
    };
    documentModelWalk(state_.layers, last ? &last->layers : nullptr, visit);
    // A layer that comes back later (undo of a delete) gets a fresh model.
    // When every visited layer already had its model and the counts agree,
    // the models are exactly the visited layers and none is to go.
    if (added || visited != layerModels_.size()) {
        std::unordered_set<LayerID> seen;
        seen.reserve(visited);
        auto collect = [&seen](const LayerNode& node, const LayerNode*) { seen.insert(node.id); };
        documentModelWalk(state_.layers, nullptr, collect);
        std::erase_if(layerModels_, [&](const auto& entry) { return !seen.contains(entry.first); });
    }
}

} // namespace tavrin::core
