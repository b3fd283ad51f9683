#pragma once
// How a layer command or dialog tells its session which step to record: the
// step is handed over for the session's next commit while the command's work
// runs, and withdrawn when that work ends, however it ends. A command that
// committed nothing (a rename to the same name) or failed must not leave its
// step to a later, unrelated edit.
//
// Thread safety: main thread only.
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Support/Task.h"

#include <functional>
#include <memory>

namespace tavrin::layers {

/// Hands `document` (when it is a session) `command` for its next commit,
/// runs `perform`, then withdraws the step unless another has replaced it.
/// Errors of `perform` pass on unchanged.
core::Task<void> recordingNextCommit(core::DocumentEditing& document,
                                     std::shared_ptr<const core::RecordedCommand> command,
                                     std::function<core::Task<void>()> perform);

} // namespace tavrin::layers
