#pragma once
// What the guide and holdpoint operations need of an open document: its
// current value, undoable edits with a recorded step, holdpoint changes
// outside the undo timeline, and interactive edits. The document session
// implements it.
//
// Thread safety: main thread only.
#include "Core/Actions/RecordedAction.h"
#include "Core/History/HistoryStack.h"
#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::core {

class DocumentTransactions {
public:
    using Change = std::function<void(DocumentState&)>;

    virtual ~DocumentTransactions() = default;

    /// The current published value.
    virtual const DocumentState& currentState() const = 0;
    /// Runs `change` on a copy of the current value; on success the copy
    /// becomes current as one history entry and `recording` goes to an
    /// active action recording. A failure leaves the document unchanged.
    virtual Task<void> perform(LocalizedString title, std::optional<std::string> symbol, HistoryKind kind,
                               std::optional<RecordedCommand> recording, Change change) = 0;
    /// Runs `change` on a copy of the current value and keeps only its
    /// holdpoints and current holdpoint, without a history entry; mirrors
    /// them into the history when they changed and hands on `recording`.
    virtual Task<void> updateHoldpoints(std::optional<RecordedCommand> recording, Change change) = 0;
    /// A new interactive edit of this document.
    virtual std::shared_ptr<InteractiveEdit> beginInteractive(LocalizedString title,
                                                             std::optional<std::string> symbol) = 0;
};

} // namespace tavrin::core
