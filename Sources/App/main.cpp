// The program's entry: keeps automated runs apart from the user's settings,
// creates the application and its services, opens the first window and runs.
#include "App/AppDefaults.h"
#include "App/AppDelegate.h"
#include "App/SingleInstance.h"

#include <QApplication>

int main(int argc, char** argv)
{
    using namespace tavrin::app;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));
    QApplication::setDesktopFileName(QStringLiteral("tavrin"));
    // Installed before anything makes a temporary folder, so a signal at any
    // later point still ends the run in order and removes it.
    TerminationSignals::install();
    AutomationDefaults::apply();

    // A second start of the session hands its files to the first and ends.
    SingleInstance instance;
    if (SingleInstance::appliesToThisRun() && instance.handOverOrListen(AppDelegate::commandLineFiles())) return 0;

    int status = 0;
    {
        AppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        instance.onFiles = [&delegate](const QStringList& files) { delegate.openHandedOver(files); };
        delegate.applicationDidFinishLaunching();
        status = QApplication::exec();
        instance.onFiles = nullptr;
        delegate.applicationWillTerminate();
    }
    AppDefaults::removeIsolatedFolder();
    return status;
}
