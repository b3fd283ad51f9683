#pragma once
// Inserting a dropped or pasted layer transfer into a document, as one step
// of the edit that calls it.
//
// Thread safety: main thread only.
#include "Core/IO/LayerTransfer.h"
#include "Core/Support/Task.h"

#include <optional>

namespace tavrin::core {

class EditContext;

namespace LayerTransferInsert {

/// Inserts the transfer (cut to its selection) above the active layer, or on
/// top without one, with its content bounds' origin at `origin(...)`, keeping
/// its pixel size and converting it into the document's colour profile. The
/// memory check is asked first; its refusal and the insertion's errors pass
/// on, and the caller's edit then leaves the document as it was.
Task<void> perform(LayerTransfer transfer, std::optional<PointF> dropPoint, bool centered, DocumentState& state,
                   EditContext& context);

} // namespace LayerTransferInsert

} // namespace tavrin::core
