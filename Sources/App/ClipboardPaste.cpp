// The reading side of the clipboard: paste, paste in place and paste into frame.
#include "App/Clipboard.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/IO/ClipboardImage.h"
#include "Core/IO/ImageImporter.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Localized.h"
#include "Core/Support/Parallel.h"
#include "Core/Support/Pasteboard.h"

#include <QMimeData>

#include <charconv>
#include <span>
#include <vector>

namespace tavrin::app::Clipboard {

using namespace core;

namespace {

std::span<const std::uint8_t> bytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())};
}

EditError clipboardEmpty()
{
    return EditError::unsupported(localized("App", "clipboard.empty", "the clipboard holds no image"));
}

/// A signed decimal integer: one optional leading sign, then digits only.
std::optional<std::int64_t> readInteger(std::string_view piece)
{
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty()) return std::nullopt;
    for (const char c : piece)
        if (c < '0' || c > '9') return std::nullopt;
    // Read with the sign so that the most negative value fits.
    const std::string text = (negative ? "-" : "") + std::string(piece);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Task<DocumentSource> pastedSource(QByteArray data)
{
    // Reading the header still means parsing foreign bytes: not on the main thread.
    co_return co_await runOffMain([data = std::move(data), name = pastedLayerName()] {
        const std::span<const std::uint8_t> bytes = bytesOf(data);
        return DocumentSource::make(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), name);
    });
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

// ---------------------------------------------------------------- reading

bool hasImage(const Pasteboard& pasteboard)
{
    return ClipboardImage::hasImage(pasteboard.mimeData());
}

std::optional<QByteArray> imageData(const Pasteboard& pasteboard)
{
    return ClipboardImage::imageData(pasteboard.mimeData());
}

std::optional<PasteOrigin> parseOrigin(std::string_view text)
{
    std::vector<std::int64_t> values;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        if (!piece.empty())
            if (const std::optional<std::int64_t> value = readInteger(piece)) values.push_back(*value);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (values.size() != 2) return std::nullopt;
    return PasteOrigin{values[0], values[1]};
}

std::string pastedLayerName()
{
    return localized("App", "layer.pasted", "Pasted Layer");
}

Task<std::optional<PastedImage>> readFromPasteboard(bool inPlace, Pasteboard& pasteboard)
{
    std::optional<QByteArray> data = imageData(pasteboard);
    if (!data) co_return std::nullopt;
    std::optional<PasteOrigin> origin;
    if (inPlace) {
        const QMimeData* contents = pasteboard.mimeData();
        const QString type = QString::fromLatin1(originType);
        if (contents && contents->hasFormat(type)) origin = parseOrigin(contents->data(type).toStdString());
    }
    ImportedDocument document = co_await runOffMain([data = std::move(*data), name = pastedLayerName()] {
        return ImageIOImporter::readData(bytesOf(data), name);
    });
    co_return PastedImage{std::move(document), origin};
}

Task<void> insertPasted(PastedImage pasted, DocumentState& state, EditContext& edit)
{
    const LayerTreePosition at =
        state.activeLayerID ? LayerTreePosition::above(*state.activeLayerID) : LayerTreePosition::top();
    const PlacementMode placement = pasted.origin ? PlacementMode::atOrigin : PlacementMode::original;
    const PointF noOffset{0, 0};
    co_await DocumentSession::insert(std::move(pasted.document), at, placement, noOffset, state, edit);
    if (pasted.origin && state.activeLayerID) {
        const AffineTransform move = AffineTransform::translation(double(pasted.origin->x), double(pasted.origin->y));
        co_await edit.transformLayer(*state.activeLayerID, move, state);
    }
}

Task<void> paste(CommandContext& context, bool inPlace, std::string commandID, Pasteboard& pasteboard)
{
    DocumentEditing* document = context.document();
    if (!document) co_return;
    bool frameOccupied = false;
    if (!inPlace) {
        const FrameEditing::PasteRoute route = FrameEditing::pasteRoute(document->state(), hasImage(pasteboard));
        if (route.frame) {
            auto recording = std::make_shared<const RecordedCommand>("core.pasteIntoFrame", RecordedTarget::activeLayer());
            co_await pasteIntoFrame(context, *route.frame, pasteboard, std::move(recording));
            co_return;
        }
        frameOccupied = route.reason == FrameEditing::PasteReason::frameOccupied;
    }
    std::optional<PastedImage> pasted = co_await readFromPasteboard(inPlace, pasteboard);
    if (!pasted) co_return;
    // The window may have gone while the picture was decoded.
    document = context.document();
    if (!document) co_return;

    const LocalizedString title = DocumentSession::insertTitle(LocalizedString("App", "history.paste", "Paste"),
                                                               pasted->document, document->state().canvas);
    // The step travels with its edit: a failed insertion records nothing.
    auto recording = std::make_shared<const RecordedCommand>(std::move(commandID), RecordedTarget::activeLayer());
    DocumentEditing::Body body = [pasted = std::move(*pasted)](DocumentState& state, EditContext& edit) {
        return insertPasted(pasted, state, edit);
    };
    co_await document->perform(title, std::string("doc.on.clipboard"), HistoryKind::edit, 0, std::move(recording),
                               std::move(body));
    if (frameOccupied) {
        const LocalizedString text("App", "clipboard.frameOccupied",
                                   "Frame is occupied – pasted as a layer. To replace: Edit ▸ Paste Special ▸ "
                                   "Paste into Frame");
        context.showHUD(text);
        context.announce(text.resolved());
    }
}

Task<void> replayPaste(ActionStepContext& step, bool inPlace, Pasteboard* pasteboard)
{
    Pasteboard& board = pasteboard ? *pasteboard : AutomationEnvironment::pasteboard();
    std::optional<PastedImage> pasted = co_await readFromPasteboard(inPlace, board);
    if (!pasted) throw clipboardEmpty();
    co_await step.update([pasted = std::move(*pasted)](DocumentState& state, EditContext& edit) {
        return insertPasted(pasted, state, edit);
    });
}

// ---------------------------------------------------------------- frames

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

    const LocalizedString title = filled ? LocalizedString("App", "history.pasteIntoFrame", "Image Replaced in Frame")
                                         : FrameEditing::title(FrameEditing::Action::place);
    DocumentEditing::Body body = [source = std::move(source), layer](DocumentState& state, EditContext& edit) {
        return placeInFrame(source, layer, state, edit);
    };
    co_await document->perform(title, std::string("photo.badge.plus"), HistoryKind::edit, 0, std::move(recording),
                               std::move(body));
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
    if (!data) throw clipboardEmpty();
    // The recorded target plays no part: the frame is whatever is active now.
    const FrameEditing::PasteRoute route = FrameEditing::pasteRoute(step.state, true);
    if (!route.frame) {
        co_await replayPaste(step, false, &pasteboard);
        step.note(replayFallbackNote(route.reason));
        co_return;
    }
    const LayerID layer = *route.frame;
    DocumentSource source = co_await pastedSource(std::move(*data));
    co_await step.update([source = std::move(source), layer](DocumentState& state, EditContext& edit) {
        return placeInFrame(source, layer, state, edit);
    });
    step.note(placedInFrame(step.state, layer).resolved());
}

std::string replayFallbackNote(FrameEditing::PasteReason reason)
{
    switch (reason) {
    case FrameEditing::PasteReason::frameOccupied:
        return localized("App", "replay.pasteIntoFrame.occupied",
                         "The active frame already holds an image – pasted as a new layer");
    case FrameEditing::PasteReason::locked:
        return localized("App", "replay.pasteIntoFrame.locked", "The active frame is locked – pasted as a new layer");
    case FrameEditing::PasteReason::hidden:
        return localized("App", "replay.pasteIntoFrame.hidden", "The active frame is hidden – pasted as a new layer");
    case FrameEditing::PasteReason::notAFrame:
    case FrameEditing::PasteReason::noImageData: break;
    }
    return localized("App", "replay.pasteIntoFrame.noFrame", "No frame is active – pasted as a new layer");
}

} // namespace tavrin::app::Clipboard
