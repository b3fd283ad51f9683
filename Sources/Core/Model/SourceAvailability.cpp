#include "Core/Model/SourceAvailability.h"

#include <mutex>
#include <map>

namespace tavrin::core::SourceAvailability {

namespace {

struct Store {
    // Guards both sets: documents publish their sources from the main thread
    // while edits and renders on worker threads ask about them.
    std::mutex mutex;
    std::map<QUuid, std::unordered_set<SourceID>> byOwner;
    std::unordered_set<SourceID> pending;
};

Store& store()
{
    static Store instance;
    return instance;
}

} // namespace

void registerSources(std::span<const SourceID> ids)
{
    if (ids.empty())
        return;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.pending.insert(ids.begin(), ids.end());
}

void replace(std::span<const SourceID> ids, const QUuid& owner)
{
    std::unordered_set<SourceID> set(ids.begin(), ids.end());
    Store& s = store();
    std::lock_guard lock(s.mutex);
    for (const SourceID& id : set)
        s.pending.erase(id);
    s.byOwner[owner] = std::move(set);
}

void forget(const QUuid& owner)
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.byOwner.erase(owner);
}

bool isKnown(const SourceID& id)
{
    if (const Scope scope = documentScope().get())
        return scope->contains(id);
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (s.pending.contains(id))
        return true;
    for (const auto& [owner, ids] : s.byOwner)
        if (ids.contains(id))
            return true;
    return false;
}

void resetPendingForTesting()
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.pending.clear();
}

const TaskLocal<Scope>& documentScope()
{
    static const TaskLocal<Scope> scope;
    return scope;
}

} // namespace tavrin::core::SourceAvailability
