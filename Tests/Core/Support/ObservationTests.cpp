#include "Core/Support/Observation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavrin::core;

TEST(Observation, EqualAssignmentIsSilentAndChangesNotifyOnce)
{
    Observable<int> value(3);
    int calls = 0;
    auto subscription = value.observe([&] { ++calls; });
    EXPECT_FALSE(value.set(3));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(value.set(4));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(value.peek(), 4);
}

TEST(Observation, InPlaceChangeAlwaysNotifies)
{
    Observable<std::vector<int>> list;
    int calls = 0;
    auto subscription = list.observe([&] { ++calls; });
    list.mutate([](std::vector<int>&) {});
    list.mutate([](std::vector<int>& v) { v.push_back(1); });
    EXPECT_EQ(calls, 2);
}

TEST(Observation, ObserversSeeTheNewValueAndEndWithTheirSubscription)
{
    Observable<std::string> name("a");
    std::string seen;
    {
        auto subscription = name.observe([&] { seen = name.peek(); });
        name.set("b");
        EXPECT_EQ(seen, "b");
    }
    name.set("c");
    EXPECT_EQ(seen, "b");
    EXPECT_EQ(name.observers().observerCount(), 0u);
}

TEST(Observation, AnObserverMayCancelAnotherDuringNotification)
{
    Observable<int> value;
    int second = 0;
    Subscription later;
    auto first = value.observe([&] { later.cancel(); });
    later = value.observe([&] { ++second; });
    value.set(1);
    EXPECT_EQ(second, 0);
}

TEST(Observation, TrackingFiresOnceForAnyPropertyReadAndOnlyThose)
{
    Observable<int> read(1), other(2), alsoRead(3);
    int fired = 0;
    const int sum = withObservationTracking([&] { return read.get() + alsoRead.get(); }, [&] { ++fired; });
    EXPECT_EQ(sum, 4);
    other.set(5);
    EXPECT_EQ(fired, 0);
    alsoRead.set(7);
    EXPECT_EQ(fired, 1);
    read.set(9);
    alsoRead.set(8);
    EXPECT_EQ(fired, 1);
    // Everything the tracking installed is gone after it fired.
    EXPECT_EQ(read.observers().observerCount(), 0u);
    EXPECT_EQ(alsoRead.observers().observerCount(), 0u);
}

TEST(Observation, PeekIsNotTrackedAndReadsOutsideTrackingCostNothing)
{
    Observable<int> value(1);
    int fired = 0;
    withObservationTracking([&] { (void)value.peek(); }, [&] { ++fired; });
    (void)value.get();
    value.set(2);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(value.observers().observerCount(), 0u);
}

TEST(Observation, NestedTrackingCountsInnerReadsForTheOuterScope)
{
    Observable<int> inner(1), outer(2);
    int innerFired = 0, outerFired = 0;
    withObservationTracking(
        [&] {
            (void)outer.get();
            withObservationTracking([&] { (void)inner.get(); }, [&] { ++innerFired; });
        },
        [&] { ++outerFired; });
    outer.set(3);
    EXPECT_EQ(innerFired, 0);
    EXPECT_EQ(outerFired, 1);
    inner.set(4);
    EXPECT_EQ(innerFired, 1);
    EXPECT_EQ(outerFired, 1);
}

TEST(Observation, APropertyDestroyedBeforeTheChangeLeavesTheTrackingHarmless)
{
    int fired = 0;
    auto survivor = std::make_unique<Observable<int>>(1);
    {
        Observable<int> gone(1);
        withObservationTracking([&] { (void)(gone.get() + survivor->get()); }, [&] { ++fired; });
    }
    survivor->set(2);
    EXPECT_EQ(fired, 1);
}
