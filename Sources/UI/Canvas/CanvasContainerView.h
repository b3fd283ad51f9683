#pragma once
// The view a document window gets for its canvas: the canvas view, the
// overlay exactly over it, the two rulers and their corner. With rulers the
// canvas starts 16 points from the top and left edges; without, it fills the
// container and the rulers stay in place, hidden.
//
// Thread safety: main thread only.
#include <QWidget>

namespace tavrin::ui {

class CanvasView;
class CanvasOverlayView;
class RulerView;
class RulerCornerView;

class CanvasContainerView : public QWidget {
    Q_OBJECT
public:
    /// Takes the canvas as a child.
    explicit CanvasContainerView(CanvasView* canvas, QWidget* parent = nullptr);

    CanvasView* canvas() const { return canvas_; }
    CanvasOverlayView* overlay() const { return overlay_; }
    RulerView* horizontalRuler() const { return horizontalRuler_; }
    RulerView* verticalRuler() const { return verticalRuler_; }
    RulerCornerView* rulerCorner() const { return rulerCorner_; }

    bool showsRulers() const { return showsRulers_; }
    void setShowsRulers(bool shows);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();

    CanvasView* canvas_;
    CanvasOverlayView* overlay_;
    RulerView* horizontalRuler_;
    RulerView* verticalRuler_;
    RulerCornerView* rulerCorner_;
    bool showsRulers_ = false;
};

} // namespace tavrin::ui
