#pragma once
// The user's arrangement of the panel side bar, shared by every document
// window: which panel groups are collapsed, which panel each group shows, and
// whether the side bar is wanted. The first two survive the program under
// "qv.ui.panels.collapsed" and "qv.ui.panels.tabs" of the user defaults.
//
// Thread safety: main thread only.
#include <QObject>
#include <QString>

#include <map>
#include <set>

namespace tavrin::core {
class UserDefaults;
}

namespace tavrin::ui {

class PanelLayoutState : public QObject {
    Q_OBJECT
public:
    /// Reads the arrangement; a stored value of the wrong shape reads as empty.
    explicit PanelLayoutState(core::UserDefaults& defaults, QObject* parent = nullptr);

    const std::set<QString>& collapsed() const { return collapsed_; }
    /// Stores and saves; tells observers only when the set differs.
    void setCollapsed(std::set<QString> collapsed);
    const std::map<QString, QString>& selectedTab() const { return selectedTab_; }
    void setSelectedTab(std::map<QString, QString> selectedTab);
    bool isSidebarVisible() const { return isSidebarVisible_; }
    /// Kept in memory only.
    void setSidebarVisible(bool visible);

    /// Expands the group, records the panel as its tab (both saved, both
    /// announced even when unchanged) and asks for the side bar.
    void reveal(const QString& group, const QString& panel);
    /// The reset-workspace command: nothing collapsed, no tab recorded, side bar shown.
    void resetWorkspace();

    static constexpr const char* collapsedKey = "qv.ui.panels.collapsed";
    static constexpr const char* tabsKey = "qv.ui.panels.tabs";

Q_SIGNALS:
    void collapsedChanged();
    void selectedTabChanged();
    void sidebarVisibleChanged();

private:
    void save();

    core::UserDefaults& defaults_;
    std::set<QString> collapsed_;
    std::map<QString, QString> selectedTab_;
    bool isSidebarVisible_ = true;
};

} // namespace tavrin::ui
