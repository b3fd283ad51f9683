#pragma once
// Drags a layer out of its document window, onto another window or into
// another application. While a drag runs, the layer is registered in a
// transfer store under its token; the dragged item carries that token under
// the private type "local.tavrin.layer-transfer" (which a receiving window
// resolves through the store) and PNG and TIFF data rendered on demand for
// other applications. However the drag ends, the layer leaves the store.
//
// Thread safety: main thread only.
#include "Core/Support/Geometry.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMimeData;
class QWidget;

namespace tavrin::ui {

/// A layer being carried between documents, as far as dragging needs it.
class LayerDragTransfer {
public:
    virtual ~LayerDragTransfer() = default;
    /// The identifier under which the store holds it.
    virtual std::string token() const = 0;
    /// The layer's content rectangle in document pixels.
    virtual core::PixelRect contentBounds() const = 0;
    /// 8-bit RGBA pixels of the layer, or none when it cannot be rendered.
    virtual std::optional<QImage> renderImage() const = 0;
};

/// Where live transfers are registered while they are dragged.
class LayerDragStore {
public:
    virtual ~LayerDragStore() = default;
    virtual std::string begin(std::shared_ptr<const LayerDragTransfer> transfer) = 0;
    virtual void end(const std::string& token) = 0;
};

class LayerDragSource {
public:
    /// The longest side of a drag image made at the layer's own size.
    static constexpr double previewMaxSide = 320.0;
    static constexpr const char* layerTransferType = "local.tavrin.layer-transfer";

    /// A drag about to start: the item, its frame in view coordinates and its image.
    struct Session {
        QWidget* view = nullptr;
        QMimeData* item = nullptr;  ///< owned by whoever starts the session
        QRectF frame;
        std::optional<QImage> image;
    };

    static LayerDragSource& shared();

    /// Starts the platform drag; replaceable for automated runs. Answers
    /// whether a session started. The default runs a Qt drag to its end and
    /// then calls `endDrag`.
    std::function<bool(Session&)> startSession;

    /// Registers the transfer, builds the item and starts the drag from the
    /// anchor (view coordinates); an anchor under one point wide or high
    /// becomes a 160 × 160 square centred on its origin.
    bool begin(std::shared_ptr<const LayerDragTransfer> transfer, QWidget* view, const QRectF& anchorInView,
               LayerDragStore& store);
    /// Registers the transfer and returns its item, for callers that start the drag themselves.
    QMimeData* prepare(std::shared_ptr<const LayerDragTransfer> transfer, LayerDragStore& store);
    /// The drag image: the rendered layer shown at `fitting` when both its
    /// sides are above 1, else at its own size scaled down to 320 at most.
    struct Preview {
        QImage image;
        QSizeF displaySize;
    };
    static std::optional<Preview> previewImage(const LayerDragTransfer& transfer, QSizeF fitting);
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
    static QMimeData* makeItem(std::shared_ptr<const LayerDragTransfer> transfer);

    LayerDragStore* store_ = nullptr;
    std::optional<std::string> activeToken_;
    std::int64_t endedCount_ = 0;
};

} // namespace tavrin::ui
