#include "Core/Painting/BrushLibrary.h"

#include "Core/Painting/GroupLibrary.h"
#include "Core/Painting/Internal/LibraryStorage.h"
#include "Core/Support/BudgetedCache.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Json.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace tavrin::core::BrushLibrary {

namespace {

/// Largest image file read: far above any PNG of the largest tip image.
constexpr std::uint64_t maxImageFileBytes = 1ull << 30;

std::string errorMessage(LibraryError::Kind kind, const std::string& name)
{
    switch (kind) {
    case LibraryError::Kind::unreadable:
        return CoreStrings::s("brush.error.unreadable", "“%@” could not be read.", {name});
    case LibraryError::Kind::newerVersion:
        return CoreStrings::s("brush.error.newerVersion",
                              "“%@” was created by a newer version of Tavrin and has been skipped.", {name});
    case LibraryError::Kind::notWritable:
        break;
    }
    return CoreStrings::s("brush.error.notWritable", "“%@” could not be written.", {name});
}

BudgetedCache<Uuid, std::shared_ptr<const BrushTipMask>, UuidHash>& maskCache()
{
    // Insertion order decides what goes; the newest mask stays even when it
    // alone passes the budget.
    static BudgetedCache<Uuid, std::shared_ptr<const BrushTipMask>, UuidHash> cache(CacheLimits{
        .budget = maskCacheBudget, .refreshOnHit = false, .keepNewest = 1});
    return cache;
}

const GroupLibrary::FolderLibrary<BrushGroup, BrushTipResource, LibraryError>& brushGroups()
{
    static const GroupLibrary::FolderLibrary<BrushGroup, BrushTipResource, LibraryError> library{
        listFileName, tipsDirectoryName, formatVersion, &BrushGroup::tips, &sanitized, &userDirectory};
    return library;
}

/// Brightness of a colour over black, as a grey conversion of device RGB gives it.
inline std::uint8_t grey(unsigned r, unsigned g, unsigned b)
{
    return std::uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
}

std::shared_ptr<const BrushTipMask> makeMask(const Uuid& id, std::int64_t width, std::int64_t height,
                                             std::vector<std::uint8_t> coverage)
{
    // Scales a tip larger than BrushTipMask::maxSide down, keeping its original size.
    return BrushTipMask::make(width, height, coverage, uuidString(id));
}

} // namespace

LibraryError::LibraryError(Kind kind, std::string name)
    : Error(errorMessage(kind, name)), kind_(kind), name_(std::move(name))
{
}

std::string sanitized(std::string_view name)
{
    return LibraryStorage::cleanedName(name, "brush.unnamed", "Untitled brush");
}

fs::path userDirectory() { return LibraryStorage::rootFolder("QV_BRUSH_LIBRARY_DIR", "Pinsel"); }

// ------------------------------------------------------------ groups

Listing list(const std::optional<fs::path>& directory)
{
    GroupLibrary::Listing<BrushGroup> listing = brushGroups().list(directory);
    return {std::move(listing.groups), std::move(listing.skipped)};
}

BrushGroup readGroup(const fs::path& folder) { return brushGroups().readGroup(folder); }

fs::path write(const BrushGroup& group, const Masks& masks, const std::optional<fs::path>& directory)
{
    return brushGroups().write(
        group, masks,
        [](const std::shared_ptr<const BrushTipMask>& mask) {
            return mask ? pngData(*mask) : std::optional<std::vector<std::uint8_t>>();
        },
        // The file under this id is new now; a cached older mask must not outlive it.
        [](const Uuid& id) { maskCache().eraseIf([&id](const Uuid& key, const auto&) { return key == id; }); },
        directory);
}

fs::path writeMasks(const BrushGroup& group, const Masks& masks, const std::optional<fs::path>& directory)
{
    return brushGroups().writeItems(
        group, masks,
        [](const std::shared_ptr<const BrushTipMask>& mask) {
            return mask ? pngData(*mask) : std::optional<std::vector<std::uint8_t>>();
        },
        [](const Uuid& id) { maskCache().eraseIf([&id](const Uuid& key, const auto&) { return key == id; }); },
        directory);
}

BrushGroup rename(const BrushGroup& group, std::string_view newName, const std::optional<fs::path>& directory)
{
    return brushGroups().rename(group, newName, directory);
}

BrushGroup rename(const Uuid& tip, const BrushGroup& group, std::string_view newName,
                  const std::optional<fs::path>& directory)
{
    return brushGroups().renameItem(tip, group, newName, directory);
}

void deleteGroup(const BrushGroup& group, const std::optional<fs::path>& directory)
{
    brushGroups().deleteGroup(group, directory);
}

BrushGroup deleteTip(const Uuid& tip, const BrushGroup& group, const std::optional<fs::path>& directory)
{
    const std::optional<BrushGroup> changed = brushGroups().deleteItem(
        tip, group,
        [](const BrushTipResource& removed) {
            const auto* bitmap = removed.shape.asBitmap();
            return bitmap ? std::optional<std::string>(bitmap->file) : std::nullopt;
        },
        directory);
    return changed ? *changed : group;
}

BrushGroup importSet(std::string_view name, const std::vector<ImportedTip>& tips,
                     const std::optional<fs::path>& directory)
{
    const std::int64_t order = GroupLibrary::nextOrder(list(directory).groups);

    const auto noted = [](std::vector<BrushImportNote>& notes, BrushImportNote note) {
        if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    };
    std::vector<BrushTipResource> resources;
    Masks masks;
    for (const ImportedTip& imported : tips) {
        const Uuid id = Uuid::random();
        std::vector<BrushImportNote> notes = imported.notes;
        BrushTipResource::Shape shape = BrushTipResource::Shape::round(imported.hardness);
        if (imported.mask) {
            const BrushTipMask& m = *imported.mask;
            if (m.width() < m.originalWidth() || m.height() < m.originalHeight())
                noted(notes, BrushImportNote::downscaled);
            shape = BrushTipResource::Shape::bitmap(uuidString(id) + ".png", m.width(), m.height());
            masks.emplace(id, imported.mask);
        } else {
            noted(notes, BrushImportNote::computedTipApproximated);
        }
        resources.emplace_back(id, imported.name, std::move(shape), imported.diameter, imported.spacing,
                               imported.angle, imported.roundness, imported.dynamics, std::move(notes));
    }
    BrushGroup group(Uuid::random(), name, std::move(resources), order, true);
    write(group, masks, directory);
    return group;
}

// ------------------------------------------------------------ masks

std::shared_ptr<const BrushTipMask> mask(const BrushTipResource& tip, const BrushGroup& group,
                                         const std::optional<fs::path>& directory)
{
    const auto* bitmap = tip.shape.asBitmap();
    if (!bitmap) return nullptr;
    if (std::optional<std::shared_ptr<const BrushTipMask>> hit = maskCache().find(tip.id)) return *hit;
    const std::optional<std::string> file = GroupLibrary::plainFileName(bitmap->file);
    if (!file) return nullptr;
    std::shared_ptr<const BrushTipMask> loaded =
        readMask(brushGroups().groupFolder(directory, group.id) / tipsDirectoryName / *file, tip.id);
    if (!loaded) return nullptr;
    maskCache().insert(tip.id, loaded, loaded->width() * loaded->height(), CacheConflict::keepExisting);
    return loaded;
}

void clearMaskCache() { maskCache().clear(); }

CacheStats maskCacheStats() { return maskCache().stats(); }

// ------------------------------------------------------------ images

std::optional<std::vector<std::uint8_t>> pngData(const BrushTipMask& mask)
{
    const std::int64_t w = mask.width(), h = mask.height();
    if (w < 1 || h < 1 || std::int64_t(mask.coverage().size()) != w * h) return std::nullopt;
    const QImage view(mask.coverage().data(), int(w), int(h), int(w), QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(view)) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::shared_ptr<const BrushTipMask> mask(const QImage& image, const Uuid& id)
{
    const std::int64_t w = image.width(), h = image.height();
    if (w < 1 || h < 1 || w > maxImageEdge || h > maxImageEdge) return nullptr;
    // Premultiplied colour is the colour drawn over black.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull()) return nullptr;
    std::vector<std::uint8_t> coverage(std::size_t(w * h));
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* in = rgba.constScanLine(int(y));
        std::uint8_t* out = coverage.data() + y * w;
        for (std::int64_t x = 0; x < w; ++x, in += 4) out[x] = grey(in[0], in[1], in[2]);
    }
    return makeMask(id, w, h, std::move(coverage));
}

std::shared_ptr<const BrushTipMask> readMask(const fs::path& file, const Uuid& id)
{
    const std::optional<std::vector<std::uint8_t>> bytes = LibraryStorage::readFile(file, maxImageFileBytes);
    if (!bytes) return nullptr;
    std::int64_t width = 0, height = 0;
    std::vector<std::uint8_t> coverage;
    const bool decoded = LibraryStorage::decodeRows(
        *bytes, maxImageEdge,
        [&](std::int64_t w, std::int64_t h) {
            width = w;
            height = h;
            coverage.assign(std::size_t(w * h), 0);
            return true;
        },
        [&](std::int64_t y, const std::uint8_t* in) {
            std::uint8_t* out = coverage.data() + y * width;
            for (std::int64_t x = 0; x < width; ++x, in += 4)
                out[x] = std::uint8_t((unsigned(grey(in[0], in[1], in[2])) * in[3] + 127) / 255);
        });
    if (!decoded || width == 0) return nullptr;
    return makeMask(id, width, height, std::move(coverage));
}

QImage thumbnail(const BrushTipMask& mask, std::int64_t size)
{
    const std::int64_t w = mask.width(), h = mask.height();
    if (w < 1 || h < 1 || std::int64_t(mask.coverage().size()) != w * h) return {};
    const float scale = float(size) / float(std::max(w, h));
    const auto side = [scale](std::int64_t length) {
        return std::max<std::int64_t>(1, std::int64_t(std::round(scale * float(length))));
    };
    const std::int64_t tw = side(w), th = side(h);
    if (tw > LibraryStorage::maxThumbnailSide || th > LibraryStorage::maxThumbnailSide) return {};
    const std::vector<float> values = BrushCoverage::resampled(mask.coverage().data(), w, h, tw, th);
    QImage image(int(tw), int(th), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    for (std::int64_t y = 0; y < th; ++y) {
        std::uint8_t* out = image.scanLine(int(y));
        for (std::int64_t x = 0; x < tw; ++x)
            out[x * 4 + 3] = std::uint8_t(std::clamp(std::round(values[std::size_t(y * tw + x)] * 255.0f), 0.0f, 255.0f));
    }
    return image;
}

} // namespace tavrin::core::BrushLibrary
