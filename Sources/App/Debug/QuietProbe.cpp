#include "App/Debug/QuietProbe.h"

#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/CoreErrors.h"
#include "UI/Canvas/DemoReport.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace tavrin::app::QuietProbe {

namespace {

using Clock = std::chrono::steady_clock;

void report(const std::string& line)
{
    ui::DemoReport::append(line);
}

const char* yesNo(bool value)
{
    return value ? "ja" : "nein";
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

std::vector<TavrinDocument*> allDocuments(DocumentController& documents)
{
    std::vector<TavrinDocument*> list;
    for (const auto& document : documents.documents()) list.push_back(document.get());
    return list;
}

void finish(DocumentController& documents)
{
    report("quiet: fertig");
    AutomationCleanup::discardAutosaves(allDocuments(documents));
    QCoreApplication::quit();
}

struct Run {
    AppServices& services;
    Clock::time_point start;
    TavrinDocument* document = nullptr;
    QPointer<DocumentWindowController> window;
};

void afterWaits(const std::shared_ptr<Run>& run)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - run->start).count();
    char secondsText[32];
    std::snprintf(secondsText, sizeof secondsText, "%.1f", seconds);
    QWidget* window = run->window.data();
    const bool sheet = window && QApplication::activeModalWidget() &&
                       QApplication::activeModalWidget()->parentWidget() == window;
    report(std::string("quiet: nach ") + secondsText + " s · aktiv " +
           boolText(QApplication::applicationState() == Qt::ApplicationActive) + " · modal " +
           yesNo(QApplication::activeModalWidget() != nullptr) + " · sheet " + yesNo(sheet) + " · fehler gemeldet " +
           std::to_string(ui::QuietPresentation::suppressedErrors().size()) + " · fenster sichtbar " +
           boolText(window && window->isVisible()) + " · schlüssel " + boolText(window && window->isActiveWindow()));
    if (run->document) AutomationCleanup::closeDiscarding({run->document});
    finish(run->services.documents);
}

void afterFirstWait(const std::shared_ptr<Run>& run)
{
    if (run->window)
        ui::QuietPresentation::presentError(std::make_exception_ptr(core::EditError::busy()), run->window.data());
    ui::QuietPresentation::presentError(std::make_exception_ptr(core::EditError::noActiveLayer()), nullptr);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(run->start + std::chrono::seconds(3) - Clock::now());
    QTimer::singleShot(std::max<std::int64_t>(0, left.count()), [run] { afterWaits(run); });
}

void begin(AppServices& services)
{
    report(std::string("quiet: start, ruhig ") + boolText(core::AutomationEnvironment::isQuiet()) + ", Build Release");
    auto run = std::make_shared<Run>(Run{services, Clock::now(), nullptr, {}});
    TavrinDocument* opened = services.documents.openUntitledDocument(
        TavrinDocument::defaultState({640, 480}, core::RGBAColor::white), "E36", true);
    if (!opened || !opened->session()) {
        report(std::string("quiet: Fehler ") + core::EditError::unsupported("session").what());
        finish(services.documents);
        return;
    }
    for (const auto& document : services.documents.documents())
        if (document->session() == opened->session()) {
            run->document = document.get();
            run->window = document->windowController();
            break;
        }
    QTimer::singleShot(1000, [run] { afterFirstWait(run); });
}

} // namespace

bool startIfRequested(AppServices& services, const QStringList& arguments)
{
    if (!arguments.contains(QStringLiteral("-QVQuietProbe"))) return false;
    QTimer::singleShot(0, [&services] { begin(services); });
    return true;
}

} // namespace tavrin::app::QuietProbe
