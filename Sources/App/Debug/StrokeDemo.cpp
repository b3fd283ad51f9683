#include "App/Debug/StrokeDemo.h"

#include "App/AppServices.h"
#include "App/Windows/DocumentWindowController.h"

#include <QCoreApplication>
#include <QTimer>

namespace tavrin::app::StrokeDemo {

bool startIfRequested(AppServices& services, const QStringList& arguments, int delayMilliseconds)
{
    if (!arguments.mid(1).contains(QLatin1String(launchSwitch))) return false;
    // Tied to the application object: services outlive every event-loop turn
    // of the application.
    QTimer::singleShot(delayMilliseconds, QCoreApplication::instance(), [&services] {
        if (DocumentWindowController* window = services.activeWindowController()) window->runStrokeDemo();
    });
    return true;
}

} // namespace tavrin::app::StrokeDemo
