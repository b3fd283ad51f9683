#include "Features/Paint/Model/PatternSelection.h"

#include "Core/Painting/GroupLibrary.h"
#include "Core/Support/Json.h"
#include "Core/Support/MainThread.h"
#include "Features/Paint/PaintStrings.h"

#include <algorithm>

namespace tavrin::paint {

std::size_t PatternSelectionHash::operator()(const PatternSelection& s) const noexcept
{
    const core::UuidHash hash;
    return hash(s.group) * 31u ^ hash(s.pattern);
}

namespace {

core::Uuid patternSelectionUuid(const core::Json& j, const std::string& key)
{
    const std::optional<core::Uuid> id = core::Uuid::parse(core::json::string(j, key));
    if (!id) throw core::DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    return *id;
}

} // namespace

void to_json(core::Json& j, const PatternSelection& v)
{
    j = core::Json{{"group", core::uuidString(v.group)}, {"pattern", core::uuidString(v.pattern)}};
}

void from_json(const core::Json& j, PatternSelection& v)
{
    v = PatternSelection{patternSelectionUuid(j, "group"), patternSelectionUuid(j, "pattern")};
}

PatternCatalog::PatternCatalog(std::optional<std::filesystem::path> directory)
{
    directory_.set(std::move(directory));
}

PatternCatalog& PatternCatalog::shared()
{
    core::assertMainThread();
    static PatternCatalog catalog;
    return catalog;
}

void PatternCatalog::reload()
{
    core::assertMainThread();
    core::PatternLibrary::Listing listing = core::PatternLibrary::list(directory_.peek());
    groups_.set(std::move(listing.groups));
    skipped_.set(std::move(listing.skipped));
    isLoaded_.set(true);
    thumbnails_.mutate([](auto& cache) { cache.clear(); });
    thumbnailOrder_.mutate([](std::vector<core::Uuid>& order) { order.clear(); });
}

std::optional<core::PatternGroup> PatternCatalog::group(const core::Uuid& id) const
{
    for (const core::PatternGroup& g : groups_.get())
        if (g.id == id) return g;
    return std::nullopt;
}

std::optional<std::pair<core::PatternGroup, core::PatternResource>> PatternCatalog::resolve(
    const std::optional<PatternSelection>& selection) const
{
    if (!selection) return std::nullopt;
    std::optional<core::PatternGroup> found = group(selection->group);
    if (!found) return std::nullopt;
    for (const core::PatternResource& p : found->patterns)
        if (p.id == selection->pattern) return std::pair(*found, p);
    return std::nullopt;
}

std::shared_ptr<const core::PatternImage> PatternCatalog::image(const std::optional<PatternSelection>& selection) const
{
    const auto resolved = resolve(selection);
    if (!resolved) return nullptr;
    return core::PatternLibrary::image(resolved->second, resolved->first, directory_.peek());
}

core::PatternLibrary::Match PatternCatalog::find(std::string_view photoshopID, std::string_view name)
{
    if (!isLoaded_.peek()) reload();
    core::PatternLibrary::Listing listing{groups_.get(), skipped_.get()};
    return core::PatternLibrary::find(photoshopID, name, listing);
}

PatternSelection PatternCatalog::define(const core::PatternImage& image, std::string_view name)
{
    if (!isLoaded_.peek()) reload();
    const core::Uuid id = core::Uuid::random();
    core::PatternResource resource(id, name, "", image.width, image.height, core::uuidString(id) + ".png");

    const std::string ownName = PaintStrings::s("paint.pattern.ownGroup", "My Patterns");
    const std::vector<core::PatternGroup>& current = groups_.peek();
    const auto own = std::find_if(current.begin(), current.end(),
                                  [&](const core::PatternGroup& g) { return g.name == ownName; });
    core::PatternGroup group;
    if (own != current.end()) {
        group = *own;
    } else {
        // After every group, as an import places its groups.
        const std::int64_t order = core::GroupLibrary::nextOrder(current);
        group = core::PatternGroup(core::Uuid::random(), ownName, {}, order, true);
    }
    group.patterns.push_back(resource);
    core::PatternLibrary::write(group, {{id, image}}, directory_.peek());
    reload();
    return PatternSelection{group.id, id};
}

void PatternCatalog::setExpanded(bool expanded, const core::PatternGroup& group)
{
    core::PatternGroup changed = group;
    changed.isExpanded = expanded;
    core::PatternLibrary::write(changed, {}, directory_.peek());
    reload();
}

QImage PatternCatalog::thumbnail(const core::PatternResource& pattern, const core::PatternGroup& group,
                                 std::int64_t size)
{
    if (const auto hit = thumbnails_.peek().find(pattern.id); hit != thumbnails_.peek().end()) {
        thumbnails_.observers().reportRead();
        return hit->second;
    }
    const std::shared_ptr<const core::PatternImage> loaded =
        core::PatternLibrary::image(pattern, group, directory_.peek());
    if (!loaded) return {};
    const QImage image = core::PatternLibrary::thumbnail(*loaded, size);
    if (image.isNull()) return {};
    thumbnails_.mutate([&](auto& cache) { cache.insert_or_assign(pattern.id, image); });
    thumbnailOrder_.mutate([&](std::vector<core::Uuid>& order) { order.push_back(pattern.id); });
    while (thumbnailOrder_.peek().size() > thumbnailLimit) {
        const core::Uuid oldest = thumbnailOrder_.peek().front();
        thumbnailOrder_.mutate([](std::vector<core::Uuid>& order) { order.erase(order.begin()); });
        thumbnails_.mutate([&](auto& cache) { cache.erase(oldest); });
    }
    return image;
}

} // namespace tavrin::paint
