#include "UI/Canvas/CanvasView.h"

#include "Core/Extensibility/ShortcutKey.h"
#include "Core/IO/LayerTransfer.h"
#include "Core/Support/Localized.h"
#include "UI/Canvas/LatencyTrace.h"
#include "UI/Canvas/LayerDragSource.h"
#include "Core/Model/ViewportModel.h"
#include "UI/Widgets/DesignTokens.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScreen>
#include <QTabletEvent>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace tavrin::ui {

using core::PointF;
using core::PointerDevice;
using core::PointerEvent;

core::LayerTransferStore& CanvasViewController::layerTransferStore()
{
    return core::LayerTransferStore::shared();
}

std::function<Qt::KeyboardModifiers()> CanvasView::dragModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };

CanvasView::CanvasView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setTabletTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAccessibleName(QString::fromStdString(core::localized("UI", "ui.canvas.accessibility", "Canvas")));
    ticks_.setTimerType(Qt::PreciseTimer);
    connect(&ticks_, &QTimer::timeout, this, [this] {
        if (renderer_) renderer_->render();
    });
    // The refresh rate of the window's screen, 60 without one.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    ticks_.setInterval(std::max(1, int(std::lround(1000.0 / hz))));
}

CanvasView::~CanvasView()
{
    setMouseCoalescing(true);
    // A view that is its own window closes that window in QWidget's destructor,
    // after this part of it is gone: nothing it emits may reach this view then.
    if (observedWindow_) disconnect(observedWindow_, nullptr, this, nullptr);
}

bool CanvasView::mouseCoalescing() { return QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents); }

void CanvasView::setMouseCoalescing(bool on)
{
    // Only what this view switched off is switched back on.
    if (on && !coalescingOff_) return;
    coalescingOff_ = !on;
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, on);
}

QString CanvasView::noRendererMessage()
{
    return QString::fromStdString(core::localized(
        "UI", "ui.canvas.noRenderer", "The document cannot be shown: the display could not be started on this computer."));
}

void CanvasView::setRenderer(DisplayRenderer* renderer)
{
    renderer_ = renderer;
    if (renderer_) renderer_->view = this;
    update();
}

// ------------------------------------------------------------------ surface

void CanvasView::setPaused(bool paused)
{
    paused_ = paused;
    if (paused)
        ticks_.stop();
    else if (!ticks_.isActive())
        ticks_.start();
}

bool CanvasView::hasWindow() const { return window() && window()->windowHandle(); }

bool CanvasView::windowIsVisible() const
{
    const QWidget* w = window();
    return w && w->isVisible() && !w->isMinimized() && w->windowHandle() && w->windowHandle()->isExposed();
}

bool CanvasView::windowOnScreen() const
{
    const QWidget* w = window();
    if (!w) return false;
    const QRect frame = w->frameGeometry();
    for (const QScreen* s : QGuiApplication::screens())
        if (s->geometry().intersects(frame)) return true;
    return false;
}

core::SizeF CanvasView::boundsSize() const { return {double(width()), double(height())}; }

void CanvasView::draw()
{
    if (renderer_) renderer_->render();
}

bool CanvasView::present(std::shared_ptr<const DisplayFrame> frame, std::function<void()> completed,
                         std::function<void()> presented)
{
    frame_ = std::move(frame);
    if (isVisible()) {
        completions_.push_back(std::move(completed));
        presentations_.push_back(std::move(presented));
        if (frame_->damage) {
            // Only what changed is painted and sent to the screen: a stroke
            // changes a few dozen pixels per sample, and the whole view would
            // cost more than the rest of the way from pointer to screen.
            // A pixel more on each side covers smoothing across quad edges.
            QRegion changed;
            for (const core::RectF& r : *frame_->damage)
                changed += QRectF(r.x, r.y, r.width, r.height).toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
            // Nothing in view changed; one pixel is painted so that the frame
            // still completes through a paint like every other.
            if (changed.isEmpty()) changed = QRect(0, 0, 1, 1);
            update(changed);
        } else {
            update();
        }
    } else {
        // Nothing will be painted, so the frame is finished now; it is never presented.
        QMetaObject::invokeMethod(this, std::move(completed), Qt::QueuedConnection);
    }
    return true;
}

// ------------------------------------------------------------------ painting

void CanvasView::paintFrame(QPainter& painter, const DisplayFrame& frame, QSize drawableSize)
{
    const double g = std::clamp(frame.clearGray, 0.0, 1.0);
    painter.fillRect(QRect(QPoint(0, 0), drawableSize), QColor::fromRgbF(float(g), float(g), float(g)));
    const double zoom = frame.uniforms.zoom;
    const double ox = frame.origin.x * frame.backingScale, oy = frame.origin.y * frame.backingScale;
    auto toDrawable = [&](const core::RectF& r) {
        return QRectF(r.x * zoom + ox, r.y * zoom + oy, r.width * zoom, r.height * zoom);
    };
    const QRectF canvas = toDrawable({0, 0, double(frame.canvas.width), double(frame.canvas.height)});
    if (frame.pipelines.checker) frame.pipelines.checker(painter, canvas, frame.uniforms);
    painter.save();
    // Edge tiles reach beyond the canvas; only the part over it is drawn.
    painter.setClipRect(canvas);
    for (const DisplayQuad& q : frame.quads) {
        if (!q.texture || !frame.pipelines.tile) continue;
        const QRectF exact = toDrawable(q.documentRect);
        // Every edge snaps to the same whole drawable pixel from both sides:
        // neighbouring tiles meet without a gap (where the checkerboard would
        // show through) and without overlap, at any zoom and origin.
        const double left = std::round(exact.left()), right = std::round(exact.right());
        const double top = std::round(exact.top()), bottom = std::round(exact.bottom());
        if (right <= left || bottom <= top) continue;
        const QRectF target(left, top, right - left, bottom - top);
        const double fullSide = double(std::int64_t(kDisplayTileSide) << q.level) * zoom;
        const QImage& image = q.texture->levelFor(fullSide);
        const double side = image.width(), sideY = image.height();
        // The source follows the snapped edges, so the image keeps its scale;
        // it stays inside the image, or the painter would shrink the target
        // again to match.
        const double perX = q.subRect.width * side / exact.width(), perY = q.subRect.height * sideY / exact.height();
        const double sx0 = std::max(0.0, q.subRect.x * side + (left - exact.left()) * perX);
        const double sy0 = std::max(0.0, q.subRect.y * sideY + (top - exact.top()) * perY);
        const double sx1 = std::min(side, q.subRect.x * side + (right - exact.left()) * perX);
        const double sy1 = std::min(sideY, q.subRect.y * sideY + (bottom - exact.top()) * perY);
        if (sx1 <= sx0 || sy1 <= sy0) continue;
        const QRectF source(sx0, sy0, sx1 - sx0, sy1 - sy0);
        const double docPerX = q.documentRect.width / exact.width(), docPerY = q.documentRect.height / exact.height();
        const QRectF document(q.documentRect.x + (left - exact.left()) * docPerX,
                              q.documentRect.y + (top - exact.top()) * docPerY, target.width() * docPerX,
                              target.height() * docPerY);
        frame.pipelines.tile(painter, target, document, image, source, frame.uniforms);
    }
    painter.restore();
}

void CanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!renderer_) {
        painter.fillRect(rect(), DesignTokens::canvasPasteboard());
        painter.setPen(DesignTokens::textPrimary());
        painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, noRendererMessage());
        return;
    }
    const std::uint64_t traced = frame_ ? frame_->traceSample : 0;
    if (frame_) {
        LatencyTrace::mark(LatencyTrace::Stage::paintStarted, traced);
        const double dpr = devicePixelRatioF();
        painter.save();
        painter.scale(1 / dpr, 1 / dpr);
        paintFrame(painter, *frame_, QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))));
        painter.restore();
    } else {
        painter.fillRect(rect(), QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    }
    painter.end();
    LatencyTrace::mark(LatencyTrace::Stage::paintEnded, traced);
    auto completions = std::move(completions_);
    auto presentations = std::move(presentations_);
    completions_.clear();
    presentations_.clear();
    // Reported after this paint returns, so a frame drawn in response never
    // starts inside the current one.
    QMetaObject::invokeMethod(
        this,
        [completions = std::move(completions), presentations = std::move(presentations), traced] {
            // The window's contents were flushed right after its paint events.
            LatencyTrace::mark(LatencyTrace::Stage::flushed, traced);
            for (const auto& c : completions) c();
            for (const auto& p : presentations) p();
        },
        Qt::QueuedConnection);
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (controller) {
        controller->viewDidLayout();
        controller->requestDraw();
    }
}

void CanvasView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (controller) {
        controller->viewDidShow();
        controller->requestDraw();
    }
    QWindow* w = window()->windowHandle();
    if (w && w != observedWindow_) {
        if (observedWindow_) disconnect(observedWindow_, nullptr, this, nullptr);
        observedWindow_ = w;
        connect(w, &QWindow::visibilityChanged, this,
                [this](QWindow::Visibility) {
                    if (renderer_) renderer_->occlusionDidChange();
                });
        connect(w, &QWindow::screenChanged, this,
                [this](QScreen* s) {
                    if (s && s->refreshRate() > 1) ticks_.setInterval(std::max(1, int(std::lround(1000.0 / s->refreshRate()))));
                    if (controller) controller->requestDraw();
                });
    }
    if (controller) controller->requestDraw();
}

// ------------------------------------------------------------------ events

core::ModifierFlags CanvasView::modifierFlags(Qt::KeyboardModifiers m)
{
    namespace Mod = core::Modifier;
    core::ModifierFlags f = 0;
    if (m & Qt::ShiftModifier) f |= Mod::shift;
    if (m & Qt::ControlModifier) f |= Mod::command;
    if (m & Qt::AltModifier) f |= Mod::option;
    if (m & Qt::MetaModifier) f |= Mod::control;
    return f;
}

core::ModifierFlags CanvasView::inputFlags(Qt::KeyboardModifiers m) const
{
    return modifierFlags(m) | (capsLock_ ? core::Modifier::capsLock : 0);
}

PointF CanvasView::documentPoint(PointF v) const
{
    if (controller)
        if (ViewportModel* vp = controller->viewport()) return vp->documentPoint(v);
    return v;
}

PointerEvent CanvasView::pointerEvent(PointF viewLocation, const std::optional<TabletData>& tablet, double timestamp,
                                      Qt::KeyboardModifiers modifiers, int clickCount) const
{
    PointerEvent e;
    e.viewLocation = viewLocation;
    e.sample.location = documentPoint(viewLocation);
    if (tablet) {
        e.sample.pressure = tablet->pressure;
        e.sample.tilt = {tablet->tiltX, tablet->tiltY};
        e.sample.rotation = tablet->rotation;
        e.sample.tangentialPressure = tablet->tangentialPressure;
        e.device = proximityDevice == PointerDevice::eraser ? PointerDevice::eraser : PointerDevice::pen;
    }
    e.sample.timestamp = timestamp;
    e.modifiers = inputFlags(modifiers);
    e.clickCount = clickCount;
    return e;
}

void CanvasView::pointer(const PointerEvent& e, CanvasViewController::Phase phase)
{
    if (!controller) return;
    if (controller->buffer(e, phase)) return;
    switch (phase) {
    case CanvasViewController::Phase::down: controller->handlePointerDown(e); break;
    case CanvasViewController::Phase::dragged: controller->handlePointerDragged(e); break;
    case CanvasViewController::Phase::up: controller->handlePointerUp(e); break;
    }
}

void CanvasView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    setMouseCoalescing(false);
    if (event->button() == Qt::RightButton) {
        if (controller) controller->showContextMenu({event->position().x(), event->position().y()});
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    const std::uint64_t traced = LatencyTrace::received(event->timestamp());
    pointer(pointerEvent({event->position().x(), event->position().y()}, tablet_, double(event->timestamp()) / 1000,
                         event->modifiers(), event->type() == QEvent::MouseButtonDblClick ? 2 : 1),
            CanvasViewController::Phase::down);
    LatencyTrace::mark(LatencyTrace::Stage::handled, traced);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event)
{
    const PointF v{event->position().x(), event->position().y()};
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        const std::uint64_t traced = LatencyTrace::received(event->timestamp());
        const PointerEvent e = pointerEvent(v, tablet_, double(event->timestamp()) / 1000, event->modifiers(), 1);
        if (beginLayerDragIfLeavingOwnWindow(e, event->globalPosition().toPoint())) return;
        pointer(e, CanvasViewController::Phase::dragged);
        LatencyTrace::mark(LatencyTrace::Stage::handled, traced);
        return;
    }
    if (!controller) return;
    controller->updateRulerPointer(v);
    controller->pointerMoved(pointerEvent(v, tablet_, double(event->timestamp()) / 1000, event->modifiers(), 1));
    controller->updateCursorPosition(documentPoint(v));
}

bool CanvasView::beginLayerDragIfLeavingOwnWindow(const PointerEvent& e, QPoint globalPosition)
{
    const QWidget* w = window();
    if (!w) return false;
    // Leaving: outside the window's frame, or above its content (title bar).
    const bool leaving = !w->frameGeometry().contains(globalPosition) || globalPosition.y() < w->geometry().top();
    if (!leaving || !controller) return false;
    const std::shared_ptr<const core::LayerTransfer> transfer = controller->layerTransferOnLeavingCanvas(e);
    if (!transfer) return false;
    setMouseCoalescing(true);
    const core::PixelRect b = transfer->contentBounds;
    PointF a{double(b.x), double(b.y)}, z{double(core::saturatingAdd(b.x, b.width)), double(core::saturatingAdd(b.y, b.height))};
    if (ViewportModel* vp = controller->viewport()) {
        a = vp->viewPoint(a);
        z = vp->viewPoint(z);
    }
    const QRectF anchor(std::min(a.x, z.x), std::min(a.y, z.y), std::abs(z.x - a.x), std::abs(z.y - a.y));
    pressed_ = false;
    LayerDragSource::shared().begin(*transfer, this, anchor, controller->layerTransferStore());
    return true;
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton) setMouseCoalescing(true);
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    pointer(pointerEvent({event->position().x(), event->position().y()}, tablet_, double(event->timestamp()) / 1000,
                         event->modifiers(), 1),
            CanvasViewController::Phase::up);
    LatencyTrace::writeSoon();
}

void CanvasView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!controller) return;
    controller->updateRulerPointer(std::nullopt);
    controller->updateCursorPosition(std::nullopt);
    controller->pointerExited();
}

void CanvasView::tabletEvent(QTabletEvent* event)
{
    // Tablet samples arrive as their own events; they are turned into the
    // same pointer records as the mouse, with the pen's values.
    const TabletData data{float(event->pressure()), float(event->xTilt() / 60.0), float(event->yTilt() / 60.0),
                          float(event->rotation()), float(event->tangentialPressure())};
    const PointF v{event->position().x(), event->position().y()};
    const double t = double(event->timestamp()) / 1000;
    switch (event->type()) {
    case QEvent::TabletPress: {
        setFocus(Qt::MouseFocusReason);
        pressed_ = true;
        const std::uint64_t traced = LatencyTrace::received(event->timestamp());
        pointer(pointerEvent(v, data, t, event->modifiers(), 1), CanvasViewController::Phase::down);
        LatencyTrace::mark(LatencyTrace::Stage::handled, traced);
        break;
    }
    case QEvent::TabletMove:
        if (pressed_) {
            const std::uint64_t traced = LatencyTrace::received(event->timestamp());
            pointer(pointerEvent(v, data, t, event->modifiers(), 1), CanvasViewController::Phase::dragged);
            LatencyTrace::mark(LatencyTrace::Stage::handled, traced);
        } else if (controller) {
            controller->pointerMoved(pointerEvent(v, data, t, event->modifiers(), 1));
        }
        break;
    case QEvent::TabletRelease:
        pressed_ = false;
        pointer(pointerEvent(v, data, t, event->modifiers(), 1), CanvasViewController::Phase::up);
        LatencyTrace::writeSoon();
        break;
    default: break;
    }
    event->accept();
}

bool CanvasView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::ParentAboutToChange: setMouseCoalescing(true); break;
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity: {
        auto* t = static_cast<QTabletEvent*>(event);
        const bool entering = event->type() == QEvent::TabletEnterProximity;
        const bool eraser = entering && t->pointerType() == QPointingDevice::PointerType::Eraser;
        proximityDevice = !entering ? PointerDevice::mouse : eraser ? PointerDevice::eraser : PointerDevice::pen;
        if (controller) controller->tabletProximityChanged(eraser);
        return true;
    }
    case QEvent::NativeGesture: {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() != Qt::ZoomNativeGesture || !controller) break;
        const PointF v{g->position().x(), g->position().y()};
        core::MagnifyEvent m{documentPoint(v), v, g->value(), modifierFlags(g->modifiers())};
        if (!controller->magnify(m))
            if (ViewportModel* vp = controller->viewport()) vp->setZoom((m.magnification + 1) * vp->zoom(), v);
        return true;
    }
    default: break;
    }
    return QWidget::event(event);
}

void CanvasView::wheelEvent(QWheelEvent* event)
{
    if (!controller) return;
    const PointF v{event->position().x(), event->position().y()};
    core::ScrollEvent s;
    s.location = documentPoint(v);
    s.viewLocation = v;
    const bool precise = !event->pixelDelta().isNull();
    s.hasPreciseDeltas = precise;
    s.deltaX = precise ? event->pixelDelta().x() : event->angleDelta().x() / 120.0;
    s.deltaY = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    s.modifiers = inputFlags(event->modifiers());
    controller->scroll(s);
    event->accept();
}

void CanvasView::handleKey(QKeyEvent* event, bool down)
{
    // X11 sends a held key's automatic repeats as release and press pairs; the
    // key is still down, so the release is no release at all (a held Space
    // would otherwise drop the hand tool at its first repeat).
    if (!down && event->isAutoRepeat()) {
        event->accept();
        return;
    }
    // Qt reports no Caps Lock modifier: the X11 lock bit of the key event's
    // state tells it, and a press of Caps Lock itself turns it over (the
    // state of that event is the one from before the press).
    const bool wasLocked = capsLock_;
    constexpr quint32 x11LockMask = 0x2;
    if (event->key() == Qt::Key_CapsLock) {
        if (down) capsLock_ = !capsLock_;
    } else if (event->nativeModifiers() != 0 || event->nativeScanCode() != 0) {
        capsLock_ = (event->nativeModifiers() & x11LockMask) != 0;
    }
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt ||
        event->key() == Qt::Key_Meta || event->key() == Qt::Key_CapsLock) {
        // X11 reports the state from before the event, so a modifier's own
        // press or release is not in it yet: apply it here.
        Qt::KeyboardModifiers held = event->modifiers();
        const Qt::KeyboardModifier own = event->key() == Qt::Key_Shift     ? Qt::ShiftModifier
                                         : event->key() == Qt::Key_Control ? Qt::ControlModifier
                                         : event->key() == Qt::Key_Alt     ? Qt::AltModifier
                                         : event->key() == Qt::Key_Meta    ? Qt::MetaModifier
                                                                           : Qt::NoModifier;
        if (down)
            held |= own;
        else
            held &= ~Qt::KeyboardModifiers(own);
        if (controller) controller->flagsChanged(inputFlags(held));
        return;
    }
    if (wasLocked != capsLock_ && controller) controller->flagsChanged(inputFlags(event->modifiers()));
    // Escape ends what a press began, with or without a controller; what it
    // cancels is decided like any other key: the tool sees it first, and it
    // waits behind held-back pointer input.
    if (down && event->key() == Qt::Key_Escape) setMouseCoalescing(true);
    if (!controller) {
        event->ignore();
        return;
    }
    core::KeyEvent k;
    k.characters = event->text().toStdString();
    // F1 to F12 type nothing; they carry the function-key characters U+F704 … U+F70F
    // by which recorded actions are bound to them.
    if (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F12)
        k.characters = QString(QChar(char16_t(0xF704 + (event->key() - Qt::Key_F1)))).toStdString();
    k.keyCode = std::uint16_t(event->nativeScanCode());
    k.modifiers = inputFlags(event->modifiers());
    k.isRepeat = event->isAutoRepeat();
    // While pointer events wait behind an unfinished stroke, plain keys wait
    // behind them so a tool switch cannot overtake the stroke; shortcuts with
    // Ctrl or Meta and Tab act at once.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && event->key() != Qt::Key_Tab;
    if (!controller->isReplayingBuffered() && controller->hasBufferedPointerEvents() && plain) {
        controller->bufferKey(k, down);
        return;
    }
    const bool handled = down ? controller->handleKeyDown(k) : controller->handleKeyUp(k);
    if (!handled) event->ignore();
}

void CanvasView::keyPressEvent(QKeyEvent* event) { handleKey(event, true); }
void CanvasView::keyReleaseEvent(QKeyEvent* event) { handleKey(event, false); }

// ------------------------------------------------------------------ drops

void CanvasView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(layerTransferType)) {
        layerTransferToken = mime->data(layerTransferType).toStdString();
        dragMoveEvent(event);
        return;
    }
    if (mime->hasUrls() || mime->hasImage() || mime->hasFormat("image/png") || mime->hasFormat("image/tiff"))
        event->acceptProposedAction();
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!layerTransferToken) {
        event->acceptProposedAction();
        return;
    }
    if (!controller) {
        event->ignore();
        return;
    }
    const PointF p = documentPoint({event->position().x(), event->position().y()});
    const bool centered = dragModifiers() & Qt::ShiftModifier;
    // The window learns where on the screen the layer hovers (its tab bar may
    // switch tabs under it).
    if (window()) {
        const QPoint screen = mapToGlobal(event->position().toPoint());
        controller->layerTransferHover({double(screen.x()), double(screen.y())});
    }
    if (controller->updateLayerTransferPreview(*layerTransferToken, p, centered)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CanvasView::endLayerTransfer()
{
    if (!layerTransferToken) return;
    layerTransferToken.reset();
    if (controller) controller->endLayerTransferHover();
}

void CanvasView::dragLeaveEvent(QDragLeaveEvent*) { endLayerTransfer(); }

void CanvasView::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    const PointF p = controller ? documentPoint({event->position().x(), event->position().y()}) : PointF{};
    bool accepted = false;
    if (mime->hasFormat(layerTransferType)) {
        const std::string token = mime->data(layerTransferType).toStdString();
        const bool centered = dragModifiers() & Qt::ShiftModifier;
        endLayerTransfer();
        accepted = controller && controller->dropLayerTransfer(token, p, centered);
    } else {
        QList<QUrl> files;
        for (const QUrl& u : mime->urls())
            if (u.isLocalFile()) files.push_back(u);
        if (!files.isEmpty()) {
            if (controller) controller->dropFiles(files, p);
            accepted = true;
        } else if (controller && controller->acceptsImageData() &&
                   (mime->hasFormat("image/png") || mime->hasFormat("image/tiff"))) {
            controller->dropImageData(mime->hasFormat("image/png") ? mime->data("image/png") : mime->data("image/tiff"),
                                      p);
            accepted = true;
        } else if (mime->hasImage()) {
            const QImage image = qvariant_cast<QImage>(mime->imageData());
            if (!image.isNull()) {
                if (controller) controller->dropImage(image, p);
                accepted = true;
            }
        }
    }
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace tavrin::ui
