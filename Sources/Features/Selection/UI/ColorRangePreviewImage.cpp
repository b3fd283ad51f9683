#include "Features/Selection/UI/ColorRangePreviewImage.h"

#include <QPainter>

#include <climits>

namespace tavrin::selection::ColorRangePreviewImage {

namespace {

bool previewFits(const std::vector<std::uint8_t>& match, std::int64_t width, std::int64_t height)
{
    // QImage sides are ints; a larger picture cannot be made.
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) return false;
    return match.size() == std::size_t(width) * std::size_t(height);
}

} // namespace

std::optional<QImage> grayscale(const std::vector<std::uint8_t>& match, std::int64_t width, std::int64_t height)
{
    if (!previewFits(match, width, height)) return std::nullopt;
    QImage image(int(width), int(height), QImage::Format_Grayscale8);
    if (image.isNull()) return std::nullopt;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        const std::uint8_t* in = match.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < image.width(); ++x) row[x] = in[x] != 0 ? 255 : 0;
    }
    return image;
}

std::optional<QImage> redMask(const QImage* base, const std::vector<std::uint8_t>& match, std::int64_t width,
                              std::int64_t height)
{
    if (!previewFits(match, width, height)) return std::nullopt;
    QImage image(int(width), int(height), QImage::Format_RGBX8888);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::white);
    if (base && !base->isNull()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, image.width(), image.height()), *base);
    }
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        const std::uint8_t* in = match.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < image.width(); ++x) {
            if (in[x] != 0) continue;
            uchar* p = row + x * 4;
            p[0] = uchar(128 | (p[0] >> 1));
            p[1] = uchar(p[1] >> 1);
            p[2] = uchar(p[2] >> 1);
        }
    }
    return image;
}

} // namespace tavrin::selection::ColorRangePreviewImage
