#include "Core/Painting/PatternLibrary.h"

#include "Core/Painting/GroupLibrary.h"
#include "Core/Painting/Internal/LibraryStorage.h"
#include "Core/Support/BudgetedCache.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Json.h"
#include "Core/Support/UnicodeText.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace tavrin::core {

namespace {

/// Photoshop identifiers are short; anything longer is cut to this many characters.
constexpr qsizetype maxPhotoshopIDCharacters = 80;
/// Largest image file read: far above any PNG of the largest pattern.
constexpr std::uint64_t maxImageFileBytes = 1ull << 30;

std::string firstCharacters(std::string_view text, qsizetype count)
{
    // Counted as the user sees characters, so a cut never splits one.
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, s);
    qsizetype seen = 0;
    while (seen < count && graphemes.toNextBoundary() != -1) ++seen;
    if (seen < count || graphemes.position() >= s.size()) return std::string(text);
    return s.left(graphemes.position()).toStdString();
}

} // namespace

// ------------------------------------------------------------ records

std::optional<PatternImage> PatternImage::make(std::int64_t width, std::int64_t height, std::vector<std::uint8_t> rgba)
{
    if (width < 1 || width > maxEdge || height < 1 || height > maxEdge) return std::nullopt;
    if (std::int64_t(rgba.size()) != width * height * 4) return std::nullopt;
    return PatternImage{width, height, std::move(rgba)};
}

PatternResource::PatternResource(const Uuid& id, std::string_view name, std::string_view photoshopID,
                                 std::int64_t width, std::int64_t height, std::string file)
    : id(id), name(PatternLibrary::sanitized(name)),
      photoshopID(firstCharacters(photoshopID, maxPhotoshopIDCharacters)), width(width), height(height),
      file(std::move(file))
{
}

void to_json(Json& j, const PatternResource& v)
{
    j = Json{{"id", uuidString(v.id)}, {"name", v.name},     {"photoshopID", v.photoshopID},
             {"width", v.width},       {"height", v.height}, {"file", v.file}};
}

void from_json(const Json& j, PatternResource& v)
{
    PatternResource r;
    r.id = LibraryStorage::uuidFromJson(j, "id");
    r.name = json::string(j, "name");
    r.photoshopID = json::string(j, "photoshopID");
    r.width = json::int64(j, "width");
    r.height = json::int64(j, "height");
    r.file = json::string(j, "file");
    v = std::move(r);
}

PatternGroup::PatternGroup(const Uuid& id, std::string_view name, std::vector<PatternResource> patterns,
                           std::int64_t order, bool isExpanded)
    : id(id), name(PatternLibrary::sanitized(name)), patterns(std::move(patterns)), order(order),
      isExpanded(isExpanded)
{
}

void to_json(Json& j, const PatternGroup& v)
{
    j = Json{{"id", uuidString(v.id)},
             {"name", v.name},
             {"patterns", v.patterns},
             {"order", v.order},
             {"isExpanded", v.isExpanded}};
}

void from_json(const Json& j, PatternGroup& v)
{
    PatternGroup g;
    g.id = LibraryStorage::uuidFromJson(j, "id");
    g.name = json::string(j, "name");
    const Json& patterns = json::require(j, "patterns");
    if (!patterns.is_array()) throw DecodingError::typeMismatch("patterns", "an Array");
    for (const Json& p : patterns) g.patterns.push_back(p.get<PatternResource>());
    g.order = json::int64(j, "order");
    g.isExpanded = json::boolean(j, "isExpanded");
    v = std::move(g);
}

namespace PatternLibrary {

// ------------------------------------------------------------ names and images

std::string sanitized(std::string_view name)
{
    return LibraryStorage::cleanedName(name, "pattern.unnamed", "Untitled pattern");
}

std::string displayName(std::string_view name)
{
    std::string_view shown = name;
    if (name.starts_with("$$$")) {
        if (const std::size_t equals = name.rfind('='); equals != std::string_view::npos)
            shown = name.substr(equals + 1);
    }
    return QString::fromUtf8(shown.data(), qsizetype(shown.size())).trimmed().toStdString();
}

std::optional<PatternImage> image(const QImage& source)
{
    const std::int64_t w = source.width(), h = source.height();
    if (w < 1 || w > PatternImage::maxEdge || h < 1 || h > PatternImage::maxEdge) return std::nullopt;
    const QImage converted = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (converted.isNull()) return std::nullopt;
    std::vector<std::uint8_t> rgba(std::size_t(w * h * 4));
    for (int y = 0; y < int(h); ++y)
        std::copy_n(converted.constScanLine(y), std::size_t(w * 4), rgba.data() + std::size_t(y) * std::size_t(w * 4));
    return PatternImage::make(w, h, std::move(rgba));
}

namespace {

/// The image's bytes seen as a QImage without copying; lives as long as `image`.
QImage wrapped(const PatternImage& image)
{
    if (image.width < 1 || image.width > PatternImage::maxEdge || image.height < 1
        || image.height > PatternImage::maxEdge || image.byteCount() != image.width * image.height * 4)
        return {};
    return QImage(image.rgba.data(), int(image.width), int(image.height), int(image.width * 4),
                  QImage::Format_RGBA8888_Premultiplied);
}

} // namespace

std::optional<std::vector<std::uint8_t>> pngData(const PatternImage& image)
{
    const QImage view = wrapped(image);
    if (view.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(view)) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

QImage thumbnail(const PatternImage& image, std::int64_t size)
{
    const QImage view = wrapped(image);
    if (view.isNull()) return {};
    const double s = double(size) / double(std::max(image.width, image.height));
    const auto side = [s](std::int64_t length) {
        return std::max<std::int64_t>(1, std::int64_t(std::round(s * double(length))));
    };
    const std::int64_t tw = side(image.width), th = side(image.height);
    if (tw == image.width && th == image.height) return view.copy();
    if (tw > LibraryStorage::maxThumbnailSide || th > LibraryStorage::maxThumbnailSide) return {};
    return view.scaled(int(tw), int(th), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ------------------------------------------------------------ errors and matches

namespace {

std::string errorMessage(LibraryError::Kind kind, const std::string& name)
{
    switch (kind) {
    case LibraryError::Kind::unreadable:
        return CoreStrings::s("pattern.error.unreadable", "“%@” could not be read.", {name});
    case LibraryError::Kind::newerVersion:
        return CoreStrings::s("pattern.error.newerVersion",
                              "“%@” was created by a newer version of Tavrin and has been skipped.", {name});
    case LibraryError::Kind::notWritable:
        break;
    }
    return CoreStrings::s("pattern.error.notWritable", "“%@” could not be written.", {name});
}

} // namespace

LibraryError::LibraryError(Kind kind, std::string name)
    : Error(errorMessage(kind, name)), kind_(kind), name_(std::move(name))
{
}

Match Match::byIdentifier(PatternResource resource, const Uuid& group)
{
    Match m;
    m.kind_ = Kind::byIdentifier;
    m.resource_ = std::move(resource);
    m.group_ = group;
    m.count_ = 1;
    return m;
}

Match Match::byName(PatternResource resource, const Uuid& group)
{
    Match m = byIdentifier(std::move(resource), group);
    m.kind_ = Kind::byName;
    return m;
}

Match Match::byNameAmbiguous(PatternResource resource, const Uuid& group, std::int64_t count)
{
    Match m = byIdentifier(std::move(resource), group);
    m.kind_ = Kind::byNameAmbiguous;
    m.count_ = count;
    return m;
}

// ------------------------------------------------------------ the library on disk

namespace {

BudgetedCache<Uuid, std::shared_ptr<const PatternImage>, UuidHash>& imageCache()
{
    // Insertion order decides what goes; the newest image stays even when it
    // alone passes the budget.
    static BudgetedCache<Uuid, std::shared_ptr<const PatternImage>, UuidHash> cache(CacheLimits{
        .budget = imageCacheBudget, .refreshOnHit = false, .keepNewest = 1});
    return cache;
}

const GroupLibrary::FolderLibrary<PatternGroup, PatternResource, LibraryError>& patternGroups()
{
    static const GroupLibrary::FolderLibrary<PatternGroup, PatternResource, LibraryError> library{
        listFileName, imagesDirectoryName, formatVersion, &PatternGroup::patterns, &sanitized, &userDirectory};
    return library;
}

} // namespace

fs::path userDirectory() { return LibraryStorage::rootFolder("QV_PATTERN_LIBRARY_DIR", "Muster"); }

Listing list(const std::optional<fs::path>& directory)
{
    GroupLibrary::Listing<PatternGroup> listing = patternGroups().list(directory);
    return {std::move(listing.groups), std::move(listing.skipped)};
}

PatternGroup readGroup(const fs::path& folder) { return patternGroups().readGroup(folder); }

fs::path write(const PatternGroup& group, const Images& images, const std::optional<fs::path>& directory)
{
    return patternGroups().write(
        group, images, [](const PatternImage& image) { return pngData(image); },
        // The file under this id is new now; a cached older image must not outlive it.
        [](const Uuid& id) { imageCache().eraseIf([&id](const Uuid& key, const auto&) { return key == id; }); },
        directory);
}

fs::path writeImages(const PatternGroup& group, const Images& images, const std::optional<fs::path>& directory)
{
    return patternGroups().writeItems(
        group, images, [](const PatternImage& image) { return pngData(image); },
        [](const Uuid& id) { imageCache().eraseIf([&id](const Uuid& key, const auto&) { return key == id; }); },
        directory);
}

PatternGroup rename(const PatternGroup& group, std::string_view newName, const std::optional<fs::path>& directory)
{
    return patternGroups().rename(group, newName, directory);
}

PatternGroup rename(const Uuid& pattern, const PatternGroup& group, std::string_view newName,
                    const std::optional<fs::path>& directory)
{
    return patternGroups().renameItem(pattern, group, newName, directory);
}

void deleteGroup(const PatternGroup& group, const std::optional<fs::path>& directory)
{
    if (!patternGroups().deleteGroup(group, directory)) return;
    imageCache().eraseIf([&group](const Uuid& key, const auto&) {
        return std::any_of(group.patterns.begin(), group.patterns.end(),
                           [&key](const PatternResource& p) { return p.id == key; });
    });
}

PatternGroup deletePattern(const Uuid& pattern, const PatternGroup& group, const std::optional<fs::path>& directory)
{
    const std::optional<PatternGroup> changed = patternGroups().deleteItem(
        pattern, group, [](const PatternResource& removed) { return std::optional<std::string>(removed.file); },
        directory);
    if (!changed) return group;
    imageCache().eraseIf([&pattern](const Uuid& key, const auto&) { return key == pattern; });
    return *changed;
}

PatternGroup importSet(std::string_view name, const std::vector<ImportedPattern>& patterns,
                       const std::optional<fs::path>& directory)
{
    const std::int64_t order = GroupLibrary::nextOrder(list(directory).groups);

    std::vector<PatternResource> resources;
    Images images;
    for (const ImportedPattern& imported : patterns) {
        const Uuid id = Uuid::random();
        resources.emplace_back(id, imported.name, imported.photoshopID, imported.image.width, imported.image.height,
                               uuidString(id) + ".png");
        images.emplace(id, imported.image);
    }
    PatternGroup group(Uuid::random(), name, std::move(resources), order, true);
    write(group, images, directory);
    return group;
}

// ------------------------------------------------------------ finding

Match find(std::string_view photoshopID, std::string_view name, const Listing& within)
{
    if (!photoshopID.empty()) {
        const QString wanted = QString::fromUtf8(photoshopID.data(), qsizetype(photoshopID.size())).toLower();
        for (const PatternGroup& group : within.groups)
            for (const PatternResource& pattern : group.patterns)
                if (QString::fromStdString(pattern.photoshopID).toLower() == wanted)
                    return Match::byIdentifier(pattern, group.id);
    }
    const std::string target = displayName(name);
    if (target.empty()) return Match::notFound();
    const QString folded = QString::fromStdString(canonicalComposition(target));
    std::optional<Match> first;
    std::int64_t count = 0;
    for (const PatternGroup& group : within.groups)
        for (const PatternResource& pattern : group.patterns) {
            const QString candidate = QString::fromStdString(canonicalComposition(displayName(pattern.name)));
            if (candidate.compare(folded, Qt::CaseInsensitive) != 0) continue;
            if (++count == 1) first = Match::byName(pattern, group.id);
        }
    if (count == 0) return Match::notFound();
    if (count == 1) return *first;
    return Match::byNameAmbiguous(*first->resource(), *first->groupID(), count);
}

Match find(std::string_view photoshopID, std::string_view name, const std::optional<Listing>& in)
{
    return find(photoshopID, name, in ? *in : list());
}

// ------------------------------------------------------------ images

std::shared_ptr<const PatternImage> readImage(const fs::path& file)
{
    const std::optional<std::vector<std::uint8_t>> bytes = LibraryStorage::readFile(file, maxImageFileBytes);
    if (!bytes) return nullptr;
    std::int64_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    const bool decoded = LibraryStorage::decodeRows(
        *bytes, PatternImage::maxEdge,
        [&](std::int64_t w, std::int64_t h) {
            width = w;
            height = h;
            rgba.assign(std::size_t(w * h * 4), 0);
            return true;
        },
        [&](std::int64_t y, const std::uint8_t* in) {
            std::uint8_t* out = rgba.data() + std::size_t(y * width * 4);
            for (std::int64_t x = 0; x < width; ++x, in += 4, out += 4) {
                const unsigned a = in[3];
                // Rounded premultiplication, as drawing into a premultiplied bitmap does.
                out[0] = std::uint8_t((in[0] * a + 127) / 255);
                out[1] = std::uint8_t((in[1] * a + 127) / 255);
                out[2] = std::uint8_t((in[2] * a + 127) / 255);
                out[3] = std::uint8_t(a);
            }
        });
    if (!decoded || width == 0) return nullptr;
    std::optional<PatternImage> image = PatternImage::make(width, height, std::move(rgba));
    if (!image) return nullptr;
    return std::make_shared<const PatternImage>(std::move(*image));
}

std::shared_ptr<const PatternImage> image(const PatternResource& pattern, const PatternGroup& group,
                                          const std::optional<fs::path>& directory)
{
    if (std::optional<std::shared_ptr<const PatternImage>> hit = imageCache().find(pattern.id)) return *hit;
    const std::optional<std::string> file = GroupLibrary::plainFileName(pattern.file);
    if (!file) return nullptr;
    std::shared_ptr<const PatternImage> loaded =
        readImage(patternGroups().groupFolder(directory, group.id) / imagesDirectoryName / *file);
    if (!loaded) return nullptr;
    imageCache().insert(pattern.id, loaded, loaded->byteCount(), CacheConflict::keepExisting);
    return loaded;
}

void clearImageCache() { imageCache().clear(); }

CacheStats imageCacheStats() { return imageCache().stats(); }

} // namespace PatternLibrary
} // namespace tavrin::core
