#pragma once
// A key → value cache held within a budget of cost (usually bytes), dropping
// the least recently used entries when a store passes it.
//
// Thread safety: every member may be called from any thread at once. One lock
// per cache guards the table, the recency list and the counters; it is held for
// look-ups, stores and evictions only. Values are computed outside it, and
// values that leave the cache are destroyed after it is released, so a value's
// destructor or a computation may use the cache again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrin::core {

/// How a BudgetedCache keeps within its budget.
struct CacheLimits {
    /// The total cost allowed: bytes, or 1 per entry for a cache of so many entries.
    std::int64_t budget = 0;
    /// Once a store passes the budget, entries go until the total is at most
    /// budget / trimDivisor × trimMultiplier (5 and 4 for four fifths), so
    /// that the next stores do not trim again at once.
    std::int64_t trimDivisor = 1;
    std::int64_t trimMultiplier = 1;
    /// Whether a hit makes an entry the most recently used. Without it entries
    /// go in the order they were stored.
    bool refreshOnHit = true;
    /// The newest this-many entries never go for the budget (1 keeps a single
    /// entry larger than the whole budget).
    std::size_t keepNewest = 0;
    /// Whether a store trims by the rule above. Owners with an eviction order
    /// of their own turn it off and call evictInOrder() after storing.
    bool trimOnStore = true;
};

/// Counters of a BudgetedCache. Hits and misses count find() calls; evictions
/// count entries removed for the budget or by eraseIf(), not those replaced by
/// a store or dropped by clear().
struct CacheStats {
    std::int64_t cost = 0;
    std::size_t entries = 0;
    std::int64_t hits = 0;
    std::int64_t misses = 0;
    std::int64_t evictions = 0;
    bool operator==(const CacheStats&) const = default;
};

/// Whether a store replaces an entry already under its key (the later store
/// wins) or keeps it and hands it back (the first store wins).
enum class CacheConflict : std::uint8_t { replace, keepExisting };

/// A thread-safe, budgeted, least-recently-used cache. `Value` is copied out on
/// every hit, so large values are held through a shared pointer or an
/// implicitly shared type. See the top of this file for thread safety.
template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class BudgetedCache {
public:
    explicit BudgetedCache(CacheLimits limits) : limits_(limits)
    {
        limits_.budget = std::max<std::int64_t>(limits_.budget, 0);
        limits_.trimDivisor = std::max<std::int64_t>(limits_.trimDivisor, 1);
        limits_.trimMultiplier = std::clamp<std::int64_t>(limits_.trimMultiplier, 0, limits_.trimDivisor);
    }
    BudgetedCache(const BudgetedCache&) = delete;
    BudgetedCache& operator=(const BudgetedCache&) = delete;

    /// The value under `key`, counted as a hit (and made the most recently
    /// used), or nullopt, counted as a miss.
    std::optional<Value> find(const Key& key)
    {
        return find(key, [](const Value&) { return true; });
    }

    /// Like find(), but an entry for which `accept(value)` is false (checked
    /// under the lock, so keep it short) counts as a miss and is not touched.
    template <class Accept>
    std::optional<Value> find(const Key& key, Accept&& accept)
    {
        std::lock_guard guard(lock_);
        const auto found = index_.find(key);
        if (found == index_.end() || !accept(std::as_const(found->second->value))) {
            ++stats_.misses;
            return std::nullopt;
        }
        ++stats_.hits;
        if (limits_.refreshOnHit) {
            found->second->lastUse = ++clock_;
            order_.splice(order_.end(), order_, found->second);
        }
        return found->second->value;
    }

    /// Whether an entry is stored under `key` (and accepted); neither a use nor counted.
    bool contains(const Key& key) const
    {
        return contains(key, [](const Value&) { return true; });
    }
    template <class Accept>
    bool contains(const Key& key, Accept&& accept) const
    {
        std::lock_guard guard(lock_);
        const auto found = index_.find(key);
        return found != index_.end() && accept(std::as_const(found->second->value));
    }

    /// Stores `value` at `cost` (negative counts as 0) as the most recently
    /// used entry, then trims if the limits say so. Answers the value now
    /// stored under the key: `value`, or with CacheConflict::keepExisting the
    /// entry that was there. A value evicted at once is still answered.
    Value insert(const Key& key, Value value, std::int64_t cost, CacheConflict conflict = CacheConflict::replace)
    {
        std::vector<Node> removed;  // destroyed after the lock is released
        std::lock_guard guard(lock_);
        cost = std::max<std::int64_t>(cost, 0);
        if (const auto found = index_.find(key); found != index_.end()) {
            if (conflict == CacheConflict::keepExisting) return found->second->value;
            stats_.cost -= found->second->cost;
            removed.push_back(std::move(*found->second));
            order_.erase(found->second);
            index_.erase(found);
        }
        order_.push_back(Node{key, value, cost, ++clock_});
        index_.emplace(key, std::prev(order_.end()));
        stats_.cost += cost;
        if (limits_.trimOnStore) trimLocked(removed);
        return value;
    }

    /// The value under `key`; on a miss, `compute()` (returning
    /// std::optional<Value>) runs outside the lock and what it gives is stored
    /// at `costOf(value)`. Two threads that miss at once both compute; the
    /// store follows `conflict`. Nothing is stored when compute gives nullopt.
    template <class Compute, class CostOf>
    std::optional<Value> findOrCompute(const Key& key, Compute&& compute, CostOf&& costOf,
                                       CacheConflict conflict = CacheConflict::replace)
    {
        if (auto hit = find(key)) return hit;
        std::optional<Value> made = compute();
        if (!made) return std::nullopt;
        const std::int64_t cost = costOf(std::as_const(*made));
        return insert(key, std::move(*made), cost, conflict);
    }

    /// Removes every entry for which `pred(key, value)` is true; answers how many.
    template <class Pred>
    std::size_t eraseIf(Pred&& pred)
    {
        std::vector<Node> removed;
        std::lock_guard guard(lock_);
        for (auto it = order_.begin(); it != order_.end();) {
            if (pred(std::as_const(it->key), std::as_const(it->value)))
                it = removeLocked(it, removed);
            else
                ++it;
        }
        stats_.evictions += std::int64_t(removed.size());
        return removed.size();
    }

    /// Removes entries in the order `rank(key, value, lastUse)` gives (lowest
    /// first; an entry ranked nullopt stays) until the total cost is at most
    /// `target`. `lastUse` is the cache clock at the entry's last use or store.
    /// Answers how many went.
    template <class Rank>
    std::size_t evictInOrder(std::int64_t target, Rank&& rank)
    {
        std::vector<Node> removed;
        std::lock_guard guard(lock_);
        if (stats_.cost <= target) return 0;
        using Candidate = std::pair<std::uint64_t, typename List::iterator>;
        std::vector<Candidate> order;
        for (auto it = order_.begin(); it != order_.end(); ++it) {
            const std::optional<std::uint64_t> r = rank(std::as_const(it->key), std::as_const(it->value), it->lastUse);
            if (r) order.emplace_back(*r, it);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const Candidate& a, const Candidate& b) { return a.first < b.first; });
        for (const Candidate& c : order) {
            if (stats_.cost <= target) break;
            removeLocked(c.second, removed);
        }
        stats_.evictions += std::int64_t(removed.size());
        return removed.size();
    }

    /// Applies the limits' trimming rule now (whatever trimOnStore says).
    void trim()
    {
        std::vector<Node> removed;
        std::lock_guard guard(lock_);
        trimLocked(removed);
    }

    /// Drops every entry; the counters of hits, misses and evictions stay.
    void clear()
    {
        List dropped;
        std::lock_guard guard(lock_);
        index_.clear();
        dropped.swap(order_);
        stats_.cost = 0;
    }

    /// The logical clock: it advances at every store and every refreshing hit.
    std::uint64_t clock() const
    {
        std::lock_guard guard(lock_);
        return clock_;
    }
    CacheStats stats() const
    {
        std::lock_guard guard(lock_);
        CacheStats s = stats_;
        s.entries = index_.size();
        return s;
    }
    std::int64_t cost() const
    {
        std::lock_guard guard(lock_);
        return stats_.cost;
    }
    std::size_t size() const
    {
        std::lock_guard guard(lock_);
        return index_.size();
    }
    std::int64_t budget() const { return limits_.budget; }
    const CacheLimits& limits() const { return limits_; }

private:
    struct Node {
        Key key;
        Value value;
        std::int64_t cost = 0;
        std::uint64_t lastUse = 0;
    };
    using List = std::list<Node>;

    typename List::iterator removeLocked(typename List::iterator it, std::vector<Node>& removed)
    {
        stats_.cost -= it->cost;
        index_.erase(it->key);
        removed.push_back(std::move(*it));
        return order_.erase(it);
    }

    void trimLocked(std::vector<Node>& removed)
    {
        if (stats_.cost <= limits_.budget) return;
        const std::int64_t target = limits_.budget / limits_.trimDivisor * limits_.trimMultiplier;
        const std::size_t before = removed.size();
        while (stats_.cost > target && order_.size() > limits_.keepNewest) removeLocked(order_.begin(), removed);
        stats_.evictions += std::int64_t(removed.size() - before);
    }

    CacheLimits limits_;
    // Guards everything below (see the top of the file).
    mutable std::mutex lock_;
    /// Entries from least to most recently used.
    List order_;
    std::unordered_map<Key, typename List::iterator, Hash, Equal> index_;
    std::uint64_t clock_ = 0;
    CacheStats stats_;
};

} // namespace tavrin::core
