#include "Features/Transform/Commands/ApplyAlerts.h"

#include "Core/Support/CoreErrors.h"

#include <QApplication>
#include <QMessageBox>

namespace tavrin::transform::TransformCommands {

namespace {

std::string applyFailureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace

void alertApplyFailure(const std::exception_ptr& error, core::CommandContext* context)
{
    const QString text = QString::fromStdString(applyFailureText(error));
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isWindow()) {
                window = top;
                break;
            }
    }
    if (!window) {
        if (context) context->announce(text.toStdString());
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

core::Task<void> applyThenAlert(std::function<core::Task<void>()> apply, core::CommandContext* context)
{
    std::exception_ptr failure;
    try {
        co_await apply();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) alertApplyFailure(failure, context);
}

} // namespace tavrin::transform::TransformCommands
