#include "Core/History/HistoryMemoryPool.h"

#include "Core/History/HistoryStack.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/SystemInfo.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin::core;
using namespace tavrin::core::testing;

namespace {

constexpr std::uint64_t GiB = std::uint64_t(1) << 30;

// A stack of `steps` pushes, each replacing the one tile with a new one (so
// every step holds one tile of its own); then `undos` undos.
std::shared_ptr<HistoryStack> stackWith(int steps, int undos = 0)
{
    DocumentState state = documentWithLayers(1, 0);
    auto stack = std::make_shared<HistoryStack>(state, "Open", 50);
    for (int i = 0; i < steps; ++i) {
        setTile(state, TileCoord(0, 0), colourTile());
        stack->push(state, HistoryEntry::make("Step"));
    }
    for (int i = 0; i < undos; ++i) stack->undo();
    return stack;
}

HistoryMemorySettings settings(double fraction, std::int64_t bytes = 0) { return {fraction, bytes}; }

} // namespace

TEST(HistoryMemoryPool, BudgetsOnSixteenGiB)
{
    HistoryMemoryPool pool(16 * GiB);
    EXPECT_EQ(pool.appBudget(), 10307921510);
    EXPECT_EQ(pool.limit(), 7730941132);
    EXPECT_EQ(HistoryMemoryPool::automaticLimit(16 * GiB, 0.6), 7730941132);

    struct Case {
        double fraction;
        double behavesAs;
    };
    for (const Case c : {Case{0.05, 0.1}, Case{1.5, 0.9}, Case{NAN, 0.6}, Case{INFINITY, 0.6}, Case{0.1, 0.1}}) {
        EXPECT_EQ(pool.appBudget(settings(c.fraction)), pool.appBudget(settings(c.behavesAs))) << c.fraction;
    }
    EXPECT_EQ(pool.limit(settings(0.6, 0)), 7730941132);
    EXPECT_EQ(pool.limit(settings(0.6, -5)), 7730941132);
    EXPECT_EQ(pool.limit(settings(0.6, 1234)), 1234);
}

TEST(HistoryMemoryPool, SimulatedMachineMeasuresNoFootprint)
{
    HistoryMemoryPool pool(SystemInfo::physicalMemory() + 8 * GiB);
    EXPECT_EQ(pool.footprint(), 0u);
}

TEST(HistoryMemoryPool, ReliefThatFitsDoesNothing)
{
    HistoryMemoryPool pool(16 * GiB, [] { return std::uint64_t(10307921510 - 100); });
    const auto before = pool.lastPressureActions();
    EXPECT_TRUE(pool.relieve(100));
    EXPECT_EQ(pool.lastPressureActions(), before);
}

TEST(HistoryMemoryPool, TrimsRedoFirstThenLargestNeverBelowTwoStates)
{
    HistoryMemoryPool pool(16 * GiB);
    auto withRedo = stackWith(3, 2);    // 3 tiles, two redo states
    auto larger = stackWith(6);         // 6 tiles, no redo
    pool.registerStack(withRedo);
    pool.registerStack(larger);
    int trims = 0;
    withRedo->onTrim = [&] { ++trims; };

    // Ask for one tile less: the redo state of the smaller stack goes first.
    pool.enforceLimit(settings(0.6, 8 * colourTileBytes));
    EXPECT_EQ(withRedo->states().size(), 3u);
    EXPECT_EQ(larger->states().size(), 7u);
    EXPECT_EQ(trims, 1);

    // Far below: every redo state, then the larger stack's oldest steps; the
    // stacks stop at two states or their current one.
    pool.enforceLimit(settings(0.6, 1));
    EXPECT_EQ(withRedo->states().size(), 2u);
    EXPECT_EQ(withRedo->current(), 1u);
    EXPECT_EQ(larger->states().size(), 2u);
    EXPECT_EQ(pool.totalBytes(), withRedo->tileBytes() + larger->tileBytes());
}

TEST(HistoryMemoryPool, EqualStacksTrimTheEarlierRegisteredFirst)
{
    HistoryMemoryPool pool(16 * GiB);
    auto first = stackWith(3), second = stackWith(3);
    pool.registerStack(first);
    pool.registerStack(second);
    pool.enforceLimit(settings(0.6, 5 * colourTileBytes));
    EXPECT_EQ(first->states().size(), 2u) << "the opening held nothing; the first step's tile went";
    EXPECT_EQ(second->states().size(), 4u);
}

TEST(HistoryMemoryPool, StackWhoseCurrentStateIsFirstLosesOnlyRedo)
{
    HistoryMemoryPool pool(16 * GiB);
    auto stack = stackWith(4, 4);
    pool.registerStack(stack);
    pool.enforceLimit(settings(0.6, 1));
    EXPECT_EQ(stack->states().size(), 1u);
    EXPECT_EQ(stack->current(), 0u);
}

TEST(HistoryMemoryPool, ReleasedStacksLeaveTheAccounting)
{
    HistoryMemoryPool pool(16 * GiB);
    auto stack = stackWith(2);
    pool.registerStack(stack);
    EXPECT_EQ(pool.totalBytes(), 2 * colourTileBytes);
    stack.reset();
    EXPECT_EQ(pool.totalBytes(), 0);
}

TEST(HistoryMemoryPool, CriticalPressureHalvesHistoryWarningOnlyCleans)
{
    HistoryMemoryPool pool(16 * GiB);
    auto stack = stackWith(10);
    pool.registerStack(stack);
    EXPECT_EQ(pool.totalBytes(), 5242880);
    int cleaned = 0;
    pool.addCacheCleaner([&] { ++cleaned; });
    pool.handleMemoryPressure(false);
    EXPECT_EQ(pool.totalBytes(), 5242880);
    EXPECT_EQ(cleaned, 1);
    pool.handleMemoryPressure(true);
    EXPECT_LE(pool.totalBytes(), 2621440);
    EXPECT_EQ(stack->states().size(), 5u) << "the opening and five steps given up";
    EXPECT_EQ(cleaned, 2);
}

TEST(HistoryMemoryPool, CleanersRunInTokenOrder)
{
    HistoryMemoryPool pool(16 * GiB);
    const auto one = pool.addCacheCleaner([] {});
    const auto two = pool.addCacheCleaner([] {});
    EXPECT_EQ(one, 1u);
    EXPECT_EQ(two, 2u);
    pool.removeCacheCleaner(one);
    EXPECT_EQ(pool.cacheCleanerCount(), 1u);
    pool.runCacheCleaners();
    EXPECT_EQ(pool.lastCleanerOrder(), (std::vector<std::string>{"Detailstufen-Caches", "Räumer 2"}));
}

TEST(HistoryMemoryPool, ReliefCleansThenTrimsThenRefuses)
{
    // The footprint follows the history bytes on top of a base.
    HistoryMemoryPool* self = nullptr;
    std::uint64_t base = 0;
    HistoryMemoryPool pool(16 * GiB, [&] { return base + std::uint64_t(self->totalBytes()); });
    self = &pool;
    auto stack = stackWith(4);
    pool.registerStack(stack);
    const std::int64_t budget = pool.appBudget();
    base = std::uint64_t(budget) - 4 * colourTileBytes;

    EXPECT_TRUE(pool.relieve(2 * colourTileBytes));
    EXPECT_EQ(pool.lastPressureActions(),
              (std::vector<std::string>{"Caches", "Protokoll " + std::to_string(2 * colourTileBytes) + " B"}));
    EXPECT_EQ(stack->states().size(), 2u);

    base = std::uint64_t(budget);
    EXPECT_THROW(pool.ensureAvailable(colourTileBytes), EditError);
    EXPECT_EQ(pool.lastPressureActions().back(), "abgelehnt");
    EXPECT_EQ(stack->states().size(), 2u) << "trimmed as far as it goes";
}

TEST(HistoryMemoryPool, RequestThatCanNeverFitLeavesHistoriesAlone)
{
    HistoryMemoryPool pool(16 * GiB, [] { return std::uint64_t(0); });
    auto stack = stackWith(4);
    pool.registerStack(stack);
    try {
        pool.ensureAvailable(std::numeric_limits<std::int64_t>::max());
        FAIL() << "refused";
    } catch (const EditError& e) {
        EXPECT_EQ(e.kind(), EditError::Kind::outOfMemory);
    }
    EXPECT_EQ(stack->states().size(), 5u);
    EXPECT_EQ(pool.lastPressureActions(), std::vector<std::string>{"abgelehnt"});
}

TEST(MemoryPressure, LevelsFromKernelPressureAndAvailableMemory)
{
    const std::string calm = "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
    const std::string stalls = "some avg10=12.50 avg60=3.00 avg300=1.00 total=9\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=1\n";
    const std::string full = "some avg10=40.00 avg60=3.00 avg300=1.00 total=9\nfull avg10=15.00 avg60=0.00 avg300=0.00 total=1\n";
    struct Case {
        std::string text;
        std::uint64_t available;
        MemoryPressureLevel level;
    };
    for (const Case& c : {Case{calm, 50, MemoryPressureLevel::normal}, Case{stalls, 50, MemoryPressureLevel::warning},
                          Case{full, 50, MemoryPressureLevel::critical}, Case{calm, 8, MemoryPressureLevel::warning},
                          Case{calm, 4, MemoryPressureLevel::critical}, Case{"", 0, MemoryPressureLevel::normal},
                          Case{"some avg10=nonsense", 50, MemoryPressureLevel::normal}}) {
        EXPECT_EQ(MemoryPressure::level(c.text, c.available, 100), c.level) << c.text << " " << c.available;
    }
}
