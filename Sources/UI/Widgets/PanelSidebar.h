#pragma once
// The column of a document window that shows every registered panel, in
// panel groups: a header with a collapse chevron and one tab per panel, then
// the selected panel's content. The arrangement lives in the shared
// PanelLayoutState, so every window shows the same one. A progressive side
// bar builds its groups one per event-loop turn after it first appears.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contributions.h"
#include "UI/Widgets/ViewMaker.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class QLabel;
class QToolButton;

namespace tavrin::core {
class FeatureRegistry;
class PanelContext;
} // namespace tavrin::core

namespace tavrin::ui {

class PanelLayoutState;

class PanelSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr double minWidth = 248.0;
    static constexpr double maxWidth = 480.0;

    /// One panel group: its identifier and its panels in display order (never empty).
    struct Group {
        QString id;
        std::vector<core::PanelDescriptor> panels;
    };

    PanelSidebar(const core::FeatureRegistry& registry, core::PanelContext& context, PanelLayoutState& layout,
                 bool progressive, ViewMaker makeView, QWidget* parent = nullptr);
    ~PanelSidebar() override;

    /// The registry's panels in groups: within a group by `order`, then
    /// registration; groups by the order of their first panel, then by identifier.
    static std::vector<Group> groups(const core::FeatureRegistry& registry);

    /// How many groups are shown (all of them when not progressive).
    int builtGroups() const { return builtGroups_; }
    /// The group views shown, in order.
    std::vector<QWidget*> groupViews() const;

Q_SIGNALS:
    /// A progressive build added its next group.
    void groupBuilt(const QString& groupID);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void buildNext();
    void addGroup();

    const core::FeatureRegistry& registry_;
    core::PanelContext& context_;
    PanelLayoutState& layout_;
    bool progressive_;
    ViewMaker makeView_;
    int builtGroups_ = 0;
    int buildTotal_ = 0;
    int busySleeps_ = 0;
    bool buildStarted_ = false;
    std::uint64_t watchdogToken_ = 0;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    QLabel* emptyNotice_ = nullptr;
};

/// One panel group: header with chevron and tabs, then the selected panel.
class PanelGroupView : public QWidget {
    Q_OBJECT
public:
    PanelGroupView(PanelSidebar::Group group, core::PanelContext& context, PanelLayoutState& layout,
                   ViewMaker makeView, QWidget* parent = nullptr);

    const PanelSidebar::Group& group() const { return group_; }
    /// The panel shown: the recorded tab when it names a panel of the group, else the first.
    const core::PanelDescriptor& selected() const;
    bool isCollapsed() const;
    QToolButton* chevron() const { return chevron_; }
    std::vector<QToolButton*> tabs() const { return tabs_; }
    /// The selected panel's widget; null while collapsed.
    QWidget* content() const { return content_; }

private:
    void update();

    PanelSidebar::Group group_;
    core::PanelContext& context_;
    PanelLayoutState& layout_;
    ViewMaker makeView_;
    QToolButton* chevron_ = nullptr;
    std::vector<QToolButton*> tabs_;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> content_;
    QString contentPanelID_;
};

} // namespace tavrin::ui
