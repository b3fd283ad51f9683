// The registry of layers edited on the canvas: counting runs, running the
// deferred commits of a layer once when its editing begins, and the history
// marker.
#include "Features/Text/Editing/ActiveContentEditing.h"

#include "Core/History/HistoryModel.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::text;

TEST(ActiveContentEditing, BeginRunsTheLayersDeferredCommitsOnceThenCounts)
{
    ActiveContentEditing registry;
    const core::LayerID a = core::LayerID::make(), b = core::LayerID::make();
    int first = 0, second = 0, replaced = 0, other = 0;
    const int ownerA = 0, ownerB = 0;
    registry.registerPending(a, &ownerA, [&] { ++replaced; });
    registry.registerPending(a, &ownerA, [&] { ++first; });
    registry.registerPending(a, &ownerB, [&] { ++second; });
    registry.registerPending(b, &ownerA, [&] { ++other; });
    int notified = 0;
    const core::Subscription s = registry.layers.observe([&] { ++notified; });

    registry.begin(a);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(other, 0);
    EXPECT_FALSE(registry.hasPending(a));
    EXPECT_TRUE(registry.hasPending(b));
    EXPECT_EQ(registry.layers.peek().at(a), 1);
    registry.begin(a);
    EXPECT_EQ(first, 1);
    registry.end(a);
    EXPECT_EQ(registry.layers.peek().at(a), 1);
    registry.end(a);
    EXPECT_FALSE(registry.layers.peek().count(a));
    EXPECT_EQ(notified, 4);
    registry.end(a);
    EXPECT_EQ(notified, 4);

    // Clearing: unknown owners and layers change nothing; the last owner takes the layer out.
    registry.clearPending(a, &ownerA);
    registry.clearPending(b, &ownerB);
    EXPECT_TRUE(registry.hasPending(b));
    registry.clearPending(b, &ownerA);
    EXPECT_FALSE(registry.hasPending(b));
}

TEST(ActiveContentEditing, ACommitThatDefersAgainStaysDeferred)
{
    ActiveContentEditing registry;
    const core::LayerID a = core::LayerID::make();
    const int owner = 0;
    registry.registerPending(a, &owner, [&] { registry.registerPending(a, &owner, [] {}); });
    registry.begin(a);
    EXPECT_TRUE(registry.hasPending(a));
}

TEST(HistoryMarker, FollowsTheCurrentEntry)
{
    core::HistoryModel history;
    EXPECT_FALSE(HistoryMarker(history).currentEntryID);
    EXPECT_EQ(HistoryMarker(history), HistoryMarker());
    std::vector<core::HistoryEntry> entries{core::HistoryEntry::make("Open", std::nullopt, core::HistoryKind::edit, nullptr),
                                            core::HistoryEntry::make("Edit", std::nullopt, core::HistoryKind::edit, nullptr)};
    history.setEntries(entries);
    history.setCurrentIndex(1);
    const HistoryMarker at = HistoryMarker(history);
    EXPECT_EQ(at, HistoryMarker(history));
    history.setCurrentIndex(0);
    EXPECT_NE(HistoryMarker(history), at);
    EXPECT_EQ(HistoryMarker(history).currentEntryID, entries[0].id);
}
