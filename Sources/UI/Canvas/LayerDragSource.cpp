#include "UI/Canvas/LayerDragSource.h"

#include "Core/IO/LayerTransfer.h"
#include "Core/IO/LayerTransferPasteboard.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace tavrin::ui {

LayerDragSource::LayerDragSource() : store_(&core::LayerTransferStore::shared())
{
    startSession = [this](Session& s) {
        auto* drag = new QDrag(s.view);
        drag->setMimeData(s.item.release());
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

std::unique_ptr<QMimeData> LayerDragSource::prepare(const core::LayerTransfer& transfer,
                                                    core::LayerTransferStore& store)
{
    store_ = &store;
    (void)store.begin(transfer);
    activeToken_ = transfer.token;
    return core::LayerTransferPasteboard::item(transfer);
}

QRectF LayerDragSource::dragFrame(const QRectF& anchor)
{
    if (anchor.width() < 1 || anchor.height() < 1) {
        const QRectF n = anchor.normalized();
        return QRectF(n.left() - 80, n.top() - 80, 160, 160);
    }
    return anchor;
}

bool LayerDragSource::begin(const core::LayerTransfer& transfer, QWidget* view, const QRectF& anchorInView,
                            core::LayerTransferStore& store)
{
    Session s;
    s.view = view;
    s.item = prepare(transfer, store);
    s.frame = dragFrame(anchorInView);
    if (auto preview = previewImage(transfer, s.frame.size())) s.image = std::move(preview->image);
    return startSession ? startSession(s) : false;
}

std::optional<LayerDragSource::Preview> LayerDragSource::previewImage(const core::LayerTransfer& transfer,
                                                                      QSizeF fitting)
{
    std::optional<QImage> image = core::LayerTransferProvider::image(transfer);
    if (!image || image->isNull()) return std::nullopt;
    const double w = image->width(), h = image->height();
    const double m = std::max(w, h);
    const double s = (m > 1 && previewMaxSide / m < 1) ? previewMaxSide / m : 1;
    const QSizeF size = (fitting.width() > 1 && fitting.height() > 1) ? fitting : QSizeF(w * s, h * s);
    return Preview{std::move(*image), size};
}

void LayerDragSource::endDrag()
{
    if (activeToken_) store_->end(*activeToken_);
    activeToken_.reset();
    ++endedCount_;
}

} // namespace tavrin::ui
