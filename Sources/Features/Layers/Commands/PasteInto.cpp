#include "Features/Layers/Commands/PasteInto.h"

#include "Features/Layers/LayersStrings.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/IO/ImageDecoding.h"
#include "Core/IO/ImageImporter.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/Parallel.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>

namespace tavrin::layers::PasteInto {

namespace {

std::mutex& pasteIntoProbeLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<DecodeProbe>& pasteIntoBoundProbe()
{
    static std::shared_ptr<DecodeProbe> probe;
    return probe;
}

std::vector<std::uint8_t> pasteIntoBytes(const QByteArray& bytes)
{
    return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                     reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size());
}

/// Truncating toward zero, as C++ division does: −3 / 2 is −1.
std::int64_t pasteIntoCentred(std::int64_t origin, std::int64_t room, std::int64_t size)
{
    return origin + (room - size) / 2;
}

core::ImportedDocument pasteIntoDecodeNow(const std::vector<std::uint8_t>& data, const std::string& name)
{
    if (const std::shared_ptr<DecodeProbe> probe = DecodeProbe::current()) {
        const std::lock_guard guard(probe->lock);
        ++probe->calls;
        if (core::isMainThread()) ++probe->onMain;
    }
    // The bytes come from any program: the size their header states is read
    // and checked before anything is decoded, and a header that states none
    // is unreadable rather than decoded unchecked.
    core::ImageInfo info;
    try {
        info = core::probeImage(data);
    } catch (const core::ImageDecodingError& e) {
        if (e.kind() == core::ImageDecodingError::Kind::tooLarge)
            throw core::ImportError::tooLarge(name, e.width(), e.height());
        throw core::ImportError::unreadable(name, e.what());
    }
    if (info.width < 1 || info.height < 1) throw core::ImportError::unreadable(name);
    core::ImageIOImporter::checkSize(info, name);
    core::DecodeLimits limits;
    limits.maxPixels = core::ImportLimits::maxPixels();
    core::DecodedImage image;
    try {
        image = core::decodeImage(data, limits);
    } catch (const core::ImageDecodingError& e) {
        if (e.kind() == core::ImageDecodingError::Kind::tooLarge)
            throw core::ImportError::tooLarge(name, e.width(), e.height());
        throw core::ImportError::unreadable(name, e.what());
    }
    const core::ImageInfo properties = image.info;
    return core::ImageIOImporter::importedDocument(std::move(image), properties, name);
}

} // namespace

std::shared_ptr<DecodeProbe> DecodeProbe::current()
{
    const std::lock_guard guard(pasteIntoProbeLock());
    return pasteIntoBoundProbe();
}

DecodeProbe::Binding::Binding(std::shared_ptr<DecodeProbe> probe)
{
    const std::lock_guard guard(pasteIntoProbeLock());
    previous_ = std::exchange(pasteIntoBoundProbe(), std::move(probe));
}

DecodeProbe::Binding::~Binding()
{
    const std::lock_guard guard(pasteIntoProbeLock());
    pasteIntoBoundProbe() = std::move(previous_);
}

std::optional<std::vector<std::uint8_t>> imageData(const core::Pasteboard& pasteboard)
{
    const QMimeData* mime = pasteboard.mimeData();
    if (!mime) return std::nullopt;
    for (const char* type : {"image/png", "image/tiff"})
        if (mime->hasFormat(type)) {
            const QByteArray bytes = mime->data(type);
            if (!bytes.isEmpty()) return pasteIntoBytes(bytes);
        }
    if (!mime->hasImage()) return std::nullopt;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return pasteIntoBytes(bytes);
}

core::Task<core::ImportedDocument> decode(std::vector<std::uint8_t> data, std::string name)
{
    auto body = [data = std::move(data), name = std::move(name)] { return pasteIntoDecodeNow(data, name); };
    core::ImportedDocument document = co_await core::runOffMain(std::move(body));
    co_return document;
}

core::Task<void> perform(core::DocumentEditing& document, const core::Pasteboard& pasteboard)
{
    if (!document.state().selection) throw core::EditError::emptySelection();
    std::optional<std::vector<std::uint8_t>> data = imageData(pasteboard);
    if (!data) co_return;
    const std::string name = LayersStrings::s("layers.name.pasted", "Pasted Layer");
    auto decoded = std::make_shared<core::ImportedDocument>(co_await decode(std::move(*data), name));
    const core::LocalizedString title = core::DocumentSession::insertTitle(
        LayersStrings::r("layers.undo.pasteInto", "Paste Into"), *decoded, document.state().canvas);

    core::DocumentEditing::Body body = [decoded](core::DocumentState& state,
                                                 core::EditContext& context) -> core::Task<void> {
        if (!state.selection) throw core::EditError::emptySelection();
        const core::Selection selection = *state.selection;
        const core::PixelRect& b = selection.bounds;
        const std::int64_t dx = pasteIntoCentred(b.x, b.width, decoded->canvas.size.width);
        const std::int64_t dy = pasteIntoCentred(b.y, b.height, decoded->canvas.size.height);
        const core::LayerTreePosition at =
            state.activeLayerID && state.findNode(*state.activeLayerID)
                ? core::LayerTreePosition::above(*state.activeLayerID)
                : core::LayerTreePosition::top();
        co_await core::DocumentSession::insert(*decoded, at, core::PlacementMode::atOrigin, core::PointF{0, 0}, state,
                                               context);
        if (!state.activeLayerID) co_return;
        const core::LayerID layer = *state.activeLayerID;
        if (dx != 0 || dy != 0)
            co_await context.transformLayer(layer, core::AffineTransform::translation(double(dx), double(dy)), state);
        state.pixels[layer].mask = selection.mask;
        state.update(layer, [](core::LayerNode& n) { n.mask = core::LayerMaskInfo{true, false, 1.0f}; });
        state.activeEditTarget = core::LayerEditTarget::pixels;
    };
    co_await document.perform(title, std::string("doc.on.clipboard"), core::HistoryKind::edit, 0, nullptr,
                              std::move(body));
}

} // namespace tavrin::layers::PasteInto
