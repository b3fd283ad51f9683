// Paste and paste in place: the picture on the pasteboard, decoded on a worker
// thread, becomes a new layer, centred or at the position it was copied from.
#include "App/Clipboard/Clipboard.h"

#include "App/AppStrings.h"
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
    return AppStrings::s("layer.pasted", "Pasted Layer");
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
    // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
    auto decode = [data = std::move(*data), name = pastedLayerName()] {
        return ImageIOImporter::readData(bytesOf(data), name);
    };
    ImportedDocument document = co_await runOffMain(std::move(decode));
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
            const LayerID frame = *route.frame;
            co_await pasteIntoFrame(context, frame, pasteboard, std::move(recording));
            co_return;
        }
        frameOccupied = route.reason == FrameEditing::PasteReason::frameOccupied;
    }
    std::optional<PastedImage> pasted = co_await readFromPasteboard(inPlace, pasteboard);
    if (!pasted) co_return;
    // The window may have gone while the picture was decoded.
    document = context.document();
    if (!document) co_return;

    const LocalizedString title = DocumentSession::insertTitle(AppStrings::r("history.paste", "Paste"),
                                                               pasted->document, document->state().canvas);
    // The step travels with its edit: a failed insertion records nothing.
    auto recording = std::make_shared<const RecordedCommand>(std::move(commandID), RecordedTarget::activeLayer());
    DocumentEditing::Body body = [pasted = std::move(*pasted)](DocumentState& state, EditContext& edit) {
        return insertPasted(pasted, state, edit);
    };
    const std::optional<std::string> symbol = "doc.on.clipboard";
    co_await document->perform(title, symbol, HistoryKind::edit, 0, std::move(recording), std::move(body));
    if (frameOccupied) {
        const LocalizedString text = AppStrings::r(
            "clipboard.frameOccupied",
            "Frame is occupied – pasted as a layer. To replace: Edit ▸ Paste Special ▸ Paste into Frame");
        context.showHUD(text);
        context.announce(text.resolved());
    }
}

Task<void> replayPaste(ActionStepContext& step, bool inPlace, Pasteboard* pasteboard)
{
    Pasteboard& board = pasteboard ? *pasteboard : AutomationEnvironment::pasteboard();
    std::optional<PastedImage> pasted = co_await readFromPasteboard(inPlace, board);
    if (!pasted) throw EditError::unsupported(emptyClipboardText());
    auto insert = [pasted = std::move(*pasted)](DocumentState& state, EditContext& edit) {
        return insertPasted(pasted, state, edit);
    };
    co_await step.update(std::move(insert));
}

std::string emptyClipboardText()
{
    return AppStrings::s("clipboard.empty", "the clipboard holds no image");
}

} // namespace tavrin::app::Clipboard
