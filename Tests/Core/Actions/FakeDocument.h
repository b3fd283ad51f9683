#pragma once
// A document for the guide, holdpoint and interactive-edit tests: a current
// value, a real history stack and the recorded steps, as the session keeps them.
#include "Core/Actions/DocumentTransactions.h"

#include <memory>
#include <vector>

namespace tavrin::core::testing {

class FakeDocument : public DocumentTransactions,
                     public InteractiveEditTarget,
                     public std::enable_shared_from_this<FakeDocument> {
public:
    explicit FakeDocument(DocumentState state)
        : state_(state), history_(std::make_shared<HistoryStack>(std::move(state), "Open", 50)) {}

    const DocumentState& currentState() const override { return state_; }
    const HistoryStack& history() const { return *history_; }
    std::vector<RecordedCommand> recorded;

    Task<void> perform(LocalizedString title, std::optional<std::string> symbol, HistoryKind kind,
                       std::optional<RecordedCommand> recording, Change change) override
    {
        DocumentState working = state_;
        change(working);
        state_ = working;
        std::shared_ptr<const RecordedCommand> command;
        if (recording) command = std::make_shared<const RecordedCommand>(*recording);
        history_->push(std::move(working), HistoryEntry::make(title.resolved(), symbol, kind, command));
        if (recording) recorded.push_back(*recording);
        co_return;
    }

    Task<void> updateHoldpoints(std::optional<RecordedCommand> recording, Change change) override
    {
        DocumentState working = state_;
        change(working);
        const bool differs = HistoryStack::holdpointSignature(working) != HistoryStack::holdpointSignature(state_);
        state_.holdpoints = working.holdpoints;
        state_.currentHoldpointID = working.currentHoldpointID;
        if (differs) {
            history_->mirrorHoldpoints(state_);
            if (recording) recorded.push_back(*recording);
        }
        co_return;
    }

    std::shared_ptr<InteractiveEdit> beginInteractive(LocalizedString title, std::optional<std::string> symbol) override
    {
        return std::make_shared<InteractiveEdit>(weak_from_this(), title.resolved(), symbol);
    }

    const DocumentState& liveState() const override { return state_; }
    DocumentState committedState() const override { return history_->states()[history_->current()]; }
    void applyInteractive(DocumentState state) override { state_ = std::move(state); }
    void commitInteractive(const std::string& title, const std::optional<std::string>& symbol) override
    {
        history_->push(state_, HistoryEntry::make(title, symbol, HistoryKind::interactive));
    }

    void undo()
    {
        if (auto s = history_->undo()) state_ = *s;
    }

private:
    DocumentState state_;
    std::shared_ptr<HistoryStack> history_;
};

inline std::shared_ptr<FakeDocument> fakeDocument(std::int64_t width = 1920, std::int64_t height = 1080, double dpi = 72)
{
    return std::make_shared<FakeDocument>(DocumentState(CanvasInfo{PixelSize{width, height}, ColorProfile::sRGB(), dpi}, {}, {}));
}

} // namespace tavrin::core::testing
