#include "Core/Editing/LayerTransferInsertion.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Support/MainThread.h"

namespace tavrin::core::LayerTransferInsert {

Task<void> perform(LayerTransfer transfer, std::optional<PointF> dropPoint, bool centered, DocumentState& state,
                   EditContext& context)
{
    assertMainThread();
    const LayerTransfer cut = cutToSelection(std::move(transfer));
    context.ensureAvailable(cut.estimatedBytes());
    const auto [x, y] = origin(cut, dropPoint, centered, state.canvas);
    const PointF offset{double(x - cut.contentBounds.x), double(y - cut.contentBounds.y)};
    const LayerTreePosition position =
        state.activeLayerID && state.findNode(*state.activeLayerID) ? LayerTreePosition::above(*state.activeLayerID)
                                                                     : LayerTreePosition::top();
    co_await DocumentSession::insert(cut.imported(), position, PlacementMode::atOrigin, offset, state, context);
}

} // namespace tavrin::core::LayerTransferInsert
