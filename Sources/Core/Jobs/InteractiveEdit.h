#pragma once
// A change made many times while the user drags, types or scrubs, which
// becomes one undo step at the end, or none when abandoned. Every update is
// applied to the live document at once without a history entry; `commit`
// pushes one entry with the gesture's title; `cancel` puts the document back.
//
// Cancelling re-applies the document's committed state (the history's current
// state): it equals the value from the gesture's start unless another change
// was committed meanwhile, which a cancel must not take away from the
// document while the history keeps it. An edit dropped while open is cancelled.
//
// Thread safety: main thread only.
#include "Core/Model/DocumentState.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::core {

/// What an interactive edit needs of its document; the document session implements it.
class InteractiveEditTarget {
public:
    virtual ~InteractiveEditTarget() = default;
    /// The live document value.
    virtual const DocumentState& liveState() const = 0;
    /// The value the history holds as current (the live value without
    /// uncommitted interactive changes).
    virtual DocumentState committedState() const = 0;
    /// Makes `state` the live value without a history entry.
    virtual void applyInteractive(DocumentState state) = 0;
    /// Pushes the live value as one history entry.
    virtual void commitInteractive(const std::string& title, const std::optional<std::string>& symbol) = 0;
};

class InteractiveEdit {
public:
    /// Takes the target's live value as the original.
    InteractiveEdit(std::weak_ptr<InteractiveEditTarget> session, std::string title,
                    std::optional<std::string> symbol);
    /// Cancels the edit when it is still open.
    ~InteractiveEdit();
    InteractiveEdit(const InteractiveEdit&) = delete;
    InteractiveEdit& operator=(const InteractiveEdit&) = delete;

    const std::string& title() const { return title_; }
    const std::optional<std::string>& symbol() const { return symbol_; }
    const DocumentState& original() const { return original_; }
    bool isDone() const { return done_; }
    bool isChanged() const { return changed_; }

    /// Changes a copy of the live value and makes it live; nothing once done
    /// or when the document is gone.
    void update(const std::function<void(DocumentState&)>& change);
    /// One history entry when anything changed; later calls do nothing.
    void commit();
    /// Puts the committed value back; no history entry; later calls do nothing.
    void cancel();

private:
    std::weak_ptr<InteractiveEditTarget> session_;
    std::string title_;
    std::optional<std::string> symbol_;
    DocumentState original_;
    bool done_ = false;
    bool changed_ = false;
};

} // namespace tavrin::core
