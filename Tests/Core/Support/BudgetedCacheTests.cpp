#include "Core/Support/BudgetedCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace tavrin::core;

namespace {

using Cache = BudgetedCache<int, std::string>;

std::vector<int> keysPresent(const Cache& cache, int upTo)
{
    std::vector<int> keys;
    for (int k = 0; k <= upTo; ++k)
        if (cache.contains(k)) keys.push_back(k);
    return keys;
}

} // namespace

TEST(BudgetedCache, EvictsLeastRecentlyUsedOrOldestStored)
{
    struct Case {
        bool refreshOnHit;
        std::vector<int> kept;
    };
    // Four entries of cost 1 in a budget of 3; entry 0 is hit before the fourth store.
    for (const Case& c : {Case{true, {0, 2, 3}}, Case{false, {1, 2, 3}}}) {
        Cache cache(CacheLimits{.budget = 3, .refreshOnHit = c.refreshOnHit});
        for (int k = 0; k < 3; ++k) cache.insert(k, std::to_string(k), 1);
        ASSERT_EQ(cache.find(0), "0");
        cache.insert(3, "3", 1);
        EXPECT_EQ(keysPresent(cache, 3), c.kept) << c.refreshOnHit;
        EXPECT_EQ(cache.stats(), (CacheStats{3, 3, 1, 0, 1}));
    }
}

TEST(BudgetedCache, TrimsToItsShareOfTheBudgetAndKeepsTheNewest)
{
    Cache fifths(CacheLimits{.budget = 100, .trimDivisor = 5, .trimMultiplier = 4});
    for (int k = 0; k < 5; ++k) fifths.insert(k, "", 20);
    EXPECT_EQ(fifths.cost(), 100);  // at the budget, nothing goes
    fifths.insert(5, "", 20);
    EXPECT_EQ(keysPresent(fifths, 5), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(fifths.cost(), 80);

    Cache keepOne(CacheLimits{.budget = 10, .keepNewest = 1});
    keepOne.insert(1, "small", 5);
    EXPECT_EQ(keepOne.insert(2, "large", 50), "large");
    EXPECT_EQ(keysPresent(keepOne, 2), (std::vector<int>{2}));
    Cache keepNone(CacheLimits{.budget = 10});
    EXPECT_EQ(keepNone.insert(2, "large", 50), "large");  // answered though evicted at once
    EXPECT_EQ(keepNone.size(), 0u);
    EXPECT_EQ(keepNone.stats().evictions, 1);
}

TEST(BudgetedCache, ConflictingStoresReplaceOrKeepAndCountCostOnce)
{
    Cache cache(CacheLimits{.budget = 1000});
    cache.insert(1, "first", 10);
    EXPECT_EQ(cache.insert(1, "second", 30), "second");
    EXPECT_EQ(cache.cost(), 30);
    EXPECT_EQ(cache.insert(1, "third", 70, CacheConflict::keepExisting), "second");
    EXPECT_EQ(cache.cost(), 30);
    EXPECT_EQ(cache.find(1), "second");
    cache.insert(2, "negative", -5);
    EXPECT_EQ(cache.cost(), 30);
    cache.clear();
    EXPECT_EQ(cache.stats(), (CacheStats{0, 0, 1, 0, 0}));
}

TEST(BudgetedCache, RejectedEntryIsAMissAndNotRefreshed)
{
    Cache cache(CacheLimits{.budget = 2});
    cache.insert(1, "stale", 1);
    cache.insert(2, "fresh", 1);
    EXPECT_FALSE(cache.find(1, [](const std::string& v) { return v != "stale"; }));
    EXPECT_FALSE(cache.contains(1, [](const std::string& v) { return v != "stale"; }));
    cache.insert(3, "new", 1);  // 1 was not refreshed, so it goes first
    EXPECT_EQ(keysPresent(cache, 3), (std::vector<int>{2, 3}));
    EXPECT_EQ(cache.stats().misses, 1);
    EXPECT_EQ(cache.stats().hits, 0);
}

TEST(BudgetedCache, OwnerOrderAndErasure)
{
    Cache cache(CacheLimits{.budget = 100, .trimOnStore = false});
    for (int k = 0; k < 6; ++k) cache.insert(k, std::to_string(k), 30);
    EXPECT_EQ(cache.size(), 6u);  // the owner trims
    // Odd keys newest first, even keys never.
    const auto rank = [](const int& key, const std::string&, std::uint64_t lastUse) -> std::optional<std::uint64_t> {
        if (key % 2 == 0) return std::nullopt;
        return ~lastUse;
    };
    EXPECT_EQ(cache.evictInOrder(100, rank), 3u);
    EXPECT_EQ(keysPresent(cache, 5), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(cache.eraseIf([](const int& key, const std::string&) { return key == 2; }), 1u);
    EXPECT_EQ(cache.cost(), 60);
    EXPECT_EQ(cache.stats().evictions, 4);
}

TEST(BudgetedCache, ComputesOutsideTheLockAndFreesOutsideIt)
{
    BudgetedCache<int, std::shared_ptr<int>> cache(CacheLimits{.budget = 1});
    int computed = 0;
    const auto compute = [&]() -> std::optional<std::shared_ptr<int>> {
        ++computed;
        // The computation may use the cache itself without deadlocking.
        EXPECT_EQ(cache.size(), 0u);
        return std::make_shared<int>(7);
    };
    const auto cost = [](const std::shared_ptr<int>&) { return std::int64_t(1); };
    EXPECT_EQ(**cache.findOrCompute(1, compute, cost), 7);
    EXPECT_EQ(**cache.findOrCompute(1, compute, cost), 7);
    EXPECT_EQ(computed, 1);
    EXPECT_FALSE(cache.findOrCompute(2, [] { return std::optional<std::shared_ptr<int>>(); }, cost));
    EXPECT_FALSE(cache.contains(2));

    // A value whose destruction asks the cache: evicting it must not deadlock.
    struct Probe {
        BudgetedCache<int, std::shared_ptr<Probe>>* owner;
        ~Probe() { owner->size(); }
    };
    BudgetedCache<int, std::shared_ptr<Probe>> probes(CacheLimits{.budget = 1});
    probes.insert(1, std::make_shared<Probe>(Probe{&probes}), 1);
    probes.insert(2, std::make_shared<Probe>(Probe{&probes}), 1);
    probes.clear();
    EXPECT_EQ(probes.size(), 0u);
}

TEST(BudgetedCache, ConcurrentUseKeepsCostExact)
{
    BudgetedCache<int, int> cache(CacheLimits{.budget = 40});
    std::vector<std::thread> threads;
    std::atomic<int> misses = 0;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                const int key = (round * 7 + t) % 64;
                cache.findOrCompute(key, [&] { ++misses; return std::optional<int>(key); },
                                    [](int v) { return std::int64_t(v % 3 + 1); });
            }
        });
    for (auto& t : threads) t.join();
    std::int64_t expected = 0;
    cache.eraseIf([&](const int&, const int& v) {
        expected += v % 3 + 1;
        return false;
    });
    EXPECT_EQ(cache.cost(), expected);
    EXPECT_LE(cache.cost(), 40);
    EXPECT_EQ(cache.stats().misses, misses.load());
}
