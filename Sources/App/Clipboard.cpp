// The writing side of the clipboard: copy, copy merged and cut.
#include "App/Clipboard.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/IO/ClipboardImage.h"
#include "Core/IO/LayerTransferPasteboard.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"
#include "Core/Support/Pasteboard.h"

#include <QImage>
#include <QMimeData>

#include <cmath>

namespace tavrin::app::Clipboard {

using namespace core;

namespace {

/// The copied picture, masked, and its PNG bytes (empty when encoding failed).
struct EncodedCopy {
    QImage image;
    QByteArray png;
};

EncodedCopy encodeCopy(QImage image, std::optional<QImage> mask)
{
    if (mask)
        if (std::optional<QImage> clipped = masked(image, *mask)) image = std::move(*clipped);
    QByteArray png = LayerTransferPasteboard::encodePNG(image);
    return {std::move(image), std::move(png)};
}

Task<void> clearActiveLayer(DocumentState& state, EditContext& edit)
{
    if (!state.activeLayerID) throw EditError::noActiveLayer();
    co_await clearPixels(*state.activeLayerID, state, edit);
}

} // namespace

Task<void> copy(CommandContext& context, bool merged)
{
    DocumentEditing* document = context.document();
    if (!document) co_return;
    // The renderer is kept for as long as the copy waits on it.
    const std::shared_ptr<OffscreenRenderer> renderer = document->renderer();
    co_await writeToPasteboard(document->state(), *renderer, merged, std::nullopt, AutomationEnvironment::pasteboard());
}

Task<void> cut(CommandContext& context)
{
    co_await copy(context, false);
    DocumentEditing* document = context.document();
    if (!document) co_return;
    // Handed to the edit itself: when the clearing fails the step goes with it.
    auto recording = std::make_shared<const RecordedCommand>("core.cut", RecordedTarget::activeLayer());
    co_await document->perform(LocalizedString("App", "history.cut", "Cut"), std::string("scissors"),
                               HistoryKind::edit, 0, std::move(recording), clearActiveLayer);
}

Task<void> writeToPasteboard(DocumentState state, const OffscreenRenderer& renderer, bool merged,
                             std::optional<LayerID> layer, Pasteboard& to)
{
    const std::optional<LayerID> target = layer ? layer : state.activeLayerID;
    if (!merged && !target) throw EditError::noActiveLayer();
    const PixelRect canvas(state.canvas.size);
    const std::optional<PixelRect> region =
        state.selection ? canvas.intersection(state.selection->bounds) : std::optional<PixelRect>(canvas);
    if (!region || region->isEmpty()) throw EditError::emptySelection();

    const CompositeSource source = merged ? CompositeSource::visible() : CompositeSource::layer(*target);
    QImage image = co_await renderer.composite(state, source, *region, 1, state.canvas.profile.standardColorSpace(), 8);
    std::optional<QImage> mask;
    if (state.selection) mask = co_await renderer.maskImage(state.selection->mask, *region, 1);

    EncodedCopy encoded = co_await runOffMain(
        [image = std::move(image), mask = std::move(mask)] { return encodeCopy(image, mask); });
    if (encoded.png.isEmpty()) co_return;  // nothing to offer: the pasteboard keeps what it had

    const QByteArray origin = QByteArray::number(qlonglong(region->x)) + ',' + QByteArray::number(qlonglong(region->y));
    to.setMimeData(ClipboardImage::copiedItem(std::move(encoded.image), std::move(encoded.png),
                                              {{QString::fromLatin1(originType), origin}}));
}

std::optional<QImage> masked(const QImage& image, const QImage& mask)
{
    if (image.isNull() || image.size() != mask.size()) return std::nullopt;
    QImage result = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage coverage = mask.convertToFormat(QImage::Format_Grayscale8);
    if (result.isNull() || coverage.isNull()) return std::nullopt;
    // Premultiplied pixels scale as a whole: a grey edge keeps its colour and
    // loses only opacity.
    for (int y = 0; y < result.height(); ++y) {
        std::uint8_t* row = result.scanLine(y);
        const std::uint8_t* weights = coverage.constScanLine(y);
        for (int x = 0; x < result.width(); ++x) {
            const unsigned w = weights[x];
            for (int c = 0; c < 4; ++c) row[4 * x + c] = std::uint8_t((row[4 * x + c] * w + 127) / 255);
        }
    }
    return result;
}

Task<void> clearPixels(LayerID layer, DocumentState& state, EditContext& edit)
{
    EditContext::EditableGrid editable = edit.editableGrid(layer, state, false);
    const PixelRect region = state.selection ? state.selection->bounds : PixelRect(state.canvas.size);
    // A cleared mask hides the layer; cleared colour pixels are transparent.
    const Image colour = Image::solid({0, 0, 0, editable.isMask ? 1.0f : 0.0f});
    RenderOptions options(RenderBlend::mixWithSelection, state.selection, layer);
    TileGrid cleared = co_await edit.render(colour, std::move(editable.grid), region, std::move(options));
    if (!state.pixels.contains(layer)) co_return;
    LayerPixels& pixels = state.pixels.at(layer);
    if (editable.isMask)
        pixels.mask = std::move(cleared);
    else
        pixels.color = std::move(cleared);
}

void noteInRecording(CommandContext& context, const std::string& commandID, const RecordedTarget& target)
{
    auto* session = dynamic_cast<DocumentSession*>(context.document());
    if (!session || !session->actionRecorder || !session->actionRecorder->isRecording()) return;
    session->actionRecorder->recordCommand(std::make_shared<const RecordedCommand>(commandID, target));
}

Task<void> replayCopy(ActionStepContext& step, bool merged)
{
    if (!step.renderer) throw EditError::unsupported("renderer");
    std::optional<LayerID> layer;
    if (!merged) layer = step.layer();
    co_await writeToPasteboard(step.state, *step.renderer, merged, layer, AutomationEnvironment::pasteboard());
}

Task<void> replayCut(ActionStepContext& step)
{
    if (!step.renderer) throw EditError::unsupported("renderer");
    const LayerID layer = step.layer();
    co_await writeToPasteboard(step.state, *step.renderer, false, layer, AutomationEnvironment::pasteboard());
    co_await step.update([layer](DocumentState& state, EditContext& edit) { return clearPixels(layer, state, edit); });
}

} // namespace tavrin::app::Clipboard
