#pragma once
// One memory budget for the whole process: the undo histories of every open
// document together with the program's caches.
//
// Every document's history stack registers here. After each push the pool
// cuts the histories back to their byte limit; whenever the process's
// footprint plus a requested reserve would pass the program's budget, it
// first empties the caches and only then gives up history steps: redo steps
// of every document before any undo step, always from the history holding
// the most bytes, never below two states or past a stack's current state.
// Memory pressure reported by the kernel empties the caches and, when
// critical, halves the history bytes.
//
// Byte arithmetic saturates at the integer limits.
//
// Thread safety: main thread only (the shared instance is made once, safely,
// from any thread).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace tavrin::core {

class HistoryStack;

/// The two settings the pool reads ("qv.core.memoryBudgetFraction" and
/// "qv.core.historyMemoryBytes"), as the caller read them.
struct HistoryMemorySettings {
    /// Share of physical memory the program may use; clamped into 0.1 … 0.9,
    /// 0.6 when not finite.
    double budgetFraction = 0.6;
    /// Byte limit of all history tiles; 0 or less means automatic.
    std::int64_t historyMemoryBytes = 0;
};

/// The process's memory footprint and the allocator's relief.
namespace MemoryFootprint {
/// Resident bytes of this process; 0 when it cannot be read.
std::uint64_t current();
/// Hands free memory back to the system; answers the bytes the footprint shrank by.
std::uint64_t relieve();
} // namespace MemoryFootprint

/// How hard the system is pressed for memory.
enum class MemoryPressureLevel : std::uint8_t { normal, warning, critical };

namespace MemoryPressure {
/// The level from the text of /proc/pressure/memory (may be empty when the
/// kernel has none), the available and the physical memory in bytes:
/// critical when tasks stalled all at once on memory for 10 % of the last ten
/// seconds or less than 5 % of memory is available; warning when some task
/// stalled 10 % of the time or less than 10 % is available.
MemoryPressureLevel level(const std::string& pressureText, std::uint64_t available, std::uint64_t physical);
/// The level read from the system now.
MemoryPressureLevel current();
} // namespace MemoryPressure

class HistoryMemoryPool {
public:
    /// The share of the budget history tiles may take by default.
    static constexpr double tileShareOfBudget = 0.75;

    /// The one pool of the process, made on first use with the machine's
    /// physical memory.
    static HistoryMemoryPool& shared();

    /// Without a footprint function the pool measures the process when
    /// `physicalMemory` is the machine's, and reads 0 otherwise (a simulated machine).
    explicit HistoryMemoryPool(std::uint64_t physicalMemory,
                               std::function<std::uint64_t()> footprint = nullptr);
    ~HistoryMemoryPool();
    HistoryMemoryPool(const HistoryMemoryPool&) = delete;
    HistoryMemoryPool& operator=(const HistoryMemoryPool&) = delete;

    std::uint64_t physicalMemory() const { return physicalMemory_; }
    /// Measures the process's footprint; replaceable.
    std::function<std::uint64_t()> footprint;

    /// Adds a stack (held weakly; it leaves when its owner releases it).
    void registerStack(const std::shared_ptr<HistoryStack>& stack);
    /// Sum of the live stacks' tile bytes.
    std::int64_t totalBytes() const;
    std::int64_t totalSourceBytes() const;

    std::int64_t appBudget(const std::optional<HistoryMemorySettings>& settings = std::nullopt) const;
    static std::int64_t automaticLimit(std::uint64_t physicalMemory, double budgetFraction);
    std::int64_t limit(const std::optional<HistoryMemorySettings>& settings = std::nullopt) const;

    /// After every history push: trims the histories to their limit, then relieves.
    void enforceLimit(const std::optional<HistoryMemorySettings>& settings = std::nullopt);
    /// Makes room for `reserve` bytes; true when footprint plus reserve fits the budget.
    bool relieve(std::int64_t reserve, const std::optional<HistoryMemorySettings>& settings = std::nullopt);
    /// relieve, failing with EditError::outOfMemory (after noting "abgelehnt").
    void ensureAvailable(std::int64_t bytes, const std::optional<HistoryMemorySettings>& settings = std::nullopt);

    /// Registers a cleaner of a cache that can be rebuilt; tokens start at 1.
    std::uint64_t addCacheCleaner(std::function<void()> cleaner);
    void removeCacheCleaner(std::uint64_t token);
    std::size_t cacheCleanerCount() const { return cleaners_.size(); }
    /// Empties the derived caches, then calls every cleaner in token order.
    void runCacheCleaners();

    /// Names of the cleaning steps of the last cleaner run.
    const std::vector<std::string>& lastCleanerOrder() const { return lastCleanerOrder_; }
    /// What the last relief that had to act did.
    const std::vector<std::string>& lastPressureActions() const { return lastPressureActions_; }

    /// A warning empties caches; a critical event also halves the history bytes.
    void handleMemoryPressure(bool critical);
    /// Starts polling the system's memory pressure on a timer (once; later
    /// calls do nothing). Needs the application object.
    void startMonitoringMemoryPressure(int intervalMilliseconds = 2000);

private:
    std::vector<std::shared_ptr<HistoryStack>> live() const;
    void trim(std::int64_t toBytes);
    void pressureTick();

    std::uint64_t physicalMemory_;
    std::map<std::uint64_t, std::function<void()>> cleaners_;
    std::uint64_t lastCleanerToken_ = 0;
    std::vector<std::string> lastCleanerOrder_;
    std::vector<std::string> lastPressureActions_;
    std::vector<std::weak_ptr<HistoryStack>> stacks_;
    std::unique_ptr<QTimer> pressureTimer_;
    MemoryPressureLevel lastLevel_ = MemoryPressureLevel::normal;
};

} // namespace tavrin::core
