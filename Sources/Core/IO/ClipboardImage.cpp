#include "Core/IO/ClipboardImage.h"

#include "Core/IO/ImportErrors.h"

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

} // namespace

bool hasImage(const QMimeData* data)
{
    if (!data) return false;
    for (const char* type : encodedTypes)
        if (data->hasFormat(QString::fromLatin1(type))) return true;
    return data->hasImage();
}

std::optional<DocumentSource> source(const QMimeData* data)
{
    if (!data) return std::nullopt;
    // A pasted picture has no file name: it takes the localized default one.
    const std::string name = DocumentSource::sanitizedName("");
    for (const char* type : encodedTypes) {
        if (!data->hasFormat(QString::fromLatin1(type))) continue;
        const QByteArray bytes = data->data(QString::fromLatin1(type));
        if (bytes.isEmpty()) continue;
        std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
        return DocumentSource::make(std::move(copy), name);
    }
    if (data->hasImage()) {
        // A picture handed over within the process, not encoded: keep it as PNG.
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull()) throw ImportError::unreadable(name);
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) throw ImportError::unreadable(name);
        std::vector<std::uint8_t> copy(png.begin(), png.end());
        return DocumentSource::make(std::move(copy), name, std::string("public.png"));
    }
    return std::nullopt;
}

} // namespace tavrin::core::ClipboardImage
