#pragma once
// The one place that decides whether the program may put up a modal alert or
// bring a window in front of the user. Automated runs (test hosts and "-QV"
// runs) must never block on a dialog or take the focus away, so there errors
// are logged, collected and appended to the demonstration report instead.
//
// Thread safety: main thread only.
#include <QString>
#include <QStringList>

#include <exception>

class QMessageBox;
class QWidget;

namespace tavrin::ui::QuietPresentation {

/// The process's quiet-run flag, computed once.
bool isQuiet();
/// Every error description that `presentError` kept from the screen, oldest first.
QStringList& suppressedErrors();

/// The text shown for an error: its message for the program's own errors and
/// standard exceptions, a generic text otherwise.
QString description(const std::exception_ptr& error);

/// Why the error happened, in the user's words, for the alert's informative
/// text: the reason an import error carries (the decoder's own words, or
/// that the file is empty, missing or no picture) or the damaged part of a
/// document package. Empty when the error says nothing more than its message.
QString informativeText(const std::exception_ptr& error);
/// The alert for an error, not yet shown: the error's message as its text and
/// `informativeText` under it.
QMessageBox* makeAlert(const std::exception_ptr& error, QWidget* window);

/// Normal run: an alert, window-modal on `window` when given (returns at once),
/// otherwise application-modal. Quiet run: records, logs and reports the error.
void presentError(const std::exception_ptr& error, QWidget* window = nullptr);
/// The same with the quiet-run decision given, for tests of both branches.
void presentError(const std::exception_ptr& error, QWidget* window, bool quiet);

/// Normal run: raises and activates the window. Quiet run: makes a visible
/// window active without raising it; a hidden window stays hidden.
void bringForward(QWidget* window);
/// Normal run: brings the application forward; quiet run: nothing.
void activateApp();
/// Quiet run: lowers the window behind the others; otherwise raises it.
void orderHelperWindow(QWidget* window);

} // namespace tavrin::ui::QuietPresentation
