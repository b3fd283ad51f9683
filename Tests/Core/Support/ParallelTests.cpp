#include "Core/Support/Parallel.h"

#include "Core/Support/MainThread.h"

#include <QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace tavrin::core;
using namespace std::chrono_literals;

namespace {

struct TestError : Error {
    explicit TestError(int code) : Error("test error " + std::to_string(code)), code(code) {}
    int code;
};

TaskLocal<int> jobLocal;

std::vector<int> iota(int count)
{
    std::vector<int> items(std::size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        items[std::size_t(i)] = i;
    return items;
}

// Counts the transforms in flight and remembers the most seen at once.
struct InFlight {
    std::atomic<int> now{0};
    std::atomic<int> highest{0};
    void enter()
    {
        const int current = now.fetch_add(1) + 1;
        int seen = highest.load();
        while (current > seen && !highest.compare_exchange_weak(seen, current)) {
        }
    }
    void leave() { now.fetch_sub(1); }
};

// --------------------------------------------------------- parallelMap

TEST(ParallelMap, EmptyAndSingleItemInputs)
{
    int calls = 0;
    const auto counting = [&calls](int value) {
        ++calls;
        return value * 2;
    };
    EXPECT_TRUE(runSync(parallelMap(std::vector<int>{}, 4, counting)).empty());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(runSync(parallelMap(std::vector<int>{21}, 4, counting)), std::vector<int>{42});
    EXPECT_EQ(calls, 1);
}

TEST(ParallelMap, KeepsInputOrderAndNeverRunsMoreThanTheBound)
{
    struct Case {
        int maxConcurrency;
        int allowed;
    };
    const Case cases[] = {{0, 1}, {-5, 1}, {1, 1}, {4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxConcurrency);
        InFlight inFlight;
        const auto transform = [&inFlight](int value) {
            inFlight.enter();
            thread_local std::minstd_rand random(std::hash<std::thread::id>()(std::this_thread::get_id()));
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            inFlight.leave();
            return value * value;
        };
        const std::vector<int> results = runSync(parallelMap(iota(100), c.maxConcurrency, transform));
        std::vector<int> expected;
        for (int i = 0; i < 100; ++i)
            expected.push_back(i * i);
        EXPECT_EQ(results, expected);
        EXPECT_GE(inFlight.highest.load(), 1);
        EXPECT_LE(inFlight.highest.load(), c.allowed);
    }
}

TEST(ParallelMap, BoundHoldsWhenTransformsWaitForParallelWorkOfTheirOwn)
{
    InFlight inFlight;
    const auto transform = [&inFlight](int value) {
        inFlight.enter();
        std::atomic<int> sum{0};
        tbb::parallel_for(0, 64, [&](int i) {
            std::this_thread::sleep_for(20us);
            sum += i;
        });
        inFlight.leave();
        return value + sum.load();
    };
    const std::vector<int> results = runSync(parallelMap(iota(24), 2, transform));
    ASSERT_EQ(results.size(), 24u);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(results[std::size_t(i)], i + 2016);
    EXPECT_LE(inFlight.highest.load(), 2);
}

TEST(ParallelMap, FirstErrorIsRethrownAndLaterItemsNeverStart)
{
    for (int maxConcurrency : {1, 4}) {
        SCOPED_TRACE(maxConcurrency);
        std::mutex lock; // guards started
        std::set<int> started;
        const auto transform = [&](int value) {
            {
                std::lock_guard guard(lock);
                started.insert(value);
            }
            if (value == 3)
                throw TestError(value);
            return value;
        };
        try {
            runSync(parallelMap(iota(10), maxConcurrency, transform));
            ADD_FAILURE() << "no error";
        } catch (const TestError& error) {
            EXPECT_EQ(error.code, 3);
        }
        if (maxConcurrency == 1)
            EXPECT_EQ(started, (std::set<int>{0, 1, 2, 3}));
        else
            EXPECT_TRUE(started.count(3));
    }
}

Task<void> mapAndRecordError(std::function<int(int)> transform, std::exception_ptr* error)
{
    try {
        co_await parallelMap(iota(10), 1, std::move(transform));
    } catch (...) {
        *error = std::current_exception();
    }
}

TEST(ParallelMap, CancelledCallerGetsCancellationErrorAndUnstartedItemsNeverRun)
{
    // Cancelled before it starts: no transform runs.
    std::atomic<int> calls{0};
    std::exception_ptr error;
    const TaskHandle early = startOnMain(mapAndRecordError([&](int v) { return ++calls, v; }, &error));
    early.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return early.isFinished(); }, 10000));
    EXPECT_EQ(calls.load(), 0);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), CancellationError);

    // Cancelled by the first item: the ones after it never start.
    calls = 0;
    error = nullptr;
    std::optional<TaskHandle> handle;
    const auto cancelling = [&](int v) {
        ++calls;
        if (v == 0)
            handle->cancel();
        return v;
    };
    handle.emplace(startOnMain(mapAndRecordError(cancelling, &error)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handle->isFinished(); }, 10000));
    EXPECT_EQ(calls.load(), 1);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), CancellationError);
}

Task<std::vector<int>> mapWithBoundValue()
{
    auto binding = jobLocal.bind(17);
    co_return co_await parallelMap(iota(8), 4, [](int v) { return jobLocal.get() + v; });
}

TEST(ParallelMap, TransformsSeeTheCallersTaskLocalValues)
{
    EXPECT_EQ(runSync(mapWithBoundValue()), (std::vector<int>{17, 18, 19, 20, 21, 22, 23, 24}));
}

// --------------------------------------------------------- runOffMain

struct ThreadReport {
    bool bodyOnMain = true;
    bool continuationOnMain = false;
    int value = 0;
};

Task<ThreadReport> offMainAndBack()
{
    ThreadReport report;
    auto binding = jobLocal.bind(5);
    report.value = co_await runOffMainNonThrowing([&report]() noexcept {
        report.bodyOnMain = isMainThread();
        return jobLocal.get() * 10;
    });
    report.continuationOnMain = isMainThread();
    co_return report;
}

TEST(RunOffMain, BodyRunsOffMainAndResultComesBackToMain)
{
    const ThreadReport report = runSync(offMainAndBack());
    EXPECT_FALSE(report.bodyOnMain);
    EXPECT_TRUE(report.continuationOnMain);
    EXPECT_EQ(report.value, 50);
}

Task<int> failOffMain()
{
    co_return co_await runOffMain([]() -> int {
        throw TestError(77);
        return 0;
    });
}

TEST(RunOffMain, ErrorOfTheBodyIsRethrownUnchanged)
{
    try {
        runSync(failOffMain());
        FAIL() << "no error";
    } catch (const TestError& error) {
        EXPECT_EQ(error.code, 77);
        EXPECT_STREQ(error.what(), "test error 77");
    }
}

Task<int> asyncWorkerBody(bool* onMain)
{
    co_await QCoro::sleepFor(1ms);
    *onMain = isMainThread();
    co_return 9;
}

Task<int> awaitAsyncBody(bool* onMain)
{
    auto body = [onMain] { return asyncWorkerBody(onMain); };
    co_return co_await runOffMain(std::move(body));
}

TEST(RunOffMain, AsynchronousBodyRunsToItsEndOnTheWorker)
{
    bool onMain = true;
    EXPECT_EQ(runSync(awaitAsyncBody(&onMain)), 9);
    EXPECT_FALSE(onMain);
}

} // namespace
