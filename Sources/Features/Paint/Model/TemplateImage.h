#pragma once
// Thumbnails and previews of brush tips are "template" images: only their
// alpha counts, and a view paints them in its own colour (the text colour of
// a list, the highlight of a chosen entry).
//
// Thread safety: plain functions on values.
#include <QColor>
#include <QImage>

namespace tavrin::paint {

/// The image marked as a template (the mark travels with copies).
inline QImage markedAsTemplate(QImage image)
{
    if (!image.isNull()) image.setText(QStringLiteral("tavrin.template"), QStringLiteral("1"));
    return image;
}

inline bool isTemplateImage(const QImage& image)
{
    return image.text(QStringLiteral("tavrin.template")) == QStringLiteral("1");
}

/// The image's alpha in `colour`: how a view paints a template image.
inline QImage tintedTemplate(const QImage& image, const QColor& colour)
{
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < tinted.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < tinted.width(); ++x) {
            const int a = qAlpha(row[x]);
            row[x] = qRgba(colour.red() * a / 255, colour.green() * a / 255, colour.blue() * a / 255, a);
        }
    }
    return tinted;
}

} // namespace tavrin::paint
