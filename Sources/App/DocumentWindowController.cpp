#include "App/DocumentWindowController.h"

#include "App/AppDefaults.h"
#include "App/AppServices.h"
#include "App/DocumentContext.h"
#include "App/DocumentController.h"
#include "App/DocumentPlacing.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Localized.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Canvas/DisplayRenderer.h"
#include "UI/Canvas/DisplaySource.h"
#include "UI/Canvas/QuietPresentation.h"
#include "UI/Hosts/RegistryMenus.h"
#include "Core/Extensibility/MenuSkeleton.h"
#include "UI/Widgets/ToolSelection.h"
#include "UI/Widgets/PanelLayoutState.h"
#include "UI/Widgets/PanelSidebar.h"
#include "UI/Widgets/QuickMaskControl.h"
#include "UI/Widgets/ToolPalette.h"

#include <QBuffer>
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
    updateSubtitle();
}

DocumentWindowController::~DocumentWindowController()
{
    if (services_.toolSelection) services_.toolSelection->removeObserver(toolObserver_);
    if (stateObserver_) session_->removeStateObserver(*stateObserver_);
    session_->onError = nullptr;
    if (source_) source_->detach();
    if (canvas_) {
        canvas_->controller = nullptr;
        canvas_->setRenderer(nullptr);
    }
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
    canvas_ = new ui::CanvasView;
    container_ = new ui::CanvasContainerView(canvas_, column);
    source_ = std::make_unique<ui::SessionDisplaySource>(*session_);
    renderer_ = ui::DisplayRenderer::make(ui::DisplayDevice::systemDefault());
    if (renderer_) {
        renderer_->session = source_.get();
        renderer_->viewport = &viewport_;
        source_->attach(*renderer_);
        canvas_->setRenderer(renderer_.get());
    }
    canvas_->controller = this;
    auto* separator = new QFrame(column);
    separator->setFrameShape(QFrame::HLine);
    statusBar_ = new ui::StatusBar(*this, *services_.jobs, column);
    stack->addWidget(container_, 1);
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
    subtitle_ = subtitleText(viewport_.zoom(), layer);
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
    while (renderer_ && renderer_->isBusy() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void DocumentWindowController::viewDidLayout()
{
    viewport_.setBackingScale(canvas_->devicePixelRatioF());
    viewport_.setViewSize({double(canvas_->width()), double(canvas_->height())});
    if (!placed_ && canvas_->width() > 0) {
        placed_ = true;
        viewport_.zoomToFit(session_->state().canvas.size);
    }
    viewportChanged();
}

void DocumentWindowController::requestDraw()
{
    if (renderer_) renderer_->requestFrame();
}

void DocumentWindowController::scroll(const core::ScrollEvent& event)
{
    if (event.wantsZoomGesture) {
        const double factor = std::pow(1.0015, -event.deltaY * (event.hasPreciseDeltas ? 1 : 40));
        viewport_.setZoom(viewport_.zoom() * factor, event.viewLocation);
    } else {
        const core::PointF o = viewport_.origin();
        const double step = event.hasPreciseDeltas ? 1 : 40;
        viewport_.setOrigin({o.x + event.deltaX * step, o.y + event.deltaY * step});
    }
    viewportChanged();
}

bool DocumentWindowController::magnify(const core::MagnifyEvent& event)
{
    viewport_.setZoom(viewport_.zoom() * (1 + event.magnification), event.viewLocation);
    viewportChanged();
    return true;
}

void DocumentWindowController::setZoom(double factor)
{
    viewport_.setZoom(factor, core::PointF{double(canvas_->width()) / 2, double(canvas_->height()) / 2});
    viewportChanged();
}

core::CanvasInfo DocumentWindowController::canvas() const
{
    return session_->state().canvas;
}

void DocumentWindowController::viewportChanged()
{
    if (statusBar_) statusBar_->zoomChanged();
    updateSubtitle();
    if (!renderer_) return;
    if (renderer_->targetLevel() != renderer_->level()) {
        renderer_->scheduleComposite();
    } else {
        for (const core::TileCoord& c : renderer_->visibleTiles(renderer_->level()))
            if (!renderer_->isCurrentOrPending({renderer_->level(), c})) {
                renderer_->scheduleComposite();
                break;
            }
    }
    renderer_->requestFrame();
}

void DocumentWindowController::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) services_.setActiveWindowController(this);
    QMainWindow::changeEvent(event);
}

void DocumentWindowController::closeEvent(QCloseEvent* event)
{
    // Unsaved changes and a stroke still being finished are settled first;
    // the document closes the window itself once they are.
    if (!document_.windowShouldClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    if (services_.activeWindowController() == this) services_.setActiveWindowController(nullptr);
    // The document goes with its window.
    services_.documents.remove(&document_);
}

std::shared_ptr<DocumentContext> DocumentWindowController::context()
{
    if (!context_) context_ = std::make_shared<DocumentContext>(*this);
    return context_;
}

void DocumentWindowController::showHUD(const QString& text)
{
    if (container_ && container_->overlay()) container_->overlay()->showHUD(text);
}

core::Task<std::optional<core::RGBAColor>> DocumentWindowController::pickColorFromCanvas(const core::CompositeSource&)
{
    co_return std::nullopt;
}

core::TaskHandle DocumentWindowController::place(std::vector<std::filesystem::path> urls, core::PointF at)
{
    const bool forceNewLayer = ui::CanvasView::dragModifiers() & Qt::AltModifier;
    return core::startOnMain(DocumentPlacing::placeFiles(this, std::move(urls), at, forceNewLayer));
}

core::TaskHandle DocumentWindowController::place(std::vector<std::uint8_t> imageData, std::optional<core::PointF> at)
{
    const bool forceNewLayer = ui::CanvasView::dragModifiers() & Qt::AltModifier;
    return core::startOnMain(DocumentPlacing::placeImageData(this, std::move(imageData), at, forceNewLayer));
}

void DocumentWindowController::place(const QImage& image, core::PointF at)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return;
    place(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), at);
}

bool DocumentWindowController::insert(core::LayerTransfer transfer, core::PointF at, bool centered)
{
    return DocumentPlacing::insertTransfer(*this, std::move(transfer), at, centered);
}

} // namespace tavrin::app
