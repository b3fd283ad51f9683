#include "Features/Selection/Tools/SelectionCursors.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <map>

namespace tavrin::selection {

std::optional<QString> SelectionCursors::badge(SelectionModeOption mode)
{
    switch (mode) {
    case SelectionModeOption::add: return QStringLiteral("+");
    case SelectionModeOption::subtract: return QString(QChar(0x2212));
    case SelectionModeOption::intersect: return QString(QChar(0x00D7));
    case SelectionModeOption::newSelection: break;
    }
    return std::nullopt;
}

QCursor SelectionCursors::make(const std::optional<QString>& badge)
{
    const qreal ratio = qApp && QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1;
    QPixmap image(QSize(24, 24) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QLineF arms[] = {{8, 0.5, 8, 6}, {8, 10, 8, 15.5}, {0.5, 8, 6, 8}, {10, 8, 15.5, 8}};
        // White under black: the arms stay visible on any image, and the
        // centre between 6 and 10 stays open.
        for (const QLineF& arm : arms) {
            painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(arm);
            painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(arm);
        }
        if (badge) {
            QFont font;
            font.setPixelSize(11);
            font.setBold(true);
            const QFontMetricsF metrics(font);
            QPainterPath text;
            text.addText(QPointF(13, 10 + metrics.ascent()), font, *badge);
            painter.strokePath(text, QPen(Qt::white, 3));
            painter.fillPath(text, Qt::black);
        }
    }
    return QCursor(image, 8, 8);
}

const QCursor& SelectionCursors::cursor(SelectionModeOption mode)
{
    // Built on first request and kept for the run; main thread only.
    static std::map<SelectionModeOption, QCursor> cache;
    auto it = cache.find(mode);
    if (it == cache.end()) it = cache.emplace(mode, make(badge(mode))).first;
    return it->second;
}

} // namespace tavrin::selection
