#pragma once
// The one-shot answer of a sheet that a command waits for. The command awaits
// `answer()`; the sheet's buttons `send` the answer. Only the first answer
// counts, and a reply released unanswered (its sheet went away) answers
// none, so the waiting command always resumes, exactly once.
//
// The command resumes from the event loop, on a later turn, never inside the
// `send` call: a send comes from a button's signal or a sheet's destructor,
// and the command must not run on while that widget is half way through.
//
// Thread safety: main thread only.
#ifndef Q_MOC_RUN  // moc reads the C++20 library headers as C++17 and fails on them
#include <coroutine>
#endif
#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <optional>
#include <utility>

namespace tavrin::ui {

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

    /// The first call resumes the waiting command with `value` on a later
    /// turn of the event loop; later calls do nothing.
    void send(std::optional<T> value)
    {
        if (state_->answer) return;
        state_->answer.emplace(std::move(value));
        if (!state_->waiter) return;
        std::shared_ptr<State> state = state_;
        auto resume = [state] {
            if (std::coroutine_handle<> waiter = std::exchange(state->waiter, {})) waiter.resume();
        };
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(resume), Qt::QueuedConnection);
        else
            resume();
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

} // namespace tavrin::ui
