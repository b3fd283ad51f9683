#pragma once
// What the program does while it starts and ends: the services and their
// registry, the watchdog, the first document window, the probes of automated
// runs and the clean-up at the end of such runs.
//
// Thread safety: main thread only.
#include <QStringList>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>
#include <optional>

namespace tavrin::core {
enum class AppearanceMode : std::uint8_t;
}

namespace tavrin::app {

class AppServices;
class ApplicationTermination;
class DocumentController;

class AppDelegate {
public:
    AppDelegate();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// Services, registry and watchdog.
    void applicationWillFinishLaunching();
    /// The first window, or the probe the launch arguments ask for.
    void applicationDidFinishLaunching();
    /// Quiet runs leave no autosaves behind.
    void applicationWillTerminate();

    /// Launch arguments of probes and benchmarks this build recognises but
    /// cannot run yet; each is reported once in the log and otherwise ignored.
    static QStringList unavailableSwitches(const QStringList& arguments);
    /// Whether a new untitled document opens at launch.
    static bool shouldOpenUntitledFile(const QStringList& arguments);
    /// Whether the untitled document opens rather than the welcome window:
    /// true without a registered welcome command or with the setting off;
    /// otherwise the welcome command is started (its errors ignored).
    bool applicationShouldOpenUntitledFile();

    /// The look of the program: dark, light, or the desktop's own.
    static void apply(core::AppearanceMode mode);
    /// The appearance last applied: "dark", "light", or empty for the desktop's.
    static QString appliedAppearance();
    /// Applies the appearance setting now and whenever the settings change.
    void observeAppearance();

    /// The watchdog's interval and threshold in milliseconds for these
    /// launch arguments and defaults, or none when no watchdog runs.
    struct WatchdogTiming {
        std::int64_t intervalMs;
        std::int64_t thresholdMs;
    };
    static std::optional<WatchdogTiming> watchdogTiming(const QStringList& arguments, std::int64_t intervalMs,
                                                        std::int64_t thresholdMs);

    /// The files the command line asks to open: every argument after the
    /// program path that is neither a "-Key value" pair nor a lone "-Flag".
    /// None when `treatAsOpen` is false (quiet runs keep their arguments from
    /// opening anything).
    static QStringList launchFiles(const QStringList& arguments, bool treatAsOpen);
    /// `launchFiles` of this run's command line and argument domain.
    static QStringList commandLineFiles();

    /// Files a later start of the program handed over: opened as if chosen
    /// in the Open dialog. Without files the window in front comes forward.
    void openHandedOver(const QStringList& files);

    AppServices* services() const { return services_.get(); }

private:
    /// After the files of the command line were tried: their errors are
    /// shown, and when none opened the usual first document opens.
    void launchFilesOpened(int opened, std::vector<std::exception_ptr> failures, bool untitledWanted);

    std::unique_ptr<DocumentController> documents_;
    std::unique_ptr<AppServices> services_;
    // Holds every quit back until the unsaved documents have been reviewed.
    std::unique_ptr<ApplicationTermination> termination_;
    std::uint64_t appearanceObserver_ = 0;
};

} // namespace tavrin::app
