#include "Core/IO/FileTypes.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace tavrin::core::FileTypes {
namespace {

const std::vector<FileType>& table()
{
    static const std::vector<FileType> types = {
        {item, "", {}, {}, {}, "Item"},
        {data, "", {}, {"application/octet-stream"}, {item}, "Data"},
        {content, "", {}, {}, {}, "Content"},
        {directory, "", {}, {"inode/directory"}, {item}, "Folder"},
        {package, "", {}, {}, {directory}, "Package"},
        {image, "", {}, {}, {data, content}, "Image"},
        {png, "png", {}, {"image/png", "image/x-png"}, {image}, "PNG image"},
        {jpeg, "jpeg", {"jpg", "jpe", "jfif"}, {"image/jpeg", "image/pjpeg", "image/jpg"}, {image}, "JPEG image"},
        {heif, "heif", {"heifs", "hif"}, {"image/heif", "image/heif-sequence"}, {image}, "HEIF image"},
        {heic, "heic", {"heics"}, {"image/heic", "image/heic-sequence"}, {heif}, "HEIC image"},
        {avif, "avif", {}, {"image/avif", "image/avif-sequence"}, {image}, "AVIF image"},
        {tiff, "tiff", {"tif"}, {"image/tiff", "image/tiff-multipage"}, {image}, "TIFF image"},
        {gif, "gif", {}, {"image/gif"}, {image}, "GIF image"},
        {bmp, "bmp", {"dib"}, {"image/bmp", "image/x-bmp", "image/x-ms-bmp", "image/x-win-bitmap"}, {image},
         "BMP image"},
        {webp, "webp", {}, {"image/webp"}, {image}, "WebP image"},
        {jpeg2000, "jp2", {"jpf", "jpx", "j2k", "j2c", "jpc"},
         {"image/jp2", "image/jpeg2000", "image/jpeg2000-image", "image/x-jpeg2000-image", "image/jpx",
          "image/x-jp2-codestream"},
         {image}, "JPEG 2000 image"},
        {ico, "ico", {}, {"image/vnd.microsoft.icon", "image/x-icon", "image/ico"}, {image}, "Windows icon"},
        {icns, "icns", {}, {"image/x-icns"}, {image}, "Apple icon image"},
        {photoshop, "psd", {}, {"image/vnd.adobe.photoshop", "image/x-psd", "image/psd", "image/photoshop",
                                "application/x-photoshop", "application/photoshop", "application/psd"},
         {image}, "Photoshop image"},
        {photoshopLarge, "psb", {}, {}, {image}, "Photoshop large document"},
        {cameraRaw, "", {"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "raf", "orf", "rw2", "pef",
                         "srw", "x3f", "3fr", "erf", "mos", "mrw", "kdc", "dcr", "iiq", "rwl", "raw"},
         {"image/x-dcraw", "image/x-adobe-dng", "image/x-canon-cr2", "image/x-canon-cr3", "image/x-canon-crw",
          "image/x-nikon-nef", "image/x-nikon-nrw", "image/x-sony-arw", "image/x-sony-srf", "image/x-sony-sr2",
          "image/x-fuji-raf", "image/x-olympus-orf", "image/x-panasonic-rw2", "image/x-panasonic-raw2",
          "image/x-pentax-pef", "image/x-samsung-srw", "image/x-sigma-x3f", "image/x-minolta-mrw",
          "image/x-kodak-kdc", "image/x-kodak-dcr"},
         {image}, "Camera raw image"},
        {pdf, "pdf", {}, {"application/pdf", "application/x-pdf"}, {data, content}, "PDF document"},
        {json, "json", {}, {"application/json"}, {data, content}, "JSON"},
        {document, "tavdoc", {}, {}, {package, content}, "Tavrin document"},
        {actionSet, "tavdocaktion", {}, {}, {json}, "Tavrin actions"},
        {photoshopAction, "atn", {}, {}, {data}, "Photoshop actions"},
    };
    return types;
}

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerASCII(x) == lowerASCII(y);
           });
}

/// Container types that the MIME database cannot tell apart: the brands of an
/// ISO media file and the version of a Photoshop file decide.
const FileType* sniffContainers(std::span<const std::uint8_t> b)
{
    if (b.size() >= 12 && std::memcmp(b.data() + 4, "ftyp", 4) == 0) {
        const std::string_view major(reinterpret_cast<const char*>(b.data() + 8), 4);
        if (major == "avif" || major == "avis")
            return withIdentifier(avif);
        if (major == "heic" || major == "heix" || major == "hevc" || major == "hevx" || major == "heim"
            || major == "heis")
            return withIdentifier(heic);
        if (major == "mif1" || major == "msf1") {
            // A generic HEIF major brand; the compatible brands say which codec.
            std::uint32_t boxSize = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
            const std::size_t end = std::min<std::size_t>(boxSize, b.size());
            for (std::size_t at = 16; at + 4 <= end; at += 4) {
                const std::string_view brand(reinterpret_cast<const char*>(b.data() + at), 4);
                if (brand == "avif")
                    return withIdentifier(avif);
                if (brand == "heic" || brand == "heix")
                    return withIdentifier(heic);
            }
            return withIdentifier(heif);
        }
    }
    if (b.size() >= 6 && std::memcmp(b.data(), "8BPS", 4) == 0) {
        if (b[4] == 0 && b[5] == 2)
            return withIdentifier(photoshopLarge);
        if (b[4] == 0 && b[5] == 1)
            return withIdentifier(photoshop);
    }
    return nullptr;
}

const FileType* fromMime(const QMimeType& mime)
{
    if (!mime.isValid() || mime.isDefault())
        return nullptr;
    if (auto* t = withMimeType(mime.name().toStdString()))
        return t;
    for (const QString& alias : mime.aliases())
        if (auto* t = withMimeType(alias.toStdString()))
            return t;
    // Camera raw formats are TIFF underneath; their raw ancestor must win over TIFF.
    const QStringList ancestors = mime.allAncestors();
    if (ancestors.contains(QStringLiteral("image/x-dcraw")))
        return withIdentifier(cameraRaw);
    for (const QString& ancestor : ancestors) {
        if (ancestor == QLatin1String("application/octet-stream") || ancestor == QLatin1String("text/plain"))
            continue;
        if (auto* t = withMimeType(ancestor.toStdString()))
            return t;
    }
    return nullptr;
}

} // namespace

std::span<const FileType> all() { return table(); }

const FileType* withIdentifier(std::string_view identifier)
{
    for (const FileType& t : table())
        if (t.identifier == identifier)
            return &t;
    return nullptr;
}

const FileType* withExtension(std::string_view extension)
{
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    if (extension.empty())
        return nullptr;
    for (const FileType& t : table()) {
        if (equalIgnoringCase(t.preferredExtension, extension))
            return &t;
        for (std::string_view other : t.otherExtensions)
            if (equalIgnoringCase(other, extension))
                return &t;
    }
    return nullptr;
}

const FileType* withMimeType(std::string_view mimeType)
{
    if (mimeType.empty())
        return nullptr;
    for (const FileType& t : table())
        for (std::string_view m : t.mimeTypes)
            if (equalIgnoringCase(m, mimeType))
                return &t;
    return nullptr;
}

std::optional<std::string> preferredExtension(std::string_view identifier)
{
    const FileType* t = withIdentifier(identifier);
    if (!t || t->preferredExtension.empty())
        return std::nullopt;
    return std::string(t->preferredExtension);
}

bool conforms(std::string_view identifier, std::string_view parent)
{
    if (identifier == parent)
        return true;
    const FileType* t = withIdentifier(identifier);
    if (!t)
        return false;
    // The table is a shallow acyclic graph, so plain recursion terminates quickly.
    return std::any_of(t->conformsTo.begin(), t->conformsTo.end(),
                       [&](std::string_view p) { return conforms(p, parent); });
}

const FileType* sniff(std::span<const std::uint8_t> bytes)
{
    if (auto* t = sniffContainers(bytes))
        return t;
    static const QMimeDatabase database;
    const auto head = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              qsizetype(std::min<std::size_t>(bytes.size(), 64 * 1024)));
    return fromMime(database.mimeTypeForData(head));
}

const FileType* ofFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> head(64);
        in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        head.resize(std::size_t(in.gcount()));
        if (auto* t = sniffContainers(head))
            return t;
    }
    if (auto* t = withExtension(path.extension().string()))
        return t;
    static const QMimeDatabase database;
    return fromMime(database.mimeTypeForFile(QString::fromStdString(path.string())));
}

} // namespace tavrin::core::FileTypes
