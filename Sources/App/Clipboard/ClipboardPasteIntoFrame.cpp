// Paste into frame: the picture on the pasteboard becomes the source of the
// active placeholder frame, as one step.
#include "App/Clipboard/Clipboard.h"

#include "App/AppStrings.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"
#include "Core/Support/Pasteboard.h"

#include <vector>

namespace tavrin::app::Clipboard {

using namespace core;

namespace {

Task<DocumentSource> pastedSource(QByteArray data)
{
    // Reading the header still means parsing foreign bytes: not on the main thread.
    auto read = [data = std::move(data), name = pastedLayerName()] {
        return DocumentSource::make(std::vector<std::uint8_t>(data.begin(), data.end()), name);
    };
    co_return co_await runOffMain(std::move(read));
}

Task<void> placeInFrame(DocumentSource source, LayerID layer, DocumentState& state, EditContext& edit)
{
    co_await FrameEditing::setSource(std::move(source), layer, state, edit, false);
}

LocalizedString placedInFrame(const DocumentState& state, const LayerID& layer)
{
    const LayerNode* node = state.findNode(layer);
    return CoreStrings::r("frame.drop.intoFrame", "Placed in frame “%@”", {node ? node->name : std::string()});
}

} // namespace

Task<void> pasteIntoFrame(CommandContext& context, LayerID layer, Pasteboard& pasteboard,
                          std::shared_ptr<const RecordedCommand> recording)
{
    DocumentEditing* document = context.document();
    if (!document) co_return;
    std::optional<QByteArray> data = imageData(pasteboard);
    if (!data) co_return;
    bool filled = false;
    try {
        filled = FrameEditing::require(layer, document->state()).isFilled();
    } catch (const std::exception&) {
        // Counted as empty; the edit below then says what is wrong with the layer.
    }
    DocumentSource source = co_await pastedSource(std::move(*data));
    document = context.document();
    if (!document) co_return;

    const LocalizedString title = filled ? AppStrings::r("history.pasteIntoFrame", "Image Replaced in Frame")
                                         : FrameEditing::title(FrameEditing::Action::place);
    DocumentEditing::Body body = [source = std::move(source), layer](DocumentState& state, EditContext& edit) {
        return placeInFrame(source, layer, state, edit);
    };
    const std::optional<std::string> symbol = "photo.badge.plus";
    co_await document->perform(title, symbol, HistoryKind::edit, 0, std::move(recording), std::move(body));
    document = context.document();  // the window may have gone meanwhile
    if (!document) co_return;
    const LocalizedString message = placedInFrame(document->state(), layer);
    context.showHUD(message);
    context.announce(message.resolved());
}

std::optional<LayerID> activeEditableFrame(CommandContext& context)
{
    DocumentEditing* document = context.document();
    if (!document) return std::nullopt;
    const DocumentState& state = document->state();
    if (!state.activeLayerID || !FrameEditing::isEditable(*state.activeLayerID, state)) return std::nullopt;
    return state.activeLayerID;
}

Task<void> replayPasteIntoFrame(ActionStepContext& step)
{
    Pasteboard& pasteboard = AutomationEnvironment::pasteboard();
    std::optional<QByteArray> data = imageData(pasteboard);
    if (!data) throw EditError::unsupported(emptyClipboardText());
    // The recorded target plays no part: the frame is whatever is active now.
    const FrameEditing::PasteRoute route = FrameEditing::pasteRoute(step.state, true);
    if (!route.frame) {
        co_await replayPaste(step, false, &pasteboard);
        step.note(replayFallbackNote(route.reason));
        co_return;
    }
    const LayerID layer = *route.frame;
    DocumentSource source = co_await pastedSource(std::move(*data));
    auto place = [source = std::move(source), layer](DocumentState& state, EditContext& edit) {
        return placeInFrame(source, layer, state, edit);
    };
    co_await step.update(std::move(place));
    step.note(placedInFrame(step.state, layer).resolved());
}

std::string replayFallbackNote(FrameEditing::PasteReason reason)
{
    switch (reason) {
    case FrameEditing::PasteReason::frameOccupied:
        return AppStrings::s("replay.pasteIntoFrame.occupied",
                         "The active frame already holds an image – pasted as a new layer");
    case FrameEditing::PasteReason::locked:
        return AppStrings::s("replay.pasteIntoFrame.locked", "The active frame is locked – pasted as a new layer");
    case FrameEditing::PasteReason::hidden:
        return AppStrings::s("replay.pasteIntoFrame.hidden", "The active frame is hidden – pasted as a new layer");
    case FrameEditing::PasteReason::notAFrame:
    case FrameEditing::PasteReason::noImageData: break;
    }
    return AppStrings::s("replay.pasteIntoFrame.noFrame", "No frame is active – pasted as a new layer");
}

} // namespace tavrin::app::Clipboard
