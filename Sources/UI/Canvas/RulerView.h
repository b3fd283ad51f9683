#pragma once
// The rulers along the top and left edges of the canvas and the corner square
// that names their unit. A ruler shows the document's extent as a lighter
// band, ticks and labels in the chosen unit and a mark at the pointer; a press
// on it reports the start of a guide drag.
//
// Thread safety: main thread only.
#include "Core/Model/Guides.h"
#include "Core/Model/RulerUnit.h"
#include "Core/Support/Geometry.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin::ui {

class RulerView : public QWidget {
    Q_OBJECT
public:
    enum class Orientation : std::uint8_t { horizontal, vertical };
    /// Height of the horizontal ruler, width of the vertical one, side of the corner.
    static constexpr int thickness = 16;

    explicit RulerView(Orientation orientation, QWidget* parent = nullptr);

    Orientation orientation() const { return orientation_; }
    /// A guide pulled from the top ruler is a horizontal line.
    core::GuideAxis guideAxis() const;

    // Assigning does not redraw; whoever assigns calls update().
    std::optional<core::RulerScale> scale;
    double originInView = 0;   ///< ruler coordinate of document pixel 0
    double pointsPerPixel = 1;
    double canvasExtent = 0;   ///< document size along this axis in pixels
    std::optional<double> pointer;
    std::function<void(core::GuideAxis)> onGuideDragBegan;
    std::function<void(core::PointF)> onGuideDragMoved;  ///< window points
    std::function<void(core::PointF)> onGuideDragEnded;

    /// The cached turned image of a vertical label; the cache empties itself
    /// when it would pass 65 images.
    static QImage rotatedLabel(const QFont& font, const QColor& color, const QString& text);
    static int rotatedLabelCount();
    static QFont labelFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawLabel(QPainter& painter, const QString& text, double at);
    Orientation orientation_;
};

class RulerCornerView : public QWidget {
    Q_OBJECT
public:
    explicit RulerCornerView(QWidget* parent = nullptr);
    QString unitAbbreviation() const { return unit_; }
    void setUnitAbbreviation(const QString& unit);
    /// "px", "%", "in", "cm", "mm", "pt".
    static QString abbreviation(core::RulerUnit unit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString unit_ = "px";
};

} // namespace tavrin::ui
