#include "Core/Support/StartedTask.h"

#include "Core/Support/MainThread.h"

namespace tavrin::core {

void StartedTask::State::finish(std::exception_ptr failure)
{
    if (finished) return;
    finished = true;
    error = std::move(failure);
    // Queued, never at once: a waiter must not run inside the code that ends
    // the task (which may be in the middle of its own bookkeeping).
    for (const Waiter& waiter : std::exchange(waiters, {})) detail::postResume(waiter.handle, waiter.context);
}

class StartedTask::EndAwaiter {
public:
    using HandlesTaskContext = void;
    explicit EndAwaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool await_ready() const noexcept { return state_->finished; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle)
    {
        static_assert(std::is_base_of_v<detail::PromiseBase, P>, "a started task's end is awaited from a Task");
        state_->waiters.push_back(State::Waiter{handle, &handle.promise().context});
    }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<State> state_;
};

Task<void> StartedTask::runToEnd(Task<void> task, std::shared_ptr<State> state)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    state->finish(failure);
    // Passed on so the detached driver logs it as it logs every such error.
    if (failure) std::rethrow_exception(failure);
}

std::shared_ptr<StartedTask> StartedTask::start(Task<void> task)
{
    assertMainThread();
    std::shared_ptr<StartedTask> started(new StartedTask);
    started->handle_ = startOnMain(runToEnd(std::move(task), started->state_));
    return started;
}

std::shared_ptr<StartedTask> StartedTask::manual() { return std::shared_ptr<StartedTask>(new StartedTask); }

std::shared_ptr<StartedTask> StartedTask::finished()
{
    std::shared_ptr<StartedTask> done(new StartedTask);
    done->finish();
    return done;
}

void StartedTask::cancel()
{
    if (state_->finished) return;
    cancelRequested_ = true;
    if (handle_) handle_->cancel();
}

Task<void> StartedTask::wait(std::shared_ptr<StartedTask> task)
{
    if (!task || task->isFinished()) co_return;
    EndAwaiter awaiter(task->state_);
    co_await awaiter;
}

} // namespace tavrin::core
