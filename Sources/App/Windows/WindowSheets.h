#pragma once
// The secondary surfaces of one document window: sheets (window-modal dialogs
// that commands present), floating panels kept by identifier, the side bar and
// the other columns shown and hidden together, and the jobs pop-over.
//
// While windows are kept aside (test-host, probe and automation runs) sheets
// and panels stay off the screens with their window: a sheet asked for before
// the window was shown waits until it is.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/ViewRequest.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;

namespace tavrin::app {

class DocumentWindowController;

class WindowSheets {
public:
    /// Durations of the last panel presentation (read and reset by benchmarks).
    struct PanelTiming {
        bool fromPool = false;
        std::chrono::nanoseconds contentTime{0};
        std::chrono::nanoseconds setupTime{0};
        std::chrono::nanoseconds showTime{0};
    };
    static std::optional<PanelTiming> panelTiming;

    explicit WindowSheets(DocumentWindowController& window);
    ~WindowSheets();
    WindowSheets(const WindowSheets&) = delete;
    WindowSheets& operator=(const WindowSheets&) = delete;

    /// The view as a window-modal sheet of the window.
    void presentSheet(const core::ViewRequest& view);
    /// The floating panel of that id, made when none is open; an open one is
    /// brought forward and keeps its content.
    std::shared_ptr<core::PanelWindowHandle> presentPanel(const std::string& id, const core::LocalizedString& title,
                                                          const core::ViewRequest& content);
    /// The open floating panel of that id, or null.
    QWidget* panel(const std::string& id) const;
    /// The open sheets, oldest first.
    std::vector<QDialog*> sheets() const;

    /// Shows or hides the side bar.
    void toggleSidebar();
    /// The side bar, and unless `onlySidebar` the tool palette and the options
    /// bar with it, all following the side bar's new state.
    void togglePanels(bool onlySidebar);
    /// A panel of the side bar: hides it when it is the shown tab of an open
    /// group, otherwise reveals it and shows the side bar. False for an unknown id.
    bool togglePanel(const std::string& panelID);
    /// Whether the panel's menu item shows a check mark: the side bar is shown
    /// and the panel's group is not collapsed. None for an unknown id.
    std::optional<bool> isPanelChecked(const std::string& panelID) const;
    bool isSidebarCollapsed() const;

    /// The strip that holds the options bar, hidden and shown with the panels.
    void setOptionsBar(QWidget* strip) { optionsBar_ = strip; }
    QWidget* optionsBar() const { return optionsBar_.data(); }

    /// A new jobs pop-over each time, anchored near the window's top right.
    void showJobsPopover();
    QWidget* jobsPopover() const { return jobsPopover_.data(); }

    /// Runs the sheets that waited for the window to be shown aside.
    void windowShownAside();
    /// Closes every panel and the jobs pop-over (the window is closing).
    void closeAll();

private:
    QWidget* hostedView(const core::ViewRequest& request) const;

    DocumentWindowController& window_;
    std::map<std::string, QPointer<QDialog>> panels_;
    std::vector<QPointer<QDialog>> sheets_;
    std::vector<std::function<void()>> pendingAsideSheets_;
    QPointer<QWidget> jobsPopover_;
    QPointer<QWidget> optionsBar_;
    // Receives the panels' signals: with it go the connections, so a panel
    // that outlives these sheets reaches nothing.
    std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
};

} // namespace tavrin::app
