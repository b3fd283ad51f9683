#pragma once
// Data-parallel and off-main-thread work without each caller managing threads.
//
// - `parallelMap(items, maxConcurrency, transform)`: maps independent items
//   (tiles, rows) through a synchronous, possibly throwing transform with at
//   most `maxConcurrency` items in flight, and returns the results in input order.
// - `runOffMain(body)` / `runOffMainNonThrowing(body)`: run a body on a worker
//   thread and continue the awaiting task on its own thread (the main thread
//   for a main-thread caller) with the result or the error.
//
// Bodies and transforms inherit the caller's task-local values and its
// cancellation, so `checkCancellation()` works inside them.
//
// Thread safety: call from any task; transforms run concurrently on worker
// threads and must only touch state that is safe to share.

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "Core/Support/Task.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrin::core {

namespace detail {

/// Runs `body(i)` for every i in [0, count) with at most max(1, maxConcurrency)
/// calls in flight, starting indices in increasing order. Before each start the
/// cancellation of the caller (and of the group) is checked; the first error
/// cancels the indices not yet started, waits for the running ones and is rethrown.
void runBounded(std::size_t count, int maxConcurrency, const std::function<void(std::size_t)>& body);

/// Hands `job` to the shared worker pool.
void startOnWorker(std::function<void()> job);

template <class R>
struct UnwrapTask {
    using type = R;
};
template <class T>
struct UnwrapTask<Task<T>> {
    using type = T;
};

/// What a body of `runOffMain` delivers: its return value, or the value of the
/// Task it returns.
template <class F>
struct BodyResult {
    using Raw = std::invoke_result_t<F&>;
    using type = typename UnwrapTask<Raw>::type;
    static constexpr bool isAsync = !std::is_same_v<Raw, type>;
};
template <class F>
using BodyResultT = typename BodyResult<F>::type;

/// Suspends the awaiting task, runs the body on a worker with the task's values
/// and cancellation installed, and resumes the task on its home thread.
template <class F>
class OffMainAwaiter {
public:
    using HandlesTaskContext = void;
    using R = BodyResultT<F>;

    explicit OffMainAwaiter(F& body) : body_(body) {}

    bool await_ready() const noexcept { return false; }

    template <class P>
    void await_suspend(std::coroutine_handle<P> handle)
    {
        static_assert(std::is_base_of_v<PromiseBase, P>, "runOffMain is awaited from a Task");
        TaskContext* home = &handle.promise().context;
        std::coroutine_handle<> continuation = handle;
        Locals locals = home->locals;
        std::stop_source stop = home->stop;
        startOnWorker([this, continuation, home, locals = std::move(locals), stop = std::move(stop)] {
            TaskContext worker;
            worker.locals = locals;
            worker.stop = stop;
            {
                ContextScope scope(&worker);
                try {
                    if constexpr (BodyResult<F>::isAsync) {
                        if constexpr (std::is_void_v<R>)
                            runSync(std::invoke(body_));
                        else
                            value_.emplace(runSync(std::invoke(body_)));
                    } else if constexpr (std::is_void_v<R>) {
                        std::invoke(body_);
                    } else {
                        value_.emplace(std::invoke(body_));
                    }
                } catch (...) {
                    error_ = std::current_exception();
                }
            }
            postResume(continuation, home);
        });
    }

    R await_resume()
    {
        if (error_)
            std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<R>)
            return std::move(*value_);
    }

private:
    F& body_;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value_;
    std::exception_ptr error_;
};

} // namespace detail

/// Runs `body` on a worker thread and returns its result to the awaiting task,
/// which continues on its own thread; an error of the body is rethrown
/// unchanged. `body` is a callable without arguments that returns a value or a
/// `Task` (an asynchronous body, run to its end on the worker).
template <class F>
Task<detail::BodyResultT<F>> runOffMain(F body)
{
    if constexpr (std::is_void_v<detail::BodyResultT<F>>)
        co_await detail::OffMainAwaiter<F>(body);
    else
        co_return co_await detail::OffMainAwaiter<F>(body);
}

/// `runOffMain` for a body that cannot fail: a synchronous body must be
/// declared `noexcept`.
template <class F>
Task<detail::BodyResultT<F>> runOffMainNonThrowing(F body)
{
    static_assert(detail::BodyResult<F>::isAsync || std::is_nothrow_invocable_v<F&>,
                  "runOffMainNonThrowing takes a noexcept body; use runOffMain for one that may throw");
    return runOffMain(std::move(body));
}

/// The blocking form of `parallelMap` for work that already runs off the main
/// thread and cannot suspend (the body of `runOffMain`, a transform). Uses the
/// running task's cancellation. With fewer than two items the transform is
/// applied here, in order, without any parallel machinery.
template <class T, class F>
auto parallelMapBlocking(const std::vector<T>& items, int maxConcurrency, F& transform)
    -> std::vector<std::invoke_result_t<F&, const T&>>
{
    using R = std::invoke_result_t<F&, const T&>;
    std::vector<R> results;
    results.reserve(items.size());
    if (items.size() < 2) {
        for (const T& item : items)
            results.push_back(std::invoke(transform, item));
        return results;
    }
    std::vector<std::optional<R>> cells(items.size());
    detail::runBounded(items.size(), maxConcurrency,
                       [&](std::size_t index) { cells[index].emplace(std::invoke(transform, items[index])); });
    for (std::optional<R>& cell : cells)
        results.push_back(std::move(*cell));
    return results;
}

namespace detail {

/// The body `parallelMap` hands to `runOffMain`: owns the items and the transform.
template <class T, class F>
class ParallelMapJob {
public:
    ParallelMapJob(std::vector<T> items, int maxConcurrency, F transform)
        : items_(std::move(items)), maxConcurrency_(maxConcurrency), transform_(std::move(transform))
    {
    }
    std::vector<std::invoke_result_t<F&, const T&>> operator()()
    {
        return parallelMapBlocking(items_, maxConcurrency_, transform_);
    }

private:
    std::vector<T> items_;
    int maxConcurrency_;
    F transform_;
};

} // namespace detail

/// Maps `items` through `transform` on worker threads with at most
/// max(1, maxConcurrency) items in flight (never more than the machine's
/// parallelism either), and returns the results in input order. Each item
/// checks for cancellation before its transform starts; the first error thrown
/// cancels the items not yet started, waits for the running ones and is
/// rethrown (a cancelled caller gets CancellationError). A transform that waits
/// for parallel work of its own runs isolated, so its thread never picks up
/// another item meanwhile.
template <class T, class F>
Task<std::vector<std::invoke_result_t<F&, const T&>>> parallelMap(std::vector<T> items, int maxConcurrency, F transform)
{
    auto job = detail::ParallelMapJob<T, F>(std::move(items), maxConcurrency, std::move(transform));
    co_return co_await runOffMain(std::move(job));
}

} // namespace tavrin::core
