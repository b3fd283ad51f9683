// A started task's end awaited by several tasks, before and after it ended,
// and its cancellation reaching what it awaits.
#include "Core/Support/StartedTask.h"

#include "Core/Support/CoreErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

using namespace tavrin::core;
using namespace std::chrono_literals;

namespace {

Task<void> startedTaskSleepThenNote(std::vector<int>* log, int mark)
{
    co_await QCoro::sleepFor(10ms);
    log->push_back(mark);
}

Task<void> startedTaskAwaitThenNote(std::shared_ptr<StartedTask> task, std::vector<int>* log, int mark)
{
    co_await StartedTask::wait(std::move(task));
    log->push_back(mark);
}

Task<void> startedTaskFail()
{
    co_await QCoro::sleepFor(1ms);
    throw EditError::conflict();
}

bool startedTaskSpinUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void startedTaskSpinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

bool startedTaskIsConflict(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const EditError& e) {
        return e.kind() == EditError::Kind::conflict;
    } catch (...) {
    }
    return false;
}

} // namespace

TEST(StartedTask, EveryWaiterResumesAfterTheEndAlsoWhenItCameLate)
{
    std::vector<int> log;
    const auto first = StartedTask::start(startedTaskSleepThenNote(&log, 1));
    const auto a = StartedTask::start(startedTaskAwaitThenNote(first, &log, 2));
    const auto b = StartedTask::start(startedTaskAwaitThenNote(first, &log, 3));
    ASSERT_TRUE(startedTaskSpinUntil([&] { return a->isFinished() && b->isFinished(); }));
    EXPECT_EQ(log.front(), 1);
    EXPECT_EQ(log.size(), 3u);
    // Long after the end, awaiting returns at once.
    runSync(startedTaskAwaitThenNote(first, &log, 4));
    EXPECT_EQ(log.back(), 4);
}

TEST(StartedTask, ManualEndAndNullAndErrors)
{
    std::vector<int> log;
    const auto manual = StartedTask::manual();
    const auto waiter = StartedTask::start(startedTaskAwaitThenNote(manual, &log, 1));
    startedTaskSpinFor(20);
    EXPECT_TRUE(log.empty());
    manual->finish();
    manual->finish();
    ASSERT_TRUE(startedTaskSpinUntil([&] { return waiter->isFinished(); }));
    EXPECT_EQ(log, std::vector<int>{1});

    runSync(startedTaskAwaitThenNote(nullptr, &log, 2));
    runSync(startedTaskAwaitThenNote(StartedTask::finished(), &log, 3));
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));

    // A failing task still ends its waiters; its error is kept, not thrown at them.
    const auto failing = StartedTask::start(startedTaskFail());
    EXPECT_NO_THROW(runSync(StartedTask::wait(failing)));
    EXPECT_TRUE(startedTaskIsConflict(failing->error()));
}
