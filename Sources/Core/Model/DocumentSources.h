#pragma once
// Embedded source images: a placed picture kept whole inside the document as
// its original file bytes, named by a SourceID, and the process-wide cache of
// its decoded, upright picture (IO/SourceImageCache.h).
//
// Thread safety: SourceID and DocumentSource are plain values (the bytes are
// shared and never written once a source exists). SourceImageCache may be
// called from any thread.
#include "Core/Support/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::DocumentSource> {
    std::size_t operator()(const tavrin::core::DocumentSource& s) const noexcept
    {
        return std::hash<tavrin::core::SourceID>{}(s.id);
    }
};
