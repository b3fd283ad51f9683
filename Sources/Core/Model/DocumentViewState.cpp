#include "Core/Model/DocumentViewState.h"

#include "Core/Support/MainThread.h"

#include <map>

namespace tavrin::core {

DocumentViewState::DocumentViewState(std::optional<LayerID> active, std::optional<std::vector<LayerID>> selected,
                                     LayerEditTarget target, std::unordered_map<LayerID, bool> expanded)
    : activeLayerID(active), activeEditTarget(target), expandedGroups(std::move(expanded))
{
    if (selected)
        selectedLayerIDs = std::move(*selected);
    else if (active)
        selectedLayerIDs = {*active};
}

DocumentViewState::DocumentViewState(const DocumentState& state)
    : activeLayerID(state.activeLayerID), selectedLayerIDs(state.selectedLayerIDs),
      activeEditTarget(state.activeEditTarget)
{
}

namespace {
// Main thread only, so no lock; ordered by key for a stable call order.
std::map<std::string, std::function<void(const DocumentID&)>>& closeHandlers()
{
    static std::map<std::string, std::function<void(const DocumentID&)>> handlers;
    return handlers;
}
} // namespace

void DocumentLifecycle::onWillClose(const std::string& key, std::function<void(const DocumentID&)> handler)
{
    assertMainThread();
    closeHandlers()[key] = std::move(handler);
}

void DocumentLifecycle::documentWillClose(const DocumentID& document)
{
    assertMainThread();
    // A copy: a handler may register another one while the table is walked.
    const auto handlers = closeHandlers();
    for (const auto& [key, handler] : handlers)
        if (handler) handler(document);
}

} // namespace tavrin::core
