#pragma once
// The chosen pattern and the one catalogue of the pattern library that the
// fill and stroke dialogs, the bucket, the pickers and the presets panel
// share: its groups, stored choices resolved to images, recorded Photoshop
// pattern references matched, new patterns defined into the user's own group
// "My Patterns", and a small cache of thumbnails.
//
// Thread safety: PatternSelection is a plain value. PatternCatalog is for the
// main thread only; the images it hands out are immutable and may be shared
// with any thread.
#include "Core/Painting/PatternLibrary.h"
#include "Core/Support/Observation.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrin::paint {

/// A stored choice of a library pattern; it may name one that no longer exists.
struct PatternSelection {
    core::Uuid group;
    core::Uuid pattern;

    bool operator==(const PatternSelection&) const = default;
};
struct PatternSelectionHash {
    std::size_t operator()(const PatternSelection& s) const noexcept;
};
/// Keys "group" and "pattern", both required.
void to_json(core::Json& j, const PatternSelection& v);
void from_json(const core::Json& j, PatternSelection& v);

/// The observable view of the pattern library on disk.
class PatternCatalog {
public:
    /// Thumbnails kept at most; the oldest inserted go first.
    static constexpr std::size_t thumbnailLimit = 512;

    explicit PatternCatalog(std::optional<std::filesystem::path> directory = std::nullopt);
    PatternCatalog(const PatternCatalog&) = delete;
    PatternCatalog& operator=(const PatternCatalog&) = delete;

    /// The catalogue every caller shares, made on first use over the default folder.
    static PatternCatalog& shared();

    const core::Observable<std::vector<core::PatternGroup>>& groups() const { return groups_; }
    const core::Observable<std::vector<std::string>>& skipped() const { return skipped_; }
    const core::Observable<bool>& isLoaded() const { return isLoaded_; }
    const core::Observable<std::optional<std::filesystem::path>>& directory() const { return directory_; }
    void setDirectory(std::optional<std::filesystem::path> directory) { directory_.set(std::move(directory)); }

    /// Lists the library again and empties the thumbnail cache.
    void reload();
    std::optional<core::PatternGroup> group(const core::Uuid& id) const;
    std::optional<std::pair<core::PatternGroup, core::PatternResource>> resolve(
        const std::optional<PatternSelection>& selection) const;
    /// The selected pattern's pixels, or null.
    std::shared_ptr<const core::PatternImage> image(const std::optional<PatternSelection>& selection) const;
    /// The library pattern a recorded reference names (loads the catalogue first when needed).
    core::PatternLibrary::Match find(std::string_view photoshopID, std::string_view name);
    /// Stores the image as a new pattern at the end of "My Patterns" (made,
    /// expanded and after every group, when missing), reloads and answers its
    /// selection. A failed write throws the library's error and changes nothing.
    PatternSelection define(const core::PatternImage& image, std::string_view name);
    /// Writes the group with its expanded flag changed and reloads; a failed
    /// write throws and changes nothing.
    void setExpanded(bool expanded, const core::PatternGroup& group);
    /// The cached thumbnail of the pattern (whatever size it was made at), or
    /// one made now at `size` and cached; a null image when none can be made.
    QImage thumbnail(const core::PatternResource& pattern, const core::PatternGroup& group, std::int64_t size);

    /// Number of cached thumbnails and whether one is cached, for tests.
    std::size_t thumbnailCount() const { return thumbnailOrder_.peek().size(); }
    bool hasThumbnail(const core::Uuid& pattern) const { return thumbnails_.peek().contains(pattern); }

private:
    core::Observable<std::vector<core::PatternGroup>> groups_;
    core::Observable<std::vector<std::string>> skipped_;
    core::Observable<bool> isLoaded_;
    core::Observable<std::optional<std::filesystem::path>> directory_;
    core::Observable<std::unordered_map<core::Uuid, QImage, core::UuidHash>> thumbnails_;
    core::Observable<std::vector<core::Uuid>> thumbnailOrder_;
};

} // namespace tavrin::paint
