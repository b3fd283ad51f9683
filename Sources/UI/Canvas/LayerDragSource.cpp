#include "UI/Canvas/LayerDragSource.h"

#include <QBuffer>
#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>

namespace tavrin::ui {

namespace {

// The token right away; PNG and TIFF only when a receiver asks for them, since
// rendering a large layer is not free and most drops stay inside the program.
class LayerMimeData : public QMimeData {
public:
    explicit LayerMimeData(std::shared_ptr<const LayerDragTransfer> transfer) : transfer_(std::move(transfer))
    {
        setData(LayerDragSource::layerTransferType, QByteArray::fromStdString(transfer_->token()));
    }
    QStringList formats() const override
    {
        return {LayerDragSource::layerTransferType, "image/png", "image/tiff"};
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType meta) const override
    {
        if (type == "image/png" || type == "image/tiff") {
            const std::optional<QImage> image = transfer_->renderImage();
            if (!image) return {};
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image->save(&buffer, type == "image/png" ? "PNG" : "TIFF");
            return bytes;
        }
        return QMimeData::retrieveData(type, meta);
    }

private:
    std::shared_ptr<const LayerDragTransfer> transfer_;
};

} // namespace

LayerDragSource::LayerDragSource()
{
    startSession = [this](Session& s) {
        auto* drag = new QDrag(s.view);
        drag->setMimeData(s.item);
        if (s.image) {
            QPixmap pixmap = QPixmap::fromImage(s.image->scaled(s.frame.size().toSize(), Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation));
            drag->setPixmap(pixmap);
            drag->setHotSpot(QPoint(int(pixmap.width() / 2), int(pixmap.height() / 2)));
        }
        drag->exec(allowedActions(), Qt::CopyAction);
        endDrag();
        return true;
    };
}

LayerDragSource& LayerDragSource::shared()
{
    static LayerDragSource source;
    return source;
}

QMimeData* LayerDragSource::makeItem(std::shared_ptr<const LayerDragTransfer> transfer)
{
    return new LayerMimeData(std::move(transfer));
}

QMimeData* LayerDragSource::prepare(std::shared_ptr<const LayerDragTransfer> transfer, LayerDragStore& store)
{
    store_ = &store;
    (void)store.begin(transfer);
    activeToken_ = transfer->token();
    return makeItem(std::move(transfer));
}

QRectF LayerDragSource::dragFrame(const QRectF& anchor)
{
    if (anchor.width() < 1 || anchor.height() < 1) {
        const QRectF n = anchor.normalized();
        return QRectF(n.left() - 80, n.top() - 80, 160, 160);
    }
    return anchor;
}

bool LayerDragSource::begin(std::shared_ptr<const LayerDragTransfer> transfer, QWidget* view,
                            const QRectF& anchorInView, LayerDragStore& store)
{
    const auto keep = transfer;
    Session s;
    s.view = view;
    s.item = prepare(std::move(transfer), store);
    s.frame = dragFrame(anchorInView);
    if (auto preview = previewImage(*keep, s.frame.size())) s.image = preview->image;
    return startSession ? startSession(s) : false;
}

std::optional<LayerDragSource::Preview> LayerDragSource::previewImage(const LayerDragTransfer& transfer, QSizeF fitting)
{
    const std::optional<QImage> image = transfer.renderImage();
    if (!image || image->isNull()) return std::nullopt;
    const double w = image->width(), h = image->height();
    const double m = std::max(w, h);
    const double s = (m > 1 && previewMaxSide / m < 1) ? previewMaxSide / m : 1;
    const QSizeF size = (fitting.width() > 1 && fitting.height() > 1) ? fitting : QSizeF(w * s, h * s);
    return Preview{*image, size};
}

void LayerDragSource::endDrag()
{
    if (activeToken_ && store_) store_->end(*activeToken_);
    activeToken_.reset();
    ++endedCount_;
}

} // namespace tavrin::ui
