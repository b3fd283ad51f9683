#include "Core/IO/LayerTransferPasteboard.h"

#include "Core/IO/QtColorSpace.h"
#include "Core/Support/MainThread.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QStringDecoder>

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace tavrin::core {

namespace {

/// Providers that items may still ask for data, by token. Guarded by a lock
/// because the platform may ask for clipboard data from a thread of its own.
struct KeepAlive {
    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const LayerTransferProvider>> providers;
};

KeepAlive& keepAlive()
{
    static KeepAlive* instance = new KeepAlive;  // lives as long as any clipboard callback may run
    return *instance;
}

/// A clipboard or drag item: the token as data of the private type, PNG and
/// TIFF produced on request from the provider while it is kept alive.
class LayerTransferMimeData final : public QMimeData {
public:
    LayerTransferMimeData(std::string token, std::weak_ptr<const LayerTransferProvider> provider)
        : token_(std::move(token)), provider_(std::move(provider))
    {
        setData(QString::fromLatin1(layerTransferType), QByteArray::fromStdString(token_));
    }

    ~LayerTransferMimeData() override
    {
        // The clipboard or the drag has let go of the item: nobody can ask its provider any more.
        if (const auto provider = provider_.lock()) provider->finished();
    }

    QStringList formats() const override
    {
        QStringList list = QMimeData::formats();
        if (!provider_.expired()) list << QString::fromLatin1(pngType) << QString::fromLatin1(tiffType);
        return list;
    }

    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        if (type != QLatin1String(pngType) && type != QLatin1String(tiffType))
            return QMimeData::retrieveData(type, preferred);
        // Rendered once per type, and only when somebody asks.
        if (const auto it = rendered_.find(type); it != rendered_.end()) return it->second;
        const auto provider = provider_.lock();
        if (!provider) return {};
        const QByteArray bytes = provider->provideData(type);
        if (bytes.isEmpty()) return {};
        rendered_[type] = bytes;
        return bytes;
    }

private:
    std::string token_;
    std::weak_ptr<const LayerTransferProvider> provider_;
    mutable std::map<QString, QByteArray> rendered_;
};

// In-memory TIFF output for libtiff.
struct TIFFMemory {
    QByteArray bytes;
    toff_t position = 0;
};

tsize_t tiffRead(thandle_t, tdata_t, tsize_t) { return 0; }
tsize_t tiffWrite(thandle_t handle, tdata_t data, tsize_t size)
{
    auto* out = static_cast<TIFFMemory*>(handle);
    const toff_t end = out->position + toff_t(size);
    if (end > toff_t(std::numeric_limits<int>::max())) return 0;
    if (qsizetype(end) > out->bytes.size()) out->bytes.resize(qsizetype(end), '\0');
    std::memcpy(out->bytes.data() + out->position, data, std::size_t(size));
    out->position = end;
    return size;
}
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* out = static_cast<TIFFMemory*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = out->position;
    if (whence == SEEK_END) base = toff_t(out->bytes.size());
    out->position = base + offset;
    return out->position;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return toff_t(static_cast<TIFFMemory*>(handle)->bytes.size()); }
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

} // namespace

// ------------------------------------------------------------ provider

std::optional<QImage> LayerTransferProvider::image(const LayerTransfer& transfer)
{
    const PixelRect bounds = transfer.contentBounds;
    if (bounds.isEmpty() || !transfer.pixels.color) return std::nullopt;
    if (bounds.width > std::numeric_limits<int>::max() / 4 || bounds.height > std::numeric_limits<int>::max())
        return std::nullopt;
    TileGrid colour = *transfer.pixels.color;
    if (transfer.selection) colour = LayerTransferInsert::multiply(colour, transfer.selection->mask, bounds);
    if (transfer.pixels.mask && (!transfer.node.mask || transfer.node.mask->isEnabled))
        colour = LayerTransferInsert::multiply(colour, *transfer.pixels.mask, bounds);

    QImage image(int(bounds.width), int(bounds.height), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return std::nullopt;
    const RGBABuffer pixels = colour.readRGBA(bounds);
    const auto toByte = [](float c) -> std::uint8_t {
        if (std::isnan(c)) return 255;
        const float v = std::round(255.0f * c);
        return std::uint8_t(std::clamp(v, 0.0f, 255.0f));
    };
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const Float4& p = pixels.pixels[std::size_t(y) * std::size_t(bounds.width) + std::size_t(x)];
            for (int c = 0; c < 4; ++c) row[4 * x + c] = toByte(p[c]);
        }
    }
    image.setColorSpace(qtColorSpace(transfer.canvas.profile));
    return image;
}

QByteArray LayerTransferProvider::provideData(const QString& type) const
{
    const std::optional<QImage> rendered = image(transfer_);
    if (!rendered) return {};
    if (type == QLatin1String(pngType)) return LayerTransferPasteboard::encodePNG(*rendered);
    if (type == QLatin1String(tiffType)) return LayerTransferPasteboard::encodeTIFF(*rendered);
    return {};
}

void LayerTransferProvider::finished() const
{
    KeepAlive& alive = keepAlive();
    std::shared_ptr<const LayerTransferProvider> dropped;  // freed after the lock is let go
    std::lock_guard guard(alive.lock);
    const auto it = alive.providers.find(transfer_.token);
    // Only this provider: a newer item for the same token keeps its own.
    if (it != alive.providers.end() && it->second.get() == this) {
        dropped = std::move(it->second);
        alive.providers.erase(it);
    }
}

// ------------------------------------------------------------ pasteboard

namespace LayerTransferPasteboard {

std::unique_ptr<QMimeData> item(const LayerTransfer& transfer)
{
    auto provider = std::make_shared<const LayerTransferProvider>(transfer);
    auto data = std::make_unique<LayerTransferMimeData>(transfer.token, provider);
    std::shared_ptr<const LayerTransferProvider> replaced;
    {
        KeepAlive& alive = keepAlive();
        std::lock_guard guard(alive.lock);
        auto& slot = alive.providers[transfer.token];
        replaced = std::move(slot);
        slot = std::move(provider);
    }
    return data;
}

std::optional<std::string> token(const QMimeData* data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(layerTransferType))) return std::nullopt;
    const QByteArray bytes = data->data(QString::fromLatin1(layerTransferType));
    if (bytes.isNull()) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text.toStdString();
}

std::optional<LayerTransfer> transfer(const QMimeData* data, const LayerTransferStore& store)
{
    const std::optional<std::string> found = token(data);
    if (!found) return std::nullopt;
    assertMainThread();
    return store.transfer(*found);
}

void releaseProvider(const std::string& token)
{
    KeepAlive& alive = keepAlive();
    std::shared_ptr<const LayerTransferProvider> dropped;
    std::lock_guard guard(alive.lock);
    const auto it = alive.providers.find(token);
    if (it == alive.providers.end()) return;
    dropped = std::move(it->second);
    alive.providers.erase(it);
}

bool hasProvider(const std::string& token)
{
    KeepAlive& alive = keepAlive();
    std::lock_guard guard(alive.lock);
    return alive.providers.contains(token);
}

QByteArray encodePNG(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
    return bytes;
}

QByteArray encodeTIFF(const QImage& image)
{
    if (image.isNull()) return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    TIFFMemory out;
    TIFF* tiff = TIFFClientOpen("transfer.tiff", "w", &out, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                tiffMap, tiffUnmap);
    if (!tiff) return {};
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(rgba.width())) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(rgba.height())) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    const std::uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
    ok = ok && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    const QByteArray icc = rgba.colorSpace().isValid() ? rgba.colorSpace().iccProfile() : QByteArray();
    if (ok && !icc.isEmpty())
        ok = TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.constData());
    for (int y = 0; ok && y < rgba.height(); ++y)
        ok = TIFFWriteScanline(tiff, const_cast<uchar*>(rgba.constScanLine(y)), std::uint32_t(y), 0) >= 0;
    TIFFClose(tiff);
    if (!ok) return {};
    return out.bytes;
}

} // namespace LayerTransferPasteboard

} // namespace tavrin::core
