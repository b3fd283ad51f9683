#include "UI/Widgets/Internal/Symbols.h"

#include "UI/Widgets/SystemSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>
#include <string>

namespace tavrin::ui::internal {

namespace {

bool paintBuiltIn(QPainter& p, const QRectF& rect, std::string_view name, double size, const QColor& color)
{
    const QPointF c = rect.center();
    const double s = size; // the symbol's em square
    QPen pen(color, std::max(1.0, s / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    bool known = true;
    if (name == "chevron.right") {
        p.drawPolyline(QPolygonF{{c.x() - s * 0.2, c.y() - s * 0.4}, {c.x() + s * 0.2, c.y()},
                                 {c.x() - s * 0.2, c.y() + s * 0.4}});
    } else if (name == "chevron.down") {
        p.drawPolyline(QPolygonF{{c.x() - s * 0.4, c.y() - s * 0.2}, {c.x(), c.y() + s * 0.2},
                                 {c.x() + s * 0.4, c.y() - s * 0.2}});
    } else if (name == "xmark.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(c, s * 0.5, s * 0.5);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, std::max(1.0, s / 8.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() - s * 0.2, c.y() - s * 0.2), QPointF(c.x() + s * 0.2, c.y() + s * 0.2));
        p.drawLine(QPointF(c.x() + s * 0.2, c.y() - s * 0.2), QPointF(c.x() - s * 0.2, c.y() + s * 0.2));
    } else if (name == "arrow.triangle.swap") {
        QPainterPath path;
        path.moveTo(c.x() - s * 0.45, c.y() - s * 0.15);
        path.quadTo(c.x() - s * 0.45, c.y() - s * 0.45, c.x() + s * 0.3, c.y() - s * 0.45);
        p.drawPath(path);
        p.drawPolyline(QPolygonF{{c.x() + s * 0.1, c.y() - s * 0.6}, {c.x() + s * 0.3, c.y() - s * 0.45},
                                 {c.x() + s * 0.1, c.y() - s * 0.3}});
        QPainterPath back;
        back.moveTo(c.x() + s * 0.45, c.y() + s * 0.15);
        back.quadTo(c.x() + s * 0.45, c.y() + s * 0.45, c.x() - s * 0.3, c.y() + s * 0.45);
        p.drawPath(back);
        p.drawPolyline(QPolygonF{{c.x() - s * 0.1, c.y() + s * 0.3}, {c.x() - s * 0.3, c.y() + s * 0.45},
                                 {c.x() - s * 0.1, c.y() + s * 0.6}});
    } else if (name == "circle.lefthalf.filled") {
        p.drawEllipse(c, s * 0.45, s * 0.45);
        QPainterPath half;
        half.moveTo(c);
        half.arcTo(QRectF(c.x() - s * 0.45, c.y() - s * 0.45, s * 0.9, s * 0.9), 90, 180);
        half.closeSubpath();
        p.setBrush(color);
        p.drawPath(half);
    } else if (name == "circle.dashed" || name == "circle.dashed.inset.filled") {
        QPen dashed = pen;
        dashed.setDashPattern({2.0, 1.6});
        dashed.setCapStyle(Qt::FlatCap);
        p.setPen(dashed);
        p.drawEllipse(c, s * 0.45, s * 0.45);
        if (name == "circle.dashed.inset.filled") {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(c, s * 0.28, s * 0.28);
        }
    } else if (name == "arrowtriangle.right.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF{{c.x() - s * 0.4, c.y() - s * 0.5}, {c.x() + s * 0.5, c.y()},
                                {c.x() - s * 0.4, c.y() + s * 0.5}});
    } else {
        known = false;
    }
    p.restore();
    return known;
}

} // namespace

bool paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, double pointSize, const QColor& color)
{
    if (paintBuiltIn(painter, rect, name, pointSize, color)) return true;
    const QIcon icon = SystemSymbols::icon(name);
    if (icon.isNull()) return false;
    const int side = static_cast<int>(std::ceil(pointSize * 1.2));
    QPixmap pixmap = icon.pixmap(side, side);
    {
        // The theme's artwork takes the colour of the surrounding text.
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), color);
    }
    const QRectF target(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    return true;
}

QIcon symbolIcon(std::string_view name, int pixelSize, const QColor& color)
{
    QPixmap pixmap(pixelSize, pixelSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (!paintSymbol(painter, QRectF(0, 0, pixelSize, pixelSize), name, pixelSize * 0.8, color)) return {};
    painter.end();
    return QIcon(pixmap);
}

} // namespace tavrin::ui::internal
