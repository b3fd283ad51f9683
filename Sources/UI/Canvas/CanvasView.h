#pragma once
// The view on which a document's pixels appear. It paints the frames the
// display renderer builds, drives the renderer's refresh ticks while it is not
// paused, and turns mouse, tablet, key, wheel, pinch and drop events into the
// program's own event records for its controller. It holds no editing logic.
//
// Thread safety: main thread only.
#include "Core/Color/ColorSpace.h"
#include "Core/Extensibility/InputEvents.h"
#include "UI/Canvas/DisplayRenderer.h"

#include <QList>
#include <QPointer>
#include <QWindow>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QTabletEvent;

namespace tavrin::core {
class LayerTransferStore;
class ViewportModel;
struct LayerTransfer;
} // namespace tavrin::core

namespace tavrin::ui {

using core::ViewportModel;

/// A command offered to assistive technology on the canvas: its title, and
/// what runs it (false when it cannot run now).
struct CanvasAccessibilityAction {
    QString title;
    std::function<bool()> run;
};

/// What the canvas view asks of its controller; every operation has a
/// harmless default so a partial controller (tests, the harness) works.
class CanvasViewController {
public:
    enum class Phase : std::uint8_t { down, dragged, up };
    virtual ~CanvasViewController() = default;

    virtual ViewportModel* viewport() { return nullptr; }
    virtual void viewDidLayout() {}
    virtual void viewDidShow() { viewDidLayout(); }
    virtual void requestDraw() {}
    /// Offers a pointer event for queueing behind an unfinished stroke; true: queued.
    virtual bool buffer(const core::PointerEvent&, Phase) { return false; }
    virtual void handlePointerDown(const core::PointerEvent&) {}
    virtual void handlePointerDragged(const core::PointerEvent&) {}
    virtual void handlePointerUp(const core::PointerEvent&) {}
    virtual bool hasBufferedPointerEvents() const { return false; }
    virtual bool isReplayingBuffered() const { return false; }
    /// Appends a key event behind the queued pointer events.
    virtual void bufferKey(const core::KeyEvent&, bool /*down*/) {}
    virtual bool handleKeyDown(const core::KeyEvent&) { return false; }
    virtual bool handleKeyUp(const core::KeyEvent&) { return false; }
    virtual void flagsChanged(core::ModifierFlags) {}
    virtual void cancelTool() {}
    virtual void scroll(const core::ScrollEvent&) {}
    /// The current tool's move and exit handlers.
    virtual void pointerMoved(const core::PointerEvent&) {}
    virtual void pointerExited() {}
    /// The current tool's pinch handler; false: not handled.
    virtual bool magnify(const core::MagnifyEvent&) { return false; }
    virtual void updateRulerPointer(std::optional<core::PointF>) {}
    virtual void updateCursorPosition(std::optional<core::PointF>) {}
    virtual void updateCursor() {}
    virtual void tabletProximityChanged(bool /*eraser*/) {}
    /// A menu for a right click; null: none.
    virtual void showContextMenu(core::PointF /*viewLocation*/) {}
    // A layer dragged onto the canvas, files and images dropped on it.
    /// A layer dragged over the canvas is at this point of the screen.
    virtual void layerTransferHover(core::PointF /*screenPoint*/) {}
    virtual bool updateLayerTransferPreview(const std::string& /*token*/, core::PointF, bool /*centered*/) { return false; }
    virtual void endLayerTransferHover() {}
    virtual bool dropLayerTransfer(const std::string& /*token*/, core::PointF, bool /*centered*/) { return false; }
    virtual void dropFiles(const QList<QUrl>&, core::PointF) {}
    virtual bool acceptsImageData() const { return false; }
    virtual void dropImageData(const QByteArray&, core::PointF) {}
    virtual void dropImage(const QImage&, core::PointF) {}
    /// The layer the current tool hands over when a drag leaves the window; none: the tool keeps the drag.
    virtual std::shared_ptr<const core::LayerTransfer> layerTransferOnLeavingCanvas(const core::PointerEvent&)
    {
        return nullptr;
    }
    /// The store dragged layers are registered in: the process's own unless the controller keeps another.
    virtual core::LayerTransferStore& layerTransferStore();
    /// What assistive technology reads of the canvas and may do with it.
    virtual QString accessibilityLabel() const { return {}; }
    virtual QString accessibilityValue() const { return {}; }
    virtual std::vector<CanvasAccessibilityAction> accessibilityActions() { return {}; }
};

class CanvasView : public QWidget, public DisplaySurface {
    Q_OBJECT
public:
    /// The pasteboard type of a layer dragged between windows.
    static constexpr const char* layerTransferType = "local.tavrin.layer-transfer";

    explicit CanvasView(QWidget* parent = nullptr);
    ~CanvasView() override;

    /// The controller that receives the events; the owner clears it before it goes.
    CanvasViewController* controller = nullptr;
    core::PointerDevice proximityDevice = core::PointerDevice::mouse;
    std::optional<std::string> layerTransferToken;
    /// The colour space the document is shown in; set by the controller.
    core::ColorSpace colorSpace;
    /// Reads the keyboard modifiers for drag and drop; replaceable for automated runs.
    static std::function<Qt::KeyboardModifiers()> dragModifiers;

    /// The renderer that draws here; none: the view says the canvas cannot be shown.
    void setRenderer(DisplayRenderer* renderer);
    DisplayRenderer* renderer() const { return renderer_; }

    // DisplaySurface
    bool isPaused() const override { return paused_; }
    void setPaused(bool paused) override;
    bool hasWindow() const override;
    bool windowIsVisible() const override;
    bool windowOnScreen() const override;
    core::SizeF boundsSize() const override;
    void draw() override;
    bool present(std::shared_ptr<const DisplayFrame> frame, std::function<void()> completed,
                 std::function<void()> presented) override;

    /// The program's pointer record for a view location: without tablet data a
    /// mouse sample of pressure 1; with it the pen's values, and the eraser
    /// when the eraser end is in proximity.
    struct TabletData {
        float pressure = 1, tiltX = 0, tiltY = 0, rotation = 0, tangentialPressure = 0;
    };
    core::PointerEvent pointerEvent(core::PointF viewLocation, const std::optional<TabletData>& tablet, double timestamp,
                                    Qt::KeyboardModifiers modifiers, int clickCount) const;
    static core::ModifierFlags modifierFlags(Qt::KeyboardModifiers modifiers);
    /// The flags of `modifiers` with Caps Lock as this view last saw it.
    core::ModifierFlags inputFlags(Qt::KeyboardModifiers modifiers) const;

    /// Paints a frame into a painter whose unit is one drawable pixel.
    static void paintFrame(QPainter& painter, const DisplayFrame& frame, QSize drawableSize);

    /// The text shown when no renderer could be made.
    static QString noRendererMessage();

    /// Whether the window system may merge mouse moves that arrive faster
    /// than they are handled. Off from a press until its release (and Escape,
    /// a layer dragged out, the window losing focus, the view leaving it), so
    /// that a stroke gets every sample of the pointer.
    static bool mouseCoalescing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    /// Starts a layer drag when the press that began on the canvas leaves its
    /// window (or moves over the title bar) and the tool hands over a layer.
    bool beginLayerDragIfLeavingOwnWindow(const core::PointerEvent& e, QPoint globalPosition);

private:
    void handleKey(QKeyEvent* event, bool down);
    void pointer(const core::PointerEvent& e, CanvasViewController::Phase phase);
    core::PointF documentPoint(core::PointF viewPoint) const;
    void endLayerTransfer();
    void setMouseCoalescing(bool on);

    DisplayRenderer* renderer_ = nullptr;
    bool paused_ = true;
    QTimer ticks_;
    std::shared_ptr<const DisplayFrame> frame_;
    std::vector<std::function<void()>> completions_, presentations_;
    std::optional<TabletData> tablet_;  // the tablet sample behind the mouse event being handled
    bool pressed_ = false;
    bool capsLock_ = false;  // Caps Lock as the last key event reported it
    bool coalescingOff_ = false;  // this view switched the merging of mouse moves off
    QPointer<QWindow> observedWindow_;  // the window whose visibility and screen are followed
};

} // namespace tavrin::ui
