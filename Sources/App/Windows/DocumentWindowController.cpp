#include "App/Windows/DocumentWindowController.h"

#include "App/AppDefaults.h"
#include "Core/Support/UserDefaults.h"
#include "App/AppServices.h"
#include "App/Commands/ApplicationCommands.h"
#include "App/Documents/DocumentContext.h"
#include "App/Documents/DocumentController.h"
#include "App/Commands/MainMenuBuilder.h"
#include "App/Commands/WindowCommands.h"
#include "App/Windows/WindowSheets.h"
#include "App/Windows/WindowPools.h"
#include "App/Documents/DocumentPaths.h"
#include "App/Documents/DocumentPlacing.h"
#include "App/Commands/FileActions.h"
#include "App/Documents/TavrinDocument.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/CursorModel.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/DocumentViewState.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Localized.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/DemoReport.h"
#include "UI/Canvas/DisplayRenderer.h"
#include "UI/Canvas/QuietPresentation.h"
#include "UI/Hosts/DocumentToolbar.h"
#include "UI/Hosts/OptionsBarStrip.h"
#include "UI/Widgets/OptionsBar.h"
#include "UI/Widgets/ToolSelection.h"
#include "UI/Widgets/PanelLayoutState.h"
#include "UI/Widgets/PanelSidebar.h"
#include "UI/Widgets/QuickMaskControl.h"
#include "UI/Widgets/TabSpringLoading.h"
#include "UI/Widgets/ToolPalette.h"
#include "UI/Widgets/DocumentColors.h"

#include <QBuffer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QCloseEvent>
#include <QUrl>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>

namespace tavrin::app {

DocumentWindowController::DocumentWindowController(TavrinDocument& document,
                                                   std::shared_ptr<core::DocumentSession> session,
                                                   AppServices& services)
    : QMainWindow(DocumentWindowPool::take()), document_(document), session_(std::move(session)),
      services_(services)
{
    StartPhases phases("Fenster");
    phases.mark("NSWindow init");
    // The prepared window is the top level; the controller fills it.
    auto* frame = static_cast<DocumentWindow*>(parentWidget());
    frame_ = frame;
    frameClosingDown_ = frame->closingDown();
    setWindowFlags(Qt::Widget);
    setAttribute(Qt::WA_DeleteOnClose, false);
    frame_->setCentralWidget(this);
    frame_->setMinimumSize(960, 600);
    frame_->installEventFilter(this);
    connect(this, &QWidget::windowTitleChanged, frame_, &QWidget::setWindowTitle);
    setMinimumSize(960, 600);
    phases.mark("NSWindow");
    commands_ = std::make_unique<WindowCommands>(*this);
    sheets_ = std::make_unique<WindowSheets>(*this);
    appCommands_ = std::make_unique<ApplicationCommands>(services_);
    tabSpring_ = std::make_unique<ui::TabSpringLoading>();
    canvas_ = std::make_unique<ui::CanvasController>(session_, *services_.registry, *services_.toolSelection,
                                                     *services_.colors, *services_.settings);
    buildContent();
    phases.mark("Inhalt (Canvas, SwiftUI-Leisten, Bedienfelder)");

    QPointer<DocumentWindowController> self(this);
    document_.onChangeCountChanged = [self] {
        if (self && self->frame_) self->frame_->setWindowModified(self->document_.isDocumentEdited());
    };
    stateObserver_ = session_->addStateObserver([self](const core::DocumentState& now, const core::DocumentState* old) {
        if (!self) return;
        self->updateSubtitle();
        self->commands_->syncQuickMask(*self->quickMask_);
        // The swatches show the colours in the document's profile.
        if (old && !(old->canvas.profile == now.canvas.profile)) {
            if (self->palette_) self->palette_->colorsChanged();
            if (self->frame_ && self->frame_->isActiveWindow()) self->reportColorProfile();
        }
    });
    commands_->connectQuickMask(*quickMask_);
    commands_->installTextUndoShortcuts();
    session_->onError = [self](std::exception_ptr error) {
        if (self) ui::QuietPresentation::presentError(error, self.data());
    };
    if (services_.toolSelection)
        toolObserver_ = services_.toolSelection->observe([self](const std::optional<std::string>&) {
            if (self && self->palette_) self->palette_->selectionChanged();
        });
    cursorObserver_ = services_.cursor->documentLocationProperty().observe([self] {
        if (self && self->statusBar_) self->statusBar_->refresh();
    });
    // Zoom and scroll belong to the canvas; the status bar and the subtitle follow them.
    canvas_->viewport().observe([self] {
        if (self) self->viewportChanged();
    });
    updateSubtitle();
    phases.mark("Rest");
}

DocumentWindowController::~DocumentWindowController()
{
    // The flag first: while the frame is being destroyed it is no QMainWindow
    // any more, and reading frame_ would downcast a half-destroyed object.
    if (!*frameClosingDown_ && frame_) {
        // Deleted on its own: the empty window goes as well.
        frame_->removeEventFilter(this);
        frame_->hide();
        frame_->deleteLater();
    }
    // Panels are child windows that report their end to the sheets: they go
    // while the sheets still exist.
    sheets_->closeAll();
    if (services_.toolSelection) services_.toolSelection->removeObserver(toolObserver_);
    if (stateObserver_) session_->removeStateObserver(*stateObserver_);
    session_->onError = nullptr;
    // The canvas goes before its views, which the window deletes after this.
    canvas_.reset();
}

void DocumentWindowController::buildContent()
{
    StartPhases phases("Inhalt");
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
    phases.mark("Werkzeugleiste");

    auto* column = new QWidget(central);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    ui::CanvasContainerView* container = canvas_->makeView();
    container->setParent(column);
    connectCanvas();
    phases.mark("Canvas");
    auto* separator = new QFrame(column);
    separator->setFrameShape(QFrame::HLine);
    statusBar_ = new ui::StatusBar(*this, *services_.jobs, column);
    // Return or Escape in the zoom field give the keyboard back to the canvas,
    // so Space pans again at once.
    QPointer<DocumentWindowController> owner(this);
    statusBar_->onEditingDone = [owner] {
        if (owner) owner->canvas_->focus();
    };
    stack->addWidget(container, 1);
    stack->addWidget(separator);
    stack->addWidget(statusBar_);
    column->setMinimumWidth(400);
    row->addWidget(column, 1);

    AppServices* services = &services_;
    sidebar_ = new ui::PanelSidebar(*services_.registry, *context(), *services_.panelLayout, true,
                                    [services](const core::ViewRequest& request) { return services->makeView(request); },
                                    central);
    sidebar_->setMinimumWidth(248);
    sidebar_->setMaximumWidth(480);
    row->addWidget(sidebar_);
    phases.mark("Statusleiste, Spalten");
    setCentralWidget(central);
    phases.mark("Split-Ansicht im Fenster");
    buildMenus();
    // The options bar under the toolbar, the context menu and Tab toggling the panels.
    commands_->attachCanvas(*canvas_);
    phases.mark("Optionsleiste");
}

void DocumentWindowController::connectCanvas()
{
    AppServices* services = &services_;
    canvas_->viewFactory = [services](const core::ViewRequest& request) { return services->makeView(request); };
    // Commands the canvas runs (action keys, the quick-mask key) run in this window.
    canvas_->commandContext = context();
    // The pointer's position goes to the application's cursor model, which the
    // status bar shows while the pointer is over this canvas.
    canvas_->cursorModel = services_.cursor.get();
    QPointer<DocumentWindowController> self(this);
    // A layer dragged in from another window lands in this document.
    canvas_->onLayerTransferDrop = [self](const core::LayerTransfer& transfer, core::PointF point, bool centered) {
        return self && self->insert(transfer, point, centered);
    };
    // Dropped files, image data and images are placed where they were dropped;
    // only files on this machine can be read.
    canvas_->onDropFiles = [self](const QList<QUrl>& urls, core::PointF at) {
        if (!self) return;
        std::vector<std::filesystem::path> files;
        QStringList documents;
        for (const QUrl& url : urls) {
            if (!url.isLocalFile()) continue;
            // A dropped document package (or something inside one) opens as a
            // document: it is one file to the user, not a folder to place.
            if (DocumentPaths::enclosingPackage(url.toLocalFile().toStdString()))
                documents << url.toLocalFile();
            else
                files.emplace_back(url.toLocalFile().toStdString());
        }
        if (!documents.isEmpty()) FileActions::openFiles(self->services_.documents, documents);
        if (!files.empty()) self->place(std::move(files), at);
    };
    canvas_->onDropImageData = [self](const QByteArray& data, core::PointF at) {
        if (self) self->place(std::vector<std::uint8_t>(data.begin(), data.end()), at);
    };
    canvas_->onDropImage = [self](const QImage& image, core::PointF at) {
        if (self) self->place(image, at);
    };
    // A layer dragged over the window's tab bar switches to the tab under it
    // after a short hover; leaving or ending the drag drops the pending switch.
    canvas_->onLayerTransferHover = [self](core::PointF screen) {
        if (self && self->frame_)
            self->tabSpring_->pointerMoved(QPoint(int(std::lround(screen.x)), int(std::lround(screen.y))),
                                           self->frame_.data());
    };
    canvas_->onLayerTransferHoverEnded = [self] {
        if (self) self->tabSpring_->cancel();
    };
}

void DocumentWindowController::buildMenus()
{
    // Linux windows carry their own menu bar. Its items are validated as each
    // menu opens: by this window first, then by the application.
    QPointer<DocumentWindowController> self(this);
    AppServices* services = &services_;
    MainMenuBuilder(*services_.registry)
        .buildMainMenu(
            menuBar(),
            [self]() -> std::vector<MenuResponder*> {
                if (!self) return {};
                return {self->commands_.get(), self->appCommands_.get()};
            },
            // Every window's Window menu lists the open documents; the one of
            // this window is checked, and choosing one brings its window forward.
            [self, services]() -> std::vector<OpenDocument> {
                std::vector<OpenDocument> open;
                for (const auto& document : services->documents.documents()) {
                    QPointer<DocumentWindowController> window = document ? document->windowController() : nullptr;
                    if (!window) continue;
                    open.push_back({QString::fromStdString(window->session()->displayName()), window == self,
                                    [window] {
                                        if (window && window->frame())
                                            ui::QuietPresentation::bringForward(window->frame());
                                    }});
                }
                return open;
            });
    toolbar_ = ui::DocumentToolbar::make(
        *services_.registry,
        {[self] { if (self) self->sheets_->showJobsPopover(); },
         [self] { if (self) self->sheets_->toggleSidebar(); },
         [self](const std::string& id) { if (self) self->commands_->toolbarCommand(id); }},
        this);
    addToolBar(Qt::TopToolBarArea, toolbar_);
}

std::optional<std::string> DocumentWindowController::runningCommandID() const
{
    return commands_->runningCommandID();
}

QWidget* DocumentWindowController::optionsBarHost() const
{
    return sheets_->optionsBar();
}

std::shared_ptr<DocumentContext> DocumentWindowController::context()
{
    if (!context_) context_ = std::make_shared<DocumentContext>(*this);
    return context_;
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
    // "[*]" is where the window shows that the document has unsaved changes.
    setWindowTitle(QString::fromStdString(session_->displayName()) + QStringLiteral("[*] \u2014 ") + subtitle_);
    if (statusBar_) statusBar_->refresh();
}

namespace {

// Where the window's frame and its toolbars are kept between runs; quiet runs
// leave no trace. The window's columns sit in a fixed layout, so there is no
// split position to keep.
const QString frameAutosaveName = QStringLiteral("qv.document.window");
const QString toolbarAutosaveName = QStringLiteral("qv.document.toolbar");

} // namespace

void DocumentWindowController::restoreFrame()
{
    if (AppDefaults::isIsolated()) return;
    const QByteArray frame = AppDefaults::store().object(frameAutosaveName).toByteArray();
    if (!frame.isEmpty()) frame_->restoreGeometry(frame);
    const QByteArray toolbars = AppDefaults::store().object(toolbarAutosaveName).toByteArray();
    if (!toolbars.isEmpty()) restoreState(toolbars);
    // A frame too narrow for the palette, the canvas and the side bar starts
    // again at the standard size, centred.
    if (frame_->width() < 1000) {
        frame_->resize(1400, 900);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            frame_->move(screen->availableGeometry().center() - frame_->rect().center());
    }
}

void DocumentWindowController::saveFrame()
{
    if (AppDefaults::isIsolated()) return;
    AppDefaults::store().set(frameAutosaveName, frame_->saveGeometry());
    AppDefaults::store().set(toolbarAutosaveName, saveState());
}

QMainWindow* DocumentWindowController::frame() const
{
    return frame_.data();
}

void DocumentWindowController::showWindow()
{
    if (!frame_) return;
    StartPhases phases("Anzeigen");
    QWidget& window = *frame_;
    if (core::AutomationEnvironment::keepsWindowsAside()) {
        const QRect frame = window.frameGeometry();
        const core::PointF origin = core::AutomationEnvironment::asideOrigin(
            core::RectF{double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())});
        window.move(int(origin.x), int(origin.y));
        window.show();
        sheets_->windowShownAside();
        phases.mark("showWindow (erstes Layout/Zeichnen)");
        schedulePrebuildOfAllOptionsBars();
        return;
    }
    if (!AppDefaults::isIsolated() && AppDefaults::store().object(frameAutosaveName).isValid()) {
        // The frame of the last window closed, as the user left it.
        restoreFrame();
        window.show();
        ui::QuietPresentation::bringForward(&window);
        phases.mark("showWindow (erstes Layout/Zeichnen)");
        schedulePrebuildOfAllOptionsBars();
        return;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        if (window.width() > available.width() || window.height() > available.height())
            window.resize(std::max(window.minimumWidth(), std::min(window.width(), available.width())),
                          std::max(window.minimumHeight(), std::min(window.height(), available.height())));
        window.move(available.center() - window.rect().center());
    }
    window.show();
    ui::QuietPresentation::bringForward(&window);
    phases.mark("showWindow (erstes Layout/Zeichnen)");
    schedulePrebuildOfAllOptionsBars();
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

std::optional<core::PointF> DocumentWindowController::documentLocation() const
{
    return services_.cursor->documentLocation();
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

void DocumentWindowController::reportColorProfile()
{
    // The colour dialog shows the colours of the document in front, in its profile.
    std::weak_ptr<core::DocumentSession> weak = session_;
    ui::KeyDocumentProfile::shared().report(this, [weak]() -> std::optional<core::ColorProfile> {
        if (const auto session = weak.lock()) return session->state().canvas.profile;
        return std::nullopt;
    });
}

void DocumentWindowController::activated()
{
    services_.setActiveWindowController(this);
    reportColorProfile();
    // Keys go to the canvas of the window in front.
    canvas_->focus();
    ui::TabSpringLoading::noteActivated(frame_);
    schedulePrebuildOfAllOptionsBars();
}

bool DocumentWindowController::schedulePrebuildOfAllOptionsBars()
{
    if (didPrebuild_) return false;
    didPrebuild_ = true;
    const std::vector<std::string> order = optionsBarPrebuildOrder(
        *services_.registry, services_.toolSelection ? services_.toolSelection->lastToolInGroup()
                                                     : std::unordered_map<core::ToolGroupID, std::string>{});
    // The window's first moments belong to the user; the timer is the
    // controller's own, so a window closed before then prebuilds nothing.
    QTimer::singleShot(2000, this, [this, order] {
        auto* strip = qobject_cast<ui::OptionsBarStrip*>(sheets_->optionsBar());
        if (!strip || !strip->bar()) return;
        prebuildOrderUsed_ = order;
        strip->bar()->prebuild(order, false);
    });
    return true;
}

void DocumentWindowController::runStrokeDemo()
{
    const core::DocumentState state = session_->state();
    const std::int64_t width = state.canvas.size.width;
    const std::int64_t height = state.canvas.size.height;
    const core::ViewportModel& viewport = canvas_->viewport();
    std::vector<core::PointerEvent> events;
    events.reserve(41);
    for (int j = 0; j <= 40; ++j) {
        core::PointerEvent event;
        event.sample.location = core::PointF{(j * 0.8 / 40 + 0.1) * double(width), (j % 2 == 0 ? 0.3 : 0.7) * double(height)};
        event.sample.timestamp = j / 120.0;
        event.sample.pressure = 1.0f;
        event.viewLocation = viewport.viewPoint(event.sample.location);
        event.device = core::PointerDevice::mouse;
        event.modifiers = 0;
        event.clickCount = 1;
        events.push_back(event);
    }
    const auto start = std::chrono::steady_clock::now();
    canvas_->debugReplay(events);
    const std::size_t count = events.size();
    auto finish = [this, start, count, width, height] {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        char millis[32];
        std::snprintf(millis, sizeof millis, "%.2f ms", std::chrono::duration<double, std::milli>(elapsed).count());
        ui::DemoReport::append("stroke " + std::to_string(count) + " Ereignisse, Werkzeug+Engine+Übernahme " + millis +
                               ", Dokument " + std::to_string(width) + "x" + std::to_string(height) + ", Ebenen " +
                               std::to_string(session_->state().allNodes().size()));
        // A demonstration leaves nothing to save, so the run quits without a prompt.
        document_.updateChangeCount(DocumentChange::cleared);
    };
    // The document takes the stroke in on worker threads; the time includes
    // that, and the change count is cleared only once the stroke has counted.
    auto strokePending = [this] { return session_->activeStroke() || session_->isBusy(); };
    if (!strokePending()) {
        finish();
        return;
    }
    auto* poll = new QTimer(this);
    poll->setInterval(5);
    connect(poll, &QTimer::timeout, this, [poll, strokePending, finish, start] {
        // A stroke that never finishes still ends the demonstration after 30 s.
        if (strokePending() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) return;
        poll->stop();
        poll->deleteLater();
        finish();
    });
    poll->start();
}

bool DocumentWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The frame still sends events while it is destroyed (its children leave
    // it); frame_ is not read then, for the same reason as in the destructor.
    if (*frameClosingDown_ || watched != frame_) return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::ActivationChange && frame_->isActiveWindow()) activated();
    if (event->type() == QEvent::Close && !closed_) {
        // Closed from its title bar: settled exactly as closing the controller.
        if (!document_.windowShouldClose()) {
            event->ignore();
            return true;
        }
        tearDownForClose();
    }
    return false;
}

void DocumentWindowController::closeEvent(QCloseEvent* event)
{
    if (!closed_) {
        // Unsaved changes and a stroke still being finished are settled first;
        // the document closes the window itself once they are.
        if (!document_.windowShouldClose()) {
            event->ignore();
            return;
        }
        QMainWindow::closeEvent(event);
        if (!event->isAccepted()) return;
        tearDownForClose();
    }
    // The window goes with its content; it is not used again.
    if (frame_ && frame_->isVisible()) frame_->close();
}

void DocumentWindowController::tearDownForClose()
{
    StartPhases phases("Schließen");
    closed_ = true;
    saveFrame();
    // Whoever keeps something per document (view states, caches) lets go of it.
    core::DocumentLifecycle::documentWillClose(session_->id());
    commands_->detachCanvas(*canvas_);
    canvas_->tearDown();
    phases.mark("Canvas");
    canvas_->viewFactory = nullptr;
    canvas_->onLayerTransferHover = nullptr;
    canvas_->onLayerTransferHoverEnded = nullptr;
    tabSpring_->cancel();
    sheets_->closeAll();
    if (services_.activeWindowController() == this) services_.setActiveWindowController(nullptr);
    phases.mark("Panels");
    // The document goes with its window.
    services_.documents.remove(&document_);
    phases.mark("Ansichten lösen");
    // What the closed document held is given back to the system a second
    // later, off the main thread.
    QTimer::singleShot(1000, qApp, [] { (void)QtConcurrent::run([] { core::MemoryFootprint::relieve(); }); });
}

void DocumentWindowController::documentNameChanged()
{
    updateSubtitle();
}

void DocumentWindowController::showHUD(const QString& text)
{
    // Already in the user's language: shown as it stands.
    if (canvas_) canvas_->showHUD(core::LocalizedString({}, {}, text.toStdString()));
}

core::Task<std::optional<core::RGBAColor>> DocumentWindowController::pickColorFromCanvas(
    const core::CompositeSource& source)
{
    if (!canvas_) co_return std::nullopt;
    // The canvas answers through a callback, once: a promise turns it into
    // something to await (already finished when the pick ended at once).
    auto promise = std::make_shared<QPromise<std::optional<core::RGBAColor>>>();
    QFuture<std::optional<core::RGBAColor>> future = promise->future();
    promise->start();
    canvas_->pickColor(source, [promise](std::optional<core::RGBAColor> color) {
        promise->addResult(color);
        promise->finish();
    });
    const std::optional<core::RGBAColor> picked = co_await future;
    co_return picked;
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
