// Copy and copy merged: not in this build yet; the commands report so.
#include "App/Clipboard.h"

#include "Core/Support/CoreErrors.h"

namespace tavrin::app::Clipboard {

core::Task<void> copy(core::CommandContext&, bool merged)
{
    throw core::EditError::unsupported(merged ? "core.copyMerged" : "core.copy");
    co_return;
}

void noteInRecording(core::CommandContext&, const std::string&, const core::RecordedTarget&) {}

core::Task<void> replayCopy(core::ActionStepContext&, bool merged)
{
    throw core::EditError::unsupported(merged ? "core.copyMerged" : "core.copy");
    co_return;
}

} // namespace tavrin::app::Clipboard
