// Paste into frame: not in this build yet; no frame is offered, so the
// command stays disabled.
#include "App/Clipboard.h"

#include "Core/Support/CoreErrors.h"

namespace tavrin::app::Clipboard {

std::optional<core::LayerID> activeEditableFrame(core::CommandContext&)
{
    return std::nullopt;
}

core::Task<void> pasteIntoFrame(core::CommandContext&, core::LayerID, core::Pasteboard&,
                                std::shared_ptr<const core::RecordedCommand>)
{
    throw core::EditError::unsupported("core.pasteIntoFrame");
    co_return;
}

core::Task<void> replayPasteIntoFrame(core::ActionStepContext&)
{
    throw core::EditError::unsupported("core.pasteIntoFrame");
    co_return;
}

} // namespace tavrin::app::Clipboard
