#pragma once
// The diagnostic means every library shares: one logging category per area
// ("local.tavrin.<category>"), the core's own logger (category "core") and a
// signposter that writes performance intervals as trace lines. Diagnostic texts
// are for developers: they go to the log only, never to the user.
//
// Thread safety: every function here may be called from any thread.
#include <QLoggingCategory>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tavrin::core {

/// The severities the program logs at. Qt knows fewer levels, so `notice` is
/// written as info and `error` and `fault` both as critical messages.
enum class LogLevel : std::uint8_t { debug, info, notice, error, fault };

class Signposter;
class HeavyWorkProbe;
template <class T>
class TaskLocal;

namespace CoreDiagnostics {

/// The subsystem every category lives under.
inline constexpr std::string_view subsystem = "local.tavrin";

/// The logging category "local.tavrin.<name>", created once per name and kept
/// for the life of the process.
const QLoggingCategory& category(std::string_view name);

/// The core's logger: category "core".
const QLoggingCategory& logger();

/// The signposter of performance intervals (category "local.tavrin.signpost").
Signposter& signposter();

/// The probe bound to the running task and its child tasks; null unless a
/// harness bound one (`heavyWorkProbe().bind(probe)`, see "Core/Support/Task.h").
const TaskLocal<std::shared_ptr<HeavyWorkProbe>>& heavyWorkProbe();

/// Writes one message to a category at the given level, if the category lets
/// that level through. The text is logged as it is (no format expansion).
void log(const QLoggingCategory& category, LogLevel level, std::string_view message);

} // namespace CoreDiagnostics

/// One interval begun by a signposter; hand it back to `endInterval`.
struct SignpostIntervalState {
    std::uint64_t id = 0;
    std::chrono::steady_clock::time_point begin;
};

/// Marks performance intervals and single events in the log, one debug line
/// each ("begin <name> #<id>", "end <name> #<id> <ms> ms", "event <name>"), so a
/// trace of a run can be read back with the time each interval took.
///
/// Thread safety: any thread.
class Signposter {
public:
    explicit Signposter(const QLoggingCategory& category);

    /// A fresh identifier for an interval, unique in the process.
    std::uint64_t makeSignpostID();
    /// Begins an interval with a fresh identifier.
    SignpostIntervalState beginInterval(std::string_view name, std::string_view message = {});
    /// Begins an interval with an identifier from `makeSignpostID`.
    SignpostIntervalState beginInterval(std::string_view name, std::uint64_t id, std::string_view message = {});
    void endInterval(std::string_view name, const SignpostIntervalState& state, std::string_view message = {});
    void emitEvent(std::string_view name, std::string_view message = {});

    /// Runs `body` inside an interval named `name` and returns its result; the
    /// interval also ends when `body` throws.
    template <class F>
    decltype(auto) withIntervalSignpost(std::string_view name, F&& body)
    {
        struct Ender {
            Signposter& self;
            std::string_view name;
            SignpostIntervalState state;
            ~Ender() { self.endInterval(name, state); }
        } ender{*this, name, beginInterval(name)};
        return std::forward<F>(body)();
    }

private:
    const QLoggingCategory& category_;
};

/// Counts heavy work that ran on the main thread while a probe was bound: a
/// harness creates one, binds it to the task it measures and reads `incidents`.
///
/// Thread safety: any thread.
class HeavyWorkProbe {
public:
    HeavyWorkProbe() = default;
    HeavyWorkProbe(const HeavyWorkProbe&) = delete;
    HeavyWorkProbe& operator=(const HeavyWorkProbe&) = delete;

    /// Counts one heavy operation.
    void record();
    std::int64_t incidents() const;

private:
    // Guards `count`: work on several threads may record into one probe.
    mutable std::mutex lock_;
    std::int64_t count_ = 0;
};

} // namespace tavrin::core
