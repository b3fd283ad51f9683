#pragma once
// The coroutine type of the program's asynchronous functions, `Task<T>`.
//
// A task is lazy: nothing runs until it is awaited by another task, or handed to
// `runSync` or `startOnMain`. Every task carries
//   - task-local values (`TaskLocal<T>`), a typed key → value map that a child
//     inherits when it starts and that is installed again at every resumption,
//     so a value bound in one coroutine is never seen by another one that runs
//     interleaved with it on the same thread;
//   - a cancellation token shared with its children (`checkCancellation`);
//   - a home thread: the thread it started on. Whatever it awaits, it continues
//     on that thread (an awaitable that resumes it elsewhere is hopped back
//     through the home thread's event loop).
//
// Anything awaitable can be awaited inside a task, in particular QCoro's
// awaitables (QTimer, QFuture, signals via qCoro(obj, &Class::signal), QCoro
// tasks). QCoro tasks themselves do not carry our task-local values across
// their own suspensions.
//
// A task whose home thread runs no event loop (a bare worker) can only be
// resumed there while `runSync` spins one; the main thread always has one.
//
// A started task must run to its end: destroying a task object while it is
// suspended (not finished) leaves whatever it awaits pointing at freed memory.
//
// GCC 12: build braced argument lists before the co_await expression, and pass
// state to named coroutine functions rather than capturing it in coroutine
// lambdas (the captures die with the lambda object). GCC 12 also destroys twice
// an aggregate temporary or a lambda with by-value captures that is created
// inside a co_await expression (`co_await Awaiter{...}`, `co_await
// runOffMain([image] {...})`): a double free as soon as it owns anything. Name
// such an awaiter or lambda in a statement of its own and await that; awaiting
// such an aggregate temporary directly does not compile.
//
// Thread safety: a task object belongs to the thread that awaits it. The
// cancellation token may be used from any thread.
#include "Core/Support/Error.h"

#include <QCoroTask>

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

class QObject;
class QThread;

namespace tavrin::core {

/// Thrown by `checkCancellation` (and by the parallel helpers) when the running
/// task was cancelled.
class CancellationError : public Error {
public:
    CancellationError();
};

template <class T = void>
class Task;

namespace detail {

/// One task-local binding; bindings form an immutable list, newest first, so a
/// child inherits all of its parent's values by sharing the list head.
struct LocalNode {
    const void* key = nullptr;
    std::shared_ptr<const void> value;
    std::shared_ptr<const LocalNode> next;
};
using Locals = std::shared_ptr<const LocalNode>;

/// What a running task carries. Owned by the task's promise; installed as the
/// thread's current context while the task's code runs.
struct TaskContext {
    Locals locals;
    std::stop_source stop{std::nostopstate};
    QThread* homeThread = nullptr;
    QObject* homeObject = nullptr; // receives the queued resumptions for homeThread
};

/// The context of the task running on this thread, or null outside any task.
TaskContext* currentContext() noexcept;
/// The running task's context, or this thread's own context outside tasks (so
/// plain synchronous code may bind and read task-local values too).
TaskContext& currentOrThreadContext() noexcept;
void setCurrentContext(TaskContext* context) noexcept;

/// Installs a context on this thread for the lifetime of the scope.
class ContextScope {
public:
    explicit ContextScope(TaskContext* context) noexcept : saved_(currentContext()) { setCurrentContext(context); }
    ~ContextScope() { setCurrentContext(saved_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    TaskContext* saved_;
};

/// Gives `child` the values and cancellation of `parent` (or of this thread when
/// `parent` is null; then a fresh cancellation source unless `parent` has one)
/// and makes the current thread its home.
void inheritContext(TaskContext& child, const TaskContext* parent);
/// Resumes `handle` here with `context` installed, restoring the previous one after.
void resumeWithContext(std::coroutine_handle<> handle, TaskContext* context) noexcept;
/// Resumes at once when on the context's home thread, otherwise queues the
/// resumption to the home thread's event loop.
void resumeOnHome(std::coroutine_handle<> handle, TaskContext* context) noexcept;
/// Always queues the resumption to the home thread's event loop.
void postResume(std::coroutine_handle<> handle, TaskContext* context) noexcept;

/// A tiny self-destroying coroutine handed to foreign awaitables in place of
/// the task: when they resume it, it brings the task back to its home thread
/// and reinstalls the task's context.
struct Hop {
    struct promise_type {
        Hop get_return_object() noexcept { return Hop{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};
Hop makeHop(std::coroutine_handle<> target, TaskContext* context);

/// Awaitables of our own that look after contexts and threads themselves mark
/// themselves with `using HandlesTaskContext = void;`.
template <class A>
concept HandlesTaskContext = requires { typename std::remove_cvref_t<A>::HandlesTaskContext; };

template <class A>
concept HasQCoroAwaiter = requires { typename QCoro::detail::awaiter_type<std::remove_cvref_t<A>>::type; };

/// The awaiter of an awaitable, as the language would find it (plus QCoro's
/// adapters for Qt types). Returns a reference when the awaitable is its own awaiter.
template <class A>
decltype(auto) awaiterOf(A&& awaitable)
{
    using V = std::remove_cvref_t<A>;
    if constexpr (HasQCoroAwaiter<A>)
        return typename QCoro::detail::awaiter_type<V>::type{awaitable};
    else if constexpr (requires { std::forward<A>(awaitable).operator co_await(); })
        return std::forward<A>(awaitable).operator co_await();
    else if constexpr (requires { operator co_await(std::forward<A>(awaitable)); })
        return operator co_await(std::forward<A>(awaitable));
    else
        return static_cast<V&>(awaitable);
}

/// Wraps a foreign awaitable so that the task resumes on its home thread with
/// its own context installed. `A` is `X&` for an lvalue (kept by reference) or
/// `X` for a temporary (kept by value for the length of the await).
template <class A>
class ForeignAwait {
public:
    ForeignAwait(A&& awaitable, TaskContext* context)
        : awaitable_(std::forward<A>(awaitable)), awaiter_(awaiterOf(std::forward<A>(awaitable_))), context_(context)
    {
    }
    ForeignAwait(const ForeignAwait&) = delete;
    ForeignAwait& operator=(const ForeignAwait&) = delete;

    bool await_ready() { return awaiter_.await_ready(); }

    template <class P>
    decltype(auto) await_suspend(std::coroutine_handle<P> handle)
    {
        const Hop hop = makeHop(handle, context_);
        using R = decltype(awaiter_.await_suspend(hop.handle));
        if constexpr (std::is_void_v<R>) {
            try {
                awaiter_.await_suspend(hop.handle);
            } catch (...) {
                hop.handle.destroy();
                throw;
            }
        } else if constexpr (std::is_same_v<R, bool>) {
            bool suspended = false;
            try {
                suspended = awaiter_.await_suspend(hop.handle);
            } catch (...) {
                hop.handle.destroy();
                throw;
            }
            if (!suspended)
                hop.handle.destroy();
            return suspended;
        } else {
            try {
                return std::coroutine_handle<>(awaiter_.await_suspend(hop.handle));
            } catch (...) {
                hop.handle.destroy();
                throw;
            }
        }
    }

    decltype(auto) await_resume() { return awaiter_.await_resume(); }

private:
    A awaitable_;
    decltype(awaiterOf(std::declval<A>())) awaiter_;
    TaskContext* context_;
};

/// What every promise of ours shares: the context, the continuation, and the
/// wrapping of awaited things.
class PromiseBase {
public:
    TaskContext context;
    std::coroutine_handle<> continuation;
    TaskContext* continuationContext = nullptr;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) noexcept
        {
            PromiseBase& promise = handle.promise();
            if (promise.continuation) {
                setCurrentContext(promise.continuationContext);
                return promise.continuation;
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    template <class A>
    decltype(auto) await_transform(A&& awaitable)
    {
        using V = std::remove_cvref_t<A>;
        static_assert(std::is_lvalue_reference_v<A> || !std::is_aggregate_v<V> || std::is_trivially_destructible_v<V>,
                      "await a named awaiter: GCC 12 destroys an aggregate temporary made in a co_await expression twice");
        if constexpr (HandlesTaskContext<A>)
            return std::forward<A>(awaitable);
        else
            return ForeignAwait<A>(std::forward<A>(awaitable), &context);
    }
};

template <class T>
class TaskResult {
public:
    template <class U>
    void return_value(U&& value)
    {
        result_.template emplace<1>(std::forward<U>(value));
    }
    void unhandled_exception() noexcept { result_.template emplace<2>(std::current_exception()); }
    T take()
    {
        if (result_.index() == 2)
            std::rethrow_exception(std::get<2>(result_));
        if (result_.index() != 1)
            throw std::logic_error("the task's result was already taken");
        T value = std::move(std::get<1>(result_));
        result_.template emplace<0>();
        return value;
    }

private:
    std::variant<std::monostate, T, std::exception_ptr> result_;
};

template <>
class TaskResult<void> {
public:
    void return_void() noexcept { finished_ = true; }
    void unhandled_exception() noexcept { error_ = std::current_exception(); }
    void take()
    {
        if (error_) {
            auto error = std::exchange(error_, nullptr);
            std::rethrow_exception(error);
        }
        if (!finished_)
            throw std::logic_error("the task's result was already taken");
        finished_ = false;
    }

private:
    std::exception_ptr error_;
    bool finished_ = false;
};

} // namespace detail

/// A lazily started coroutine producing a T (see the file comment).
template <class T>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::PromiseBase, detail::TaskResult<T> {
        Task get_return_object() noexcept { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };
    using value_type = T;
    using HandlesTaskContext = void;

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool isValid() const noexcept { return bool(handle_); }

    /// Awaiting starts the task as a child of the awaiting coroutine: it inherits
    /// the awaiter's task-local values and cancellation and runs on its thread.
    struct Awaiter {
        std::coroutine_handle<promise_type> child;

        bool await_ready() const noexcept { return !child || child.done(); }

        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept
        {
            constexpr bool parentIsOurs = std::is_base_of_v<detail::PromiseBase, P>;
            detail::TaskContext* parentContext = nullptr;
            if constexpr (parentIsOurs)
                parentContext = &parent.promise().context;
            else
                parentContext = detail::currentContext();
            promise_type& promise = child.promise();
            detail::inheritContext(promise.context, parentContext);
            promise.continuation = parent;
            if constexpr (parentIsOurs) {
                promise.continuationContext = parentContext;
                detail::setCurrentContext(&promise.context);
                return child;
            } else {
                // A foreign coroutine may resume later from anywhere; it gets no
                // context of ours. Run the child here, restoring the context after.
                promise.continuationContext = nullptr;
                detail::resumeWithContext(child, &promise.context);
                return std::noop_coroutine();
            }
        }

        T await_resume()
        {
            if (!child)
                throw std::logic_error("awaiting an empty task");
            return child.promise().take();
        }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }
    Awaiter operator co_await() & noexcept { return Awaiter{handle_}; }

private:
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    void reset() noexcept
    {
        if (handle_)
            handle_.destroy();
        handle_ = nullptr;
    }

    std::coroutine_handle<promise_type> handle_;
};

/// A value that each task sees for itself. Define one object per key (usually
/// `static`); its address is the key.
///
/// Thread safety: the object itself is immutable; `get` and `bind` act on the
/// task (or thread) that calls them.
template <class T>
class TaskLocal {
public:
    TaskLocal()
        requires std::is_default_constructible_v<T>
        : defaultValue_()
    {
    }
    explicit TaskLocal(T defaultValue) : defaultValue_(std::move(defaultValue)) {}
    TaskLocal(const TaskLocal&) = delete;
    TaskLocal& operator=(const TaskLocal&) = delete;

    /// The value bound in the running task (inherited from its parents), or the default.
    T get() const
    {
        for (const detail::LocalNode* node = detail::currentOrThreadContext().locals.get(); node;
             node = node->next.get())
            if (node->key == this)
                return *static_cast<const T*>(node->value.get());
        return defaultValue_;
    }

    /// Binds `value` in the running task until the binding ends (the end of the
    /// enclosing scope, across any suspension in between). Tasks started in the
    /// meantime inherit it. Bindings must end in the reverse order of their start.
    class [[nodiscard]] Binding {
    public:
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;
        ~Binding() { context_->locals = std::move(previous_); }

    private:
        friend class TaskLocal;
        Binding(const TaskLocal& key, T value) : context_(&detail::currentOrThreadContext()), previous_(context_->locals)
        {
            auto node = std::make_shared<detail::LocalNode>();
            node->key = &key;
            node->value = std::make_shared<const T>(std::move(value));
            node->next = previous_;
            context_->locals = std::move(node);
        }
        detail::TaskContext* context_;
        detail::Locals previous_;
    };
    Binding bind(T value) const { return Binding(*this, std::move(value)); }

private:
    T defaultValue_;
};

/// The cancellation token of the running task (a token that can never be
/// cancelled outside tasks). Use it with std::stop_callback to react at once.
std::stop_token currentStopToken() noexcept;
/// Whether the running task was cancelled.
bool isCancelled() noexcept;
/// Throws CancellationError when the running task was cancelled; long work
/// calls it at its loop boundaries.
void checkCancellation();

/// The handle of a task started with `startOnMain`.
///
/// Thread safety: any thread.
class TaskHandle {
public:
    /// Requests cancellation of the task and its children.
    void cancel() const noexcept;
    bool isFinished() const noexcept;
    /// The error the task ended with (null while running or after success).
    /// Read it after `isFinished` returned true.
    std::exception_ptr error() const noexcept;

    struct State {
        std::stop_source stop;
        std::atomic<bool> finished{false};
        std::exception_ptr error; // written before `finished` turns true
    };
    explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

/// Starts `task` on the main thread from the event loop (never inside this
/// call, even on the main thread), detached: no one awaits it. It inherits the
/// caller's task-local values and gets a cancellation source of its own, which
/// the returned handle controls. An error it ends with other than cancellation
/// is logged. Needs the application object.
TaskHandle startOnMain(Task<void> task);

namespace detail {

/// The root coroutine that drives a task started by `runSync` or `startOnMain`.
struct Driver {
    struct promise_type : PromiseBase {
        Driver get_return_object() noexcept { return Driver{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

struct SyncWait {
    bool done = false;
    void* loop = nullptr; // the QEventLoop spinning for it
    void finish();
    void wait();
};

template <class T>
struct SyncState : SyncWait {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

template <class T>
Driver driveSync(Task<T> task, std::shared_ptr<SyncState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value.emplace(true);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finish();
}

/// Sets the driver up as a child of the running task (or of this thread) and starts it here.
void startDriverHere(std::coroutine_handle<Driver::promise_type> driver);

} // namespace detail

/// Runs `task` to its end, spinning a local Qt event loop on this thread while
/// it is suspended, and returns its result or rethrows its error. The task runs
/// as a child of the calling task, if any. For tests and synchronous callers;
/// beware that the local event loop lets other queued work run meanwhile.
template <class T>
T runSync(Task<T> task)
{
    auto state = std::make_shared<detail::SyncState<T>>();
    detail::Driver driver = detail::driveSync<T>(std::move(task), state);
    detail::startDriverHere(driver.handle);
    state->wait();
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

} // namespace tavrin::core
