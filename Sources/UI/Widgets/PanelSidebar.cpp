#include "UI/Widgets/PanelSidebar.h"

#include "UI/Widgets/WrappingRow.h"

#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/MainThreadWatchdog.h"
#include "UI/Widgets/DesignTokens.h"
#include "UI/Widgets/Internal/Symbols.h"
#include "UI/Widgets/Internal/UIText.h"
#include "UI/Widgets/PanelLayoutState.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <map>

namespace tavrin::ui {

namespace {

constexpr auto kSidebarBusyPass = std::chrono::milliseconds(4);
constexpr int busySleepMilliseconds = 5;
constexpr int maxBusySleeps = 20;

void fill(QWidget* widget, const QColor& color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

} // namespace

// ---------------------------------------------------------------- grouping

std::vector<PanelSidebar::Group> PanelSidebar::groups(const core::FeatureRegistry& registry)
{
    std::vector<Group> result;
    std::map<QString, std::size_t> bucketOf;
    for (const core::PanelDescriptor& panel : registry.panels()) {
        const QString id = QString::fromStdString(panel.group.rawValue);
        auto [it, inserted] = bucketOf.try_emplace(id, result.size());
        if (inserted) result.push_back({id, {}});
        result[it->second].panels.push_back(panel);
    }
    for (Group& group : result)
        std::stable_sort(group.panels.begin(), group.panels.end(),
                         [](const auto& a, const auto& b) { return a.order < b.order; });
    // Groups whose first panels share an order are ordered by identifier, so
    // every window and every run shows the same column.
    std::sort(result.begin(), result.end(), [](const Group& a, const Group& b) {
        if (a.panels.front().order != b.panels.front().order)
            return a.panels.front().order < b.panels.front().order;
        return a.id < b.id;
    });
    return result;
}

// ---------------------------------------------------------------- side bar

PanelSidebar::PanelSidebar(const core::FeatureRegistry& registry, core::PanelContext& context,
                           PanelLayoutState& layout, bool progressive, ViewMaker makeView, QWidget* parent)
    : QWidget(parent), registry_(registry), context_(context), layout_(layout), progressive_(progressive),
      makeView_(std::move(makeView))
{
    setMinimumWidth(0);
    fill(this, DesignTokens::nsColor("surface.panel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area narrows its content by the width its scroller takes.
    scroll_->setWidgetResizable(true);
    outer->addWidget(scroll_);
    content_ = new QWidget;
    fill(content_, DesignTokens::nsColor("surface.panel"));
    stack_ = new QVBoxLayout(content_);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    stack_->addStretch(1);
    scroll_->setWidget(content_);
    rebuild();
}

PanelSidebar::~PanelSidebar()
{
    if (watchdogToken_ != 0) core::MainThreadWatchdog::shared().endContext(watchdogToken_);
}

std::vector<QWidget*> PanelSidebar::groupViews() const
{
    std::vector<QWidget*> views;
    for (int i = 0; i < stack_->count(); ++i) {
        if (auto* view = qobject_cast<PanelGroupView*>(stack_->itemAt(i)->widget())) views.push_back(view);
    }
    return views;
}

void PanelSidebar::rebuild()
{
    const std::vector<Group> all = groups(registry_);
    if (all.empty()) {
        if (!emptyNotice_) {
            emptyNotice_ = new QLabel(internal::uiText("ui.panels.empty"), content_);
            QFont small = emptyNotice_->font();
            small.setPointSizeF(11);
            emptyNotice_->setFont(small);
            QPalette palette = emptyNotice_->palette();
            palette.setColor(QPalette::WindowText, DesignTokens::nsColor("text.secondary"));
            emptyNotice_->setPalette(palette);
            emptyNotice_->setContentsMargins(8, 8, 8, 8);
            emptyNotice_->setAlignment(Qt::AlignCenter);
            stack_->insertWidget(0, emptyNotice_);
        }
        return;
    }
    if (!progressive_) {
        builtGroups_ = static_cast<int>(all.size());
        for (const Group& group : all) {
            stack_->insertWidget(stack_->count() - 1, new PanelGroupView(group, context_, layout_, makeView_));
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            stack_->insertWidget(stack_->count() - 1, divider);
        }
    }
}

void PanelSidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!progressive_ || buildStarted_) return;
    buildStarted_ = true;
    buildTotal_ = static_cast<int>(groups(registry_).size());
    if (builtGroups_ < buildTotal_) QTimer::singleShot(0, this, &PanelSidebar::buildNext);
}

void PanelSidebar::buildNext()
{
    // Wait while the current pass of the event loop is already long, at most 100 ms per group.
    if (core::RunLoopPass::elapsed() > kSidebarBusyPass && busySleeps_ < maxBusySleeps) {
        ++busySleeps_;
        QTimer::singleShot(busySleepMilliseconds, this, &PanelSidebar::buildNext);
        return;
    }
    busySleeps_ = 0;
    const std::vector<Group> all = groups(registry_);
    if (all.empty()) return;
    const Group& next = all[static_cast<std::size_t>(std::min<int>(buildTotal_ - 1, builtGroups_))];
    watchdogToken_ = core::MainThreadWatchdog::shared().beginContext("panels " + next.id.toStdString());
    addGroup();
    // The group's content is laid out in the following turn; the watchdog names it until then.
    QTimer::singleShot(0, this, [this] {
        core::MainThreadWatchdog::shared().endContext(watchdogToken_);
        watchdogToken_ = 0;
        if (builtGroups_ < buildTotal_) QTimer::singleShot(0, this, &PanelSidebar::buildNext);
    });
}

void PanelSidebar::addGroup()
{
    const std::vector<Group> all = groups(registry_);
    if (builtGroups_ >= static_cast<int>(all.size())) {
        ++builtGroups_;
        return;
    }
    const Group& group = all[static_cast<std::size_t>(builtGroups_)];
    ++builtGroups_;
    stack_->insertWidget(stack_->count() - 1, new PanelGroupView(group, context_, layout_, makeView_));
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    stack_->insertWidget(stack_->count() - 1, divider);
    Q_EMIT groupBuilt(group.id);
}

// ---------------------------------------------------------------- group

PanelGroupView::PanelGroupView(PanelSidebar::Group group, core::PanelContext& context, PanelLayoutState& layout,
                               ViewMaker makeView, QWidget* parent)
    : QWidget(parent), group_(std::move(group)), context_(context), layout_(layout), makeView_(std::move(makeView))
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    auto* header = new QWidget(this);
    header->setMinimumHeight(26);
    fill(header, DesignTokens::nsColor("surface.panelHeader"));
    QFont headerFont = header->font();
    headerFont.setPointSizeF(11);
    header->setFont(headerFont);
    // Tabs that do not fit the side bar's width wrap onto a further line.
    auto* row = new WrappingRow(header, 2);
    row->setContentsMargins(4, 1, 4, 1);

    chevron_ = new QToolButton(header);
    chevron_->setAutoRaise(true);
    chevron_->setFixedSize(24, 24);
    connect(chevron_, &QToolButton::clicked, this, [this] {
        std::set<QString> collapsed = layout_.collapsed();
        if (collapsed.contains(group_.id))
            collapsed.erase(group_.id);
        else
            collapsed.insert(group_.id);
        layout_.setCollapsed(std::move(collapsed));
    });
    row->addWidget(chevron_);

    for (const core::PanelDescriptor& panel : group_.panels) {
        auto* tab = new QToolButton(header);
        tab->setAutoRaise(true);
        tab->setText(QString::fromStdString(panel.title.resolved()));
        tab->setMinimumHeight(24);
        tab->setCheckable(true);
        tab->setProperty("panelID", QString::fromStdString(panel.id));
        const QString panelID = QString::fromStdString(panel.id);
        connect(tab, &QToolButton::clicked, this, [this, panelID] {
            std::map<QString, QString> tabs = layout_.selectedTab();
            tabs[group_.id] = panelID;
            layout_.setSelectedTab(std::move(tabs));
            std::set<QString> collapsed = layout_.collapsed();
            collapsed.erase(group_.id);
            layout_.setCollapsed(std::move(collapsed));
        });
        row->addWidget(tab);
        tabs_.push_back(tab);
    }
    column_->addWidget(header);

    connect(&layout_, &PanelLayoutState::collapsedChanged, this, &PanelGroupView::update);
    connect(&layout_, &PanelLayoutState::selectedTabChanged, this, &PanelGroupView::update);
    update();
}

const core::PanelDescriptor& PanelGroupView::selected() const
{
    const auto recorded = layout_.selectedTab().find(group_.id);
    if (recorded != layout_.selectedTab().end()) {
        for (const core::PanelDescriptor& panel : group_.panels)
            if (QString::fromStdString(panel.id) == recorded->second) return panel;
    }
    return group_.panels.front();
}

bool PanelGroupView::isCollapsed() const
{
    return layout_.collapsed().contains(group_.id);
}

void PanelGroupView::update()
{
    const bool collapsed = isCollapsed();
    const core::PanelDescriptor& shown = selected();
    chevron_->setIcon(internal::symbolIcon(collapsed ? "chevron.right" : "chevron.down", 12,
                                           DesignTokens::nsColor("text.secondary")));
    chevron_->setAccessibleName(internal::uiText(collapsed ? "ui.panels.expand" : "ui.panels.collapse"));
    for (QToolButton* tab : tabs_) {
        const bool isSelected = tab->property("panelID").toString() == QString::fromStdString(shown.id);
        tab->setChecked(isSelected);
        QFont font = tab->font();
        font.setWeight(isSelected ? QFont::DemiBold : QFont::Normal);
        tab->setFont(font);
        QPalette palette = tab->palette();
        palette.setColor(QPalette::ButtonText,
                         DesignTokens::nsColor(isSelected ? "text.primary" : "text.secondary"));
        tab->setPalette(palette);
    }
    const QString shownID = QString::fromStdString(shown.id);
    if (collapsed) {
        delete content_;
        contentPanelID_.clear();
        return;
    }
    if (content_ && contentPanelID_ == shownID) return;
    delete content_;
    QWidget* made = shown.make && makeView_ ? makeView_(shown.make(context_)) : nullptr;
    if (!made) made = new QWidget;
    made->setMinimumHeight(static_cast<int>(shown.minHeight));
    made->setParent(this);
    column_->addWidget(made, 0, Qt::AlignTop);
    made->show();
    content_ = made;
    contentPanelID_ = shownID;
}

} // namespace tavrin::ui
