#pragma once
// Patterns the user keeps for fills: the pixels of a pattern (PatternImage),
// the stored description of one pattern and of a named group of them, and the
// pattern library in the user's data folder, one folder per group holding the
// index "muster.json" and the images under "bilder".
//
// The library keeps no groups in memory: every change takes the caller's group
// value and answers the changed one. Only the images it loads are cached,
// process-wide and keyed by the pattern's id, within 128 MiB.
//
// Thread safety: the records are plain values for any thread; the name rules,
// `make` and the conversions keep no state. The library operations are meant
// for the main thread; the image cache has its own lock, held only around
// look-ups, insertions with their evictions and removals, never while files
// are read or written.
#include "Core/Support/Error.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QImage;

namespace tavrin::core {

struct CacheStats;

/// The pixels of one pattern: 8-bit RGBA premultiplied by alpha, device RGB,
/// rows from the top.
struct PatternImage {
    static constexpr std::int64_t maxEdge = 10000;

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> rgba;

    /// Nothing unless both sides lie in 1 … maxEdge and `rgba` holds exactly
    /// width × height × 4 bytes.
    static std::optional<PatternImage> make(std::int64_t width, std::int64_t height, std::vector<std::uint8_t> rgba);
    std::int64_t byteCount() const { return std::int64_t(rgba.size()); }

    bool operator==(const PatternImage&) const = default;
};

/// One stored pattern. The initializer cleans the name and keeps the first 80
/// characters of the Photoshop identifier; reading the JSON form keeps both as stored.
struct PatternResource {
    Uuid id;
    std::string name;
    std::string photoshopID;  ///< empty for a pattern that did not come from Photoshop
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string file;  ///< the image's file name in the group's image folder

    PatternResource() = default;
    PatternResource(const Uuid& id, std::string_view name, std::string_view photoshopID, std::int64_t width,
                    std::int64_t height, std::string file);

    bool operator==(const PatternResource&) const = default;
};
/// Keys "id", "name", "photoshopID", "width", "height", "file", all required.
void to_json(Json& j, const PatternResource& v);
void from_json(const Json& j, PatternResource& v);

/// A named group of patterns in their stored order.
struct PatternGroup {
    Uuid id;
    std::string name;
    std::vector<PatternResource> patterns;
    std::int64_t order = 0;  ///< position among the groups, smaller first
    bool isExpanded = false;

    PatternGroup() = default;
    /// Cleans the name; keeps the other fields as given.
    PatternGroup(const Uuid& id, std::string_view name, std::vector<PatternResource> patterns, std::int64_t order,
                 bool isExpanded);

    bool operator==(const PatternGroup&) const = default;
};
/// Keys "id", "name", "patterns", "order", "isExpanded", all required.
void to_json(Json& j, const PatternGroup& v);
void from_json(const Json& j, PatternGroup& v);

namespace PatternLibrary {

inline constexpr std::int64_t formatVersion = 1;
inline constexpr const char* listFileName = "muster.json";
inline constexpr const char* imagesDirectoryName = "bilder";
/// Bytes of cached pattern pixels.
inline constexpr std::int64_t imageCacheBudget = 134'217'728;

/// The library name rule; an empty result becomes "Untitled pattern".
std::string sanitized(std::string_view name);
/// The shown and matched text of a stored name: after the last "=" of a name
/// that begins with "$$$", trimmed; may be empty.
std::string displayName(std::string_view name);

/// The image's pixels drawn into premultiplied 8-bit RGBA; nothing for a side
/// outside 1 … PatternImage::maxEdge.
std::optional<PatternImage> image(const QImage& source);
/// A standard RGBA PNG of the image; nothing when encoding fails.
std::optional<std::vector<std::uint8_t>> pngData(const PatternImage& image);
/// The image scaled smoothly so its longer side is about `size` (at least
/// 1 × 1); the image itself at its own size. A null image for bad pixels or
/// a thumbnail side above 8192.
QImage thumbnail(const PatternImage& image, std::int64_t size);

/// A failure of the library; the message names the folder or group concerned.
class LibraryError : public Error {
public:
    enum class Kind : std::uint8_t { unreadable, newerVersion, notWritable };
    LibraryError(Kind kind, std::string name);
    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    bool operator==(const LibraryError& o) const { return kind_ == o.kind_ && name_ == o.name_; }

private:
    Kind kind_;
    std::string name_;
};

struct Listing {
    std::vector<PatternGroup> groups;
    /// One message per group folder that was not read, in folder order.
    std::vector<std::string> skipped;
};

/// One pattern handed in by an importer.
struct ImportedPattern {
    std::string name;
    std::string photoshopID;
    PatternImage image;
};

/// Which library pattern a recorded reference names.
class Match {
public:
    enum class Kind : std::uint8_t { byIdentifier, byName, byNameAmbiguous, notFound };

    static Match notFound() { return Match(); }
    static Match byIdentifier(PatternResource resource, const Uuid& group);
    static Match byName(PatternResource resource, const Uuid& group);
    static Match byNameAmbiguous(PatternResource resource, const Uuid& group, std::int64_t count);

    Kind kind() const { return kind_; }
    /// Nothing for notFound.
    const std::optional<PatternResource>& resource() const { return resource_; }
    std::optional<Uuid> groupID() const { return group_; }
    /// How many patterns carried the name (byNameAmbiguous; 1 for the other finds, 0 for none).
    std::int64_t count() const { return count_; }
    /// Only a match by identifier is exact.
    bool isExact() const { return kind_ == Kind::byIdentifier; }

    bool operator==(const Match&) const = default;

private:
    Kind kind_ = Kind::notFound;
    std::optional<PatternResource> resource_;
    std::optional<Uuid> group_;
    std::int64_t count_ = 0;
};

using Images = std::unordered_map<Uuid, PatternImage, UuidHash>;

/// $QV_PATTERN_LIBRARY_DIR when set and not empty, else "local.tavrin/Muster"
/// in the user's data folder. Computed on every call; nothing is created.
std::filesystem::path userDirectory();

/// Every readable group, by order and then name; never throws.
Listing list(const std::optional<std::filesystem::path>& directory = std::nullopt);
/// One group folder; throws LibraryError unreadable or newerVersion.
PatternGroup readGroup(const std::filesystem::path& folder);
/// Writes the given images (each under its key's name) and then the index,
/// each file atomically; answers the group folder. A cached image of a key
/// written here is dropped, so the new image is what loads next.
std::filesystem::path write(const PatternGroup& group, const Images& images,
                            const std::optional<std::filesystem::path>& directory = std::nullopt);
/// Writes the images only (as `write` does), leaving the index as it is;
/// the group gives the folder and the name of a failure.
std::filesystem::path writeImages(const PatternGroup& group, const Images& images,
                                  const std::optional<std::filesystem::path>& directory = std::nullopt);
/// The group under its new, cleaned name, written.
PatternGroup rename(const PatternGroup& group, std::string_view newName,
                    const std::optional<std::filesystem::path>& directory = std::nullopt);
/// The group with that pattern's name replaced, written; unchanged and
/// unwritten when the group has no such pattern.
PatternGroup rename(const Uuid& pattern, const PatternGroup& group, std::string_view newName,
                    const std::optional<std::filesystem::path>& directory = std::nullopt);
/// Removes the group's folder and its cached images; nothing to remove is no error.
void deleteGroup(const PatternGroup& group, const std::optional<std::filesystem::path>& directory = std::nullopt);
/// The group without that pattern, its image removed and the index written;
/// unchanged when the group has no such pattern.
PatternGroup deletePattern(const Uuid& pattern, const PatternGroup& group,
                           const std::optional<std::filesystem::path>& directory = std::nullopt);
/// A new, expanded group after every listed one, holding the patterns with new ids.
PatternGroup importSet(std::string_view name, const std::vector<ImportedPattern>& patterns,
                       const std::optional<std::filesystem::path>& directory = std::nullopt);

/// The pattern a recorded reference names: by Photoshop identifier (any
/// letter case) first, else by shown name.
Match find(std::string_view photoshopID, std::string_view name, const Listing& within);
/// The same over `in`, or over a fresh listing of the user's library.
Match find(std::string_view photoshopID, std::string_view name, const std::optional<Listing>& in);

/// The pattern's image, from the cache or its file in the group's image
/// folder; null when it cannot be loaded.
std::shared_ptr<const PatternImage> image(const PatternResource& pattern, const PatternGroup& group,
                                          const std::optional<std::filesystem::path>& directory = std::nullopt);
/// The first image of any file, without the cache; null when it cannot be read.
std::shared_ptr<const PatternImage> readImage(const std::filesystem::path& file);
void clearImageCache();
/// The cache's counters (cost is the cached bytes).
CacheStats imageCacheStats();

} // namespace PatternLibrary
} // namespace tavrin::core
