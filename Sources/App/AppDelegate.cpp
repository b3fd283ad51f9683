#include "App/AppDelegate.h"

#include "App/AppDefaults.h"
#include "App/AppServices.h"
#include "App/AutosaveRecovery.h"
#include "App/Debug/QuietProbe.h"
#include "App/DocumentController.h"
#include "App/DocumentWindowController.h"
#include "App/WindowPools.h"
#include "Core/Actions/StrokeRecording.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThreadWatchdog.h"
#include "Core/Support/Task.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QApplication>

namespace tavrin::app {

namespace {

constexpr const char* quietProbeSwitch = "-QVQuietProbe";

} // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    // The services close the document windows (which read them) first, and
    // refer to the document controller until they are gone.
    if (AppServices::shared == services_.get()) AppServices::shared = nullptr;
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
    documents_ = std::make_unique<DocumentController>();
    services_ = std::make_unique<AppServices>(*documents_);
    AppServices::shared = services_.get();
    documents_->setServices(services_.get());
    services_->setUp();
    QApplication::setQuitOnLastWindowClosed(true);
    core::MainThreadWatchdog::startIfRequested(core::AutomationEnvironment::processArguments());
}

QStringList AppDelegate::unavailableSwitches(const QStringList& arguments)
{
    QStringList unavailable;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String(quietProbeSwitch) || argument == QLatin1String("-QVWatchdog")) continue;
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
    const bool treatAsOpen =
        core::UserDefaults::argumentDomain().value(QStringLiteral("NSTreatUnknownArgumentsAsOpen")).toString() !=
        QStringLiteral("NO");
    const QStringList files = launchFiles(arguments, treatAsOpen);
    for (const QString& file : files)
        documents_->openDocument(file.toStdString(), true, [](TavrinDocument*, bool, std::exception_ptr error) {
            if (!error) return;
            try {
                std::rethrow_exception(error);
            } catch (const core::CancellationError&) {
                // An action file, or a cancelled import: nothing to show.
            } catch (...) {
                ui::QuietPresentation::presentError(std::current_exception());
            }
        });
    // The empty document only opens when nothing else did.
    if (files.isEmpty() && !restored && shouldOpenUntitledFile(arguments)) documents_->openDefaultDocument();
    QuietProbe::startIfRequested(*services_, arguments);
}

void AppDelegate::applicationWillTerminate()
{
    if (!AppDefaults::isIsolated() || !documents_) return;
    std::vector<TavrinDocument*> open;
    for (const auto& document : documents_->documents()) open.push_back(document.get());
    AutomationCleanup::discardAutosaves(open);
}

} // namespace tavrin::app
