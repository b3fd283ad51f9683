#include "Core/Support/Task.h"

#include "Core/Support/CoreStrings.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/ThreadHandOff.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace tavrin::core {

CancellationError::CancellationError() : Error(CoreStrings::s("error.cancelled", "The operation was cancelled.")) {}

namespace detail {
namespace {

// The context of the task whose code runs on this thread right now. Only ever
// changed around a resumption (and restored after it), so a value never leaks
// from one coroutine into another across a suspension.
thread_local TaskContext* tlCurrent = nullptr;

// Bindings made by plain synchronous code outside any task live here; tasks
// started from such code inherit them.
thread_local TaskContext tlThreadContext;

// Receives queued resumptions for threads other than the application's. It
// lives as long as its thread; a task must end before its home thread does.
thread_local std::unique_ptr<QObject> tlResumeTarget;

QObject* resumeTargetForCurrentThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        return app;
    if (!tlResumeTarget)
        tlResumeTarget = std::make_unique<QObject>();
    return tlResumeTarget.get();
}

} // namespace

TaskContext* currentContext() noexcept { return tlCurrent; }

TaskContext& currentOrThreadContext() noexcept { return tlCurrent ? *tlCurrent : tlThreadContext; }

void setCurrentContext(TaskContext* context) noexcept { tlCurrent = context; }

void inheritContext(TaskContext& child, const TaskContext* parent)
{
    const TaskContext& source = parent ? *parent : tlThreadContext;
    child.locals = source.locals;
    child.stop = source.stop.stop_possible() ? source.stop : std::stop_source();
    child.homeThread = QThread::currentThread();
    child.homeObject = resumeTargetForCurrentThread();
}

void resumeWithContext(std::coroutine_handle<> handle, TaskContext* context) noexcept
{
    ContextScope scope(context);
    handle.resume();
}

void postResume(std::coroutine_handle<> handle, TaskContext* context) noexcept
{
    // The coroutine's frame, written on this thread, is read on its home thread.
    handingOver(handle.address());
    QMetaObject::invokeMethod(
        context->homeObject,
        [handle, context] {
            tookOver(handle.address());
            resumeWithContext(handle, context);
        },
        Qt::QueuedConnection);
}

void resumeOnHome(std::coroutine_handle<> handle, TaskContext* context) noexcept
{
    if (QThread::currentThread() == context->homeThread)
        resumeWithContext(handle, context);
    else
        postResume(handle, context);
}

Hop makeHop(std::coroutine_handle<> target, TaskContext* context)
{
    resumeOnHome(target, context);
    co_return;
}

void SyncWait::finish()
{
    done = true;
    if (loop)
        static_cast<QEventLoop*>(loop)->quit();
}

void SyncWait::wait()
{
    while (!done) {
        QEventLoop eventLoop;
        loop = &eventLoop;
        eventLoop.exec();
        loop = nullptr;
    }
}

void startDriverHere(std::coroutine_handle<Driver::promise_type> driver)
{
    TaskContext& context = driver.promise().context;
    inheritContext(context, currentContext());
    resumeWithContext(driver, &context);
}

namespace {

Driver driveDetached(Task<void> task, std::shared_ptr<TaskHandle::State> state)
{
    try {
        co_await std::move(task);
    } catch (const CancellationError&) {
        state->error = std::current_exception();
    } catch (const std::exception& error) {
        state->error = std::current_exception();
        CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::error,
                             std::string("A detached task ended with an error: ") + error.what());
    } catch (...) {
        state->error = std::current_exception();
        CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::error, "A detached task ended with an unknown error");
    }
    state->finished.store(true, std::memory_order_release);
}

} // namespace
} // namespace detail

std::stop_token currentStopToken() noexcept
{
    const detail::TaskContext* context = detail::currentContext();
    return context ? context->stop.get_token() : std::stop_token();
}

bool isCancelled() noexcept { return currentStopToken().stop_requested(); }

void checkCancellation()
{
    if (isCancelled())
        throw CancellationError();
}

void TaskHandle::cancel() const noexcept { state_->stop.request_stop(); }

bool TaskHandle::isFinished() const noexcept { return state_->finished.load(std::memory_order_acquire); }

std::exception_ptr TaskHandle::error() const noexcept
{
    return isFinished() ? state_->error : std::exception_ptr();
}

TaskHandle startOnMain(Task<void> task)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw std::logic_error("startOnMain needs the application object");
    auto state = std::make_shared<TaskHandle::State>();
    detail::Driver driver = detail::driveDetached(std::move(task), state);
    detail::TaskContext& context = driver.handle.promise().context;
    // The values are taken now, from the caller; the thread is the main one.
    context.locals = detail::currentOrThreadContext().locals;
    context.stop = state->stop;
    context.homeThread = app->thread();
    context.homeObject = app;
    const auto handle = driver.handle;
    QMetaObject::invokeMethod(
        app, [handle] { detail::resumeWithContext(handle, &handle.promise().context); }, Qt::QueuedConnection);
    return TaskHandle(std::move(state));
}

} // namespace tavrin::core
