#pragma once
// The application's own menu actions, asked after the document window: the
// settings window, minimizing, the about box, hiding and showing the program's
// windows, quitting, bringing all windows to the front, and registered commands
// in the application's context when no document window took them.
//
// Thread safety: main thread only.
#include "App/Commands/MainMenuBuilder.h"

namespace tavrin::app {

class AppServices;

class ApplicationCommands final : public MenuResponder {
public:
    explicit ApplicationCommands(AppServices& services) : services_(services) {}

    /// Runs a registered command in the application's context: nothing when it
    /// is unknown or disabled, silence for a cancellation, an alert without a
    /// window (a log line in quiet runs) for any other error.
    void performRegisteredCommand(const std::string& commandID);
    /// Minimizes the active window when it can be minimized.
    static void minimizeKeyWindow();
    static bool canMinimizeKeyWindow();

    bool performMenuAction(QAction* item) override;
    std::optional<bool> validateMenuItem(QAction* item) override;

private:
    AppServices& services_;
};

} // namespace tavrin::app
