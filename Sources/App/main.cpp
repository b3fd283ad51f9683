// The program's entry: keeps automated runs apart from the user's settings,
// creates the application and its services, opens the first window and runs.
#include "App/AppDefaults.h"
#include "App/AppDelegate.h"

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

    int status = 0;
    {
        AppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        status = QApplication::exec();
        delegate.applicationWillTerminate();
    }
    AppDefaults::removeIsolatedFolder();
    return status;
}
