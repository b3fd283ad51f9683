#pragma once
// A task started on the main thread whose end any number of other tasks may
// await, also long after it ended: later edits of a layer wait for the commit
// of an earlier one, and several owners may hold the same commit.
//
// Cancelling reaches the started task's own cancellation token, so awaits
// inside it that honour cancellation (a document's wait until idle, worker
// bodies) end early. Awaiting the end never throws: the task's own error is
// logged as for any detached task and can be read from `error()`.
//
// Thread safety: main thread only.
#include "Core/Support/Task.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin::core {

class StartedTask {
public:
    /// Starts `task` on the main thread from the event loop (as `startOnMain`).
    static std::shared_ptr<StartedTask> start(Task<void> task);
    /// An end that a caller marks itself with `finish()`.
    static std::shared_ptr<StartedTask> manual();
    /// One that has already ended.
    static std::shared_ptr<StartedTask> finished();

    StartedTask(const StartedTask&) = delete;
    StartedTask& operator=(const StartedTask&) = delete;

    /// Requests cancellation of the started task; nothing once it ended.
    void cancel();
    bool isCancelled() const { return cancelRequested_; }
    bool isFinished() const { return state_->finished; }
    /// The error the task ended with; null while running or after success.
    std::exception_ptr error() const { return state_->error; }
    /// Marks a manual one ended and resumes its waiters; later calls do nothing.
    void finish() { state_->finish(nullptr); }

    /// Returns once `task` (may be null: at once) has ended.
    static Task<void> wait(std::shared_ptr<StartedTask> task);

private:
    struct State {
        struct Waiter {
            std::coroutine_handle<> handle;
            detail::TaskContext* context = nullptr;
        };
        bool finished = false;
        std::exception_ptr error;
        std::vector<Waiter> waiters;
        void finish(std::exception_ptr failure);
    };
    class EndAwaiter;
    static Task<void> runToEnd(Task<void> task, std::shared_ptr<State> state);

    StartedTask() : state_(std::make_shared<State>()) {}

    std::shared_ptr<State> state_;
    std::optional<TaskHandle> handle_;
    bool cancelRequested_ = false;
};

} // namespace tavrin::core
