#include "Core/Support/Diagnostics.h"

#include "Core/Support/Task.h"

#include <QString>

#include <atomic>
#include <map>
#include <memory>

namespace tavrin::core {

namespace {

// A category keeps a pointer to its name, so each name lives beside its
// category in a node that never moves.
struct CategoryEntry {
    explicit CategoryEntry(std::string fullName) : name(std::move(fullName)), category(name.c_str()) {}
    std::string name;
    QLoggingCategory category;
};

struct CategoryCache {
    // Guards `entries`: categories are asked for from any thread.
    std::mutex lock;
    std::map<std::string, std::unique_ptr<CategoryEntry>, std::less<>> entries;
};

CategoryCache& categoryCache()
{
    // Never destroyed: code that runs during exit may still log.
    static auto* cache = new CategoryCache;
    return *cache;
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string lineText(std::string_view verb, std::string_view name, std::uint64_t id)
{
    std::string line;
    line.reserve(verb.size() + name.size() + 48);
    line.append(verb).append(" ").append(name).append(" #").append(std::to_string(id));
    return line;
}

} // namespace

namespace CoreDiagnostics {

const QLoggingCategory& category(std::string_view name)
{
    auto& cache = categoryCache();
    std::lock_guard guard(cache.lock);
    auto found = cache.entries.find(name);
    if (found == cache.entries.end()) {
        std::string fullName(subsystem);
        fullName.append(".").append(name);
        found = cache.entries.emplace(std::string(name), std::make_unique<CategoryEntry>(std::move(fullName))).first;
    }
    return found->second->category;
}

const QLoggingCategory& logger()
{
    static const QLoggingCategory& core = category("core");
    return core;
}

Signposter& signposter()
{
    // Intervals are for tracing: they stay off unless the logging rules turn
    // "local.tavrin.signpost.debug" on, or every stroke sample would write lines.
    static auto* name = new std::string(std::string(subsystem) + ".signpost");
    static auto* quiet = new QLoggingCategory(name->c_str(), QtInfoMsg);
    static auto* poster = new Signposter(*quiet);
    return *poster;
}

const TaskLocal<std::shared_ptr<HeavyWorkProbe>>& heavyWorkProbe()
{
    static const TaskLocal<std::shared_ptr<HeavyWorkProbe>> probe;
    return probe;
}

void log(const QLoggingCategory& cat, LogLevel level, std::string_view message)
{
    switch (level) {
    case LogLevel::debug:
        qCDebug(cat).noquote() << toQString(message);
        break;
    case LogLevel::info:
    case LogLevel::notice:
        qCInfo(cat).noquote() << toQString(message);
        break;
    case LogLevel::error:
    case LogLevel::fault:
        qCCritical(cat).noquote() << toQString(message);
        break;
    }
}

} // namespace CoreDiagnostics

Signposter::Signposter(const QLoggingCategory& category) : category_(category) {}

std::uint64_t Signposter::makeSignpostID()
{
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

SignpostIntervalState Signposter::beginInterval(std::string_view name, std::string_view message)
{
    return beginInterval(name, makeSignpostID(), message);
}

SignpostIntervalState Signposter::beginInterval(std::string_view name, std::uint64_t id, std::string_view message)
{
    SignpostIntervalState state{id, std::chrono::steady_clock::now()};
    if (category_.isDebugEnabled()) {
        std::string line = lineText("begin", name, id);
        if (!message.empty()) line.append(" ").append(message);
        CoreDiagnostics::log(category_, LogLevel::debug, line);
    }
    return state;
}

void Signposter::endInterval(std::string_view name, const SignpostIntervalState& state, std::string_view message)
{
    if (!category_.isDebugEnabled()) return;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - state.begin);
    std::string line = lineText("end", name, state.id);
    line.append(" ").append(QString::number(double(micros.count()) / 1000.0, 'f', 3).toStdString()).append(" ms");
    if (!message.empty()) line.append(" ").append(message);
    CoreDiagnostics::log(category_, LogLevel::debug, line);
}

void Signposter::emitEvent(std::string_view name, std::string_view message)
{
    if (!category_.isDebugEnabled()) return;
    std::string line("event ");
    line.append(name);
    if (!message.empty()) line.append(" ").append(message);
    CoreDiagnostics::log(category_, LogLevel::debug, line);
}

void HeavyWorkProbe::record()
{
    std::lock_guard guard(lock_);
    ++count_;
}

std::int64_t HeavyWorkProbe::incidents() const
{
    std::lock_guard guard(lock_);
    return count_;
}

} // namespace tavrin::core
