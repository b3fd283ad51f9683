// oneTBB comes first: Qt's "emit" keyword macro breaks its profiling header.
#include <tbb/parallel_for.h>

#include "Core/Model/DocumentSources.h"

#include "Core/IO/FileTypes.h"
#include "Core/IO/ImageDecoding.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/FileOps.h"
#include "Core/Support/Json.h"
#include "Core/Support/SystemInfo.h"

#include <QColorSpace>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::core {

// ------------------------------------------------------------ SourceID

void to_json(Json& j, const SourceID& v) { j = Json{{"raw", uuidString(v.raw)}}; }

void from_json(const Json& j, SourceID& v)
{
    const std::string text = json::string(j, "raw");
    const std::optional<QUuid> uuid = parseUuid(text);
    if (!uuid)
        throw DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    v = SourceID(*uuid);
}

// ------------------------------------------------------------ DocumentSource

DocumentSource::DocumentSource(SourceID id, std::string_view fileName, std::string utType, PixelSize pixelSize,
                               SourceBytes data, std::optional<std::filesystem::path> originalURL)
    : id(id), fileName(sanitizedName(fileName)), utType(std::move(utType)), pixelSize(pixelSize),
      data(data ? std::move(data) : std::make_shared<const std::vector<std::uint8_t>>()),
      originalURL(std::move(originalURL))
{
}

std::span<const std::uint8_t> DocumentSource::bytes() const
{
    if (!data)
        return {};
    return {data->data(), data->size()};
}

std::string DocumentSource::sanitizedName(std::string_view name)
{
    constexpr qsizetype maxCharacters = 255;
    const QString input = QString::fromUtf8(name.data(), qsizetype(name.size()));
    std::u32string kept;
    kept.reserve(std::size_t(input.size()));
    for (const uint code : input.toUcs4()) {
        const auto c = char32_t(code);
        const QChar::Category category = QChar::category(c);
        // Control and format characters (bidirectional overrides among them)
        // would make a name display differently from what it is.
        if (category == QChar::Other_Control || category == QChar::Other_Format || c == U'/' || c == U':')
            continue;
        kept.push_back(c);
    }
    QString cleaned = QString::fromUcs4(kept.data(), qsizetype(kept.size())).trimmed();
    if (cleaned.isEmpty())
        return CoreStrings::s("source.unnamed", "Image");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
    qsizetype count = 0;
    while (count < maxCharacters && graphemes.toNextBoundary() != -1)
        ++count;
    if (count == maxCharacters && graphemes.position() < cleaned.size())
        cleaned.truncate(graphemes.position());
    return cleaned.toStdString();
}

std::string DocumentSource::fileExtension() const
{
    const std::optional<std::string> extension = FileTypes::preferredExtension(utType);
    return extension && isPlainExtension(*extension) ? *extension : "bin";
}

bool DocumentSource::isPlainExtension(std::string_view extension)
{
    const QList<uint> characters = QString::fromUtf8(extension.data(), qsizetype(extension.size())).toUcs4();
    return !characters.isEmpty() && characters.size() <= 16
           && std::all_of(characters.begin(), characters.end(),
                          [](uint c) { return QChar::isLetterOrNumber(char32_t(c)); });
}

DocumentSource DocumentSource::make(std::vector<std::uint8_t> data, std::string_view fileName,
                                    std::optional<std::string> utType)
{
    std::string name = sanitizedName(fileName);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));

    // Only the header is read here: the pixels are decoded when the picture is
    // first drawn, through SourceImageCache.
    ImageInfo info;
    try {
        info = probeImage(*bytes);
    } catch (const ImageDecodingError& error) {
        if (error.kind() == ImageDecodingError::Kind::tooLarge)
            throw ImportError::tooLarge(name, error.width(), error.height());
        throw ImportError::unreadable(name);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw ImportError::unreadable(name);
    }
    ImportLimits::check(info.width, info.height, name);

    std::string type;
    if (utType && !utType->empty())
        type = std::move(*utType);
    else if (FileTypes::withIdentifier(info.typeIdentifier))
        type = info.typeIdentifier;
    else
        type = std::string(FileTypes::data);

    DocumentSource source(SourceID::make(), name, std::move(type), info.uprightSize(), std::move(bytes), std::nullopt);
    return source;
}

namespace {

/// The whole regular file at `path`. Anything else (a folder, a pipe, a
/// device) is refused, so that reading always ends.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileOps::FileError("read", path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw FileOps::FileError("read", path, errno);
    if (!S_ISREG(status.st_mode))
        throw FileOps::FileError("read", path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    std::vector<std::uint8_t> bytes(std::size_t(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileOps::FileError("read", path, errno);
        }
        if (n == 0)
            break;  // the file shrank while we read it
        done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace

DocumentSource DocumentSource::read(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes = readWholeFile(path);
    std::optional<std::string> type;
    if (const FileType* fileType = FileTypes::ofFile(path))
        type = std::string(fileType->identifier);
    DocumentSource source = make(std::move(bytes), path.filename().string(), std::move(type));
    source.originalURL = path;
    return source;
}

// ------------------------------------------------------------ SourceImageCache

SourceImageCache& SourceImageCache::shared()
{
    static SourceImageCache cache(defaultLimit());
    return cache;
}

std::int64_t SourceImageCache::defaultLimit()
{
    static const std::int64_t limit = [] {
        constexpr std::uint64_t floor = std::uint64_t(2) << 30;
        const std::uint64_t memory = std::max(SystemInfo::physicalMemory(), floor);
        return std::int64_t(std::min<std::uint64_t>(memory / 8, std::uint64_t(std::numeric_limits<std::int64_t>::max())));
    }();
    return limit;
}

SourceImageCache::SourceImageCache(std::int64_t limit) { state_.limit = limit; }

namespace {

inline float unit(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }  // NaN → 0
inline float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

/// Straight float RGBA → a premultiplied QImage of the depth the file had.
QImage toQImage(const DecodedImage& decoded)
{
    const auto width = int(decoded.info.width), height = int(decoded.info.height);
    const QImage::Format format = decoded.info.floatingPoint      ? QImage::Format_RGBA32FPx4_Premultiplied
                                  : decoded.info.bitsPerComponent > 8 ? QImage::Format_RGBA64_Premultiplied
                                                                      : QImage::Format_RGBA8888_Premultiplied;
    QImage image(width, height, format);
    if (image.isNull())
        return image;
    const float* source = decoded.pixels.data();
    tbb::parallel_for(tbb::blocked_range<int>(0, height, 16), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end(); ++y) {
            const float* in = source + std::size_t(y) * std::size_t(width) * 4;
            uchar* line = image.scanLine(y);
            if (format == QImage::Format_RGBA8888_Premultiplied) {
                auto* out = reinterpret_cast<std::uint8_t*>(line);
                for (int x = 0; x < 4 * width; x += 4) {
                    const float a = unit(in[x + 3]);
                    out[x] = std::uint8_t(unit(in[x]) * a * 255.0f + 0.5f);
                    out[x + 1] = std::uint8_t(unit(in[x + 1]) * a * 255.0f + 0.5f);
                    out[x + 2] = std::uint8_t(unit(in[x + 2]) * a * 255.0f + 0.5f);
                    out[x + 3] = std::uint8_t(a * 255.0f + 0.5f);
                }
            } else if (format == QImage::Format_RGBA64_Premultiplied) {
                auto* out = reinterpret_cast<std::uint16_t*>(line);
                for (int x = 0; x < 4 * width; x += 4) {
                    const float a = unit(in[x + 3]);
                    out[x] = std::uint16_t(unit(in[x]) * a * 65535.0f + 0.5f);
                    out[x + 1] = std::uint16_t(unit(in[x + 1]) * a * 65535.0f + 0.5f);
                    out[x + 2] = std::uint16_t(unit(in[x + 2]) * a * 65535.0f + 0.5f);
                    out[x + 3] = std::uint16_t(a * 65535.0f + 0.5f);
                }
            } else {
                // Extended-range values are kept; only NaN and infinities are repaired.
                auto* out = reinterpret_cast<float*>(line);
                for (int x = 0; x < 4 * width; x += 4) {
                    const float a = unit(in[x + 3]);
                    out[x] = finite(in[x]) * a;
                    out[x + 1] = finite(in[x + 1]) * a;
                    out[x + 2] = finite(in[x + 2]) * a;
                    out[x + 3] = a;
                }
            }
        }
    });
    const std::vector<std::uint8_t> profile = decoded.rgbProfile();
    QColorSpace space;
    if (!profile.empty())
        space = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(profile.data()), qsizetype(profile.size())));
    image.setColorSpace(space.isValid() ? space : QColorSpace(QColorSpace::SRgb));
    return image;
}

/// The upright picture of a source's bytes; none when they cannot be decoded.
std::optional<QImage> decode(std::span<const std::uint8_t> data)
{
    try {
        const DecodeLimits limits{ImportLimits::maxPixels(), ImportLimits::maxEdge};
        DecodedImage decoded = uprightImage(decodeImage(data, limits));
        if (decoded.info.width > std::numeric_limits<int>::max() || decoded.info.height > std::numeric_limits<int>::max()
            || decoded.pixels.size() != std::size_t(decoded.info.width) * std::size_t(decoded.info.height) * 4)
            return std::nullopt;
        QImage image = toQImage(decoded);
        if (image.isNull())
            return std::nullopt;
        return image;
    } catch (const std::exception&) {
        // Undecodable bytes, and a picture too large for the memory at hand,
        // simply have no picture; the caller shows the frame without it.
        return std::nullopt;
    }
}

} // namespace

std::optional<QImage> SourceImageCache::image(const DocumentSource& source)
{
    {
        std::lock_guard lock(mutex_);
        if (auto it = state_.entries.find(source.id); it != state_.entries.end()) {
            it->second.lastUse = ++state_.clock;
            return it->second.image;
        }
    }

    std::optional<QImage> decoded = decode(source.bytes());
    if (!decoded)
        return std::nullopt;
    const std::int64_t cost = std::int64_t(decoded->bytesPerLine()) * decoded->height();

    std::lock_guard lock(mutex_);
    const std::uint64_t now = ++state_.clock;
    auto [it, inserted] = state_.entries.try_emplace(source.id);
    // Another thread may have stored this source meanwhile: its cost leaves the total with it.
    if (!inserted)
        state_.bytes -= it->second.bytes;
    it->second = Entry{*decoded, cost, now};
    state_.bytes += cost;
    while (state_.bytes > state_.limit && state_.entries.size() >= 2) {
        auto oldest = std::min_element(state_.entries.begin(), state_.entries.end(),
                                       [](const auto& l, const auto& r) { return l.second.lastUse < r.second.lastUse; });
        state_.bytes -= oldest->second.bytes;
        state_.entries.erase(oldest);
    }
    return decoded;
}

} // namespace tavrin::core
