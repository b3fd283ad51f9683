#include "UI/Canvas/RulerView.h"

#include "UI/Widgets/DesignTokens.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin::ui {

namespace {

QHash<QString, QImage>& labelCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

} // namespace

RulerView::RulerView(Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(orientation == Orientation::horizontal ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

core::GuideAxis RulerView::guideAxis() const
{
    return orientation_ == Orientation::horizontal ? core::GuideAxis::horizontal : core::GuideAxis::vertical;
}

QFont RulerView::labelFont()
{
    QFont f;
    f.setPixelSize(8);
    return f;
}

QImage RulerView::rotatedLabel(const QFont& font, const QColor& color, const QString& text)
{
    auto& cache = labelCache();
    if (auto it = cache.find(text); it != cache.end()) return *it;
    const QFontMetricsF m(font);
    const int w = int(std::ceil(m.horizontalAdvance(text))), h = int(std::ceil(m.height()));
    QImage image(std::max(1, h), std::max(1, w), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(color);
        // Turned so the text runs down the ruler, read from the left.
        p.translate(0, w);
        p.rotate(-90);
        p.drawText(QPointF(0, m.ascent()), text);
    }
    if (cache.size() > 64) cache.clear();
    cache.insert(text, image);
    return image;
}

int RulerView::rotatedLabelCount() { return int(labelCache().size()); }

void RulerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool horizontal = orientation_ == Orientation::horizontal;
    const double length = horizontal ? width() : height();
    const double depth = horizontal ? height() : width();
    auto along = [&](double a, double aLen, double d, double dLen) {
        return horizontal ? QRectF(a, d, aLen, dLen) : QRectF(d, a, dLen, aLen);
    };
    auto line = [&](QPainterPath& path, double a, double d0, double d1) {
        if (horizontal) {
            path.moveTo(a, d0);
            path.lineTo(a, d1);
        } else {
            path.moveTo(d0, a);
            path.lineTo(d1, a);
        }
    };
    painter.fillRect(rect(), DesignTokens::nsColor("surface.chrome"));
    if (canvasExtent > 0 && pointsPerPixel > 0)
        painter.fillRect(along(originInView, canvasExtent * pointsPerPixel, 0, depth).intersected(QRectF(rect())),
                         DesignTokens::nsColor("surface.raised"));
    {
        QPainterPath sep;
        if (horizontal) {
            sep.moveTo(0, depth - 0.5);
            sep.lineTo(length, depth - 0.5);
        } else {
            sep.moveTo(depth - 0.5, 0);
            sep.lineTo(depth - 0.5, length);
        }
        painter.strokePath(sep, QPen(DesignTokens::nsColor("border.separator"), 1));
    }
    if (!scale || !(pointsPerPixel > 0)) return;
    const auto ticks =
        scale->ticks((0 - originInView) / pointsPerPixel, (length - originInView) / pointsPerPixel, 4000);
    QPainterPath tickPath;
    for (const auto& t : ticks) {
        const double p = std::round((originInView + t.position * pointsPerPixel) * 2) / 2;
        line(tickPath, p, depth - 1, t.isMajor ? 4 : depth - 4);
    }
    painter.strokePath(tickPath, QPen(DesignTokens::nsColor("text.tertiary"), 1));
    for (const auto& t : ticks)
        if (t.isMajor)
            drawLabel(painter, QString::fromStdString(scale->label(t.position)), originInView + t.position * pointsPerPixel);
    if (pointer) {
        QPainterPath mark;
        const double p = std::round(*pointer * 2) / 2;
        line(mark, p, 0, depth);
        painter.strokePath(mark, QPen(DesignTokens::nsColor("text.primary"), 1));
    }
}

void RulerView::drawLabel(QPainter& painter, const QString& text, double x)
{
    const QFont font = labelFont();
    const QColor color = DesignTokens::nsColor("text.secondary");
    const QFontMetricsF m(font);
    const double w = m.horizontalAdvance(text);
    // Labels that would not fit whole are left out rather than clipped.
    if (orientation_ == Orientation::horizontal) {
        if (x < -2 || x + w + 2 > width()) return;
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPointF(x + 2, 1 + m.ascent()), text);
    } else {
        if (x < -2 || x + w + 2 > height()) return;
        const QImage image = rotatedLabel(font, color, text);
        painter.drawImage(QPointF(std::max(0.0, (width() - image.width()) / 2.0 - 1), x + 2), image);
    }
}

namespace {

// The event's point in the coordinates of the ruler's top-level widget. Mapped
// from the local position rather than read as the scene position, which
// synthesized events (automation, tests) leave equal to the local one.
core::PointF windowPoint(const QWidget& ruler, const QMouseEvent& event)
{
    const QPointF p = ruler.mapTo(ruler.window(), event.position());
    return {p.x(), p.y()};
}

} // namespace

void RulerView::mousePressEvent(QMouseEvent* event)
{
    if (onGuideDragBegan) onGuideDragBegan(guideAxis());
    if (onGuideDragMoved) onGuideDragMoved(windowPoint(*this, *event));
}

void RulerView::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && onGuideDragMoved) onGuideDragMoved(windowPoint(*this, *event));
}

void RulerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (onGuideDragEnded) onGuideDragEnded(windowPoint(*this, *event));
}

RulerCornerView::RulerCornerView(QWidget* parent) : QWidget(parent) {}

void RulerCornerView::setUnitAbbreviation(const QString& unit)
{
    unit_ = unit;
    update();
}

QString RulerCornerView::abbreviation(core::RulerUnit unit)
{
    switch (unit) {
    case core::RulerUnit::pixels: return "px";
    case core::RulerUnit::percent: return "%";
    case core::RulerUnit::inches: return "in";
    case core::RulerUnit::centimeters: return "cm";
    case core::RulerUnit::millimeters: return "mm";
    case core::RulerUnit::points: return "pt";
    }
    return "px";
}

void RulerCornerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::nsColor("surface.chrome"));
    painter.setPen(QPen(DesignTokens::nsColor("border.separator"), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QFont font = RulerView::labelFont();
    const QFontMetricsF m(font);
    painter.setFont(font);
    painter.setPen(DesignTokens::nsColor("text.secondary"));
    const double w = m.horizontalAdvance(unit_), h = m.height();
    painter.drawText(QPointF((width() - w) / 2, (height() - h) / 2 + m.ascent()), unit_);
}

} // namespace tavrin::ui
