#include "Features/Text/Editing/ActiveContentEditing.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryModel.h"
#include "Core/History/HistoryStack.h"

namespace tavrin::text {

ActiveContentEditing& ActiveContentEditing::shared()
{
    static ActiveContentEditing registry;
    return registry;
}

void ActiveContentEditing::begin(const core::LayerID& layer)
{
    // Taken out first: a commit that defers a new one for the layer keeps it.
    std::unordered_map<const void*, std::function<void()>> commits;
    if (const auto it = pending_.find(layer); it != pending_.end()) {
        commits = std::move(it->second);
        pending_.erase(it);
    }
    for (auto& [owner, commit] : commits)
        if (commit) commit();
    layers.mutate([&](auto& counts) { ++counts[layer]; });
}

void ActiveContentEditing::end(const core::LayerID& layer)
{
    if (!layers.peek().count(layer)) return;
    layers.mutate([&](auto& counts) {
        if (counts[layer] < 2)
            counts.erase(layer);
        else
            --counts[layer];
    });
}

void ActiveContentEditing::registerPending(const core::LayerID& layer, const void* owner, std::function<void()> commit)
{
    pending_[layer][owner] = std::move(commit);
}

void ActiveContentEditing::clearPending(const core::LayerID& layer, const void* owner)
{
    const auto it = pending_.find(layer);
    if (it == pending_.end()) return;
    it->second.erase(owner);
    if (it->second.empty()) pending_.erase(it);
}

HistoryMarker::HistoryMarker(const core::HistoryModel& history)
{
    const std::int64_t index = history.currentIndex();
    if (index >= 0 && index < std::int64_t(history.entries().size()))
        currentEntryID = history.entries()[std::size_t(index)].id;
}

HistoryMarker::HistoryMarker(const core::HistoryStack& history)
{
    const std::size_t index = history.current();
    if (index < history.entries().size()) currentEntryID = history.entries()[index].id;
}

HistoryMarker HistoryMarker::of(const core::DocumentEditing& document)
{
    if (const auto* session = dynamic_cast<const core::DocumentSession*>(&document))
        return HistoryMarker(session->history());
    return {};
}

} // namespace tavrin::text
