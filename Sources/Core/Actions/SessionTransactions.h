#pragma once
// The guide and holdpoint operations' view of a document session.
//
// Thread safety: main thread only.
#include "Core/Actions/DocumentTransactions.h"
#include "Core/Editing/DocumentSession.h"

#include <memory>

namespace tavrin::core {

class SessionTransactions final : public DocumentTransactions {
public:
    explicit SessionTransactions(std::shared_ptr<DocumentSession> session) : session_(std::move(session)) {}

    const std::shared_ptr<DocumentSession>& session() const { return session_; }

    const DocumentState& currentState() const override { return session_->state(); }
    Task<void> perform(LocalizedString title, std::optional<std::string> symbol, HistoryKind kind,
                       std::optional<RecordedCommand> recording, Change change) override;
    Task<void> updateHoldpoints(std::optional<RecordedCommand> recording, Change change) override;
    std::shared_ptr<InteractiveEdit> beginInteractive(LocalizedString title,
                                                     std::optional<std::string> symbol) override;

private:
    std::shared_ptr<DocumentSession> session_;
};

} // namespace tavrin::core
