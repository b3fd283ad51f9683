#include "Core/Support/MainThreadWatchdog.h"

#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/UserDefaults.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace tavrin::core {

using Clock = std::chrono::steady_clock;

namespace {

// The thread's name; Linux keeps only 15 bytes of a thread name, so the system
// sees its tail.
constexpr std::string_view watchdogThreadName = "local.tavrin.watchdog";

// Settings beyond a day are taken as a day, so that deadlines stay far from
// the clock's limits whatever a settings file says.
constexpr std::chrono::hours longestSetting{24};
constexpr std::int64_t longestSettingMs = 24 * 3600 * 1000;

// One question to the main thread: the watcher waits until the main thread has
// run the posted block, which marks it answered.
struct Ping {
    // Guards `answered`, which the main thread sets and the watcher waits for.
    std::mutex lock;
    std::condition_variable signal;
    bool answered = false;
};

} // namespace

struct MainThreadWatchdog::Watch {
    // Guards `contextMirror`: the main thread writes it, watcher threads read it.
    std::mutex mirrorLock;
    std::string contextMirror;
    std::atomic<std::int64_t> liveHangReports{0};
};

struct MainThreadWatchdog::RunFlag {
    std::atomic<bool> running{true};
};

MainThreadWatchdog::MainThreadWatchdog() : watch_(std::make_shared<Watch>()) {}

MainThreadWatchdog& MainThreadWatchdog::shared()
{
    // Never destroyed: a watcher thread may still post a recording during exit.
    static auto* instance = new MainThreadWatchdog;
    return *instance;
}

void MainThreadWatchdog::start(Duration interval, Duration threshold)
{
    assertMainThread();
    if (running_) return;
    if (!QCoreApplication::instance()) {
        CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::fault,
                             "MainThreadWatchdog.start needs the application object");
        return;
    }
    threshold_ = std::clamp(threshold, Duration::zero(), Duration(longestSetting));
    running_ = std::make_shared<RunFlag>();
    std::thread(watchLoop, watch_, running_, std::clamp(interval, Duration::zero(), Duration(longestSetting)), threshold_)
        .detach();
}

bool MainThreadWatchdog::startIfRequested(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2 || std::find(arguments.begin() + 1, arguments.end(), "-QVWatchdog") == arguments.end())
        return false;
    auto& defaults = UserDefaults::standard();
    std::int64_t intervalMs = defaults.integerValue(QStringLiteral("QVWatchdogIntervalMs"));
    std::int64_t thresholdMs = defaults.integerValue(QStringLiteral("QVWatchdogThresholdMs"));
    if (intervalMs < 1) intervalMs = 100;
    if (thresholdMs < 1) thresholdMs = 250;
    intervalMs = std::min(intervalMs, longestSettingMs);
    thresholdMs = std::min(thresholdMs, longestSettingMs);
    shared().start(std::chrono::milliseconds(intervalMs), std::chrono::milliseconds(thresholdMs));
    return true;
}

void MainThreadWatchdog::stop()
{
    assertMainThread();
    if (running_) running_->running.store(false);
    running_.reset();
}

bool MainThreadWatchdog::isRunning() const
{
    return running_ != nullptr;
}

void MainThreadWatchdog::watchLoop(std::shared_ptr<Watch> watch, std::shared_ptr<RunFlag> running,
                                   Duration interval, Duration threshold)
{
    pthread_setname_np(pthread_self(), std::string(watchdogThreadName.substr(watchdogThreadName.size() - 15)).c_str());
    const auto thresholdMs = static_cast<unsigned long long>(threshold.count() / 1'000'000);

    while (running->running.load()) {
        std::this_thread::sleep_for(interval);

        auto* app = QCoreApplication::instance();
        if (!app) return;  // the application is gone: nothing left to watch
        auto ping = std::make_shared<Ping>();
        const auto askedAt = Clock::now();
        QMetaObject::invokeMethod(
            app,
            [ping] {
                {
                    std::lock_guard guard(ping->lock);
                    ping->answered = true;
                }
                ping->signal.notify_all();
            },
            Qt::QueuedConnection);

        std::optional<std::string> blockedIn;
        {
            std::unique_lock hold(ping->lock);
            const auto deadline = Clock::now() + threshold;
            if (!ping->signal.wait_until(hold, deadline, [&] { return ping->answered; })) {
                hold.unlock();
                {
                    std::lock_guard guard(watch->mirrorLock);
                    blockedIn = watch->contextMirror;
                }
                watch->liveHangReports.fetch_add(1);
                CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::error,
                                     "Main thread blocked > " + std::to_string(thresholdMs) + " ms, still blocked ["
                                         + *blockedIn + "]");
                hold.lock();
                ping->signal.wait(hold, [&] { return ping->answered; });
            }
        }

        const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - askedAt);
        if (took > threshold) {
            const std::int64_t milliseconds = took.count() / 1'000'000;
            QMetaObject::invokeMethod(
                app, [milliseconds, blockedIn] { MainThreadWatchdog::shared().recordHang(milliseconds, blockedIn); },
                Qt::QueuedConnection);
        }
    }
}

void MainThreadWatchdog::recordHang(std::int64_t milliseconds, const std::optional<std::string>& blockedIn)
{
    std::string text = "Main thread blocked " + std::to_string(milliseconds) + " ms [" + blockedIn.value_or(context_) + "]";
    CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::error, text);
    incidents_.push_back(std::move(text));
}

void MainThreadWatchdog::resetIncidents()
{
    assertMainThread();
    incidents_.clear();
}

std::int64_t MainThreadWatchdog::liveHangReports() const
{
    return watch_->liveHangReports.load();
}

void MainThreadWatchdog::setContext(std::string label)
{
    assertMainThread();
    {
        std::lock_guard guard(watch_->mirrorLock);
        watch_->contextMirror = label;
    }
    context_ = std::move(label);
}

std::uint64_t MainThreadWatchdog::beginContext(std::string label)
{
    const std::uint64_t token = ++lastContextToken_;
    contextStack_.push_back({token, context_, label});
    setContext(std::move(label));
    return token;
}

void MainThreadWatchdog::endContext(std::uint64_t token)
{
    assertMainThread();
    auto found = std::find_if(contextStack_.rbegin(), contextStack_.rend(),
                              [token](const ContextEntry& entry) { return entry.token == token; });
    if (found == contextStack_.rend()) return;
    auto position = std::prev(found.base());
    ContextEntry removed = std::move(*position);
    auto above = contextStack_.erase(position);
    if (above == contextStack_.end()) {
        // The innermost context ended: restore the label from before it, unless
        // someone has set another label meanwhile.
        if (context_ == removed.value) setContext(std::move(removed.previous));
    } else {
        // An outer context ended first: the one above it now restores what was
        // current before the outer one began.
        above->previous = std::move(removed.previous);
    }
}

// ---------------------------------------------------------------- run-loop passes

namespace {

struct PassClock {
    Clock::time_point start = Clock::now();
    Clock::time_point sleepStart = Clock::now();
    bool sleeping = false;
    std::vector<QMetaObject::Connection> observers;
};

PassClock& passClock()
{
    static PassClock clock;
    return clock;
}

} // namespace

void RunLoopPass::install()
{
    assertMainThread();
    auto& clock = passClock();
    if (!clock.observers.empty()) return;
    auto* app = QCoreApplication::instance();
    auto* dispatcher = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
    if (!dispatcher) return;

    clock.observers.push_back(QObject::connect(
        dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
        [] {
            auto& c = passClock();
            c.sleepStart = Clock::now();
            c.sleeping = true;
        },
        Qt::DirectConnection));
    clock.observers.push_back(QObject::connect(
        dispatcher, &QAbstractEventDispatcher::awake, dispatcher,
        [] {
            auto& c = passClock();
            // Only a wake-up after a real sleep begins a new pass; a dispatcher
            // that reports waking without having blocked, or a sleep under 1 ms,
            // continues the current one.
            if (!c.sleeping) return;
            c.sleeping = false;
            const auto now = Clock::now();
            if (now - c.sleepStart >= std::chrono::milliseconds(1)) c.start = now;
        },
        Qt::DirectConnection));
}

std::chrono::nanoseconds RunLoopPass::elapsed()
{
    assertMainThread();
    auto& clock = passClock();
    if (clock.observers.empty()) {
        install();
        clock.start = Clock::now();
        return std::chrono::nanoseconds::zero();
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - clock.start);
}

} // namespace tavrin::core
