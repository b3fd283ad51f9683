#include "UI/Canvas/QuietPresentation.h"

#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Diagnostics.h"
#include "UI/Canvas/DemoReport.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <stdexcept>

namespace tavrin::ui::QuietPresentation {

bool isQuiet()
{
    return core::AutomationEnvironment::isQuiet();
}

QStringList& suppressedErrors()
{
    static QStringList errors;
    return errors;
}

QString description(const std::exception_ptr& error)
{
    if (!error) return QStringLiteral("Unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void presentError(const std::exception_ptr& error, QWidget* window)
{
    presentError(error, window, isQuiet());
}

void presentError(const std::exception_ptr& error, QWidget* window, bool quiet)
{
    const QString text = description(error);
    if (quiet) {
        suppressedErrors().append(text);
        core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::error,
                  ("Fehler (Automationslauf, kein Dialog – E36): " + text).toStdString());
        DemoReport::append(("fehler (kein Dialog, E36): " + text).toStdString());
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                                window ? window->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (window) {
        // A sheet on the window: the caller goes on at once.
        box->setWindowModality(Qt::WindowModal);
        box->open();
    } else {
        box->setWindowModality(Qt::ApplicationModal);
        box->exec();
    }
}

void bringForward(QWidget* window)
{
    if (!window) return;
    if (!isQuiet()) {
        window->raise();
        window->activateWindow();
        return;
    }
    if (window->isVisible() && !window->isActiveWindow()) window->activateWindow();
}

void activateApp()
{
    if (isQuiet()) return;
    if (QWidget* active = QApplication::activeWindow()) active->activateWindow();
}

void orderHelperWindow(QWidget* window)
{
    if (!window) return;
    if (isQuiet())
        window->lower();
    else
        window->raise();
}

} // namespace tavrin::ui::QuietPresentation
