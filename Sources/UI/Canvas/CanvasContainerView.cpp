#include "UI/Canvas/CanvasContainerView.h"

#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/RulerView.h"

namespace tavrin::ui {

CanvasContainerView::CanvasContainerView(CanvasView* canvas, QWidget* parent)
    : QWidget(parent),
      canvas_(canvas),
      overlay_(new CanvasOverlayView(this)),
      horizontalRuler_(new RulerView(RulerView::Orientation::horizontal, this)),
      verticalRuler_(new RulerView(RulerView::Orientation::vertical, this)),
      rulerCorner_(new RulerCornerView(this))
{
    // Later children lie above earlier ones: canvas, overlay, rulers, corner.
    canvas_->setParent(this);
    canvas_->lower();
    overlay_->stackUnder(horizontalRuler_);
    setShowsRulers(false);
}

void CanvasContainerView::setShowsRulers(bool shows)
{
    showsRulers_ = shows;
    horizontalRuler_->setVisible(shows);
    verticalRuler_->setVisible(shows);
    rulerCorner_->setVisible(shows);
    layoutChildren();
}

void CanvasContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void CanvasContainerView::layoutChildren()
{
    const int t = RulerView::thickness;
    const int inset = showsRulers_ ? t : 0;
    const QRect canvasRect(inset, inset, std::max(0, width() - inset), std::max(0, height() - inset));
    canvas_->setGeometry(canvasRect);
    overlay_->setGeometry(canvasRect);
    // The rulers keep their places while hidden.
    horizontalRuler_->setGeometry(canvasRect.x(), 0, std::max(0, width() - canvasRect.x()), t);
    verticalRuler_->setGeometry(0, canvasRect.y(), t, std::max(0, height() - canvasRect.y()));
    rulerCorner_->setGeometry(0, 0, t, t);
}

} // namespace tavrin::ui
