#pragma once
// The user's brush library: a folder in which every brush group has a folder
// of its own, named by the group's id, holding the group file "pinsel.json"
// and the mask images of its bitmap tips under "spitzen". It lists groups
// with the folders it had to skip, writes, renames and deletes groups and
// tips, turns imported tips into a new group, converts tip masks to and from
// grey PNG images, draws tip thumbnails, and loads tip masks through a
// process-wide cache of 128 MiB of coverage keyed by the tip's id.
//
// Thread safety: meant for the main thread. The mask cache has its own lock,
// held only around look-ups, insertions with their evictions and removals,
// never while files are read or images decoded.
#include "Core/Painting/BrushTipResource.h"
#include "Core/Support/Error.h"
#include "Core/Support/Geometry.h"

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

namespace BrushLibrary {

inline constexpr std::int64_t formatVersion = 1;
inline constexpr const char* listFileName = "pinsel.json";
inline constexpr const char* tipsDirectoryName = "spitzen";
/// Bytes of cached mask coverage.
inline constexpr std::int64_t maskCacheBudget = 134'217'728;
/// Largest side of a tip image that is decoded at all; larger masks are then
/// scaled down to BrushTipMask::maxSide.
inline constexpr std::int64_t maxImageEdge = 10000;

/// The library name rule; an empty result becomes "Untitled brush".
std::string sanitized(std::string_view name);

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
    std::vector<BrushGroup> groups;
    /// One message per group folder that could not be listed, in folder order.
    std::vector<std::string> skipped;
};

/// One tip handed in by an importer; kept as given.
struct ImportedTip {
    std::string name;
    std::shared_ptr<const BrushTipMask> mask;  ///< none: a computed tip
    float hardness = 1;
    float diameter = 30;
    float spacing = 0.25f;
    float angle = 0;
    float roundness = 1;
    BrushDynamics dynamics;
    std::vector<BrushImportNote> notes;
};

using Masks = std::unordered_map<Uuid, std::shared_ptr<const BrushTipMask>, UuidHash>;

/// $QV_BRUSH_LIBRARY_DIR when set and not empty, else "local.tavrin/Pinsel"
/// in the user's data folder. Computed on every call; nothing is created.
std::filesystem::path userDirectory();

/// Every readable group, by order and then name; never throws.
Listing list(const std::optional<std::filesystem::path>& directory = std::nullopt);
/// One group folder; throws LibraryError unreadable or newerVersion.
BrushGroup readGroup(const std::filesystem::path& folder);
/// Writes the masks (each as "<key>.png") and then the group file, each file
/// atomically; answers the group folder. A cached mask of a key written here
/// is dropped, so the new image is what loads next.
std::filesystem::path write(const BrushGroup& group, const Masks& masks,
                            const std::optional<std::filesystem::path>& directory = std::nullopt);
/// Writes the masks only (as `write` does), leaving the group file as it is;
/// the group gives the folder and the name of a failure.
std::filesystem::path writeMasks(const BrushGroup& group, const Masks& masks,
                                 const std::optional<std::filesystem::path>& directory = std::nullopt);
/// The group under its new, cleaned name, written.
BrushGroup rename(const BrushGroup& group, std::string_view newName,
                  const std::optional<std::filesystem::path>& directory = std::nullopt);
/// The group with that tip's name replaced, written; unchanged and unwritten
/// when the group has no such tip.
BrushGroup rename(const Uuid& tip, const BrushGroup& group, std::string_view newName,
                  const std::optional<std::filesystem::path>& directory = std::nullopt);
/// Removes the group's folder; nothing to remove is no error.
void deleteGroup(const BrushGroup& group, const std::optional<std::filesystem::path>& directory = std::nullopt);
/// The group without that tip, its image removed and the group written;
/// unchanged when the group has no such tip.
BrushGroup deleteTip(const Uuid& tip, const BrushGroup& group,
                     const std::optional<std::filesystem::path>& directory = std::nullopt);
/// A new, expanded group after every listed one, holding the tips with new
/// ids; masks become bitmap tips, the others round ones.
BrushGroup importSet(std::string_view name, const std::vector<ImportedTip>& tips,
                     const std::optional<std::filesystem::path>& directory = std::nullopt);

/// The mask of a bitmap tip, from the cache or its image in the group's tips
/// folder; null for a round tip or an image that cannot be loaded.
std::shared_ptr<const BrushTipMask> mask(const BrushTipResource& tip, const BrushGroup& group,
                                         const std::optional<std::filesystem::path>& directory = std::nullopt);
void clearMaskCache();
/// The cache's counters (cost is the cached coverage bytes).
CacheStats maskCacheStats();

/// An 8-bit grey PNG without alpha whose grey values are the coverage; nothing when encoding fails.
std::optional<std::vector<std::uint8_t>> pngData(const BrushTipMask& mask);
/// The image's brightness over black as coverage, under `id`; images above
/// BrushTipMask::maxSide are scaled down. Null for an empty image or one
/// passing maxImageEdge.
std::shared_ptr<const BrushTipMask> mask(const QImage& image, const Uuid& id);
/// The mask of an image file's first image, without the cache; null when it
/// cannot be read or passes maxImageEdge.
std::shared_ptr<const BrushTipMask> readMask(const std::filesystem::path& file, const Uuid& id);
/// Black ink on transparency whose longer side is about `size` (at least 1 × 1);
/// a null image for a thumbnail side above 8192.
QImage thumbnail(const BrushTipMask& mask, std::int64_t size);

} // namespace BrushLibrary
} // namespace tavrin::core
