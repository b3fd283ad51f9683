#include "App/AppDelegate.h"

#include "App/AppDefaults.h"
#include "App/AppServices.h"
#include "App/AutosaveRecovery.h"
#include "App/Debug/QuietProbe.h"
#include "App/DocumentController.h"
#include "App/DocumentWindowController.h"
#include "Core/Actions/StrokeRecording.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThreadWatchdog.h"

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

void AppDelegate::applicationDidFinishLaunching()
{
    namespace diag = core::CoreDiagnostics;
    const QStringList arguments = QCoreApplication::arguments();
    for (const QString& name : unavailableSwitches(arguments))
        diag::log(diag::logger(), core::LogLevel::notice,
                  name.toStdString() + ": this build has no such benchmark or probe yet; ignored");
    if (shouldOpenUntitledFile(arguments)) {
        // What a crash left unsaved comes back first; the empty document only
        // opens when there was nothing to give back.
        const bool restored = !AppDefaults::isIsolated() && !AutosaveRecovery::restore(*documents_).empty();
        if (!restored) documents_->openDefaultDocument();
    }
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
