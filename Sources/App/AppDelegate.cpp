#include "App/AppDelegate.h"

#include "App/AppDefaults.h"
#include "App/AppServices.h"
#include "App/ApplicationTermination.h"
#include "App/Documents/AutosaveRecovery.h"
#include "Core/Actions/ForeignActionSources.h"
#include "App/Debug/QuietProbe.h"
#include "App/Debug/StrokeDemo.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Commands/FileActions.h"
#include "App/Windows/WindowPools.h"
#include "Core/Actions/StrokeRecording.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "Core/Support/Task.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/QuietPresentation.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThreadWatchdog.h"

#include <algorithm>
#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace tavrin::app {

namespace {

constexpr const char* quietProbeSwitch = "-QVQuietProbe";

} // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    termination_.reset();
    if (services_ && appearanceObserver_) services_->settings->removeObserver(appearanceObserver_);
    // The services close the document windows (which read them) first, and
    // refer to the document controller until they are gone.
    if (AppServices::shared == services_.get()) AppServices::shared = nullptr;
    FileActions::uninstall();
    // Prepared windows are widgets: they go while the application still exists.
    DocumentWindowWarmup::reset();
    PanelHullPool::reset();
    DocumentWindowPool::reset();
    services_.reset();
    documents_.reset();
}

void AppDelegate::applicationWillFinishLaunching()
{
    // Documents paint and record strokes through the stroke engine; it must be
    // connected before the first document opens.
    core::StrokeRecording::installStrokeEngine();
    // The display pipelines build on a thread of their own meanwhile, so the
    // first window finds them ready instead of building them itself.
    ui::CanvasController::prewarmDisplayPipelines();
    StartPhases phases("App");
    documents_ = std::make_unique<DocumentController>();
    services_ = std::make_unique<AppServices>(*documents_);
    AppServices::shared = services_.get();
    documents_->setServices(services_.get());
    services_->setUp();
    phases.mark("Registry");
    FileActions::install(*services_, *documents_);
    // Closing the last window quits, and every quit goes through the review.
    QApplication::setQuitOnLastWindowClosed(true);
    termination_ = std::make_unique<ApplicationTermination>(*documents_);
    core::HistoryMemoryPool::shared().startMonitoringMemoryPressure();
    observeAppearance();
    auto& defaults = core::UserDefaults::standard();
    if (const auto timing = watchdogTiming(QCoreApplication::arguments(),
                                           defaults.integerValue(QStringLiteral("QVWatchdogIntervalMs")),
                                           defaults.integerValue(QStringLiteral("QVWatchdogThresholdMs"))))
        core::MainThreadWatchdog::shared().start(std::chrono::milliseconds(timing->intervalMs),
                                                 std::chrono::milliseconds(timing->thresholdMs));
}

std::optional<AppDelegate::WatchdogTiming> AppDelegate::watchdogTiming(const QStringList& arguments,
                                                                       std::int64_t intervalMs, std::int64_t thresholdMs)
{
    const bool requested = arguments.size() > 1 && arguments.mid(1).contains(QLatin1String("-QVWatchdog"));
    if (!requested && thresholdMs < 1) return std::nullopt;
    // Beyond an hour a setting is a typing error, not a wish.
    constexpr std::int64_t longest = 3'600'000;
    return WatchdogTiming{intervalMs >= 1 ? std::min(intervalMs, longest) : 100,
                          thresholdMs >= 1 ? std::min(thresholdMs, longest) : 250};
}

namespace {

struct AppearanceState {
    bool captured = false;
    QString styleName;
    QPalette palette;
    QString applied;
};

AppearanceState& appearanceState()
{
    static AppearanceState state;
    return state;
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(128, 128, 128);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, disabled);
    // The bevel shades of a dark surface; left at the light defaults, the
    // style draws a white echo under disabled text and it looks embossed.
    p.setColor(QPalette::Light, QColor(72, 72, 76));
    p.setColor(QPalette::Midlight, QColor(60, 60, 64));
    p.setColor(QPalette::Mid, QColor(38, 38, 40));
    p.setColor(QPalette::Dark, QColor(24, 24, 26));
    p.setColor(QPalette::Shadow, QColor(8, 8, 8));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    // Disabled items are dimmed, not etched: the echo takes the surface colour.
    p.setColor(QPalette::Disabled, QPalette::Light, window);
    p.setColor(QPalette::Disabled, QPalette::Midlight, window);
    return p;
}

} // namespace

QString AppDelegate::appliedAppearance()
{
    return appearanceState().applied;
}

void AppDelegate::apply(core::AppearanceMode mode)
{
    AppearanceState& state = appearanceState();
    const QString name = mode == core::AppearanceMode::dark    ? QStringLiteral("dark")
                         : mode == core::AppearanceMode::light ? QStringLiteral("light")
                                                               : QString();
    if (name == state.applied) return;
    if (!state.captured) {
        state.captured = true;
        state.styleName = QApplication::style() ? QApplication::style()->name() : QString();
        state.palette = QApplication::palette();
    }
    state.applied = name;
    if (name.isEmpty()) {
        // The desktop's own look again.
        if (!state.styleName.isEmpty()) QApplication::setStyle(QStyleFactory::create(state.styleName));
        QApplication::setPalette(state.palette);
        return;
    }
    // The same style for both, so only the colours change between them.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(name == QLatin1String("dark") ? darkPalette() : QApplication::style()->standardPalette());
}

void AppDelegate::observeAppearance()
{
    if (!services_ || appearanceObserver_) return;
    core::SettingsStore* settings = services_->settings.get();
    apply(settings->get(core::CoreSettings::appearance));
    appearanceObserver_ = settings->addObserver([](std::int64_t) {
        // Settings may change inside a widget's handler: apply on the next
        // turn, through the services of that moment (none once they are gone).
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (AppServices::shared) apply(AppServices::shared->settings->get(core::CoreSettings::appearance));
            },
            Qt::QueuedConnection);
    });
}

bool AppDelegate::applicationShouldOpenUntitledFile()
{
    const std::string welcome(core::WellKnownID::Command::showWelcome);
    if (!services_ || !services_->registry->isRegistered(welcome)) return true;
    if (!services_->settings->get(core::CoreSettings::showWelcomeAtLaunch)) return true;
    auto body = [](AppServices* services, std::string id) -> core::Task<void> {
        try {
            co_await services->registry->perform(std::move(id), services->appContext());
        } catch (...) {
            // The welcome window is a courtesy; its failure opens nothing else.
        }
    };
    core::startOnMain(body(services_.get(), welcome));
    return false;
}

QStringList AppDelegate::unavailableSwitches(const QStringList& arguments)
{
    QStringList unavailable;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String(quietProbeSwitch) || argument == QLatin1String("-QVWatchdog") ||
            argument == QLatin1String(StrokeDemo::launchSwitch))
            continue;
        const auto kind = core::AutomationEnvironment::switchClass(argument.toStdString());
        if (kind && *kind != core::AutomationEnvironment::SwitchClass::parameter && !unavailable.contains(argument))
            unavailable.append(argument);
    }
    return unavailable;
}

bool AppDelegate::shouldOpenUntitledFile(const QStringList& arguments)
{
    // The quiet probe opens a document of its own.
    return !arguments.contains(QLatin1String(quietProbeSwitch));
}

QStringList AppDelegate::launchFiles(const QStringList& arguments, bool treatAsOpen)
{
    QStringList files;
    if (!treatAsOpen) return files;
    auto isOptionName = [](const QString& argument) {
        // "-5" and "-.5" are values, not names.
        return argument.size() >= 2 && argument[0] == u'-' && !(argument[1].isDigit() || argument[1] == u'.');
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (isOptionName(argument)) {
            if (i + 1 < arguments.size() && !isOptionName(arguments[i + 1])) ++i;
            continue;
        }
        files.append(argument);
    }
    return files;
}

void AppDelegate::applicationDidFinishLaunching()
{
    namespace diag = core::CoreDiagnostics;
    const QStringList arguments = QCoreApplication::arguments();
    for (const QString& name : unavailableSwitches(arguments))
        diag::log(diag::logger(), core::LogLevel::notice,
                  name.toStdString() + ": this build has no such benchmark or probe yet; ignored");
    ui::QuietPresentation::activateApp();
    // Windows and dialog panels are prepared ahead while the user is idle;
    // test hosts get the spare window only.
    DocumentWindowPool::refillWhenIdle(0.5);
    if (!core::AutomationEnvironment::isTestHost()) {
        DocumentWindowWarmup::startWhenIdle(*services_, 0.8);
        PanelHullPool::refillWhenIdle(1.5);
    }
    // What a crash left unsaved comes back first, also when files are opened.
    const bool restored = shouldOpenUntitledFile(arguments) && !AppDefaults::isIsolated() &&
                          !AutosaveRecovery::restore(*documents_).empty();
    const QStringList files = commandLineFiles();
    const bool untitledWanted = !restored && shouldOpenUntitledFile(arguments);
    if (files.isEmpty()) {
        // The empty document only opens when nothing else did.
        if (untitledWanted && applicationShouldOpenUntitledFile()) documents_->openDefaultDocument();
    } else {
        // Action files go to the action import, which is what the user asked
        // to see: no empty document opens beside it.
        const bool handsOverActionFiles = std::any_of(files.begin(), files.end(), [](const QString& file) {
            return core::ForeignActionOpenSource::isActionFile(file.toStdString());
        });
        const bool untitledAfterFiles = untitledWanted && !handsOverActionFiles;
        FileActions::openFiles(*documents_, files, [this, untitledAfterFiles](int opened, std::vector<std::exception_ptr> failures) {
            launchFilesOpened(opened, std::move(failures), untitledAfterFiles);
        });
    }
    QuietProbe::startIfRequested(*services_, arguments);
    StrokeDemo::startIfRequested(*services_, arguments);
}

QStringList AppDelegate::commandLineFiles()
{
    const bool treatAsOpen =
        core::UserDefaults::argumentDomain().value(QStringLiteral("NSTreatUnknownArgumentsAsOpen")).toString() !=
        QStringLiteral("NO");
    return launchFiles(QCoreApplication::arguments(), treatAsOpen);
}

void AppDelegate::launchFilesOpened(int opened, std::vector<std::exception_ptr> failures, bool untitledWanted)
{
    const bool nothingOpen = opened == 0 && documents_ && documents_->documents().empty();
    // While the errors are on the screen there is no window yet: closing the
    // last alert must not end the program before its first window opens.
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    if (nothingOpen) QApplication::setQuitOnLastWindowClosed(false);
    for (const std::exception_ptr& failure : failures) ui::QuietPresentation::presentError(failure);
    // Every file failed: the program still starts with its usual document.
    if (nothingOpen && untitledWanted && applicationShouldOpenUntitledFile()) documents_->openDefaultDocument();
    if (nothingOpen) QApplication::setQuitOnLastWindowClosed(quitOnLast);
}

void AppDelegate::openHandedOver(const QStringList& files)
{
    if (!documents_ || !services_) return;
    if (!files.isEmpty()) {
        FileActions::openFiles(*documents_, files);
        return;
    }
    // Started again without files: the program in front of the user is this one.
    if (DocumentWindowController* window = services_->activeWindowController()) {
        ui::QuietPresentation::bringForward(window->window());
        return;
    }
    if (documents_->documents().empty() && applicationShouldOpenUntitledFile()) documents_->openDefaultDocument();
}

void AppDelegate::applicationWillTerminate()
{
    if (!AppDefaults::isIsolated() || !documents_) return;
    std::vector<TavrinDocument*> open;
    for (const auto& document : documents_->documents()) open.push_back(document.get());
    AutomationCleanup::discardAutosaves(open);
}

} // namespace tavrin::app
