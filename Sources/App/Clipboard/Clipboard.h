#pragma once
// Copy, copy merged, cut and the three pastes over the clipboard.
//
// A copy puts the copied region of one layer (or of the visible composite) on
// the pasteboard as PNG, offers TIFF to programs that ask for it, and adds the
// private paste origin "local.tavrin.paste-origin": the document position of
// the region's top-left pixel as "x,y". Paste inserts the picture on the
// pasteboard as a new layer centred on the canvas, paste in place at its
// origin, and paste into frame fills the active placeholder frame.
//
// Recorded steps carry no pixels: every replay reads or writes the pasteboard
// of the moment. A step a command records travels with its own edit, so a
// command that fails or stops early leaves nothing behind for a later,
// unrelated edit to record.
//
// Copied pictures are encoded, and pasted ones decoded, on worker threads.
//
// The command table (FoundationCommands) only wires its entries to these
// functions, one file per command: ClipboardCopy.cpp, ClipboardCut.cpp,
// ClipboardPaste.cpp and ClipboardPasteIntoFrame.cpp.
//
// Thread safety: main thread only; the operations resume on the main thread.
#include "Core/Editing/FrameEditing.h"
#include "Core/IO/ImportedDocument.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Task.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QImage;

namespace tavrin::core {
class ActionStepContext;
class CommandContext;
class EditContext;
class OffscreenRenderer;
class Pasteboard;
class RecordedTarget;
struct RecordedCommand;
} // namespace tavrin::core

namespace tavrin::app::Clipboard {

/// The private pasteboard type of the paste origin.
inline constexpr const char* originType = "local.tavrin.paste-origin";

/// A document position: the top-left pixel of a copied region.
struct PasteOrigin {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const PasteOrigin&) const = default;
};

/// What a paste reads: the decoded picture and, for paste in place, its origin.
struct PastedImage {
    core::ImportedDocument document;
    std::optional<PasteOrigin> origin;
};

// ---------------------------------------------------------------- writing

/// Copies the active layer (or the visible composite when `merged`) of the
/// context's document to the run's pasteboard; nothing without a document.
core::Task<void> copy(core::CommandContext& context, bool merged);
/// Copies the active layer, then clears the copied pixels as one history
/// entry "Cut". A failed copy clears nothing; a failed clear (locked, hidden
/// or missing layer) leaves the copy on the pasteboard and adds no entry.
core::Task<void> cut(core::CommandContext& context);
/// The worker of every copy: `layer` (the state's active layer when none)
/// or, when `merged`, the visible composite, inside the selection bounds (the
/// canvas without a selection) and masked by the selection's coverage.
/// EditError::noActiveLayer without a layer to copy, EditError::emptySelection
/// when the selection misses the canvas; nothing is written then, nor when no
/// PNG can be made.
core::Task<void> writeToPasteboard(core::DocumentState state, const core::OffscreenRenderer& renderer, bool merged,
                                   std::optional<core::LayerID> layer, core::Pasteboard& to);
/// The image with every pixel weighed by the grey mask of the same size
/// (white keeps, black removes, grey keeps partly); none when the sizes differ
/// or no image can be made.
std::optional<QImage> masked(const QImage& image, const QImage& mask);
/// Clears the selected pixels of the layer's editable grid inside an edit:
/// transparent on colour pixels, black on a mask, mixed by the selection's
/// coverage. The errors of EditContext::editableGrid pass on.
core::Task<void> clearPixels(core::LayerID layer, core::DocumentState& state, core::EditContext& edit);
/// Appends a step without parameters to the document's recording while it records.
void noteInRecording(core::CommandContext& context, const std::string& commandID, const core::RecordedTarget& target);
core::Task<void> replayCopy(core::ActionStepContext& step, bool merged);
core::Task<void> replayCut(core::ActionStepContext& step);

// ---------------------------------------------------------------- reading

/// Whether the pasteboard offers a picture that can be read.
bool hasImage(const core::Pasteboard& pasteboard);
/// The bytes of the picture on the pasteboard, or none.
std::optional<QByteArray> imageData(const core::Pasteboard& pasteboard);
/// The origin a paste-origin text names: exactly two signed decimal integers
/// once the text is split at commas, empty pieces and unreadable pieces dropped.
std::optional<PasteOrigin> parseOrigin(std::string_view text);
/// The localized "the clipboard holds no image", carried by the unsupported
/// error of a replay that finds nothing to paste.
std::string emptyClipboardText();
/// The localized name of a pasted layer, "Pasted Layer".
std::string pastedLayerName();
/// The picture on the pasteboard decoded on a worker thread (and the origin
/// when `inPlace`); none without a picture. ImportError for data that cannot
/// be read or is too large.
core::Task<std::optional<PastedImage>> readFromPasteboard(bool inPlace, core::Pasteboard& pasteboard);
/// Pastes into the context's document as one history entry recorded as
/// `commandID`; nothing without a document or a picture. A plain paste whose
/// active layer is an empty, editable frame fills the frame instead.
core::Task<void> paste(core::CommandContext& context, bool inPlace, std::string commandID,
                       core::Pasteboard& pasteboard);
/// The edit body of a paste: inserts the picture above the active layer (on
/// top without one), centred, or at its origin when it has one.
core::Task<void> insertPasted(PastedImage pasted, core::DocumentState& state, core::EditContext& edit);
/// The replay of paste and paste in place on the step's working state; the
/// run's pasteboard when none is given. EditError::unsupported carrying "the
/// clipboard holds no image" when there is nothing to paste.
core::Task<void> replayPaste(core::ActionStepContext& step, bool inPlace, core::Pasteboard* pasteboard);

// ---------------------------------------------------------------- frames

/// Sets the picture as the frame's source as one history entry; nothing
/// without a document or a picture. `recording` travels with that entry.
core::Task<void> pasteIntoFrame(core::CommandContext& context, core::LayerID layer, core::Pasteboard& pasteboard,
                                std::shared_ptr<const core::RecordedCommand> recording);
/// The active layer when it is an editable frame (filled or not).
std::optional<core::LayerID> activeEditableFrame(core::CommandContext& context);
core::Task<void> replayPasteIntoFrame(core::ActionStepContext& step);
/// The run report's note when a replayed paste into frame became a new layer.
std::string replayFallbackNote(core::FrameEditing::PasteReason reason);

} // namespace tavrin::app::Clipboard
