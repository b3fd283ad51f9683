#include "Core/IO/ClipboardImage.h"

#include "Core/IO/ImportErrors.h"
#include "Core/IO/LayerTransferPasteboard.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QStringList>

#include <array>

namespace tavrin::core::ClipboardImage {

namespace {

// Lossless and richer types first: the same picture is often offered several ways.
constexpr std::array<const char*, 9> encodedTypes{"image/png",  "image/tiff", "image/webp",
                                                  "image/heic", "image/avif", "image/jpeg",
                                                  "image/gif",  "image/bmp",  "image/x-bmp"};

/// A copied picture: PNG is what pastes read first, so it is encoded before
/// the copy is offered; TIFF costs as much again and is wanted only by some
/// other programs, so it is made when one of them asks.
class CopiedImageMimeData final : public QMimeData {
public:
    explicit CopiedImageMimeData(QImage image) : image_(std::move(image)) {}

    QStringList formats() const override
    {
        QStringList list = QMimeData::formats();
        if (!list.contains(QLatin1String(tiffType))) list << QString::fromLatin1(tiffType);
        return list;
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }
    bool hasMadeTIFF() const { return tiff_.has_value(); }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        if (type != QLatin1String(tiffType)) return QMimeData::retrieveData(type, preferred);
        if (!tiff_) tiff_ = LayerTransferPasteboard::encodeTIFF(image_);
        if (tiff_->isEmpty()) return {};
        return *tiff_;
    }

private:
    QImage image_;
    mutable std::optional<QByteArray> tiff_;
};

} // namespace

bool hasImage(const QMimeData* data)
{
    if (!data) return false;
    for (const char* type : encodedTypes)
        if (data->hasFormat(QString::fromLatin1(type))) return true;
    return data->hasImage();
}

std::optional<QByteArray> imageData(const QMimeData* data)
{
    if (!data) return std::nullopt;
    for (const char* type : encodedTypes) {
        if (!data->hasFormat(QString::fromLatin1(type))) continue;
        QByteArray bytes = data->data(QString::fromLatin1(type));
        if (!bytes.isEmpty()) return bytes;
    }
    if (!data->hasImage()) return std::nullopt;
    // A picture handed over within the process, not encoded: keep it as PNG.
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull()) return std::nullopt;
    QByteArray png = LayerTransferPasteboard::encodePNG(image);
    if (png.isEmpty()) return std::nullopt;
    return png;
}

std::optional<DocumentSource> source(const QMimeData* data)
{
    if (!data) return std::nullopt;
    // A pasted picture has no file name: it takes the localized default one.
    const std::string name = DocumentSource::sanitizedName("");
    const std::optional<QByteArray> bytes = imageData(data);
    if (!bytes) {
        // An unencoded picture that cannot be turned into bytes is a damaged one.
        if (data->hasImage()) throw ImportError::unreadable(name);
        return std::nullopt;
    }
    std::vector<std::uint8_t> copy(bytes->begin(), bytes->end());
    return DocumentSource::make(std::move(copy), name);
}

std::unique_ptr<QMimeData> copiedItem(QImage image, QByteArray png, std::vector<std::pair<QString, QByteArray>> extra)
{
    auto item = std::make_unique<CopiedImageMimeData>(std::move(image));
    item->setData(QString::fromLatin1(pngType), png);
    for (auto& [type, bytes] : extra) item->setData(type, bytes);
    return item;
}

bool hasMadeTIFF(const QMimeData* item)
{
    const auto* copied = dynamic_cast<const CopiedImageMimeData*>(item);
    return copied && copied->hasMadeTIFF();
}

} // namespace tavrin::core::ClipboardImage
