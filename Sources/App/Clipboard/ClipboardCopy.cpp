// Copy and copy merged: the copied region goes to the pasteboard as PNG with
// its paste origin; TIFF is made only for a program that asks for it.
#include "App/Clipboard/Clipboard.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/DocumentSession.h"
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

} // namespace

Task<void> copy(CommandContext& context, bool merged)
{
    DocumentEditing* document = context.document();
    if (!document) co_return;
    // The renderer is kept for as long as the copy waits on it.
    const std::shared_ptr<OffscreenRenderer> renderer = document->renderer();
    co_await writeToPasteboard(document->state(), *renderer, merged, std::nullopt, AutomationEnvironment::pasteboard());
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
    const ColorSpace space = state.canvas.profile.standardColorSpace();
    QImage image = co_await renderer.composite(state, source, *region, 1, space, 8);
    std::optional<QImage> mask;
    if (state.selection) mask = co_await renderer.maskImage(state.selection->mask, *region, 1);

    // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
    auto encode = [image = std::move(image), mask = std::move(mask)] { return encodeCopy(image, mask); };
    EncodedCopy encoded = co_await runOffMain(std::move(encode));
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

} // namespace tavrin::app::Clipboard
