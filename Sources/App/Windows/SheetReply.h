#pragma once
// The one-shot answer of a sheet that a command waits for. The command awaits
// `answer()`; the sheet's buttons `send` the answer. Only the first answer
// counts, and a reply released unanswered (its sheet went away) answers
// none, so the waiting command always resumes, exactly once.
//
// Thread safety: main thread only.
#ifndef Q_MOC_RUN  // moc reads the C++20 library headers as C++17 and fails on them
#include <coroutine>
#endif
#include <memory>
#include <optional>
#include <utility>

namespace tavrin::app {

template <class T>
class SheetReply {
    struct State {
        std::coroutine_handle<> waiter;
        /// Set by the first answer; holds none for a cancelled sheet.
        std::optional<std::optional<T>> answer;
    };

public:
    SheetReply() = default;
    ~SheetReply() { send(std::nullopt); }
    SheetReply(const SheetReply&) = delete;
    SheetReply& operator=(const SheetReply&) = delete;

    /// The first call resumes the waiting command with `value`; later calls do nothing.
    void send(std::optional<T> value)
    {
        if (state_->answer) return;
        state_->answer.emplace(std::move(value));
        if (std::coroutine_handle<> waiter = std::exchange(state_->waiter, {})) waiter.resume();
    }

    bool isAnswered() const { return state_->answer.has_value(); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->answer.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
        std::optional<T> await_resume() { return std::move(*state->answer); }
    };
    /// Awaited once, by the command that opened the sheet. It does not keep
    /// the reply alive: the sheet does.
    Awaiter answer() const { return Awaiter{state_}; }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace tavrin::app
