#include "Core/History/DocumentModel.h"

#include "Core/Model/SourceAvailability.h"
#include "Core/Support/MainThread.h"

#include <unordered_set>

namespace tavrin::core {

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
    // The previous value may be the model's own current one; keep it whole
    // while the new value replaces it.
    std::optional<DocumentState> keptPrevious;
    if (previous == &state_) {
        keptPrevious = state_;
        previous = &*keptPrevious;
    }
    // Observers woken below already read the new value.
    state_ = state;
    revision_.mutate([](std::int64_t& r) { ++r; });

    std::unordered_set<SourceID> sources;
    sources.reserve(state_.sources.size());
    for (const auto& [sourceID, source] : state_.sources) sources.insert(sourceID);
    SourceAvailability::replace(sources, id_);

    canvas_.set(state_.canvas);
    layerTree_.set(makeLayerTree(state_.layers));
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

    std::unordered_set<LayerID> seen;
    for (const LayerNode& node : state_.allNodes()) {
        seen.insert(node.id);
        auto& model = layerModels_[node.id];
        if (!model) model = std::make_shared<LayerViewModel>(node.id);
        const LayerPixels* pixels = state_.pixels.get(node.id);
        const LayerPixels* previousPixels = previous ? previous->pixels.get(node.id) : nullptr;
        model->refresh(node, pixels, previousPixels, previous != nullptr, handlerLookup, statusLookup, sources);
    }
    // A layer that comes back later (undo of a delete) gets a fresh model.
    std::erase_if(layerModels_, [&](const auto& entry) { return !seen.contains(entry.first); });
}

} // namespace tavrin::core
