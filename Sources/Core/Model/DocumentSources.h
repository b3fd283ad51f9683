#pragma once
// Embedded source images: a placed picture kept whole inside the document as
// its original file bytes, named by a SourceID, and the process-wide cache of
// its decoded, upright picture.
//
// Thread safety: SourceID and DocumentSource are plain values (the bytes are
// shared and never written once a source exists). SourceImageCache may be
// called from any thread.
#include "Core/Model/Geometry.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrin::core {

struct SourceIDTag;
/// Names an embedded source. Coded as {"raw": "<UPPER-CASE UUID>"};
/// `SourceID::make()` gives a fresh random identifier.
using SourceID = Identifier<SourceIDTag>;

void to_json(nlohmann::json& j, const SourceID& v);
void from_json(const nlohmann::json& j, SourceID& v);

/// The complete bytes of a source file; shared, never written after creation.
using SourceBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

/// One embedded source. Equal and hashed by `id` alone: two records with the
/// same id are the same source whatever else they hold.
struct DocumentSource {
    SourceID id;
    /// Always in the cleaned form of sanitizedName.
    std::string fileName;
    /// Type identifier of the file's format ("public.jpeg").
    std::string utType;
    /// The picture's size as meant to be seen (after its orientation tag).
    PixelSize pixelSize;
    /// The file, unchanged. Never null for a record made here.
    SourceBytes data;
    /// The file it was read from; none when made from bytes.
    std::optional<std::filesystem::path> originalURL;

    /// An empty source without bytes (for containers that need a default value).
    DocumentSource() = default;
    /// Stores sanitizedName(fileName); everything else as given (null data
    /// becomes an empty buffer).
    DocumentSource(SourceID id, std::string_view fileName, std::string utType, PixelSize pixelSize, SourceBytes data,
                   std::optional<std::filesystem::path> originalURL);

    /// The bytes as a span (empty when there are none).
    std::span<const std::uint8_t> bytes() const;

    /// A file name without control or format characters, "/" and ":", trimmed of
    /// white space, at most 255 user-perceived characters; the localized
    /// "Image" when nothing is left. Invalid UTF-8 becomes U+FFFD.
    static std::string sanitizedName(std::string_view name);

    /// The extension to write the bytes under: the type's preferred extension
    /// when the type is known and the extension is 1…16 letters or digits,
    /// otherwise "bin".
    std::string fileExtension() const;
    /// 1 to 16 characters, each a letter or a number in the Unicode sense.
    static bool isPlainExtension(std::string_view extension);

    /// A source from file bytes. Reads only the image header: throws
    /// ImportError::unreadable when the bytes are no readable image or have no
    /// pixels, ImportError::tooLarge beyond the import limits. The type is
    /// `utType` when given, else the detected one, else "public.data".
    static DocumentSource make(std::vector<std::uint8_t> data, std::string_view fileName,
                               std::optional<std::string> utType = std::nullopt);

    /// Reads the whole file into memory and makes a source of it, named by the
    /// file's last path component; `originalURL` is the path. A file that
    /// cannot be read throws FileOps::FileError; then the errors of make.
    static DocumentSource read(const std::filesystem::path& path);

    bool operator==(const DocumentSource& o) const { return id == o.id; }
};

/// The process-wide cache of decoded, upright source pictures, with a byte
/// budget and least-recently-used eviction by a logical clock.
///
/// A picture is a premultiplied QImage (RGBA8888 for sources of up to 8 bits
/// per sample, RGBA64 for deeper ones, RGBA32FPx4 for floating-point ones)
/// carrying the file's RGB colour space (sRGB when it has none).
///
/// Thread safety: any thread. Decoding happens outside the lock, so two threads
/// that miss the same source both decode it; the later store wins.
class SourceImageCache {
public:
    /// The instance of the process, made on first use with defaultLimit().
    static SourceImageCache& shared();
    /// One eighth of the physical memory, at least 256 MiB; computed once.
    static std::int64_t defaultLimit();

    explicit SourceImageCache(std::int64_t limit);
    SourceImageCache(const SourceImageCache&) = delete;
    SourceImageCache& operator=(const SourceImageCache&) = delete;

    /// The decoded, upright picture; none when the bytes cannot be decoded.
    /// A hit returns the stored picture (same image data) without decoding.
    std::optional<QImage> image(const DocumentSource& source);


private:
    struct Entry {
        QImage image;
        std::int64_t bytes = 0;
        std::uint64_t lastUse = 0;
    };
    struct State {
        std::unordered_map<SourceID, Entry> entries;
        std::int64_t bytes = 0;
        std::uint64_t clock = 0;  // wraps around
        std::int64_t limit = 0;
    };

    // Guards `state_`: the cache is shared by the main thread and by the
    // background work of edits and jobs. Held for lookups, stores and eviction
    // only, never while decoding.
    std::mutex mutex_;
    State state_;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::DocumentSource> {
    std::size_t operator()(const tavrin::core::DocumentSource& s) const noexcept
    {
        return std::hash<tavrin::core::SourceID>{}(s.id);
    }
};
