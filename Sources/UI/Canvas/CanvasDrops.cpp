// Layers carried out of and onto the canvas. A layer leaves the window when
// the tool hands one over as the pointer leaves; a layer dragged over the
// canvas shows where it would land, and the drop goes to the application,
// which inserts it.
#include "UI/Canvas/CanvasDrops.h"

#include "Core/IO/LayerTransfer.h"
#include "Core/IO/LayerTransferPasteboard.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasOverlayView.h"

#include <cmath>
#include <map>
#include <variant>

namespace tavrin::ui {

using namespace tavrin::core;

namespace {

class TransferForDrag final : public LayerDragTransfer {
public:
    explicit TransferForDrag(LayerTransfer transfer) : transfer(std::move(transfer)) {}
    std::string token() const override { return transfer.token; }
    PixelRect contentBounds() const override { return transfer.contentBounds; }
    std::optional<QImage> renderImage() const override { return LayerTransferProvider::image(transfer); }

    const LayerTransfer transfer;
};

class StoreForDrag final : public LayerDragStore {
public:
    explicit StoreForDrag(LayerTransferStore& store) : store_(store) {}
    std::string begin(std::shared_ptr<const LayerDragTransfer> transfer) override
    {
        if (const auto* own = dynamic_cast<const TransferForDrag*>(transfer.get())) return store_.begin(own->transfer);
        // Only the document's own transfers can be inserted elsewhere; anything
        // else travels by its token and resolves to nothing on arrival.
        return transfer ? transfer->token() : std::string();
    }
    void end(const std::string& token) override { store_.end(token); }

private:
    LayerTransferStore& store_;
};

} // namespace

std::shared_ptr<const LayerDragTransfer> dragTransfer(LayerTransfer transfer)
{
    return std::make_shared<TransferForDrag>(std::move(transfer));
}

LayerDragStore& dragStore(LayerTransferStore& store)
{
    static std::map<LayerTransferStore*, std::unique_ptr<StoreForDrag>> adapters;
    auto& adapter = adapters[&store];
    if (!adapter) adapter = std::make_unique<StoreForDrag>(store);
    return *adapter;
}

// ------------------------------------------------------------ the controller's part

std::shared_ptr<LayerTransfer> CanvasController::layerTransferOnLeavingCanvas(const PointerEvent& event)
{
    if (!isPointerDown_ || guideDrag_ || hasBufferedPointerEvents() || isTornDown_) return nullptr;
    Tool* tool = currentTool();
    if (!tool) return nullptr;
    std::shared_ptr<LayerTransfer> transfer = tool->layerTransferOnLeavingCanvas(event, *this);
    if (!transfer) return nullptr;
    // The gesture becomes the drag: the tool sees no release.
    finishPointerSequence();
    return transfer;
}

bool CanvasController::updateLayerTransferPreview(const std::string& token, PointF point, bool centered)
{
    const std::optional<LayerTransfer> transfer =
        layerTransferStore ? layerTransferStore->transfer(token) : std::nullopt;
    if (!transfer) {
        // The drag has ended elsewhere.
        clearLayerTransferPreview();
        return false;
    }
    const DocumentState& state = session_->state();
    if (std::holds_alternative<LayerTransferInsert::Blocked>(LayerTransferInsert::target(point, state))) {
        clearLayerTransferPreview();
        return false;
    }
    const auto [x, y] = LayerTransferInsert::origin(*transfer, point, centered, state.canvas);
    const PointF a = viewport_.viewPoint({double(x), double(y)});
    const PointF b = viewport_.viewPoint(
        {double(x + transfer->contentBounds.width), double(y + transfer->contentBounds.height)});
    const QRectF rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    if (!container_) return true;
    QPainterPath path;
    path.addRect(rect);
    container_->overlay()->dropPreviewLayer.path = path;
    container_->overlay()->update();
    return true;
}

void CanvasController::clearLayerTransferPreview()
{
    if (!container_) return;
    container_->overlay()->dropPreviewLayer.path = QPainterPath();
    container_->overlay()->update();
}

void CanvasController::endLayerTransferHover()
{
    clearLayerTransferPreview();
    if (onLayerTransferHoverEnded) onLayerTransferHoverEnded();
}

std::optional<QRectF> CanvasController::layerTransferPreviewRect() const
{
    if (!container_ || container_->overlay()->dropPreviewLayer.path.isEmpty()) return std::nullopt;
    return container_->overlay()->dropPreviewLayer.path.boundingRect();
}

bool CanvasController::dropLayerTransfer(const std::string& token, PointF point, bool centered)
{
    const std::optional<LayerTransfer> transfer =
        layerTransferStore ? layerTransferStore->transfer(token) : std::nullopt;
    if (!transfer) {
        if (container_) showHUD(LayerTransferInsert::gone());
        return false;
    }
    clearLayerTransferPreview();
    // The application inserts the layer and makes its own checks.
    return onLayerTransferDrop ? onLayerTransferDrop(*transfer, point, centered) : false;
}

} // namespace tavrin::ui
