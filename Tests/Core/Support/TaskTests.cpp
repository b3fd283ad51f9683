#include "Core/Support/Task.h"

#include "Core/Support/MainThread.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QFuture>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace tavrin::core;
using namespace std::chrono_literals;

namespace {

TaskLocal<int> tagLocal;
TaskLocal<std::string> nameLocal(std::string("none"));

bool waitUntilFinished(const TaskHandle& handle)
{
    return QTest::qWaitFor([&] { return handle.isFinished(); }, 10000);
}

struct TaskTestError : Error {
    explicit TaskTestError(int code) : Error("test error " + std::to_string(code)), code(code) {}
    int code;
};

// --------------------------------------------------------- values across awaits

enum class WaitKind { sleep, timerObject, future, signal, qcoroTask };

QCoro::Task<int> qcoroValue()
{
    co_await QCoro::sleepFor(1ms);
    co_return 42;
}

Task<int> bindAndWait(int tag, WaitKind kind)
{
    auto binding = tagLocal.bind(tag);
    switch (kind) {
    case WaitKind::sleep:
        co_await QCoro::sleepFor(2ms);
        break;
    case WaitKind::timerObject: {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(1);
        co_await timer;
        break;
    }
    case WaitKind::future: {
        QFuture<int> future = QtConcurrent::run([] { return 1; });
        const int value = co_await future;
        EXPECT_EQ(value, 1);
        break;
    }
    case WaitKind::signal: {
        QObject sender;
        QTimer::singleShot(0, &sender, [&sender] { sender.setObjectName("fired"); });
        co_await qCoro(&sender, &QObject::objectNameChanged);
        break;
    }
    case WaitKind::qcoroTask: {
        const int value = co_await qcoroValue();
        EXPECT_EQ(value, 42);
        break;
    }
    }
    EXPECT_TRUE(isMainThread());
    co_return tagLocal.get();
}

TEST(Task, BoundValueSurvivesEveryKindOfQCoroAwait)
{
    const WaitKind kinds[] = {WaitKind::sleep, WaitKind::timerObject, WaitKind::future, WaitKind::signal,
                              WaitKind::qcoroTask};
    int tag = 10;
    for (WaitKind kind : kinds) {
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(runSync(bindAndWait(++tag, kind)), tag);
        EXPECT_EQ(tagLocal.get(), 0) << "the binding ended with its task";
    }
}

QCoro::Task<int> qcoroAwaitingOurTask()
{
    co_return co_await bindAndWait(3, WaitKind::sleep);
}

Task<int> awaitQCoroThatAwaitsOurs()
{
    auto binding = tagLocal.bind(30);
    const int inner = co_await qcoroAwaitingOurTask();
    co_return inner + tagLocal.get();
}

TEST(Task, QCoroTaskInBetweenKeepsBothOwnValues)
{
    EXPECT_EQ(runSync(awaitQCoroThatAwaitsOurs()), 33);
    EXPECT_EQ(tagLocal.get(), 0);
}

// Resumes the awaiting coroutine from a thread of its own, as some foreign
// awaitables do.
struct ResumeFromOtherThread {
    std::thread* thread;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { *thread = std::thread([handle] { handle.resume(); }); }
    void await_resume() const noexcept {}
};

Task<bool> continueAfterForeignThread(std::thread* thread, int* tagAfter)
{
    auto binding = tagLocal.bind(5);
    ResumeFromOtherThread resumer{thread};
    co_await resumer;
    *tagAfter = tagLocal.get();
    co_return isMainThread();
}

TEST(Task, AwaitableResumingOnAnotherThreadContinuesOnTheTasksThread)
{
    std::thread thread;
    int tagAfter = 0;
    EXPECT_TRUE(runSync(continueAfterForeignThread(&thread, &tagAfter)));
    EXPECT_EQ(tagAfter, 5);
    thread.join();
}

// --------------------------------------------------------- interleaved tasks

// Resumes its waiter synchronously inside `open`, as a direct signal would.
struct DirectGate {
    std::coroutine_handle<> waiter;
    void open() { std::exchange(waiter, nullptr).resume(); }
};
struct WaitAtGate {
    DirectGate* gate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiter = handle; }
    void await_resume() const noexcept {}
};

Task<void> holdValueUntilSignal(QObject* sender, std::vector<std::string>* trace)
{
    auto binding = tagLocal.bind(7);
    co_await qCoro(sender, &QObject::objectNameChanged);
    trace->push_back("signal holder " + std::to_string(tagLocal.get()));
}

Task<void> holdValueAtGate(DirectGate* gate, std::vector<std::string>* trace)
{
    auto binding = tagLocal.bind(8);
    WaitAtGate wait{gate};
    co_await wait;
    trace->push_back("gate holder " + std::to_string(tagLocal.get()));
}

Task<void> interleaveWithHolders(QObject* sender, DirectGate* gate, std::vector<std::string>* trace)
{
    trace->push_back("other before bind " + std::to_string(tagLocal.get()));
    auto binding = tagLocal.bind(9);
    gate->open(); // the gate holder runs right here, inside this task
    trace->push_back("other after gate " + std::to_string(tagLocal.get()));
    sender->setObjectName("open"); // queued: the signal holder runs while this task sleeps
    co_await QCoro::sleepFor(1ms);
    trace->push_back("other after timer " + std::to_string(tagLocal.get()));
}

TEST(Task, BoundValueIsNotVisibleInAnInterleavedTask)
{
    QObject sender;
    DirectGate gate;
    std::vector<std::string> trace;
    const TaskHandle signalHolder = startOnMain(holdValueUntilSignal(&sender, &trace));
    const TaskHandle gateHolder = startOnMain(holdValueAtGate(&gate, &trace));
    const TaskHandle other = startOnMain(interleaveWithHolders(&sender, &gate, &trace));
    ASSERT_TRUE(waitUntilFinished(signalHolder));
    ASSERT_TRUE(waitUntilFinished(gateHolder));
    ASSERT_TRUE(waitUntilFinished(other));
    const std::vector<std::string> expected = {"other before bind 0", "gate holder 8", "other after gate 9",
                                               "signal holder 7", "other after timer 9"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(tagLocal.get(), 0);
}

// --------------------------------------------------------- children

Task<std::string> readName() { co_return nameLocal.get(); }

Task<std::string> bindNameAndRead()
{
    auto binding = nameLocal.bind("child");
    co_await QCoro::sleepFor(1ms);
    co_return nameLocal.get();
}

Task<std::vector<std::string>> parentWithChildren()
{
    std::vector<std::string> seen;
    seen.push_back(co_await readName());
    auto binding = nameLocal.bind("parent");
    seen.push_back(co_await readName());
    seen.push_back(co_await bindNameAndRead());
    seen.push_back(nameLocal.get());
    co_return seen;
}

TEST(Task, ChildInheritsValuesAndItsOwnBindingsStayWithIt)
{
    const std::vector<std::string> expected = {"none", "parent", "child", "parent"};
    EXPECT_EQ(runSync(parentWithChildren()), expected);
}

Task<void> storeName(std::string* out) { *out = co_await readName(); }

TEST(Task, TaskStartedFromPlainCodeInheritsThatThreadsBindings)
{
    auto binding = nameLocal.bind("caller");
    EXPECT_EQ(runSync(readName()), "caller");
    std::string seen;
    const TaskHandle handle = startOnMain(storeName(&seen));
    ASSERT_TRUE(waitUntilFinished(handle));
    EXPECT_EQ(seen, "caller");
}

Task<void> childWaitsThenChecks(QObject* gate, bool* sawCancellation)
{
    co_await qCoro(gate, &QObject::objectNameChanged);
    *sawCancellation = isCancelled();
    checkCancellation();
    ADD_FAILURE() << "checkCancellation did not throw";
}

Task<void> parentAwaitsChild(QObject* gate, bool* sawCancellation)
{
    co_await childWaitsThenChecks(gate, sawCancellation);
}

TEST(Task, CancellingTheParentReachesItsChild)
{
    QObject gate;
    bool sawCancellation = false;
    const TaskHandle handle = startOnMain(parentAwaitsChild(&gate, &sawCancellation));
    QCoreApplication::processEvents(); // let it start and suspend in the child
    ASSERT_FALSE(handle.isFinished());
    handle.cancel();
    gate.setObjectName("go");
    ASSERT_TRUE(waitUntilFinished(handle));
    EXPECT_TRUE(sawCancellation);
    ASSERT_TRUE(handle.error());
    EXPECT_THROW(std::rethrow_exception(handle.error()), CancellationError);
}

TEST(Task, CancellationOutsideTasksNeverTriggers)
{
    EXPECT_FALSE(isCancelled());
    EXPECT_NO_THROW(checkCancellation());
}

// --------------------------------------------------------- errors and threads

Task<int> failAfterAwait(int code)
{
    co_await QCoro::sleepFor(1ms);
    throw TaskTestError(code);
}

Task<int> catchChildError()
{
    try {
        co_await failAfterAwait(3);
    } catch (const TaskTestError& error) {
        co_return error.code;
    }
    co_return -1;
}

TEST(Task, ErrorsReachTheAwaitingTaskAndRunSync)
{
    EXPECT_EQ(runSync(catchChildError()), 3);
    try {
        runSync(failAfterAwait(8));
        FAIL() << "no error";
    } catch (const TaskTestError& error) {
        EXPECT_EQ(error.code, 8);
    }
}

TEST(Task, AwaitingAnEmptyTaskFailsClearly)
{
    EXPECT_THROW(runSync(Task<int>()), std::logic_error);
}

Task<void> noteThread(bool* onMain)
{
    co_await QCoro::sleepFor(1ms);
    *onMain = isMainThread();
}

TEST(Task, StartOnMainFromAWorkerRunsOnTheMainThread)
{
    bool onMain = false;
    std::optional<TaskHandle> handle;
    std::thread worker([&] { handle.emplace(startOnMain(noteThread(&onMain))); });
    worker.join();
    ASSERT_TRUE(waitUntilFinished(*handle));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(handle->error());
}

} // namespace
