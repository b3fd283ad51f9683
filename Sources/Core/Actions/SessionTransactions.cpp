#include "Core/Actions/SessionTransactions.h"

namespace tavrin::core {

namespace {
std::shared_ptr<const RecordedCommand> shared(std::optional<RecordedCommand> command)
{
    if (!command) return nullptr;
    return std::make_shared<const RecordedCommand>(std::move(*command));
}

Task<void> runChange(DocumentTransactions::Change change, DocumentState& state)
{
    change(state);
    co_return;
}
} // namespace

Task<void> SessionTransactions::perform(LocalizedString title, std::optional<std::string> symbol, HistoryKind kind,
                                        std::optional<RecordedCommand> recording, Change change)
{
    DocumentSession::Body body = [change](DocumentState& state, EditContext&) { return runChange(change, state); };
    return session_->perform(std::move(title), std::move(symbol), kind, 0, shared(std::move(recording)),
                             std::move(body));
}

Task<void> SessionTransactions::updateHoldpoints(std::optional<RecordedCommand> recording, Change change)
{
    return session_->updateHoldpoints(shared(std::move(recording)), std::move(change));
}

std::shared_ptr<InteractiveEdit> SessionTransactions::beginInteractive(LocalizedString title,
                                                                      std::optional<std::string> symbol)
{
    return session_->beginInteractive(title, std::move(symbol));
}

} // namespace tavrin::core
