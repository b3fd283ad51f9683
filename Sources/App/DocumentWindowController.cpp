#include "App/DocumentWindowController.h"

#include "App/AppDefaults.h"
#include "App/AppServices.h"
#include "App/DocumentController.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Localized.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/DisplayRenderer.h"
#include "UI/Canvas/QuietPresentation.h"
#include "UI/Hosts/RegistryMenus.h"
#include "Core/Extensibility/MenuSkeleton.h"
#include "UI/Widgets/ToolSelection.h"
#include "UI/Widgets/PanelLayoutState.h"
#include "UI/Widgets/PanelSidebar.h"
#include "UI/Widgets/QuickMaskControl.h"
#include "UI/Widgets/ToolPalette.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::app {

DocumentWindowController::DocumentWindowController(TavrinDocument& document,
                                                   std::shared_ptr<core::DocumentSession> session,
                                                   AppServices& services)
    : document_(document), session_(std::move(session)), services_(services)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(960, 600);
    resize(1400, 900);
    canvas_ = std::make_unique<ui::CanvasController>(session_, *services_.registry, *services_.toolSelection,
                                                     *services_.colors, *services_.settings);
    buildContent();

    QPointer<DocumentWindowController> self(this);
    stateObserver_ = session_->addStateObserver([self](const core::DocumentState&, const core::DocumentState*) {
        if (self) self->updateSubtitle();
    });
    session_->onError = [self](std::exception_ptr error) {
        if (self) ui::QuietPresentation::presentError(error, self.data());
    };
    if (services_.toolSelection)
        toolObserver_ = services_.toolSelection->observe([self](const std::optional<std::string>&) {
            if (self && self->palette_) self->palette_->selectionChanged();
        });
    // Zoom and scroll belong to the canvas; the status bar and the subtitle follow them.
    canvas_->viewport().observe([self] {
        if (self) self->viewportChanged();
    });
    updateSubtitle();
}

DocumentWindowController::~DocumentWindowController()
{
    if (services_.toolSelection) services_.toolSelection->removeObserver(toolObserver_);
    if (stateObserver_) session_->removeStateObserver(*stateObserver_);
    session_->onError = nullptr;
    // The canvas goes before its views, which the window deletes after this.
    canvas_.reset();
}

void DocumentWindowController::buildContent()
{
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    quickMask_ = new ui::QuickMaskControl(this);
    std::shared_ptr<core::DocumentSession> session = session_;
    palette_ = new ui::ToolPalette(*services_.registry, *services_.toolSelection, *services_.colors, quickMask_,
                                   [session]() -> std::optional<core::ColorProfile> {
                                       return session->state().canvas.profile;
                                   });
    row->addWidget(palette_);

    auto* column = new QWidget(central);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    ui::CanvasContainerView* container = canvas_->makeView();
    container->setParent(column);
    connectCanvas();
    auto* separator = new QFrame(column);
    separator->setFrameShape(QFrame::HLine);
    statusBar_ = new ui::StatusBar(*this, *services_.jobs, column);
    stack->addWidget(container, 1);
    stack->addWidget(separator);
    stack->addWidget(statusBar_);
    column->setMinimumWidth(400);
    row->addWidget(column, 1);

    AppServices* services = &services_;
    sidebar_ = new ui::PanelSidebar(*services_.registry, services_.appContext(), *services_.panelLayout, true,
                                    [services](const core::ViewRequest& request) { return services->makeView(request); },
                                    central);
    sidebar_->setMinimumWidth(248);
    sidebar_->setMaximumWidth(480);
    row->addWidget(sidebar_);
    setCentralWidget(central);
    buildMenus();
}

void DocumentWindowController::connectCanvas()
{
    QPointer<DocumentWindowController> self(this);
    AppServices* services = &services_;
    canvas_->viewFactory = [services](const core::ViewRequest& request) { return services->makeView(request); };
    canvas_->contextMenuProvider = [self](bool hasSelection) -> QMenu* {
        if (!self) return nullptr;
        AppServices& services = self->services_;
        QMenu* menu = ui::RegistryMenus::menu(
            hasSelection ? "context.canvas.selection" : "context.canvas.default", *services.registry,
            services.appContext(), [self] { return !self.isNull(); },
            [self](std::exception_ptr error) { ui::QuietPresentation::presentError(error, self.data()); }, self);
        if (menu) menu->setAttribute(Qt::WA_DeleteOnClose);
        return menu;
    };
}

void DocumentWindowController::buildMenus()
{
    // Linux windows carry their own menu bar; each menu is filled when it
    // opens, so titles and enabled states are those of that moment.
    for (const core::MenuSkeleton::Menu& skeleton : core::MenuSkeleton::menus()) {
        QMenu* menu = menuBar()->addMenu(QString::fromStdString(skeleton.title.resolved()));
        menu->setObjectName(QString::fromStdString(skeleton.id));
        const std::string id = skeleton.id;
        QPointer<DocumentWindowController> self(this);
        auto fill = [self, menu, id] {
            if (!self) return;
            menu->clear();
            AppServices& services = self->services_;
            ui::RegistryMenus::addEntries(
                menu, ui::RegistryMenus::entries(id, *services.registry, services.appContext()), *services.registry,
                services.appContext(), [self] { return !self.isNull(); },
                [self](std::exception_ptr error) { ui::QuietPresentation::presentError(error, self.data()); });
        };
        connect(menu, &QMenu::aboutToShow, menu, fill);
        fill();
    }
}

QString DocumentWindowController::subtitleText(double zoom, const std::optional<std::string>& layerName)
{
    const std::string format = core::localized("App", "window.subtitle", "%1$@ · RGB/%2$@ · %3$@");
    const std::string bitDepth = core::localized("UI", "ui.status.bitDepth", "16-bit floating point");
    return QString::fromStdString(core::formatted(
        format, {ui::StatusBar::format(zoom).toStdString(), bitDepth, layerName.value_or("\u2013")}));
}

void DocumentWindowController::updateSubtitle()
{
    const core::DocumentState& state = session_->state();
    std::optional<std::string> layer;
    if (state.activeLayerID)
        if (const core::LayerNode* node = state.findNode(*state.activeLayerID)) layer = node->name;
    subtitle_ = subtitleText(canvas_->viewport().zoom(), layer);
    setWindowTitle(QString::fromStdString(session_->displayName()) + QStringLiteral(" \u2014 ") + subtitle_);
    if (statusBar_) statusBar_->refresh();
}

void DocumentWindowController::showWindow()
{
    if (core::AutomationEnvironment::keepsWindowsAside()) {
        const QRect frame = frameGeometry();
        const core::PointF origin = core::AutomationEnvironment::asideOrigin(
            core::RectF{double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())});
        move(int(origin.x), int(origin.y));
        show();
        return;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        if (width() > available.width() || height() > available.height())
            resize(std::max(minimumWidth(), std::min(width(), available.width())),
                   std::max(minimumHeight(), std::min(height(), available.height())));
        move(available.center() - rect().center());
    }
    show();
    ui::QuietPresentation::bringForward(this);
}

void DocumentWindowController::settleDisplay(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (canvas_->renderer() && canvas_->renderer()->isBusy() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

ui::CanvasView* DocumentWindowController::canvasView() const
{
    return canvas_->canvasView();
}

core::ViewportModel& DocumentWindowController::viewportModel()
{
    return canvas_->viewport();
}

double DocumentWindowController::zoom() const
{
    return canvas_->viewport().zoom();
}

void DocumentWindowController::setZoom(double factor)
{
    core::ViewportModel& viewport = canvas_->viewport();
    const core::SizeF size = viewport.viewSize();
    viewport.setZoom(factor, core::PointF{size.width / 2, size.height / 2});
}

core::CanvasInfo DocumentWindowController::canvas() const
{
    return session_->state().canvas;
}

void DocumentWindowController::viewportChanged()
{
    if (statusBar_) statusBar_->zoomChanged();
    updateSubtitle();
}

void DocumentWindowController::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        services_.setActiveWindowController(this);
        // Keys go to the canvas of the window in front.
        canvas_->focus();
    }
    QMainWindow::changeEvent(event);
}

void DocumentWindowController::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    canvas_->tearDown();
    canvas_->contextMenuProvider = nullptr;
    canvas_->viewFactory = nullptr;
    if (services_.activeWindowController() == this) services_.setActiveWindowController(nullptr);
    // The document goes with its window.
    services_.documents.remove(&document_);
}

} // namespace tavrin::app
