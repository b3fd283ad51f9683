#include "Core/Jobs/Jobs.h"

#include "Core/Support/MainThread.h"
#include "Core/Support/Parallel.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace tavrin::core;
using namespace std::chrono_literals;

namespace {

JobInfo job(JobState state, JobKind kind = JobKind::additive)
{
    return JobInfo{QUuid::createUuid(), "Job", std::nullopt, std::nullopt, std::nullopt, std::move(state), kind};
}

const LocalizedString jobTitle("Core", "test.job", "Work");

Task<void> reportFromWorker(JobReporter reporter)
{
    auto body = [reporter] {
        reporter(0.25, std::string("quarter"));
        reporter(0.5, std::nullopt);
        reporter(std::nullopt, std::string("half"));
    };
    co_await runOffMain(std::move(body));
}

Task<void> untilCancelled(JobReporter)
{
    for (;;) {
        co_await QCoro::sleepFor(1ms);
        checkCancellation();
    }
}

Task<void> failing(JobReporter) { throw std::runtime_error("the disk is full"); co_return; }

Task<void> ignoringCancellation(JobReporter)
{
    co_await QCoro::sleepFor(5ms);
}

Task<void> failingAfterCancel(JobReporter)
{
    co_await QCoro::sleepFor(5ms);
    throw std::runtime_error("late");
}

Task<void> waitAndNote(std::shared_ptr<JobHandle> handle, std::vector<int>* order, int n)
{
    try {
        co_await handle->waitUntilFinished();
    } catch (...) {
    }
    order->push_back(n);
}

Task<void> waitFor(std::shared_ptr<JobHandle> handle) { co_await handle->waitUntilFinished(); }

Task<void> finishLater(std::shared_ptr<JobHandle> handle)
{
    co_await QCoro::sleepFor(2ms);
    handle->finish();
}

Task<void> waitersInOrder(std::shared_ptr<JobHandle> handle, std::vector<int>* order)
{
    const TaskHandle a = startOnMain(waitAndNote(handle, order, 1));
    const TaskHandle b = startOnMain(waitAndNote(handle, order, 2));
    const TaskHandle c = startOnMain(waitAndNote(handle, order, 3));
    co_await QCoro::sleepFor(2ms);
    handle->finish();
    co_await QCoro::sleepFor(2ms);
}

} // namespace

TEST(JobCenter, WorkerReportsUpdateTheJobOnTheMainThread)
{
    auto center = std::make_shared<JobCenter>();
    int changes = 0;
    center->onChange = [&] {
        EXPECT_TRUE(isMainThread());
        ++changes;
    };
    const auto handle = center->track(jobTitle, std::nullopt, reportFromWorker);
    ASSERT_EQ(center->jobs().size(), 1u);
    EXPECT_EQ(center->jobs()[0].state, JobState::running());
    EXPECT_EQ(center->jobs()[0].kind, JobKind::additive);
    EXPECT_EQ(center->jobs()[0].title, "Work");
    runSync(waitFor(handle));
    // Reports queued before the end may still be on their way.
    runSync([]() -> Task<void> { co_await QCoro::sleepFor(5ms); }());
    const JobInfo info = center->jobs()[0];
    EXPECT_EQ(info.state, JobState::finished());
    EXPECT_EQ(info.fraction, std::optional<double>(0.5));
    EXPECT_EQ(info.message, std::optional<std::string>("half"));
    EXPECT_GE(changes, 4);
    EXPECT_FALSE(center->hasTask(handle->id()));
}

TEST(JobCenter, EndStatesOfTrackedJobs)
{
    struct Case {
        JobCenter::Operation operation;
        bool cancel;
        JobState::Kind state;
        bool cancellationError;
    };
    for (const Case& c : {Case{untilCancelled, true, JobState::Kind::cancelled, true},
                          Case{failing, false, JobState::Kind::failed, false},
                          Case{ignoringCancellation, true, JobState::Kind::finished, false},
                          Case{failingAfterCancel, true, JobState::Kind::failed, false}}) {
        auto center = std::make_shared<JobCenter>();
        const auto handle = center->track(jobTitle, DocumentID::make(), c.operation);
        if (c.cancel) center->cancel(handle->id());
        bool threwCancellation = false, threw = false;
        try {
            runSync(waitFor(handle));
        } catch (const CancellationError&) {
            threwCancellation = threw = true;
        } catch (const std::exception&) {
            threw = true;
        }
        EXPECT_EQ(center->jobs()[0].state.kind(), c.state);
        EXPECT_EQ(threwCancellation, c.cancellationError);
        EXPECT_EQ(threw, c.state != JobState::Kind::finished);
        EXPECT_TRUE(handle->isFinished());
        if (c.state == JobState::Kind::failed && !c.cancel) {
            EXPECT_EQ(center->jobs()[0].state.message(), "the disk is full");
        }
    }
}

TEST(JobCenter, HandleFinishesWhenTheCentreIsGone)
{
    auto center = std::make_shared<JobCenter>();
    const auto handle = center->track(jobTitle, std::nullopt, ignoringCancellation);
    center.reset();
    runSync(waitFor(handle));
    EXPECT_TRUE(handle->isFinished());
    EXPECT_FALSE(handle->error());
}

TEST(JobCenter, UpdateAndStateRules)
{
    JobCenter center;
    JobInfo queued = job(JobState::queued());
    center.registerJob(queued, std::nullopt);
    center.update(queued.id, std::nullopt, std::nullopt);
    EXPECT_EQ(center.jobs()[0].state, JobState::running());
    EXPECT_FALSE(center.jobs()[0].fraction);
    center.setState(queued.id, JobState::finished());
    center.update(queued.id, 0.9, std::nullopt);
    EXPECT_EQ(center.jobs()[0].state, JobState::finished()) << "late reports change no state";
    EXPECT_EQ(center.jobs()[0].fraction, std::optional<double>(0.9));
    center.update(QUuid::createUuid(), 0.1, std::string("nobody"));
    center.setState(QUuid::createUuid(), JobState::cancelled());
    center.cancel(QUuid::createUuid());
    EXPECT_EQ(center.jobs().size(), 1u);
    EXPECT_EQ(center.activeJobs().size(), 0u);
    EXPECT_NE(JobState::failed("a"), JobState::failed("b"));
}

TEST(JobCenter, ListKeepsTwentyEndedJobsAndEveryActiveOne)
{
    JobCenter center;
    const JobInfo active = job(JobState::running());
    center.registerJob(active, std::nullopt);
    std::vector<JobInfo> ended;
    for (int i = 0; i < 21; ++i) {
        ended.push_back(job(JobState::finished()));
        center.registerJob(ended.back(), std::nullopt);
    }
    // The 21st ended job's registration removes the oldest ended one.
    EXPECT_EQ(center.jobs().size(), 21u);
    EXPECT_EQ(center.jobs().front().id, active.id);
    EXPECT_EQ(center.jobs()[1].id, ended[1].id);
    center.registerJob(job(JobState::running()), std::nullopt);
    EXPECT_EQ(center.jobs().size(), 22u) << "twenty ended jobs are kept";
    EXPECT_EQ(center.activeJobs().size(), 2u);
}

TEST(JobHandle, WaitersResumeInOrderAndLateWaitersReturnAtOnce)
{
    auto handle = std::make_shared<JobHandle>(QUuid::createUuid());
    std::vector<int> order;
    runSync(waitersInOrder(handle, &order));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    runSync(waitFor(handle));

    auto failed = std::make_shared<JobHandle>(QUuid::createUuid());
    failed->finish(std::make_exception_ptr(std::runtime_error("no")));
    EXPECT_THROW(runSync(waitFor(failed)), std::runtime_error);

    auto later = std::make_shared<JobHandle>(QUuid::createUuid());
    const TaskHandle finisher = startOnMain(finishLater(later));
    runSync(waitFor(later));
    EXPECT_TRUE(later->isFinished());
}
