#pragma once
// The chosen brush tip and the one catalogue of the brush library that the
// brush tools, pickers and panels share: its groups, the tip masks a chosen
// tip resolves to, a small cache of tip thumbnails, and the texts shown for a
// tip (tooltip, approximation label and notes).
//
// Thread safety: BrushTipSelection is a plain value. BrushCatalog and
// BrushPresentation are for the main thread only; the masks they hand out are
// immutable and may be shared with any thread.
#include "Core/Painting/BrushLibrary.h"
#include "Core/Support/Observation.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrin::paint {

/// A stored choice of a library tip; none stands for the built-in round tip.
struct BrushTipSelection {
    core::Uuid group;
    core::Uuid tip;

    bool operator==(const BrushTipSelection&) const = default;
};
struct BrushTipSelectionHash {
    std::size_t operator()(const BrushTipSelection& s) const noexcept;
};
/// Keys "group" and "tip", both required.
void to_json(core::Json& j, const BrushTipSelection& v);
void from_json(const core::Json& j, BrushTipSelection& v);

/// The observable view of the brush library on disk.
class BrushCatalog {
public:
    /// Thumbnails kept at most; the oldest made go first.
    static constexpr std::size_t thumbnailLimit = 512;

    /// An empty catalogue over `directory` (none: the library's default folder).
    explicit BrushCatalog(std::optional<std::filesystem::path> directory = std::nullopt);
    BrushCatalog(const BrushCatalog&) = delete;
    BrushCatalog& operator=(const BrushCatalog&) = delete;

    /// The catalogue every caller shares, made on first use over the default
    /// folder; making it reads nothing.
    static BrushCatalog& shared();

    const core::Observable<std::vector<core::BrushGroup>>& groups() const { return groups_; }
    const core::Observable<std::vector<std::string>>& skipped() const { return skipped_; }
    /// Set by the first reload and never cleared.
    const core::Observable<bool>& isLoaded() const { return isLoaded_; }
    const core::Observable<std::optional<std::filesystem::path>>& directory() const { return directory_; }
    void setDirectory(std::optional<std::filesystem::path> directory) { directory_.set(std::move(directory)); }

    /// Lists the library again; the thumbnail cache stays.
    void reload();
    /// The first group with that id.
    std::optional<core::BrushGroup> group(const core::Uuid& id) const;
    /// The group and tip a selection names, or nothing.
    std::optional<std::pair<core::BrushGroup, core::BrushTipResource>> resolve(
        const std::optional<BrushTipSelection>& selection) const;
    /// The selected tip's mask; none for no selection, a round tip, an unknown
    /// tip or an unreadable mask.
    std::shared_ptr<const core::BrushTipMask> mask(const std::optional<BrushTipSelection>& selection) const;
    /// The mask of the first tip with that id in any group (groups in list order).
    std::shared_ptr<const core::BrushTipMask> mask(const core::Uuid& tip) const;
    /// Writes the group with its folded state changed and reloads; a failed
    /// write throws the library's error and changes nothing.
    void setExpanded(bool expanded, const core::BrushGroup& group);
    /// The cached thumbnail of a bitmap tip (whatever size it was made at), or
    /// one made now at `size` and cached; a null image for a round tip or a
    /// mask that cannot be loaded. Template images.
    QImage thumbnail(const core::BrushTipResource& tip, const core::BrushGroup& group, std::int64_t size);
    /// Empties the thumbnail cache.
    void clearThumbnails();

    /// Number of cached thumbnails, for tests.
    std::size_t thumbnailCount() const { return thumbnailOrder_.peek().size(); }

private:
    core::Observable<std::vector<core::BrushGroup>> groups_;
    core::Observable<std::vector<std::string>> skipped_;
    core::Observable<bool> isLoaded_;
    core::Observable<std::optional<std::filesystem::path>> directory_;
    core::Observable<std::unordered_map<core::Uuid, QImage, core::UuidHash>> thumbnails_;
    core::Observable<std::vector<core::Uuid>> thumbnailOrder_;
};

/// The texts shown for a tip.
namespace BrushPresentation {

/// The text of each of the tip's notes, in order, duplicates kept.
std::vector<std::string> approximationDetails(const core::BrushTipResource& tip);
/// Nothing for a faithful tip; else "Approximated — not everything could be taken over".
std::optional<std::string> approximationLabel(const core::BrushTipResource& tip);
/// The name, " · ", the diameter rounded and " px", and " · " with the
/// approximation label when there is one.
std::string tooltip(const core::BrushTipResource& tip);

} // namespace BrushPresentation

} // namespace tavrin::paint
