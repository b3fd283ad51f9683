// Paced option groups: one group built per pass of the event loop, the rest
// one by one 16 ms apart in one chain, removed groups spending their turn
// without building, and the watchdog's label during a deferred build.
#include "Features/Text/Tools/PacedGroup.h"

#include "Core/Support/MainThreadWatchdog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace tavrin;
using namespace tavrin::text;

namespace {

/// Groups in one row whose builds note when they happened and what the
/// watchdog's label was.
struct PacedRow {
    QWidget window;
    QHBoxLayout* row = new QHBoxLayout(&window);
    std::vector<PacedGroup*> groups;
    std::vector<std::optional<std::int64_t>> builtAt;
    std::vector<std::string> labels;
    QElapsedTimer clock;

    explicit PacedRow(int count)
    {
        clock.start();
        builtAt.resize(std::size_t(count));
        labels.resize(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            auto* g = new PacedGroup(
                [this, i] {
                    builtAt[std::size_t(i)] = clock.nsecsElapsed();
                    labels[std::size_t(i)] = core::MainThreadWatchdog::shared().context();
                    return std::vector<QWidget*>{new QLabel(QString::number(i))};
                },
                &window);
            row->addWidget(g);
            groups.push_back(g);
        }
    }
    bool allBuilt() const
    {
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (groups[i] && !builtAt[i]) return false;
        return true;
    }
    void waitFor(const std::function<bool()>& done, int ms = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
};

/// A fresh pass, so no earlier test's admission is still claimed.
void pacedNextPass()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(PacedGroup, TenGroupsShownInOnePassBuildOneByOneSixteenMillisecondsApart)
{
    pacedNextPass();
    PacedRow r(10);
    r.window.show();
    ASSERT_TRUE(r.builtAt[0]);
    EXPECT_TRUE(r.groups[0]->isShowingContent());
    EXPECT_FALSE(r.groups[0]->placeholder());
    for (std::size_t i = 1; i < 10; ++i) {
        EXPECT_FALSE(r.builtAt[i]) << i;
        ASSERT_TRUE(r.groups[i]->placeholder()) << i;
        EXPECT_EQ(r.groups[i]->placeholder()->size(), QSize(0, 1));
    }
    const std::int64_t asked = r.clock.nsecsElapsed();
    r.waitFor([&] { return r.allBuilt(); });
    ASSERT_TRUE(r.allBuilt());
    const std::int64_t ms16 = std::chrono::nanoseconds(std::chrono::milliseconds(16)).count();
    EXPECT_GE(*r.builtAt[1] - asked, ms16 - 1'000'000);
    for (std::size_t i = 2; i < 10; ++i) EXPECT_GE(*r.builtAt[i] - *r.builtAt[i - 1], ms16) << i;
    for (std::size_t i = 1; i < 10; ++i) {
        EXPECT_TRUE(r.groups[i]->isShowingContent());
        EXPECT_FALSE(r.groups[i]->placeholder());
    }
    // An admitted group keeps its controls without ever taking a turn.
    EXPECT_FALSE(r.groups[0]->ready());
    EXPECT_TRUE(r.groups[9]->ready());
}

TEST(PacedGroup, ARemovedGroupNeverBuildsButItsTurnIsStillWaitedFor)
{
    pacedNextPass();
    PacedRow r(3);
    r.window.show();
    ASSERT_TRUE(r.builtAt[0]);
    const std::int64_t asked = r.clock.nsecsElapsed();
    delete r.groups[1];
    r.groups[1] = nullptr;
    r.waitFor([&] { return r.allBuilt(); });
    ASSERT_TRUE(r.builtAt[2]);
    EXPECT_FALSE(r.builtAt[1]);
    const std::int64_t ms = 1'000'000;
    EXPECT_GE(*r.builtAt[2] - asked, 32 * ms - ms);
}

TEST(PacedGroup, ALaterPassAdmitsItsFirstGroupWhileOthersWait)
{
    pacedNextPass();
    PacedRow first(3);
    first.window.show();
    pacedNextPass();
    PacedRow second(2);
    second.window.show();
    // The first group of a new pass builds at once, whatever the chain holds.
    EXPECT_TRUE(second.builtAt[0]);
    EXPECT_FALSE(second.builtAt[1]);
    first.waitFor([&] { return first.allBuilt() && second.allBuilt(); });
    // The waiting groups of both bars share one chain, in the order they asked.
    ASSERT_TRUE(first.allBuilt() && second.allBuilt());
    // The first bar's last group asked first, so it was built longer ago, a turn before.
    const std::int64_t firstAgo = first.clock.nsecsElapsed() - *first.builtAt[2];
    const std::int64_t secondAgo = second.clock.nsecsElapsed() - *second.builtAt[1];
    EXPECT_GE(firstAgo - secondAgo, 16'000'000);
}

TEST(PacedGroup, ADeferredBuildIsMarkedForTheWatchdogUntilTheNextPass)
{
    pacedNextPass();
    core::MainThreadWatchdog& watchdog = core::MainThreadWatchdog::shared();
    const std::uint64_t outer = watchdog.beginContext("probe phase");
    PacedRow r(2);
    r.window.show();
    EXPECT_EQ(r.labels[0], "probe phase");
    r.waitFor([&] { return r.allBuilt(); });
    ASSERT_TRUE(r.builtAt[1]);
    EXPECT_EQ(r.labels[1], OptionsGroupPacer::buildLabel);
    pacedNextPass();
    EXPECT_EQ(watchdog.context(), "probe phase");
    watchdog.endContext(outer);
}

TEST(PacedGroup, AdmissionIsOncePerPassAndAGateAsksOnce)
{
    pacedNextPass();
    EXPECT_TRUE(OptionsGroupPacer::admit());
    EXPECT_FALSE(OptionsGroupPacer::admit());
    PaceGate gate;
    EXPECT_FALSE(gate.admitted());
    pacedNextPass();
    // The answer is kept although a new pass would admit.
    EXPECT_FALSE(gate.admitted());
    EXPECT_TRUE(OptionsGroupPacer::admit());
    pacedNextPass();
}
