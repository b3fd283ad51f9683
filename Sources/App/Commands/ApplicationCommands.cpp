#include "App/Commands/ApplicationCommands.h"

#include "App/AppServices.h"
#include "App/Windows/SettingsWindowController.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Localized.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

namespace tavrin::app {

namespace {

core::Task<void> performInAppContext(AppServices* services, std::string id)
{
    try {
        co_await services->registry->perform(std::move(id), services->appContext());
    } catch (const core::CancellationError&) {
    } catch (...) {
        ui::QuietPresentation::presentError(std::current_exception(), nullptr);
    }
}

QWidget* keyWindow()
{
    return QApplication::activeWindow();
}

std::vector<QWidget*> programWindows()
{
    std::vector<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget)) windows.push_back(widget);
    return windows;
}

} // namespace

void ApplicationCommands::performRegisteredCommand(const std::string& commandID)
{
    const core::CommandDescriptor* command = services_.registry->command(commandID);
    if (!command || !command->isEnabled(services_.appContext())) return;
    core::startOnMain(performInAppContext(&services_, commandID));
}

bool ApplicationCommands::canMinimizeKeyWindow()
{
    const QWidget* window = keyWindow();
    return window && (window->windowFlags() & Qt::WindowMinimizeButtonHint);
}

void ApplicationCommands::minimizeKeyWindow()
{
    if (canMinimizeKeyWindow()) keyWindow()->showMinimized();
}

bool ApplicationCommands::performMenuAction(QAction* item)
{
    const QString action = MainMenuBuilder::action(item);
    if (action == QLatin1String(MainMenuBuilder::commandAction)) {
        if (const auto id = MainMenuBuilder::representedObject(item)) performRegisteredCommand(*id);
    } else if (action == QLatin1String(MainMenuBuilder::openSettingsAction)) {
        services_.settingsWindow().show(std::nullopt);
    } else if (action == QLatin1String(MainMenuBuilder::minimizeAction)) {
        minimizeKeyWindow();
    } else if (action == QLatin1String("orderFrontStandardAboutPanel:")) {
        const QString name = QString::fromStdString(core::localized("App", "app.name", "Tavrin"));
        QMessageBox::about(keyWindow(), item->text(), name);
    } else if (action == QLatin1String("hide:")) {
        for (QWidget* window : programWindows())
            if (window->isVisible()) window->showMinimized();
    } else if (action == QLatin1String("unhideAllApplications:")) {
        for (QWidget* window : programWindows())
            if (window->isMinimized()) window->showNormal();
    } else if (action == QLatin1String("arrangeInFront:")) {
        for (QWidget* window : programWindows())
            if (window->isVisible()) window->raise();
    } else if (action == QLatin1String("terminate:")) {
        // A request: the unsaved documents are reviewed before anything closes.
        QCoreApplication::quit();
    } else {
        return false;
    }
    return true;
}

std::optional<bool> ApplicationCommands::validateMenuItem(QAction* item)
{
    const QString action = MainMenuBuilder::action(item);
    if (action == QLatin1String(MainMenuBuilder::minimizeAction)) return canMinimizeKeyWindow();
    if (action == QLatin1String(MainMenuBuilder::commandAction)) {
        const auto id = MainMenuBuilder::representedObject(item);
        const core::CommandDescriptor* command = id ? services_.registry->command(*id) : nullptr;
        if (!command) return true;
        std::optional<std::string> dynamic =
            command->dynamicTitle ? command->dynamicTitle(services_.appContext()) : std::nullopt;
        item->setText(QString::fromStdString(dynamic ? *dynamic : command->title.resolved()));
        return command->isEnabled(services_.appContext());
    }
    static const QStringList own{QLatin1String(MainMenuBuilder::openSettingsAction), "orderFrontStandardAboutPanel:",
                                 "hide:", "unhideAllApplications:", "arrangeInFront:", "terminate:"};
    if (own.contains(action)) return true;
    return std::nullopt;
}

} // namespace tavrin::app
