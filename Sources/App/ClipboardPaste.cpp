// Paste and paste in place: not in this build yet; the commands report so.
#include "App/Clipboard.h"

#include "Core/Support/CoreErrors.h"

namespace tavrin::app::Clipboard {

core::Task<void> paste(core::CommandContext&, bool, std::string commandID, core::Pasteboard&)
{
    throw core::EditError::unsupported(std::move(commandID));
    co_return;
}

core::Task<void> replayPaste(core::ActionStepContext&, bool inPlace, core::Pasteboard*)
{
    throw core::EditError::unsupported(inPlace ? "core.pasteInPlace" : "core.paste");
    co_return;
}

} // namespace tavrin::app::Clipboard
