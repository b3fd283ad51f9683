#pragma once
// Which embedded sources can be supplied right now, process-wide: a frame
// whose source is not available is flagged instead of being drawn empty
// without notice.
//
// An identifier is available while it is pending (registered when its source
// came into being, not yet taken over by an open document) or while an owner
// (one open document's view model) lists it. A task may bind a document scope:
// then that set alone decides, for the code of that task and its children.
//
// Thread safety: any thread. The store is guarded by one lock, held only for
// a single read or update.
#include "Core/Model/DocumentSources.h"
#include "Core/Support/Task.h"

#include <QUuid>

#include <memory>
#include <ranges>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavrin::core::SourceAvailability {

using Scope = std::shared_ptr<const std::unordered_set<SourceID>>;

/// Adds the identifiers to the pending set; an empty list does nothing.
void registerSources(std::span<const SourceID> ids);
/// Records `ids` as everything `owner` supplies (replacing its earlier set,
/// an empty list stores an empty set) and removes them from the pending set.
void replace(std::span<const SourceID> ids, const QUuid& owner);
/// Removes the owner's entry; the pending set is untouched.
void forget(const QUuid& owner);
/// Within a document scope: whether the scope holds `id`. Otherwise whether it
/// is pending or any owner lists it.
bool isKnown(const SourceID& id);
/// Empties the pending set.
void resetPendingForTesting();

/// The task-local document scope; null when unbound.
const TaskLocal<Scope>& documentScope();

/// Binds the document scope for the rest of the caller's scope (also across
/// suspensions of a coroutine); tasks started meanwhile inherit it.
[[nodiscard]] inline TaskLocal<Scope>::Binding bindDocumentScope(std::unordered_set<SourceID> ids)
{
    return documentScope().bind(std::make_shared<const std::unordered_set<SourceID>>(std::move(ids)));
}

/// Runs `body` with the document scope bound to `ids`; returns its result or
/// passes its exception on.
template <class Body>
decltype(auto) withDocumentScope(std::unordered_set<SourceID> ids, Body&& body)
{
    auto binding = bindDocumentScope(std::move(ids));
    return std::forward<Body>(body)();
}

/// The same for any other sequence of identifiers (a set, for instance).
template <std::ranges::input_range R>
    requires(!std::is_convertible_v<R, std::span<const SourceID>>)
void registerSources(const R& ids)
{
    const std::vector<SourceID> list(std::ranges::begin(ids), std::ranges::end(ids));
    registerSources(std::span<const SourceID>(list));
}

template <std::ranges::input_range R>
    requires(!std::is_convertible_v<R, std::span<const SourceID>>)
void replace(const R& ids, const QUuid& owner)
{
    const std::vector<SourceID> list(std::ranges::begin(ids), std::ranges::end(ids));
    replace(std::span<const SourceID>(list), owner);
}

} // namespace tavrin::core::SourceAvailability
