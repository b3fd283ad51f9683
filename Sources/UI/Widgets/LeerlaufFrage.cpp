#include "UI/Widgets/LeerlaufFrage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <limits>

namespace tavrin::ui::LeerlaufFrage {

namespace {

// The window system gives no count of seconds since the last input here, so
// the application's own event stream is watched for input of any kind.
class InputWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::NativeGesture:
            last.start();
            break;
        default:
            break;
        }
        return false;
    }
    QElapsedTimer last;
};

InputWatch* watch()
{
    static InputWatch* installed = [] {
        auto* filter = new InputWatch;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            filter->setParent(app);
            app->installEventFilter(filter);
        }
        return filter;
    }();
    return installed;
}

} // namespace

bool laeuft(bool aktiv, double sekunden)
{
    return aktiv && sekunden < grenzeSekunden;
}

double sekundenSeitEingabe()
{
    const InputWatch* filter = watch();
    if (!filter->last.isValid()) return std::numeric_limits<double>::max();
    return static_cast<double>(filter->last.nsecsElapsed()) / 1e9;
}

bool nutzerEingabeLaeuft()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return false;
    return sekundenSeitEingabe() < grenzeSekunden;
}

} // namespace tavrin::ui::LeerlaufFrage
