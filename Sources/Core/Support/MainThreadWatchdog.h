#pragma once
// Hang detection for the main thread. A thread of its own posts a small block
// to the main thread every interval and waits for it: when the main thread has
// not run the block within the threshold, the watcher logs that the main thread
// is still blocked and, once it answers, the main thread records the hang with
// the label of what it was doing (its context).
//
// Thread safety: every member is for the main thread, except `liveHangReports`,
// which any thread may read.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

class MainThreadWatchdog {
public:
    using Duration = std::chrono::nanoseconds;

    /// The one watchdog of the process, created on first use.
    static MainThreadWatchdog& shared();

    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    /// Starts the watcher thread, which checks every `interval` whether the
    /// main thread answers within `threshold`. Does nothing while a watcher
    /// thread is held (the first settings stay). Needs the application object.
    void start(Duration interval, Duration threshold);
    /// Lets the watcher thread end after its current cycle.
    void stop();
    bool isRunning() const;

    /// Starts the shared watchdog when the launch arguments (the program path
    /// first) contain "-QVWatchdog", with the interval and threshold in
    /// milliseconds from the user defaults "QVWatchdogIntervalMs" (below 1:
    /// 100) and "QVWatchdogThresholdMs" (below 1: 250). Returns whether it was
    /// asked for.
    static bool startIfRequested(const std::vector<std::string>& arguments);

    /// One text per recorded hang: "Main thread blocked <ms> ms [<label>]".
    const std::vector<std::string>& incidents() const { return incidents_; }
    void resetIncidents();
    /// How often the watcher found the main thread still blocked at the threshold.
    std::int64_t liveHangReports() const;
    Duration threshold() const { return threshold_; }

    /// The label of what the main thread is doing now.
    const std::string& context() const { return context_; }
    void setContext(std::string label);

    /// Makes `label` the context until `endContext` with the returned token.
    std::uint64_t beginContext(std::string label);
    /// Ends the context of `token`, restoring the label from before it; tokens
    /// that are not open are ignored.
    void endContext(std::uint64_t token);

    /// Runs `body` with `label` as context and returns its result; the context
    /// ends also when `body` throws.
    template <class F>
    decltype(auto) withContext(std::string label, F&& body)
    {
        struct Ender {
            MainThreadWatchdog& self;
            std::uint64_t token;
            ~Ender() { self.endContext(token); }
        } ender{*this, beginContext(std::move(label))};
        return std::forward<F>(body)();
    }

private:
    struct Watch;
    struct RunFlag;

    MainThreadWatchdog();
    static void watchLoop(std::shared_ptr<Watch> watch, std::shared_ptr<RunFlag> running, Duration interval,
                          Duration threshold);

    struct ContextEntry {
        std::uint64_t token;
        std::string previous;
        std::string value;
    };

    void recordHang(std::int64_t milliseconds, const std::optional<std::string>& blockedIn);

    std::vector<std::string> incidents_;
    std::string context_;
    Duration threshold_ = std::chrono::milliseconds(250);
    // The context mirror and the live counter, shared with every watcher thread.
    std::shared_ptr<Watch> watch_;
    // The run flag of the watcher thread held now; absent when stopped. Each
    // thread has its own flag, so a thread left behind by `stop` cannot be
    // revived by a later `start` and run beside the new one.
    std::shared_ptr<RunFlag> running_;
    std::vector<ContextEntry> contextStack_;
    std::uint64_t lastContextToken_ = 0;
};

/// How long the current pass of the main event loop has been running: the time
/// since the main thread last woke up from a sleep of at least 1 ms.
///
/// Thread safety: main thread only.
namespace RunLoopPass {

/// Watches the main event dispatcher's sleeps; later calls do nothing.
void install();
/// The duration of the current pass; the first call installs and returns zero.
std::chrono::nanoseconds elapsed();

} // namespace RunLoopPass

} // namespace tavrin::core
