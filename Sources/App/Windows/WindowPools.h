#pragma once
// What is prepared ahead of time, while the user is not typing or clicking,
// so that a document window, a floating panel and the parts of a window are
// quick when they are first needed: one hidden document window, one dialog
// panel hull, and a one-time warm-up that builds throwaway copies of the
// window's parts in an off-screen scratch window. Also the timing of named
// phases (opening documents and windows, launching), which labels hang
// reports and writes to the demonstration report.
//
// Every idle job waits while the user is giving input and then tries again
// 0.25 s later, without limit.
//
// Thread safety: main thread only; all state is static.
#include <QDialog>
#include <QMainWindow>
#include <QStringList>

#include "Core/Extensibility/ToolProtocols.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::app {

class AppServices;

/// Idle scheduling shared by the pools and the warm-up.
namespace IdleWork {
/// Whether the user is giving input now; the application's idle check by
/// default, replaced by tests.
extern std::function<bool()> userIsGivingInput;
/// Runs `body` on the main thread after `seconds`.
void after(double seconds, std::function<void()> body);
} // namespace IdleWork

/// A document window frame: 1400 × 900, titled, closable, minimizable and
/// resizable; its platform window is made only when it is first shown.
class DocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DocumentWindow(QWidget* parent = nullptr);
    ~DocumentWindow() override;
    /// Becomes true once the window is being destroyed (its content goes with
    /// it); readable after the window is gone.
    std::shared_ptr<const bool> closingDown() const { return closingDown_; }

private:
    std::shared_ptr<bool> closingDown_ = std::make_shared<bool>(false);
};

/// One hidden, ready-made document window for the next document window.
namespace DocumentWindowPool {
/// Schedules one refill after `seconds`; nothing when a spare exists or a
/// refill is already waiting.
void refillWhenIdle(double seconds);
/// The spare (emptying the pool) or a new window made the same way; then a
/// refill 1 s later. The caller owns the window.
DocumentWindow* take();
bool hasSpare();
/// Whether a refill is waiting.
bool refillPending();
/// Drops the spare and forgets a waiting refill (tests, and the program's end).
void reset();
} // namespace DocumentWindowPool

/// A small utility panel around one view, for floating panels and dialogs.
class DialogPanel : public QDialog {
    Q_OBJECT
public:
    explicit DialogPanel(QWidget* parent = nullptr);
};

/// A ready panel: the panel and the host view inside it.
struct PanelHull {
    QWidget* host = nullptr;
    DialogPanel* panel = nullptr;
};

/// One ready-made dialog panel hull for the next floating panel.
namespace PanelHullPool {
/// False for the whole run when the launch arguments contain "-QVPanelHullOff".
bool isEnabled();
/// The same rule on given arguments.
bool isEnabled(const QStringList& arguments);
/// A hull made the way every hull is made: a clear 380 × 220 host view in a
/// titled, closable, resizable utility panel that is kept when closed.
PanelHull makeHull();
/// Schedules one hull build after `seconds`; nothing when the pool is
/// disabled, a spare exists or a build is already waiting.
void refillWhenIdle(double seconds);
/// The spare, emptying the pool; none when there is none or the pool is disabled.
std::optional<PanelHull> take();
bool hasSpare();
void reset();
} // namespace PanelHullPool

/// Builds once per launch, one step per idle moment, throwaway copies of the
/// parts of a document window, then tears the scratch window down. As soon as
/// a real document window exists only the clean-up still runs.
namespace DocumentWindowWarmup {
/// Starts the warm-up once per process, its first step after `seconds`;
/// later calls do nothing.
void startWhenIdle(AppServices& services, double seconds);
bool isStarted();
/// The names of the steps still to run, in order.
std::vector<std::string> remainingSteps();
/// Whether the scratch window exists now.
bool hasScratchWindow();
/// Forgets everything, so a test can start it again.
void reset();
} // namespace DocumentWindowWarmup

/// The order in which a document window prebuilds the options bars of all
/// tools, some seconds after it is first shown: the current tool of each
/// group (its last used, else its first) in the groups' order, then every
/// other tool of every group in the same order.
std::vector<std::string> optionsBarPrebuildOrder(const core::FeatureRegistry& registry,
                                                 const std::unordered_map<core::ToolGroupID, std::string>& lastToolInGroup);

/// Timing of a named sequence of phases. Each phase runs under a watchdog
/// label, so a hang names it; each finished phase adds the line
/// "start <name> · <label>: <time>" to the demonstration report.
class StartPhases {
public:
    /// Begins the first phase, labelled "start <name>".
    explicit StartPhases(std::string name);
    /// Ends the current phase under `label` and begins the next, labelled
    /// "start <name> nach <label>".
    void mark(const std::string& label);

    const std::string& name() const { return name_; }
    std::uint64_t token() const { return token_; }

private:
    /// Opens a watchdog context that ends at the latest when the main queue
    /// next runs its queued work.
    static std::uint64_t begin(const std::string& label);

    std::string name_;
    std::chrono::steady_clock::time_point last_;
    std::uint64_t token_ = 0;
};

} // namespace tavrin::app
