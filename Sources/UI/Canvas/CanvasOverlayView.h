#pragma once
// Everything drawn over the document's pixels: the tool's overlay paths, the
// marching ants of the selection, the grid, the guides, a guide being dragged,
// the drop preview of a layer dragged onto the canvas, and a transient message
// box. The controller feeds it paths already in view coordinates; the overlay
// never reads the document. Mouse events pass through to the canvas below.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Overlay.h"

#include <QColor>
#include <QPainterPath>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QFrame;
class QLabel;

namespace tavrin::ui {

/// One vector layer of the overlay.
struct ShapeLayer {
    QPainterPath path;
    std::optional<QColor> stroke;
    std::optional<QColor> fill;
    double lineWidth = 1;
    QVector<qreal> dash;  ///< drawn and skipped lengths in points; empty: solid
    double dashPhase = 0;
    Qt::FillRule fillRule = Qt::WindingFill;
    bool hidden = false;
};

class CanvasOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit CanvasOverlayView(QWidget* parent = nullptr);

    /// Replaces the tool's overlay; reuses its layers, two per item.
    void setItems(const std::vector<std::pair<QPainterPath, core::OverlayStyle>>& items);
    /// The selection outline; none clears it. Animated ants move one dash
    /// period every 0.64 s.
    void setSelectionPath(const std::optional<QPainterPath>& path, bool animated);
    /// Shows a message for 2.5 s; a new one replaces it and restarts the period.
    void showHUD(const QString& message);

    const std::vector<ShapeLayer>& itemLayers() const { return itemLayers_; }
    ShapeLayer antsBlack, antsWhite, gridLayer, guideLayer, draggedGuideLayer, dropPreviewLayer;
    bool antsAnimated() const { return antsTimer_.isActive(); }
    bool hudVisible() const;
    QString hudText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static void paintLayer(QPainter& painter, const ShapeLayer& layer);
    void placeHUD();

    std::vector<ShapeLayer> itemLayers_;
    QLabel* hud_ = nullptr;
    QFrame* hudBackground_ = nullptr;
    QTimer hudTimer_;
    QTimer antsTimer_;
};

} // namespace tavrin::ui
