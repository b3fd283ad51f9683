#include "App/Windows/WindowSheets.h"

#include "App/AppServices.h"
#include "App/Windows/DocumentWindowController.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/MainThreadWatchdog.h"
#include "UI/Widgets/JobsPopover.h"
#include "UI/Widgets/PanelLayoutState.h"
#include "UI/Widgets/PanelSidebar.h"
#include "UI/Widgets/ToolPalette.h"

#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrin::app {

std::optional<WindowSheets::PanelTiming> WindowSheets::panelTiming;

namespace {

using Clock = std::chrono::steady_clock;

QPoint asidePosition(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const core::PointF origin = core::AutomationEnvironment::asideOrigin(
        core::RectF{double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())});
    return QPoint(int(origin.x), int(origin.y));
}

// Ends a watchdog context at the first show of the widget it watches.
class FirstShowWatcher : public QObject {
public:
    FirstShowWatcher(QWidget* widget, std::uint64_t token) : QObject(widget), token_(token) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            const std::uint64_t token = token_;
            QTimer::singleShot(0, [token] { core::MainThreadWatchdog::shared().endContext(token); });
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::uint64_t token_;
};

} // namespace

WindowSheets::WindowSheets(DocumentWindowController& window) : window_(window) {}

WindowSheets::~WindowSheets() = default;

QWidget* WindowSheets::hostedView(const core::ViewRequest& request) const
{
    return window_.services().makeView(request);
}

void WindowSheets::presentSheet(const core::ViewRequest& view)
{
    const std::optional<std::string> running = window_.runningCommandID();
    const std::uint64_t token = core::MainThreadWatchdog::shared().beginContext("sheet " + running.value_or("\u2013"));

    auto* sheet = new QDialog(&window_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    if (QWidget* content = hostedView(view)) layout->addWidget(content);
    new FirstShowWatcher(sheet, token);
    sheets_.emplace_back(sheet);

    QPointer<QDialog> guarded(sheet);
    QPointer<DocumentWindowController> owner(&window_);
    auto present = [guarded, owner] {
        if (!guarded || !owner) return;
        if (core::AutomationEnvironment::keepsWindowsAside()) {
            guarded->adjustSize();
            guarded->move(asidePosition(guarded));
        }
        guarded->open();
    };
    if (core::AutomationEnvironment::keepsWindowsAside() && !window_.isVisible())
        pendingAsideSheets_.push_back(present);
    else
        present();
    // A sheet that never appears must not name the hang reports for ever.
    QTimer::singleShot(2000, [token] { core::MainThreadWatchdog::shared().endContext(token); });
}

std::vector<QDialog*> WindowSheets::sheets() const
{
    std::vector<QDialog*> open;
    for (const QPointer<QDialog>& sheet : sheets_)
        if (sheet) open.push_back(sheet.data());
    return open;
}

std::shared_ptr<core::PanelWindowHandle> WindowSheets::presentPanel(const std::string& id,
                                                                    const core::LocalizedString& title,
                                                                    const core::ViewRequest& content)
{
    const bool aside = core::AutomationEnvironment::keepsWindowsAside();
    auto bringForward = [aside, this](QDialog* panel) {
        if (aside) {
            if (!window_.isVisible()) return;
            if (!panel->isVisible()) panel->show();
            panel->move(asidePosition(panel));
        } else {
            panel->show();
            panel->raise();
            panel->activateWindow();
        }
    };
    auto closer = [](QPointer<QDialog> panel) {
        return [panel] {
            if (panel) panel->close();
        };
    };

    if (const auto open = panels_.find(id); open != panels_.end() && open->second) {
        bringForward(open->second.data());
        return std::make_shared<core::PanelWindowHandle>(closer(open->second));
    }

    const Clock::time_point start = Clock::now();
    auto* panel = new QDialog(&window_, Qt::Tool);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(panel);
    if (QWidget* view = hostedView(content)) {
        layout->addWidget(view);
        panel->adjustSize();
    } else {
        panel->resize(380, 220);
    }
    const Clock::time_point contentDone = Clock::now();

    panel->setWindowTitle(QString::fromStdString(title.resolved()));
    const QRect frame = window_.window()->frameGeometry();
    panel->move(frame.right() - panel->width() - 340, frame.top() + 120);
    panels_[id] = panel;
    const Clock::time_point setupDone = Clock::now();

    QPointer<QDialog> guarded(panel);
    auto handle = std::make_shared<core::PanelWindowHandle>(closer(guarded));
    std::weak_ptr<core::PanelWindowHandle> weak = handle;
    // Closed by its handle, by the user or with the window: the handle knows,
    // and the identifier is free for a new panel.
    auto gone = [this, weak, id, panel] {
        if (auto h = weak.lock()) h->markClosed();
        if (const auto it = panels_.find(id); it != panels_.end() && (!it->second || it->second.data() == panel))
            panels_.erase(it);
    };
    QObject::connect(panel, &QDialog::finished, guard_.get(), gone);
    QObject::connect(panel, &QObject::destroyed, guard_.get(), gone);
    bringForward(panel);
    panelTiming = PanelTiming{false, contentDone - start, setupDone - contentDone, Clock::now() - setupDone};
    return handle;
}

QWidget* WindowSheets::panel(const std::string& id) const
{
    const auto it = panels_.find(id);
    return it == panels_.end() ? nullptr : it->second.data();
}

bool WindowSheets::isSidebarCollapsed() const
{
    const ui::PanelSidebar* sidebar = window_.sidebarView();
    return !sidebar || sidebar->isHidden();
}

void WindowSheets::toggleSidebar()
{
    if (ui::PanelSidebar* sidebar = window_.sidebarView()) sidebar->setHidden(!sidebar->isHidden());
}

void WindowSheets::togglePanels(bool onlySidebar)
{
    toggleSidebar();
    if (onlySidebar) return;
    const bool collapsed = isSidebarCollapsed();
    if (ui::ToolPalette* palette = window_.toolPalette()) palette->setHidden(collapsed);
    if (QWidget* options = optionsBar()) options->setHidden(collapsed);
}

namespace {

// The tab a group shows: the recorded one when it names a panel of the
// group, else the group's first panel.
QString shownTab(const core::FeatureRegistry& registry, const ui::PanelLayoutState& layout, const QString& group)
{
    for (const ui::PanelSidebar::Group& candidate : ui::PanelSidebar::groups(registry)) {
        if (candidate.id != group) continue;
        const auto recorded = layout.selectedTab().find(group);
        if (recorded != layout.selectedTab().end())
            for (const core::PanelDescriptor& panel : candidate.panels)
                if (QString::fromStdString(panel.id) == recorded->second) return recorded->second;
        return QString::fromStdString(candidate.panels.front().id);
    }
    return {};
}

} // namespace

bool WindowSheets::togglePanel(const std::string& panelID)
{
    AppServices& services = window_.services();
    const core::PanelDescriptor* panel = services.registry->panel(panelID);
    if (!panel) return false;
    ui::PanelLayoutState& layout = *services.panelLayout;
    const QString group = QString::fromStdString(panel->group.rawValue);
    const QString id = QString::fromStdString(panelID);
    if (!isSidebarCollapsed() && !layout.collapsed().contains(group) &&
        shownTab(*services.registry, layout, group) == id) {
        std::set<QString> collapsed = layout.collapsed();
        collapsed.insert(group);
        layout.setCollapsed(std::move(collapsed));
        return true;
    }
    layout.reveal(group, id);
    if (ui::PanelSidebar* sidebar = window_.sidebarView()) sidebar->setHidden(false);
    return true;
}

std::optional<bool> WindowSheets::isPanelChecked(const std::string& panelID) const
{
    AppServices& services = window_.services();
    const core::PanelDescriptor* panel = services.registry->panel(panelID);
    if (!panel) return std::nullopt;
    return !isSidebarCollapsed() && !services.panelLayout->collapsed().contains(QString::fromStdString(panel->group.rawValue));
}

void WindowSheets::showJobsPopover()
{
    auto* popover = new QWidget(&window_, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("qv.jobs.popover"));
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ui::JobsPopover(*window_.services().jobs, popover));
    popover->adjustSize();
    jobsPopover_ = popover;
    QWidget* content = window_.centralWidget();
    if (!content) return;
    // Under a point 120 px left of the content's right edge, near its top.
    const QPoint anchor = content->mapToGlobal(QPoint(content->width() - 120, 4));
    popover->move(anchor.x() - popover->width() / 2, anchor.y() + 1);
    popover->show();
}

void WindowSheets::windowShownAside()
{
    for (auto& [id, panel] : panels_)
        if (panel) {
            if (!panel->isVisible()) panel->show();
            panel->move(asidePosition(panel));
        }
    std::vector<std::function<void()>> pending;
    pending.swap(pendingAsideSheets_);
    for (const auto& present : pending) present();
}

void WindowSheets::closeAll()
{
    std::map<std::string, QPointer<QDialog>> open;
    open.swap(panels_);
    // Deleted now rather than on a later turn, so their handles know at once.
    for (auto& [id, panel] : open)
        if (panel) {
            panel->close();
            delete panel.data();
        }
    if (jobsPopover_) jobsPopover_->close();
    jobsPopover_ = nullptr;
}

} // namespace tavrin::app
