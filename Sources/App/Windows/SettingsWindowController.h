#pragma once
// The settings window: one tab per registered settings pane, or a single
// "Settings" tab when no package registered one. One window for the program,
// made on first use.
//
// Thread safety: main thread only.
#include <QPointer>

#include <optional>
#include <string>

class QTabWidget;
class QWidget;

namespace tavrin::app {

class AppServices;

class SettingsWindowController {
public:
    explicit SettingsWindowController(AppServices& services);
    ~SettingsWindowController();

    /// Shows the window, on the pane of that identifier when it has one.
    void show(const std::optional<std::string>& paneID = std::nullopt);
    QWidget* window() const;
    QTabWidget* tabs() const;

private:
    void build();

    AppServices& services_;
    QPointer<QWidget> window_;
    QPointer<QTabWidget> tabs_;
};

} // namespace tavrin::app
