// Drawing a frame layer: the placed picture under its placement, clipped to
// the frame (with rounded corners) and to the canvas, converted into the
// document's colour space. It needs the edit context and the source picture
// cache, so it lives here rather than beside the rest of the handler.
#include "Core/IO/QtColorSpace.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/FrameLayerHandler.h"
#include "Core/IO/SourceImageCache.h"
#include "Core/Support/MainThread.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tavrin::core {

namespace {

/// The picture in the document's colour space, in half floats so that colours
/// outside the document's gamut are kept rather than clipped at 8 bits.
QImage inDocumentSpace(const QImage& picture, const QColorSpace& target)
{
    QColorSpace from = picture.colorSpace();
    if (!from.isValid()) from = QColorSpace(QColorSpace::SRgb);
    if (from == target) return picture;
    QImage converted = picture.convertToFormat(QImage::Format_RGBA16FPx4_Premultiplied);
    if (converted.isNull()) return converted;
    converted.setColorSpace(from);
    converted.convertToColorSpace(target);
    return converted;
}

/// The part of the picture that can reach `region` under `placement`, already
/// reduced towards its drawn size: converting and resampling then cost what
/// the frame shows rather than the whole picture, and strong reductions are
/// filtered rather than point-sampled. `source` receives the part's rectangle
/// in picture pixels; a null image when nothing of the picture is visible.
QImage visiblePart(const QImage& picture, const QTransform& placement, const PixelRect& region, QRect& source)
{
    bool invertible = false;
    const QTransform inverse = placement.inverted(&invertible);
    if (!invertible) return {};
    const QRectF area(double(region.x), double(region.y), double(region.width), double(region.height));
    // Two pixels of margin keep the filter's neighbours at the part's edges.
    source = inverse.mapRect(area).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(picture.rect());
    if (source.isEmpty()) return {};
    QImage part = source == picture.rect() ? picture : picture.copy(source);
    const double sx = std::hypot(placement.m11(), placement.m12());
    const double sy = std::hypot(placement.m21(), placement.m22());
    const int width = std::max(1, int(std::ceil(source.width() * std::min(1.0, sx))));
    const int height = std::max(1, int(std::ceil(source.height() * std::min(1.0, sy))));
    if (width < source.width() / 2 || height < source.height() / 2)
        part = part.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return part;
}

} // namespace

Task<TileGrid> FrameLayerHandler::rasterize(OpaqueContent content, CanvasInfo canvas, EditContext& context) const
{
    assertMainThread();
    const FrameContent frame = decode(content);
    TileGrid empty(TileFormat::rgba16Float);

    const std::optional<PixelRect> inside = canvas.rect().intersection(frame.rect);
    if (!inside || inside->width < 1 || inside->height < 1) co_return empty;
    const PixelRect region = *inside;
    if (!frame.sourceID) co_return empty;
    const std::optional<DocumentSource> source = context.source(*frame.sourceID);
    if (!source) co_return empty;
    const std::optional<QImage> picture = SourceImageCache::shared().image(*source);
    if (!picture || picture->isNull()) co_return empty;

    context.ensureAvailable(EditContext::layerBytes(region));

    const PixelRect rect = frame.rect;
    const double radius =
        std::min(frame.cornerRadius, double(std::min(rect.width, rect.height)) / 2);
    const FrameTransform placement = frame.placement;
    const QColorSpace space = qtColorSpace(canvas.profile);
    QImage image = *picture;
    EditContext::DrawFunction draw = [image, rect, radius, placement, space, region](QPainter& painter) {
        const QTransform toDocument(placement.a, placement.b, placement.c, placement.d, placement.tx, placement.ty);
        QRect source;
        const QImage part = visiblePart(image, toDocument, region, source);
        if (part.isNull()) return;
        const QImage converted = inDocumentSpace(part, space);
        if (converted.isNull()) return;
        painter.save();
        const QRectF bounds(double(rect.x), double(rect.y), double(rect.width), double(rect.height));
        // The frame rectangle lies on whole pixels, so a plain clip is exact.
        painter.setClipRect(bounds, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.save();
        // The placement maps the picture's top-left pixel grid (y down) into
        // the document, which is the painter's own orientation.
        painter.setTransform(toDocument, true);
        painter.drawImage(QRectF(source), converted);
        painter.restore();
        if (radius > 0.5) {
            // Rounded corners are cut afterwards with coverage, so their edges
            // are smooth (a clip path would cut whole pixels only).
            QPainterPath corners;
            corners.setFillRule(Qt::OddEvenFill);
            corners.addRect(bounds);
            corners.addRoundedRect(bounds, radius, radius);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillPath(corners, Qt::black);
        }
        painter.restore();
    };
    RenderOptions options(RenderBlend::replace, std::nullopt, std::nullopt);
    options.respectTransparencyLock = false;
    TileGrid result = co_await context.draw(std::move(empty), region, std::move(options), std::move(draw));
    co_return result;
}

} // namespace tavrin::core
