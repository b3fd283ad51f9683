// Frame edits as titled steps of a document session.
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Editing/FrameEditing.h"
#include "Core/Model/HistoryKind.h"

#include <memory>

namespace tavrin::core::FrameEditing {

namespace {

/// Ends an edit that changed nothing without committing it.
struct NothingChanged {};

bool sameSources(const DocumentState& a, const DocumentState& b)
{
    if (a.sources.size() != b.sources.size()) return false;
    for (const auto& [id, source] : a.sources)
        if (!b.sources.contains(id)) return false;
    return true;
}

Task<void> runUnlessUnchanged(std::shared_ptr<std::function<Task<void>(DocumentState&, EditContext&)>> body,
                              DocumentState& state, EditContext& context)
{
    const DocumentState before = state;
    co_await (*body)(state, context);
    if (state.layers == before.layers && sameSources(state, before)) throw NothingChanged{};
}

} // namespace

Task<bool> performAction(DocumentSession& session, Action action,
                         std::function<Task<void>(DocumentState&, EditContext&)> body)
{
    auto shared = std::make_shared<std::function<Task<void>(DocumentState&, EditContext&)>>(std::move(body));
    DocumentSession::Body edit = [shared](DocumentState& state, EditContext& context) {
        return runUnlessUnchanged(shared, state, context);
    };
    try {
        co_await session.perform(title(action), symbol(action), HistoryKind::edit, std::move(edit));
    } catch (const NothingChanged&) {
        co_return false;
    }
    co_return true;
}

} // namespace tavrin::core::FrameEditing
