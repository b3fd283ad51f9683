#include "Core/History/HistoryMemoryPool.h"

#include "Core/Compositing/Internal/CompositeCaches.h"
#include "Core/History/HistoryStack.h"
#include "Core/Imaging/CoreImageBridge.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/SystemInfo.h"

#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>

namespace tavrin::core {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::int64_t clampToInt64(std::uint64_t v) { return v > std::uint64_t(kMax) ? kMax : std::int64_t(v); }

double clampedFraction(double f)
{
    if (!std::isfinite(f)) return 0.6;
    if (f <= 0.1) return 0.1;
    if (f > 0.9) return 0.9;
    return f;
}

// A product of a fraction and a byte count, truncated toward zero and held within the integer range.
std::int64_t truncatedBytes(long double value)
{
    if (!(value > 0)) return 0;
    if (value >= (long double)kMax) return kMax;
    return std::int64_t(value);
}

std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

// The avg10 share (percent) of the "some" or "full" line of a pressure text.
double stallShare(const std::string& text, const std::string& kind)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(kind + " ", 0) != 0) continue;
        const std::size_t at = line.find("avg10=");
        if (at == std::string::npos) return 0;
        try {
            const double v = std::stod(line.substr(at + 6));
            return std::isfinite(v) ? v : 0;
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

} // namespace

// ------------------------------------------------------------------ footprint

std::uint64_t MemoryFootprint::current() { return SystemInfo::physicalFootprint(); }

std::uint64_t MemoryFootprint::relieve()
{
    const std::uint64_t before = current();
    TileAllocator::releaseCachedBlocks();
    malloc_trim(0);
    const std::uint64_t after = current();
    return before > after ? before - after : 0;
}

MemoryPressureLevel MemoryPressure::level(const std::string& pressureText, std::uint64_t available,
                                          std::uint64_t physical)
{
    const double full = stallShare(pressureText, "full"), some = stallShare(pressureText, "some");
    const bool knowsAvailable = available > 0 && physical > 0;
    const long double share = knowsAvailable ? (long double)available / (long double)physical : 1;
    if (full >= 10 || share < 0.05) return MemoryPressureLevel::critical;
    if (some >= 10 || share < 0.10) return MemoryPressureLevel::warning;
    return MemoryPressureLevel::normal;
}

MemoryPressureLevel MemoryPressure::current()
{
    std::ifstream file("/proc/pressure/memory");
    std::stringstream text;
    if (file) text << file.rdbuf();
    return level(text.str(), SystemInfo::availableMemory(), SystemInfo::physicalMemory());
}

// ------------------------------------------------------------------ pool

HistoryMemoryPool& HistoryMemoryPool::shared()
{
    static HistoryMemoryPool* pool = new HistoryMemoryPool(SystemInfo::physicalMemory()); // lives for the process
    return *pool;
}

HistoryMemoryPool::HistoryMemoryPool(std::uint64_t physicalMemory, std::function<std::uint64_t()> footprintFunction)
    : physicalMemory_(physicalMemory)
{
    if (footprintFunction)
        footprint = std::move(footprintFunction);
    else if (physicalMemory == SystemInfo::physicalMemory())
        footprint = [] { return MemoryFootprint::current(); };
    else
        footprint = [] { return std::uint64_t(0); };
}

HistoryMemoryPool::~HistoryMemoryPool() = default;

void HistoryMemoryPool::registerStack(const std::shared_ptr<HistoryStack>& stack)
{
    std::erase_if(stacks_, [](const std::weak_ptr<HistoryStack>& s) { return s.expired(); });
    stacks_.push_back(stack);
}

std::vector<std::shared_ptr<HistoryStack>> HistoryMemoryPool::live() const
{
    std::vector<std::shared_ptr<HistoryStack>> out;
    for (const auto& weak : stacks_)
        if (auto s = weak.lock()) out.push_back(std::move(s));
    return out;
}

std::int64_t HistoryMemoryPool::totalBytes() const
{
    std::int64_t total = 0;
    for (const auto& s : live()) total = saturatingAdd(total, s->tileBytes());
    return total;
}

std::int64_t HistoryMemoryPool::totalSourceBytes() const
{
    std::int64_t total = 0;
    for (const auto& s : live()) total = saturatingAdd(total, s->sourceBytes());
    return total;
}

std::int64_t HistoryMemoryPool::appBudget(const std::optional<HistoryMemorySettings>& settings) const
{
    const double f = clampedFraction(settings ? settings->budgetFraction : 0.6);
    return truncatedBytes((long double)f * (long double)physicalMemory_);
}

std::int64_t HistoryMemoryPool::automaticLimit(std::uint64_t physicalMemory, double budgetFraction)
{
    const double f = clampedFraction(budgetFraction);
    return truncatedBytes((long double)f * (long double)physicalMemory * (long double)tileShareOfBudget);
}

std::int64_t HistoryMemoryPool::limit(const std::optional<HistoryMemorySettings>& settings) const
{
    if (settings && settings->historyMemoryBytes > 0) return settings->historyMemoryBytes;
    return automaticLimit(physicalMemory_, settings ? settings->budgetFraction : 0.6);
}

void HistoryMemoryPool::enforceLimit(const std::optional<HistoryMemorySettings>& settings)
{
    const std::int64_t l = limit(settings);
    if (totalBytes() > l) trim(l);
    relieve(0, settings);
}

bool HistoryMemoryPool::relieve(std::int64_t reserve, const std::optional<HistoryMemorySettings>& settings)
{
    const std::int64_t r = std::max<std::int64_t>(reserve, 0);
    const std::int64_t budget = appBudget(settings);
    auto measured = [this] { return clampToInt64(footprint ? footprint() : 0); };
    std::int64_t f = measured();
    if (saturatingAdd(r, f) <= budget) return true;
    // A reserve larger than the whole budget can never fit: giving up caches
    // and every document's undo steps would not change the answer.
    if (r > budget) return false;

    lastPressureActions_.clear();
    CoreImageEngine::clearCaches();
    runCacheCleaners();
    MemoryFootprint::relieve();
    lastPressureActions_.push_back("Caches");

    f = measured();
    const std::int64_t over = saturatingSub(saturatingAdd(r, f), budget);
    if (over < 1) return true;

    const std::int64_t before = totalBytes();
    trim(std::max<std::int64_t>(saturatingSub(before, over), 0));
    const std::int64_t after = totalBytes();
    if (after < before) {
        MemoryFootprint::relieve();
        lastPressureActions_.push_back("Protokoll " + std::to_string(before - after) + " B");
    }
    f = measured();
    const bool fits = saturatingAdd(r, f) <= budget;
    CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::notice,
                         "Speicherbudget: Footprint " + std::to_string(footprint ? footprint() : 0) + " B, Budget "
                             + std::to_string(budget) + " B, Reserve " + std::to_string(reserve) + " B → "
                             + joined(lastPressureActions_, ", "));
    return fits;
}

void HistoryMemoryPool::ensureAvailable(std::int64_t bytes, const std::optional<HistoryMemorySettings>& settings)
{
    if (relieve(bytes, settings)) return;
    lastPressureActions_.push_back("abgelehnt");
    throw EditError::outOfMemory();
}

void HistoryMemoryPool::trim(std::int64_t toBytes)
{
    std::int64_t total = totalBytes();
    std::vector<std::shared_ptr<HistoryStack>> trimmed;
    const std::vector<std::shared_ptr<HistoryStack>> stacks = live();
    // The largest of the stacks that pass `eligible`, the earliest on a tie.
    auto largest = [&](auto eligible) -> HistoryStack* {
        HistoryStack* best = nullptr;
        for (const auto& s : stacks)
            if (eligible(*s) && (!best || s->tileBytes() > best->tileBytes())) best = s.get();
        return best;
    };
    while (total > toBytes) {
        HistoryStack* stack = largest([](const HistoryStack& s) { return s.hasRedo(); });
        const bool redo = stack != nullptr;
        if (!stack) stack = largest([](const HistoryStack& s) { return s.states().size() >= 3 && s.current() >= 1; });
        if (!stack) break;
        const std::int64_t before = stack->tileBytes();
        if (redo)
            stack->dropNewestRedo();
        else
            stack->dropOldest();
        total = saturatingAdd(total, stack->tileBytes() - before);
        for (const auto& s : stacks)
            if (s.get() == stack && std::find(trimmed.begin(), trimmed.end(), s) == trimmed.end()) trimmed.push_back(s);
    }
    for (const auto& s : trimmed)
        if (s->onTrim) s->onTrim();
}

std::uint64_t HistoryMemoryPool::addCacheCleaner(std::function<void()> cleaner)
{
    ++lastCleanerToken_;
    cleaners_[lastCleanerToken_] = std::move(cleaner);
    return lastCleanerToken_;
}

void HistoryMemoryPool::removeCacheCleaner(std::uint64_t token) { cleaners_.erase(token); }

void HistoryMemoryPool::runCacheCleaners()
{
    std::vector<std::string> order{"Detailstufen-Caches"};
    DerivedCaches::purge();
    // Tokens are taken first: a cleaner may remove itself or another one.
    std::vector<std::uint64_t> tokens;
    for (const auto& [token, cleaner] : cleaners_) tokens.push_back(token);
    for (const std::uint64_t token : tokens) {
        const auto it = cleaners_.find(token);
        if (it == cleaners_.end()) continue;
        const std::function<void()> cleaner = it->second;
        if (cleaner) cleaner();
        order.push_back("Räumer " + std::to_string(token));
    }
    lastCleanerOrder_ = std::move(order);
}

void HistoryMemoryPool::handleMemoryPressure(bool critical)
{
    const std::int64_t before = totalBytes();
    CoreImageEngine::clearCaches();
    runCacheCleaners();
    MemoryFootprint::relieve();
    if (critical) trim(before / 2);
    CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::notice,
                         std::string("Speicherdruck ") + (critical ? "critical" : "warning") + ": Protokoll "
                             + std::to_string(before) + " → " + std::to_string(totalBytes()) + " Bytes");
}

void HistoryMemoryPool::startMonitoringMemoryPressure(int intervalMilliseconds)
{
    if (pressureTimer_) return;
    pressureTimer_ = std::make_unique<QTimer>();
    QObject::connect(pressureTimer_.get(), &QTimer::timeout, [this] { pressureTick(); });
    pressureTimer_->start(std::max(intervalMilliseconds, 100));
}

// Like a pressure source, reports a level once when it is reached, not on
// every poll while it lasts; a return to normal arms it again.
void HistoryMemoryPool::pressureTick()
{
    const MemoryPressureLevel now = MemoryPressure::current();
    if (now > lastLevel_) handleMemoryPressure(now == MemoryPressureLevel::critical);
    lastLevel_ = now;
}

} // namespace tavrin::core
