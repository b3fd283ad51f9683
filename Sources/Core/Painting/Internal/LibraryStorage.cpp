#include "Core/Painting/Internal/LibraryStorage.h"

#include "Core/Painting/GroupLibrary.h"

#include "Core/IO/ImageDecoding.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/FileOps.h"
#include "Core/Support/Json.h"
#include "Core/Support/UnicodeText.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;

namespace tavrin::core::LibraryStorage {

fs::path rootFolder(const char* variable, const char* folderName)
{
    if (const char* value = std::getenv(variable); value && *value) return fs::path(value);
    return GroupLibrary::userFolder(folderName);
}

std::string cleanedName(std::string_view name, std::string_view emptyKey, std::string_view emptyDefault)
{
    constexpr qsizetype maxCharacters = 200;
    const QString input = QString::fromUtf8(name.data(), qsizetype(name.size()));
    std::u32string kept;
    kept.reserve(std::size_t(input.size()));
    for (const uint code : input.toUcs4()) {
        const auto c = char32_t(code);
        const QChar::Category category = QChar::category(c);
        // Control and format characters (bidirectional overrides among them)
        // would make a name show differently from what it is.
        if (category == QChar::Other_Control || category == QChar::Other_Format) continue;
        kept.push_back(c == U'/' || c == U':' ? U'-' : c);
    }
    QString cleaned = QString::fromUcs4(kept.data(), qsizetype(kept.size())).trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
    qsizetype count = 0;
    while (count < maxCharacters && graphemes.toNextBoundary() != -1) ++count;
    if (count == maxCharacters && graphemes.position() < cleaned.size()) cleaned.truncate(graphemes.position());
    if (cleaned.isEmpty()) return CoreStrings::s(emptyKey, emptyDefault);
    return cleaned.toStdString();
}

std::optional<std::vector<std::uint8_t>> readFile(const fs::path& path, std::uint64_t maxBytes)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > maxBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return std::nullopt;
    // A file that grew meanwhile is read as far as its size said.
    return bytes;
}

namespace {

struct Refused {};

/// Hands rows on as straight 8-bit RGBA, whichever sample form the reader has.
class ByteRowSink final : public RowSink {
public:
    ByteRowSink(const std::function<bool(std::int64_t, std::int64_t)>& begin, const RowHandler& row)
        : begin_(begin), row_(row) {}

    void begin(const ImageInfo& info, std::span<const std::uint8_t>) override
    {
        width_ = info.width;
        height_ = info.height;
        if (!begin_(width_, height_)) throw Refused{};
        buffer_.resize(std::size_t(width_) * 4);
    }
    void rows(std::int64_t y, std::int64_t count, const float* rgba) override
    {
        for (std::int64_t r = 0; r < count; ++r) {
            const float* in = rgba + r * width_ * 4;
            for (std::int64_t i = 0; i < width_ * 4; ++i) {
                const float v = in[i];
                // NaN and values outside 0 … 1 from floating-point files are limited.
                buffer_[std::size_t(i)] = v > 0 ? std::uint8_t(std::lround(std::min(v, 1.0f) * 255.0f)) : 0;
            }
            deliver(y + r, buffer_.data());
        }
    }
    void rows8(std::int64_t y, std::int64_t count, std::int64_t width, const std::uint8_t* rgba) override
    {
        for (std::int64_t r = 0; r < count; ++r) deliver(y + r, rgba + r * width * 4);
    }
    bool complete() const { return height_ > 0 && delivered_ == height_; }

private:
    void deliver(std::int64_t y, const std::uint8_t* row)
    {
        if (y < 0 || y >= height_) throw Refused{};
        row_(y, row);
        ++delivered_;
    }

    const std::function<bool(std::int64_t, std::int64_t)>& begin_;
    const RowHandler& row_;
    std::int64_t width_ = 0, height_ = 0, delivered_ = 0;
    std::vector<std::uint8_t> buffer_;
};

} // namespace

bool decodeRows(std::span<const std::uint8_t> bytes, std::int64_t maxEdge,
                const std::function<bool(std::int64_t, std::int64_t)>& begin, const RowHandler& row)
{
    DecodeLimits limits;
    limits.maxEdge = maxEdge;
    limits.maxPixels = std::min(limits.maxPixels, maxEdge * maxEdge);
    ByteRowSink sink(begin, row);
    try {
        decodeImageRows(bytes, limits, sink);
    } catch (const Refused&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return sink.complete();
}

std::string uuidText(const Uuid& id) { return uuidString(id); }

Uuid uuidFromJson(const Json& j, const std::string& key)
{
    const std::optional<Uuid> id = Uuid::parse(json::string(j, key));
    if (!id) throw DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    return *id;
}

} // namespace tavrin::core::LibraryStorage
