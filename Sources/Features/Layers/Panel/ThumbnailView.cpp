#include "Features/Layers/Panel/ThumbnailView.h"

#include "UI/Widgets/SymbolImage.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace tavrin::layers {

ThumbnailView::ThumbnailView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF ThumbnailView::contentRect(const QRectF& r) const
{
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
        const double s = std::min((r.width() - 4) / image.width(), (r.height() - 4) / image.height());
        const double w = s * image.width(), h = s * image.height();
        const QPointF c = r.center();
        const double x0 = std::floor(c.x() - w / 2), y0 = std::floor(c.y() - h / 2);
        const double x1 = std::ceil(c.x() + w / 2), y1 = std::ceil(c.y() + h / 2);
        return QRectF(x0, y0, x1 - x0, y1 - y0);
    }
    return r.adjusted(2, 2, -2, -2);
}

void ThumbnailView::drawCheckerboard(QPainter& painter, const QRectF& r)
{
    painter.save();
    painter.setClipRect(r);
    painter.fillRect(r, Qt::white);
    const QColor grey = QColor::fromRgbF(0.8f, 0.8f, 0.8f);
    int row = 0;
    for (double y = r.top(); y < r.bottom(); y += 4, ++row)
        for (double x = r.left() + (row % 2 ? 4 : 0); x < r.right(); x += 8) painter.fillRect(QRectF(x, y, 4, 4), grey);
    painter.restore();
}

void ThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QRectF content = contentRect(frame);
    if (!symbolName && showsCheckerboard) drawCheckerboard(painter, content);
    if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(content, image);
    } else if (symbolName && ui::SystemSymbols::lookup(*symbolName)) {
        const QPixmap symbol = ui::symbolImage(*symbolName, 14).pixmap(14, 14);
        painter.drawPixmap(QPointF(frame.center().x() - 7, frame.center().y() - 7), symbol);
    }
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(content.adjusted(-0.5, -0.5, 0.5, 0.5));
    if (isCrossedOut) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 59, 48), 2));
        painter.drawLine(content.topLeft(), content.bottomRight());
        painter.drawLine(content.topRight(), content.bottomLeft());
    }
    if (isTarget) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(frame);
    }
}

} // namespace tavrin::layers
