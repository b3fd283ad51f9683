// Cut: not in this build yet; the command reports so instead of doing nothing.
#include "App/Clipboard.h"

#include "Core/Support/CoreErrors.h"

namespace tavrin::app::Clipboard {

core::Task<void> cut(core::CommandContext&)
{
    throw core::EditError::unsupported("core.cut");
    co_return;
}

core::Task<void> replayCut(core::ActionStepContext&)
{
    throw core::EditError::unsupported("core.cut");
    co_return;
}

} // namespace tavrin::app::Clipboard
