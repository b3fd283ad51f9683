#pragma once
// A layer transfer of the document model as the drag source carries it, and
// the drag source's view of the process's transfer store: the layer dragged
// out of a canvas is the document's own captured copy.
//
// Thread safety: main thread only.
#include "UI/Canvas/LayerDragSource.h"

#include <memory>

namespace tavrin::core {
class LayerTransferStore;
struct LayerTransfer;
} // namespace tavrin::core

namespace tavrin::ui {

/// The transfer for a drag; renders its image only when asked.
std::shared_ptr<const LayerDragTransfer> dragTransfer(core::LayerTransfer transfer);
/// The store's adapter, one per store for the life of the process.
LayerDragStore& dragStore(core::LayerTransferStore& store);

} // namespace tavrin::ui
