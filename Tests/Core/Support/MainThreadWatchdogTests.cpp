#include "Core/Support/MainThreadWatchdog.h"

#include "Core/Support/LogCapture.h"
#include "Core/Support/UserDefaults.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

using namespace tavrin::core;
using namespace std::chrono_literals;

namespace {

/// Starts the shared watchdog the way a launch with "-QVWatchdog" does, with
/// the interval and threshold given as launch arguments.
bool startAsLaunched(const char* intervalMs, const char* thresholdMs)
{
    const QVariantMap saved = UserDefaults::argumentDomain();
    UserDefaults::setArguments({"tavrin", "-QVWatchdog", "-QVWatchdogIntervalMs", intervalMs,
                                "-QVWatchdogThresholdMs", thresholdMs});
    bool started = MainThreadWatchdog::startIfRequested({"tavrin", "-QVWatchdog"});
    UserDefaults::setArgumentDomain(saved);
    return started;
}

void spinEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) QTest::qWait(10);
}

} // namespace

TEST(MainThreadWatchdog, NestedContextsEndedOutOfOrderRestoreTheLabelFromBeforeBoth)
{
    auto& dog = MainThreadWatchdog::shared();
    dog.setContext("idle");
    auto a = dog.beginContext("A");
    auto b = dog.beginContext("B");
    EXPECT_GT(b, a);
    dog.endContext(a);
    EXPECT_EQ(dog.context(), "B");
    dog.endContext(b);
    EXPECT_EQ(dog.context(), "idle");

    dog.endContext(b);          // already ended
    dog.endContext(b + 1000);   // never issued
    EXPECT_EQ(dog.context(), "idle");
}

TEST(MainThreadWatchdog, EndingAContextKeepsALabelSetMeanwhile)
{
    auto& dog = MainThreadWatchdog::shared();
    dog.setContext("idle");
    auto token = dog.beginContext("sheet");
    dog.setContext("command");
    dog.endContext(token);
    EXPECT_EQ(dog.context(), "command");
    dog.setContext("");
}

TEST(MainThreadWatchdog, WithContextEndsTheContextWhenTheBodyThrows)
{
    auto& dog = MainThreadWatchdog::shared();
    dog.setContext("idle");
    EXPECT_EQ(dog.withContext("open", [&] { return dog.context(); }), "open");
    EXPECT_THROW(dog.withContext("paste", []() -> int { throw std::runtime_error("failed"); }), std::runtime_error);
    EXPECT_EQ(dog.context(), "idle");
    dog.setContext("");
}

TEST(MainThreadWatchdog, StartWhileRunningKeepsTheFirstSettings)
{
    auto& dog = MainThreadWatchdog::shared();
    ASSERT_FALSE(dog.isRunning());
    dog.start(50ms, 300ms);
    dog.start(10ms, 20ms);
    EXPECT_TRUE(dog.isRunning());
    EXPECT_EQ(dog.threshold(), 300ms);
    dog.stop();
    EXPECT_FALSE(dog.isRunning());
}

TEST(MainThreadWatchdog, IgnoresLaunchesWithoutItsSwitch)
{
    EXPECT_FALSE(MainThreadWatchdog::startIfRequested({"tavrin"}));
    EXPECT_FALSE(MainThreadWatchdog::startIfRequested({"-QVWatchdog"}));  // the program path
    EXPECT_FALSE(MainThreadWatchdog::startIfRequested({"tavrin", "-QVWatchdogThresholdMs", "10"}));
    EXPECT_FALSE(MainThreadWatchdog::shared().isRunning());
}

TEST(MainThreadWatchdog, BlockedMainThreadIsReportedOnceLiveAndOnceAsIncident)
{
    auto& dog = MainThreadWatchdog::shared();
    ASSERT_FALSE(dog.isRunning());
    tests::LogCapture capture;

    // A thread left behind by stop must not keep watching beside the new one.
    ASSERT_TRUE(startAsLaunched("20", "150"));
    dog.stop();
    ASSERT_TRUE(startAsLaunched("20", "150"));
    EXPECT_EQ(dog.threshold(), 150ms);
    QTest::qWait(100);
    dog.resetIncidents();
    const auto liveBefore = dog.liveHangReports();

    const std::string label = "blocking on purpose";
    dog.withContext(label, [] { std::this_thread::sleep_for(600ms); });
    auto ours = [&] {
        std::vector<std::string> found;
        for (const auto& text : dog.incidents())
            if (text.find("[" + label + "]") != std::string::npos) found.push_back(text);
        return found;
    };
    spinEventsUntil([&] { return !ours().empty(); }, 3000ms);
    QTest::qWait(100);
    dog.stop();

    auto live = capture.matching("local.tavrin.core", "still blocked [" + label + "]");
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].text, "Main thread blocked > 150 ms, still blocked [" + label + "]");
    EXPECT_EQ(live[0].type, QtCriticalMsg);
    EXPECT_EQ(dog.liveHangReports() - liveBefore, 1);

    auto incidents = ours();
    ASSERT_EQ(incidents.size(), 1u);
    long long ms = 0;
    char rest[64] = {};
    ASSERT_EQ(std::sscanf(incidents[0].c_str(), "Main thread blocked %lld ms [%63[^]]", &ms, rest), 2) << incidents[0];
    EXPECT_EQ(rest, label);
    EXPECT_GE(ms, 500);
    EXPECT_LT(ms, 1200);
    auto logged = capture.matching("local.tavrin.core", incidents[0]);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].type, QtCriticalMsg);
    dog.resetIncidents();
}

TEST(RunLoopPass, ElapsedStartsAtZeroGrowsWhileBusyAndRestartsAfterASleep)
{
    EXPECT_EQ(RunLoopPass::elapsed(), 0ns);
    std::this_thread::sleep_for(30ms);  // busy without returning to the event loop
    auto busy = RunLoopPass::elapsed();
    EXPECT_GE(busy, 30ms);
    std::this_thread::sleep_for(5ms);
    EXPECT_GT(RunLoopPass::elapsed(), busy);

    // The event loop sleeps until the timer fires; waking begins a new pass.
    QEventLoop loop;
    QTimer::singleShot(40, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_LT(RunLoopPass::elapsed(), busy);
}
