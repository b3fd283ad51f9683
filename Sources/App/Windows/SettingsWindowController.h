#pragma once
// The settings window: one tab per registered settings pane, or a single
// "Settings" tab when no package registered one. One window for the program,
// made on first use. Each tab shows its pane's symbol; the window's frame is
// kept from one run to the next.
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
    /// Where the window's frame is kept between runs (not in quiet runs).
    static constexpr const char* frameAutosaveName = "qv.settings.window.v2";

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
