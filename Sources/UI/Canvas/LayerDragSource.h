#pragma once
// Drags a layer out of its document window, onto another window or into
// another application. While a drag runs, the layer is registered in a
// transfer store under its token; the dragged item is the transfer's
// clipboard item (the token under the private layer-transfer type, which a
// receiving window resolves through the store, and PNG and TIFF rendered on
// demand for other applications). However the drag ends, the layer leaves
// the store.
//
// Thread safety: main thread only.
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMimeData;
class QWidget;

namespace tavrin::core {
class LayerTransferStore;
struct LayerTransfer;
} // namespace tavrin::core

namespace tavrin::ui {

class LayerDragSource {
public:
    /// The longest side of a drag image made at the layer's own size.
    static constexpr double previewMaxSide = 320.0;

    /// A drag about to start: the item, its frame in view coordinates and its image.
    struct Session {
        QWidget* view = nullptr;
        /// Whoever starts the session takes it; an item left here goes with the session.
        std::unique_ptr<QMimeData> item;
        QRectF frame;
        std::optional<QImage> image;
    };

    static LayerDragSource& shared();

    /// Starts the platform drag; replaceable for automated runs. Answers
    /// whether a session started. The default runs a Qt drag to its end and
    /// then calls `endDrag`.
    std::function<bool(Session&)> startSession;

    /// Registers the transfer in `store`, builds its item and starts the drag
    /// from the anchor (view coordinates); an anchor under one point wide or
    /// high becomes a 160 × 160 square centred on its origin.
    bool begin(const core::LayerTransfer& transfer, QWidget* view, const QRectF& anchorInView,
               core::LayerTransferStore& store);
    /// Registers the transfer and returns its item, for callers that start the drag themselves.
    std::unique_ptr<QMimeData> prepare(const core::LayerTransfer& transfer, core::LayerTransferStore& store);
    /// The drag image: the rendered layer shown at `fitting` when both its
    /// sides are above 1, else at its own size scaled down to 320 at most.
    struct Preview {
        QImage image;
        QSizeF displaySize;
    };
    static std::optional<Preview> previewImage(const core::LayerTransfer& transfer, QSizeF fitting);
    /// Drags offer copying only, inside the application and out of it.
    static Qt::DropActions allowedActions() { return Qt::CopyAction; }

    /// The drag ended, dropped or cancelled: the layer leaves the store.
    void endDrag();
    const std::optional<std::string>& activeTransferToken() const { return activeToken_; }
    std::int64_t endedCount() const { return endedCount_; }

    /// The drag frame for an anchor.
    static QRectF dragFrame(const QRectF& anchor);

private:
    LayerDragSource();

    core::LayerTransferStore* store_;
    std::optional<std::string> activeToken_;
    std::int64_t endedCount_ = 0;
};

} // namespace tavrin::ui
