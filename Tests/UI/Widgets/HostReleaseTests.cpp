#include "UI/Widgets/HostRelease.h"
#include "UI/Widgets/HostingView.h"

#include <QLabel>
#include <QTest>

#include <map>
#include <optional>
#include <gtest/gtest.h>

using namespace tavrin::ui;

namespace {

// Runs one pass of the release queue: waits until one job has run.
void runOnePass()
{
    const std::size_t before = HostRelease::pending();
    EXPECT_TRUE(QTest::qWaitFor([&] { return HostRelease::pending() < before; }, 1000));
}

} // namespace

TEST(HostRelease, ThirteenViewsInBatchesOfSixTakeThreePassesThenTheCompletion)
{
    ASSERT_EQ(HostRelease::pending(), 0u);
    QWidget window;
    std::vector<QWidget*> views;
    std::vector<QPointer<QWidget>> roots;
    // Each view notes how many jobs were still queued when it went: views of
    // one job see the same number, so the numbers tell the jobs apart.
    std::map<std::size_t, int> releasedWithPending;
    for (int i = 0; i < 13; ++i) {
        auto* root = new QLabel("group");
        auto* host = new HostingView(root, &window);
        QObject::connect(host, &QObject::destroyed, [&] { ++releasedWithPending[HostRelease::pending()]; });
        views.push_back(host);
        roots.emplace_back(root);
    }
    std::optional<std::size_t> completionPending;
    std::size_t releasedBeforeCompletion = 0;
    HostRelease::release(views, 6);
    HostRelease::then([&] {
        completionPending = HostRelease::pending();
        for (const auto& [pending, count] : releasedWithPending) releasedBeforeCompletion += count;
    });
    EXPECT_EQ(HostRelease::pending(), 4u); // jobs, not views
    EXPECT_TRUE(QTest::qWaitFor([&] { return completionPending.has_value(); }, 2000));
    EXPECT_EQ(releasedWithPending, (std::map<std::size_t, int>{{3, 6}, {2, 6}, {1, 1}}));
    EXPECT_EQ(releasedBeforeCompletion, 13u);
    for (auto& root : roots) EXPECT_TRUE(root.isNull());
    EXPECT_EQ(HostRelease::pending(), 0u);
}

TEST(HostRelease, NonPositiveBatchReleasesOneViewPerJobAndPlainViewsAreRemoved)
{
    QWidget window;
    auto* plain = new QWidget(&window);
    auto* other = new QWidget(&window);
    QPointer<QWidget> watchPlain(plain);
    HostRelease::release({plain, other}, 0);
    EXPECT_EQ(HostRelease::pending(), 2u);
    HostRelease::release({}, 6); // nothing queued
    EXPECT_EQ(HostRelease::pending(), 2u);
    runOnePass();
    EXPECT_TRUE(watchPlain.isNull());
    EXPECT_TRUE(QTest::qWaitFor([] { return HostRelease::pending() == 0; }, 1000));
    EXPECT_TRUE(window.findChildren<QWidget*>().isEmpty());
}

TEST(HostRelease, JobsQueuedByAJobRunBehindEverythingQueued)
{
    std::vector<int> order;
    HostRelease::then([&] {
        order.push_back(1);
        HostRelease::then([&] { order.push_back(3); });
    });
    HostRelease::then([&] { order.push_back(2); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 1000));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(HostRelease, ControllersAreEmptiedOnePerJob)
{
    HostingView first(new QLabel("a"));
    HostingView second(new QLabel("b"));
    HostRelease::releaseControllers({&first, &second});
    EXPECT_EQ(HostRelease::pending(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return HostRelease::pending() == 0; }, 1000));
    EXPECT_EQ(first.rootView(), nullptr);
    EXPECT_EQ(second.rootView(), nullptr);
}
