// A started task's end awaited by several tasks, before and after it ended,
// and its cancellation reaching what it awaits.
#include "Core/Support/StartedTask.h"

#include "Core/Editing/SessionTestSupport.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace tavrin::core;
using namespace tavrin::core::tests;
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

Task<void> startedTaskHold(Gate* gate) { co_await gate->wait(); }

Task<void> startedTaskWaitIdle(std::shared_ptr<DocumentSession> session, std::optional<bool>* answer)
{
    *answer = co_await session->waitUntilIdle();
}

} // namespace

TEST(StartedTask, EveryWaiterResumesAfterTheEndAlsoWhenItCameLate)
{
    std::vector<int> log;
    const auto first = StartedTask::start(startedTaskSleepThenNote(&log, 1));
    const auto a = StartedTask::start(startedTaskAwaitThenNote(first, &log, 2));
    const auto b = StartedTask::start(startedTaskAwaitThenNote(first, &log, 3));
    ASSERT_TRUE(spinUntil([&] { return a->isFinished() && b->isFinished(); }));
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
    spinFor(20);
    EXPECT_TRUE(log.empty());
    manual->finish();
    manual->finish();
    ASSERT_TRUE(spinUntil([&] { return waiter->isFinished(); }));
    EXPECT_EQ(log, std::vector<int>{1});

    runSync(startedTaskAwaitThenNote(nullptr, &log, 2));
    runSync(startedTaskAwaitThenNote(StartedTask::finished(), &log, 3));
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));

    // A failing task still ends its waiters; its error is kept, not thrown at them.
    const auto failing = StartedTask::start(startedTaskFail());
    EXPECT_NO_THROW(runSync(StartedTask::wait(failing)));
    EXPECT_TRUE(isEditError(failing->error(), EditError::Kind::conflict));
}

TEST(StartedTask, CancellingMakesAPendingWaitUntilIdleAnswerFalse)
{
    const auto session = makeSession(document({32, 32}, {pixelLayer()}));
    Gate gate;
    DocumentEditing::Body body = [&gate](DocumentState&, EditContext&) { return startedTaskHold(&gate); };
    const auto holding = StartedTask::start(
        session->perform(LocalizedString("Core", "test.hold", "Hold"), std::nullopt, HistoryKind::edit, 0, nullptr, std::move(body)));
    ASSERT_TRUE(spinUntil([&] { return session->isTransactionActive(); }));

    std::optional<bool> answer;
    const auto waiting = StartedTask::start(startedTaskWaitIdle(session, &answer));
    spinFor(20);
    EXPECT_FALSE(answer.has_value());
    waiting->cancel();
    ASSERT_TRUE(spinUntil([&] { return waiting->isFinished(); }));
    EXPECT_EQ(answer, std::optional<bool>(false));
    EXPECT_TRUE(session->isTransactionActive());

    gate.open();
    ASSERT_TRUE(spinUntil([&] { return holding->isFinished(); }));
    std::optional<bool> later;
    runSync(startedTaskWaitIdle(session, &later));
    EXPECT_EQ(later, std::optional<bool>(true));
}
