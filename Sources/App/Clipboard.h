#pragma once
// Copying and pasting through the desktop clipboard: what the clipboard
// commands of the Edit menu do when run from a window and when their
// recorded steps are replayed. The command table (FoundationCommands) only
// wires its entries to these functions; everything the clipboard does lives
// behind them, one file per command: ClipboardCut.cpp, ClipboardCopy.cpp,
// ClipboardPaste.cpp and ClipboardPasteIntoFrame.cpp.
//
// Thread safety: main thread only; the asynchronous functions resume on the
// main thread.
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace tavrin::core {
class ActionStepContext;
class CommandContext;
class Pasteboard;
class RecordedTarget;
struct RecordedCommand;
} // namespace tavrin::core

namespace tavrin::app::Clipboard {

/// Copies the selected pixels of the active layer and clears them as one step.
core::Task<void> cut(core::CommandContext& context);
core::Task<void> replayCut(core::ActionStepContext& context);

/// Copies the active layer (or, merged, the visible image) within the
/// selection. Commits nothing.
core::Task<void> copy(core::CommandContext& context, bool merged);
/// Appends the copy's step to the document's recording while one runs.
void noteInRecording(core::CommandContext& context, const std::string& commandID, const core::RecordedTarget& target);
core::Task<void> replayCopy(core::ActionStepContext& context, bool merged);

/// Pastes the pasteboard's image as a new layer, centred or at its copied origin.
core::Task<void> paste(core::CommandContext& context, bool inPlace, std::string commandID,
                       core::Pasteboard& pasteboard);
/// `pasteboard` null: the pasteboard of this run.
core::Task<void> replayPaste(core::ActionStepContext& context, bool inPlace, core::Pasteboard* pasteboard);

/// The active layer when it is a frame that a pasted image may fill.
std::optional<core::LayerID> activeEditableFrame(core::CommandContext& context);
/// Fills the frame with the pasteboard's image; `recording` goes with the step.
core::Task<void> pasteIntoFrame(core::CommandContext& context, core::LayerID layer, core::Pasteboard& pasteboard,
                                std::shared_ptr<const core::RecordedCommand> recording);
core::Task<void> replayPasteIntoFrame(core::ActionStepContext& context);

} // namespace tavrin::app::Clipboard
