#include "App/Windows/SettingsWindowController.h"

#include "App/AppDefaults.h"
#include "App/AppServices.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Localized.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Widgets/SymbolImage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin::app {

namespace {

QString appText(const char* key, const char* englishDefault)
{
    return QString::fromStdString(core::localized("App", key, englishDefault));
}

// Short panes sit at the top left; long ones scroll.
QWidget* paneContainer(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(620, 300);
    if (content) scroll->setWidget(content);
    return scroll;
}

QWidget* emptyView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(8);
    layout->addStretch();
    auto* symbol = new QLabel;
    symbol->setPixmap(ui::symbolImage("gearshape", 48).pixmap(48, 48));
    symbol->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(appText("settings.empty", "No settings to show."));
    text->setAlignment(Qt::AlignCenter);
    text->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(symbol);
    layout->addWidget(text);
    layout->addStretch();
    view->setMinimumSize(620, 300);
    return view;
}

// The window keeps its size when the tab changes, and closing only hides it.
// Its frame is saved whenever it is hidden, moved or resized, outside quiet runs.
class SettingsWindow : public QWidget {
public:
    SettingsWindow() { setAttribute(Qt::WA_DeleteOnClose, false); }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        saveFrame();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (isVisible()) saveFrame();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        if (isVisible()) saveFrame();
    }

private:
    void saveFrame()
    {
        if (AppDefaults::isIsolated()) return;
        AppDefaults::store().set(QString::fromLatin1(SettingsWindowController::frameAutosaveName), saveGeometry());
    }
};

} // namespace

SettingsWindowController::SettingsWindowController(AppServices& services) : services_(services)
{
    build();
}

SettingsWindowController::~SettingsWindowController()
{
    delete window_.data();
}

QWidget* SettingsWindowController::window() const
{
    return window_.data();
}

QTabWidget* SettingsWindowController::tabs() const
{
    return tabs_.data();
}

void SettingsWindowController::build()
{
    auto* window = new SettingsWindow;
    window->setObjectName(QStringLiteral("qv.settings"));
    window->setWindowTitle(appText("settings.title", "Settings"));
    window->setMinimumSize(620, 420);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QTabWidget(window);
    tabs->setDocumentMode(true);
    layout->addWidget(tabs);

    std::vector<core::SettingsPaneDescriptor> panes = services_.registry->settingsPanes();
    std::stable_sort(panes.begin(), panes.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const core::SettingsPaneDescriptor& pane : panes) {
        QWidget* content = pane.make ? services_.makeView(pane.make(*services_.settings)) : nullptr;
        const QString title = QString::fromStdString(pane.title.resolved());
        const int index = tabs->addTab(paneContainer(content), ui::symbolImage(pane.symbol), title);
        tabs->widget(index)->setObjectName(QString::fromStdString(pane.id));
        // The symbol's description for assistive technology is the pane's title.
        tabs->widget(index)->setAccessibleDescription(title);
    }
    if (panes.empty()) tabs->addTab(emptyView(), ui::symbolImage("gearshape"), appText("settings.title", "Settings"));
    window->resize(680, 560);
    if (!AppDefaults::isIsolated()) {
        // The frame the user left in an earlier run; one too narrow for the
        // panes starts again at the standard size.
        const QByteArray frame = AppDefaults::store().object(QString::fromLatin1(frameAutosaveName)).toByteArray();
        if (!frame.isEmpty()) window->restoreGeometry(frame);
        if (window->width() < 620) window->resize(680, 560);
    }
    window_ = window;
    tabs_ = tabs;
}

void SettingsWindowController::show(const std::optional<std::string>& paneID)
{
    if (!window_) return;
    if (paneID)
        for (int i = 0; i < tabs_->count(); ++i)
            if (tabs_->widget(i)->objectName() == QString::fromStdString(*paneID)) tabs_->setCurrentIndex(i);
    if (core::AutomationEnvironment::keepsWindowsAside()) {
        if (!window_->isVisible()) {
            const QRect frame = window_->frameGeometry();
            const core::PointF origin = core::AutomationEnvironment::asideOrigin(
                core::RectF{double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())});
            window_->move(int(origin.x), int(origin.y));
            window_->show();
            window_->lower();
        }
        return;
    }
    if (!window_->isVisible())
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window_->move(screen->availableGeometry().center() - window_->rect().center());
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace tavrin::app
