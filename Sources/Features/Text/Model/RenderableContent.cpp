#include "Features/Text/Model/RenderableContent.h"

#include "Features/Text/TextStrings.h"

#include <QColorSpace>
#include <QPainter>

#include <cmath>
#include <limits>

namespace tavrin::text {

ContentModelError::ContentModelError(Kind kind, std::string typeID, std::int64_t version, const std::string& message)
    : core::Error(message), kind_(kind), typeID_(std::move(typeID)), version_(version)
{
}

ContentModelError ContentModelError::wrongType(std::string typeID)
{
    const std::string message = TextStrings::s(
        "text.error.wrongType", "The layer content “%@” cannot be read by the Text module.", {typeID});
    return ContentModelError(Kind::wrongType, std::move(typeID), 0, message);
}

ContentModelError ContentModelError::newerVersion(std::int64_t version)
{
    const std::string message =
        TextStrings::s("text.error.newerVersion",
                       "This layer was created with a newer version of Tavrin (content version %lld).", {version});
    return ContentModelError(Kind::newerVersion, {}, version, message);
}

std::optional<core::PixelRect> rasterRegion(const core::RectF& ink, const core::CanvasInfo& canvas)
{
    if (ink.isNull() || ink.isEmpty() || !std::isfinite(ink.minX()) || !std::isfinite(ink.maxY()))
        return std::nullopt;
    const core::PixelRect enclosing = core::PixelRect::enclosing(ink.insetBy(-1, -1));
    return enclosing.intersection(canvas.rect());
}

namespace ContentRaster {

namespace {
std::int64_t floorDivTile(std::int64_t v)
{
    const std::int64_t size = core::TileCoord::tileSize;
    return v >= 0 ? v / size : -((-v + size - 1) / size);
}
} // namespace

std::optional<Raster> image(const core::PixelRect& region, const QColorSpace& colorSpace,
                            const std::function<void(QPainter&)>& draw)
{
    if (region.isEmpty()) return std::nullopt;
    const std::int64_t size = core::TileCoord::tileSize;
    const std::int64_t firstColumn = floorDivTile(region.x), firstRow = floorDivTile(region.y);
    const std::int64_t lastColumn = floorDivTile(region.x + region.width - 1);
    const std::int64_t lastRow = floorDivTile(region.y + region.height - 1);
    const std::int64_t width = (lastColumn - firstColumn + 1) * size;
    const std::int64_t height = (lastRow - firstRow + 1) * size;
    if (width > std::numeric_limits<int>::max() / 8 || height > std::numeric_limits<int>::max()) return std::nullopt;
    QImage bitmap(int(width), int(height), QImage::Format_RGBA16FPx4_Premultiplied);
    if (bitmap.isNull()) return std::nullopt;
    bitmap.fill(Qt::transparent);
    if (colorSpace.isValid()) bitmap.setColorSpace(colorSpace);
    {
        QPainter painter(&bitmap);
        painter.translate(double(-firstColumn * size), double(-firstRow * size));
        painter.setClipRect(QRectF(double(region.x), double(region.y), double(region.width), double(region.height)));
        if (draw) draw(painter);
    }
    return Raster{std::move(bitmap), core::TileCoord::clamped(firstColumn, firstRow)};
}

} // namespace ContentRaster

} // namespace tavrin::text
