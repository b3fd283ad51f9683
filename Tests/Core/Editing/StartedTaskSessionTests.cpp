// A started task's cancellation reaching a document's wait until idle.
#include "Core/Support/StartedTask.h"

#include "Core/Editing/SessionTestSupport.h"

#include <gtest/gtest.h>

using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

Task<void> startedTaskSessionHold(Gate* gate) { co_await gate->wait(); }

Task<void> startedTaskSessionWaitIdle(std::shared_ptr<DocumentSession> session, std::optional<bool>* answer)
{
    *answer = co_await session->waitUntilIdle();
}

} // namespace

TEST(StartedTask, CancellingMakesAPendingWaitUntilIdleAnswerFalse)
{
    const auto session = makeSession(document({32, 32}, {pixelLayer()}));
    Gate gate;
    DocumentEditing::Body body = [&gate](DocumentState&, EditContext&) { return startedTaskSessionHold(&gate); };
    const auto holding = StartedTask::start(
        session->perform(LocalizedString("Core", "test.hold", "Hold"), std::nullopt, HistoryKind::edit, 0, nullptr, std::move(body)));
    ASSERT_TRUE(spinUntil([&] { return session->isTransactionActive(); }));

    std::optional<bool> answer;
    const auto waiting = StartedTask::start(startedTaskSessionWaitIdle(session, &answer));
    spinFor(20);
    EXPECT_FALSE(answer.has_value());
    waiting->cancel();
    ASSERT_TRUE(spinUntil([&] { return waiting->isFinished(); }));
    EXPECT_EQ(answer, std::optional<bool>(false));
    EXPECT_TRUE(session->isTransactionActive());

    gate.open();
    ASSERT_TRUE(spinUntil([&] { return holding->isFinished(); }));
    std::optional<bool> later;
    runSync(startedTaskSessionWaitIdle(session, &later));
    EXPECT_EQ(later, std::optional<bool>(true));
}
