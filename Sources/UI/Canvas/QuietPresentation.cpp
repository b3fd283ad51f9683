#include "UI/Canvas/QuietPresentation.h"

#include "Core/Support/AutomationEnvironment.h"
#include "Core/IO/DocumentPackage.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Localized.h"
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

namespace {

QString errorSentence(QString words)
{
    words = words.trimmed();
    if (words.isEmpty()) return words;
    words[0] = words[0].toUpper();
    if (!words.endsWith(u'.') && !words.endsWith(u'!') && !words.endsWith(u'?')) words += u'.';
    return words;
}

QString errorReasonText(const char* key, const char* english)
{
    return QString::fromStdString(core::localized("UI", key, english));
}

/// An import error's detail as the user should read it.
QString userReason(const std::string& detail)
{
    struct Known {
        const char* detail;
        const char* key;
        const char* english;
    };
    static const Known known[] = {
        {"the file is empty", "error.reason.empty", "The file is empty."},
        {"the file does not exist", "error.reason.missing", "The file does not exist (any more)."},
        {"it is a folder, not a file", "error.reason.folder", "It is a folder, not a file."},
        {"not a regular file", "error.reason.special", "It is not an ordinary file."},
        {"not an image format that can be read", "error.reason.notImage",
         "The file is not a picture in a format that can be read."},
        {"the file is larger than memory", "error.reason.tooBig", "The file is larger than this computer's memory."},
    };
    for (const Known& k : known)
        if (detail == k.detail) return errorReasonText(k.key, k.english);
    // A decoder's words come as "<decoder>: <words>"; the decoder's name says
    // nothing to the user.
    QString words = QString::fromStdString(detail);
    const qsizetype colon = words.indexOf(QLatin1String(": "));
    if (colon > 0 && colon < 12 && !words.left(colon).contains(u' ')) words = words.mid(colon + 2);
    return errorSentence(words);
}

} // namespace

QString informativeText(const std::exception_ptr& error)
{
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const core::ImportError& e) {
        return e.detail().empty() ? QString() : userReason(e.detail());
    } catch (const core::TavdocFormat::FormatError& e) {
        if (e.kind() != core::TavdocFormat::FormatError::Kind::corrupt || e.detail().empty()) return {};
        return QString::fromStdString(core::formatted(
            core::localized("UI", "error.reason.damagedPart", "Its part \u201C%@\u201D is missing or damaged."),
            {e.detail()}));
    } catch (...) {
        return {};
    }
}

QMessageBox* makeAlert(const std::exception_ptr& error, QWidget* window)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(), description(error),
                                QMessageBox::Ok, window ? window->window() : nullptr);
    box->setInformativeText(informativeText(error));
    return box;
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
        const QString because = informativeText(error);
        core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::error,
                  ("Fehler (Automationslauf, kein Dialog – E36): " + text +
                   (because.isEmpty() ? QString() : QStringLiteral(" ") + because)).toStdString());
        DemoReport::append(("fehler (kein Dialog, E36): " + text).toStdString());
        return;
    }
    QMessageBox* box = makeAlert(error, window);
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
