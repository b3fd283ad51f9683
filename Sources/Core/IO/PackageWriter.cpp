// Writing a document package: the manifest records, the carry-over of segment
// files from the previous save, the parallel compression of the remaining
// tiles into one new segment, and the swap of the finished package into place.

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include "Core/Support/Geometry.h"
#include "Core/IO/DocumentPackage.h"
#include "Core/IO/LZ4Block.h"
#include "Core/IO/PackageFiles.h"
#include "Core/Support/FileOps.h"
#include "Core/Support/Parallel.h"
#include "Core/Support/SystemInfo.h"
#include "Core/Support/Json.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace tavrin::core::TavdocFormat {
namespace fs = std::filesystem;

namespace {

/// Every distinct stored tile the package refers to, by its identifier.
using TileTable = std::unordered_map<QUuid, std::shared_ptr<const Tile>, QUuidHash>;

std::string lowerUuidString(const QUuid& id)
{
    std::string text = uuidString(id);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::vector<float> floats(const Float4& v) { return {v[0], v[1], v[2], v[3]}; }

GridManifest gridManifest(const TileGrid& grid, TileTable& tiles)
{
    std::vector<std::pair<TileCoord, const TileRef*>> places;
    places.reserve(grid.tiles().size());
    for (const auto& [coord, ref] : grid.tiles()) places.emplace_back(coord, &ref);
    std::sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    GridManifest out;
    out.format = grid.format();
    out.fill = floats(grid.fill());
    out.tiles.reserve(places.size());
    for (const auto& [coord, ref] : places) {
        GridEntry entry;
        entry.x = coord.x;
        entry.y = coord.y;
        if (ref->isTile() && ref->sharedTile()) {
            const std::shared_ptr<const Tile>& tile = ref->sharedTile();
            tiles.emplace(tile->id().raw.toQt(), tile);
            entry.tile = tile->id().raw.toQt();
        } else {
            entry.solid = floats(ref->solidValue());
        }
        out.tiles.push_back(std::move(entry));
    }
    return out;
}

std::span<const std::uint8_t> rawBytes(const Tile& tile)
{
    return {reinterpret_cast<const std::uint8_t*>(tile.data()), tileByteCount(tile.format())};
}

/// One tile's stored form: its LZ4 stream when that is shorter, else its raw bytes.
struct Blob {
    std::shared_ptr<const Tile> tile;
    // The stream, compressed straight into the buffer the segment is written
    // from (left uninitialised: every byte written is compressed output).
    std::unique_ptr<std::uint8_t[]> compressed;
    std::size_t compressedSize = 0;
    bool isCompressed = false;

    std::span<const std::uint8_t> bytes() const
    {
        return isCompressed ? std::span<const std::uint8_t>(compressed.get(), compressedSize) : rawBytes(*tile);
    }
};

Blob compressed(std::shared_ptr<const Tile> tile)
{
    Blob blob;
    const std::span<const std::uint8_t> raw = rawBytes(*tile);
    const std::size_t bound = LZ4Block::compressBound(raw.size());
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    const std::size_t size = LZ4Block::compressInto(raw, std::span(buffer.get(), bound));
    if (size < raw.size()) {
        blob.compressed = std::move(buffer);
        blob.compressedSize = size;
        blob.isCompressed = true;
    }
    blob.tile = std::move(tile);
    return blob;
}

/// Carries over the segment files of `previous` that are at least half in use
/// by the tiles about to be stored; answers the index entries of the tiles
/// found in them. Nothing here is an error: what cannot be carried over is
/// simply written anew.
std::unordered_map<QUuid, IndexEntry, QUuidHash> reuseSegments(const fs::path& previous, const TileTable& tiles,
                                                              const fs::path& segmentsFolder)
{
    std::unordered_map<QUuid, IndexEntry, QUuidHash> result;
    const std::optional<PackageFiles::Folder> package = PackageFiles::Folder::open(previous);
    const std::optional<PackageFiles::Folder> segments = package ? package->folder("segments") : std::nullopt;
    if (!segments) return result;
    const PackageFiles::ReadResult file = package->readFile("index.json", std::int64_t(1) << 30);
    if (file.status != PackageFiles::ReadResult::Status::ok) return result;
    Index old;
    try {
        old = decodeIndex(std::string_view(file.bytes));
    } catch (const std::exception&) {
        return result;
    }

    std::map<std::string, std::vector<std::pair<QUuid, IndexEntry>>> groups;
    for (auto& [key, entry] : old) {
        const std::optional<QUuid> id = parseUuid(key);
        if (!id) continue;
        const auto tile = tiles.find(*id);
        if (tile == tiles.end() || tile->second->format() != entry.format) continue;
        if (!isPlainFileName(entry.segment) || entry.offset < 8 || entry.length < 1) continue;
        if (entry.codec != "lz4" && entry.codec != "raw") continue;
        groups[entry.segment].emplace_back(*id, std::move(entry));
    }

    for (auto& [name, entries] : groups) {
        const std::optional<std::int64_t> size = segments->regularFileSize(name);
        if (!size || *size <= 8) continue;
        std::int64_t live = 0;
        bool inside = true;
        for (const auto& [id, entry] : entries) {
            inside = inside && entry.length <= *size && entry.offset <= *size - entry.length;
            live += inside ? entry.length : 0;
        }
        if (!inside || 2 * live < *size) continue;
        // A file that no longer starts like a segment would make the new package unreadable.
        if (segments->readPrefix(name, 4) != std::string_view(magic, 4)) continue;
        try {
            FileOps::cloneFile(previous / "segments" / name, segmentsFolder / name);
        } catch (const FileOps::FileError&) {
            continue;
        }
        for (auto& [id, entry] : entries) result[id] = std::move(entry);
    }
    return result;
}

std::array<std::uint8_t, 8> segmentHeader()
{
    std::array<std::uint8_t, 8> header{};
    std::memcpy(header.data(), magic, 4);
    for (int i = 0; i < 4; ++i) header[std::size_t(4 + i)] = std::uint8_t(segmentVersion >> (8 * i));
    return header;
}

std::size_t pipelineTokens() { return std::size_t(std::max(8, 4 * SystemInfo::activeProcessorCount())); }

/// Compresses the tiles in parallel and appends their blobs, in the given
/// order, to a new segment file in batches, one system call each; enters each
/// into the index. Written, not mapped: a mapping would make the kernel
/// zero-fill every page before the copy, and would need the uncompressed size
/// reserved on disk while the save runs.
void writeSequentialSegment(const fs::path& path, const std::string& name,
                            const std::vector<std::shared_ptr<const Tile>>& ordered, const std::vector<std::string>& keys,
                            Index& index)
{
    PackageFiles::OutputFile file(path);
    auto header = segmentHeader();
    const iovec headerPiece{header.data(), header.size()};
    file.write(std::span(&headerPiece, 1));
    std::int64_t offset = 8;

    constexpr std::size_t flushCount = 32;
    constexpr std::size_t flushBytes = std::size_t(16) << 20;
    std::vector<std::shared_ptr<Blob>> pending;
    std::size_t pendingBytes = 0;
    const auto flush = [&] {
        std::vector<iovec> pieces;
        pieces.reserve(pending.size());
        for (const auto& blob : pending) {
            const auto bytes = blob->bytes();
            pieces.push_back({const_cast<std::uint8_t*>(bytes.data()), bytes.size()});
        }
        file.write(pieces);
        pending.clear();
        pendingBytes = 0;
    };

    std::size_t next = 0;
    std::size_t written = 0;
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_pipeline(
            pipelineTokens(),
            tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order,
                                                [&](tbb::flow_control& control) -> std::size_t {
                                                    if (next == ordered.size()) {
                                                        control.stop();
                                                        return 0;
                                                    }
                                                    return next++;
                                                })
                & tbb::make_filter<std::size_t, std::shared_ptr<Blob>>(
                    tbb::filter_mode::parallel,
                    [&](std::size_t i) { return std::make_shared<Blob>(compressed(ordered[i])); })
                & tbb::make_filter<std::shared_ptr<Blob>, void>(
                    tbb::filter_mode::serial_in_order, [&](std::shared_ptr<Blob> blob) {
                        const std::size_t i = written++;
                        const std::int64_t length = std::int64_t(blob->bytes().size());
                        index[keys[i]] = IndexEntry{name, offset, length, blob->isCompressed ? "lz4" : "raw",
                                                    ordered[i]->format()};
                        offset += length;
                        pendingBytes += std::size_t(length);
                        pending.push_back(std::move(blob));
                        if (pending.size() >= flushCount || pendingBytes >= flushBytes) flush();
                    }));
    });
    flush();
    file.finish();
}

void writeSegment(const fs::path& path, const std::string& name, const std::vector<std::shared_ptr<const Tile>>& ordered,
                  const std::vector<std::string>& keys, Index& index)
{
    writeSequentialSegment(path, name, ordered, keys, index);
}

std::string appVersion()
{
    const std::string version = QCoreApplication::applicationVersion().toStdString();
    return version.empty() ? "0" : version;
}

/// The bytes of "preview/composite.png", asked for once the tiles are written;
/// nothing leaves the package without a preview.
using PreviewBytes = std::function<std::optional<QByteArray>()>;

/// The preview's PNG form; nothing for a null image or one that cannot be encoded.
std::optional<QByteArray> encodedPreview(const QImage& image)
{
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return png;
}

/// The preview made and encoded on a pool thread while the writer compresses
/// and writes the tiles. Whoever comes first runs it: when no pool thread has
/// started it by the time the writer needs it (every one may be busy, some
/// with saves queued behind this one), the writer runs it itself, so it never
/// waits for a job that cannot start.
class PreviewJob {
public:
    explicit PreviewJob(PreviewRender render)
        : shared_(std::make_shared<Shared>(std::move(render), detail::currentOrThreadContext().locals)),
          link_(currentStopToken(), [shared = shared_] { shared->stop.request_stop(); })
    {
        detail::startOnWorker([shared = shared_] { shared->run(Shared::Claim::ifFree); });
    }
    /// Leaving before the preview was taken (a failed save) cancels it and
    /// waits for a render under way: it reads the caller's document.
    ~PreviewJob()
    {
        shared_->stop.request_stop();
        shared_->run(Shared::Claim::never);
    }
    PreviewJob(const PreviewJob&) = delete;
    PreviewJob& operator=(const PreviewJob&) = delete;

    std::optional<QByteArray> take()
    {
        shared_->run(Shared::Claim::ifFree);
        std::lock_guard guard(shared_->lock);
        return std::move(shared_->png);
    }

private:
    struct Shared {
        Shared(PreviewRender render, detail::Locals locals) : render(std::move(render)), locals(std::move(locals)) {}

        enum class Claim : std::uint8_t { ifFree, never };

        /// Renders here unless someone else claimed the job first (or
        /// `never`: then only marks it done); waits for a render elsewhere.
        void run(Claim claim)
        {
            if (!claimed.exchange(true)) {
                std::optional<QByteArray> result;
                if (claim == Claim::ifFree) result = renderAndEncode();
                std::lock_guard guard(lock);
                png = std::move(result);
                done = true;
                doneChanged.notify_all();
                return;
            }
            std::unique_lock guard(lock);
            doneChanged.wait(guard, [this] { return done; });
        }

        std::optional<QByteArray> renderAndEncode()
        {
            // The caller's task-local values, and a cancellation of its own.
            detail::TaskContext context;
            context.locals = locals;
            context.stop = stop;
            detail::ContextScope scope(&context);
            try {
                if (stop.stop_requested()) return std::nullopt;
                const QImage image = render();
                if (stop.stop_requested()) return std::nullopt;
                return encodedPreview(image);
            } catch (...) {
                // Whatever went wrong, the package is still written, without a preview.
                return std::nullopt;
            }
        }

        const PreviewRender render;
        const detail::Locals locals;
        std::stop_source stop;
        std::atomic<bool> claimed{false};
        std::mutex lock; // guards png and done
        std::condition_variable doneChanged;
        std::optional<QByteArray> png;
        bool done = false;
    };

    std::shared_ptr<Shared> shared_;
    // The caller's cancellation reaches the render.
    std::stop_callback<std::function<void()>> link_;
};

void buildPackage(const DocumentState& document, const fs::path& root, const PreviewBytes& preview,
                  const std::optional<fs::path>& previous)
{
    PackageFiles::makeFolder(root / "segments");
    PackageFiles::makeFolder(root / "preview");

    TileTable tiles;
    Manifest manifest;
    manifest.formatVersion = formatVersion;

    for (const auto& [id, pixels] : document.pixels) {
        PixelsManifest record;
        if (pixels.color) record.color = gridManifest(*pixels.color, tiles);
        if (pixels.mask) record.mask = gridManifest(*pixels.mask, tiles);
        manifest.pixels[uuidString(id.raw)] = std::move(record);
    }

    // Sources that a layer still uses, in the order of their identifiers.
    const std::unordered_set<SourceID> used = document.usedSourceIDs();
    std::vector<const DocumentSource*> kept;
    for (const auto& [id, source] : document.sources)
        if (used.contains(id) && std::int64_t(source.bytes().size()) <= maxSourceBytes) kept.push_back(&source);
    std::sort(kept.begin(), kept.end(),
              [](const auto* a, const auto* b) { return uuidString(a->id.raw) < uuidString(b->id.raw); });
    if (!kept.empty()) {
        PackageFiles::makeFolder(root / "sources");
        std::vector<SourceManifest> records;
        for (const DocumentSource* source : kept) {
            const std::string file = lowerUuidString(source->id.raw.toQt()) + "." + source->fileExtension();
            PackageFiles::writeFile(root / "sources" / file, source->bytes());
            records.push_back({source->id.raw.toQt(), file, source->fileName, source->utType, source->pixelSize.width,
                               source->pixelSize.height, std::int64_t(source->bytes().size())});
        }
        manifest.sources = std::move(records);
    }

    manifest.appVersion = appVersion();
    manifest.canvas = document.canvas;
    manifest.canvas.dpi = DocumentLimits::sanitizedDPI(document.canvas.dpi);
    if (document.selection) manifest.selection = SelectionManifest{gridManifest(document.selection->mask, tiles), document.selection->bounds};
    if (document.lastSelection)
        manifest.lastSelection = SelectionManifest{gridManifest(document.lastSelection->mask, tiles), document.lastSelection->bounds};
    manifest.activeLayerID = document.activeLayerID;
    manifest.activeEditTargetIsMask = document.activeEditTarget == LayerEditTarget::mask;
    manifest.selectedLayerIDs = document.selectedLayerIDs;
    manifest.layers = document.layers;
    if (!document.metadata.empty()) manifest.metadata = document.metadata;
    if (!document.guides.empty()) {
        std::vector<Guide> guides;
        for (const Guide& g : document.guides) {
            if (guides.size() == std::size_t(GuideLimits::maxGuides)) break;
            if (std::isfinite(g.position) && std::fabs(g.position) <= double(DocumentLimits::maxCoordinate))
                guides.push_back(g);
        }
        manifest.guides = std::move(guides);
    }
    if (document.guidesLocked) manifest.guidesLocked = true;
    if (!document.savedSelections.empty()) {
        std::vector<SavedSelectionManifest> saved;
        for (const SavedSelection& s : document.savedSelections)
            saved.push_back({s.id, GuideLimits::sanitizedName(s.name), gridManifest(s.mask, tiles), s.bounds});
        manifest.savedSelections = std::move(saved);
    }

    // Encode before the long work, so a value without a coded form fails fast.
    const std::string manifestText = json::dump(Json(manifest));

    Index index;
    if (previous) {
        for (auto& [id, entry] : reuseSegments(*previous, tiles, root / "segments")) {
            index[uuidString(id)] = std::move(entry);
            tiles.erase(id);
        }
    }

    if (!tiles.empty() || index.empty()) {
        std::vector<std::pair<std::string, std::shared_ptr<const Tile>>> sorted;
        sorted.reserve(tiles.size());
        for (auto& [id, tile] : tiles) sorted.emplace_back(uuidString(id), tile);
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> keys;
        std::vector<std::shared_ptr<const Tile>> ordered;
        keys.reserve(sorted.size());
        ordered.reserve(sorted.size());
        for (auto& [key, tile] : sorted) {
            keys.push_back(std::move(key));
            ordered.push_back(std::move(tile));
        }
        const std::string name = lowerUuidString(QUuid::createUuid()) + ".qveg";
        writeSegment(root / "segments" / name, name, ordered, keys, index);
    }

    PackageFiles::writeFile(root / "index.json", json::dump(encodeIndex(index)));
    if (document.canvas.profile.kind() == ColorProfile::Kind::icc)
        PackageFiles::writeFile(root / "profile.icc", std::span<const std::uint8_t>(document.canvas.profile.iccData()));
    if (const std::optional<QByteArray> png = preview())
        PackageFiles::writeFile(root / "preview" / "composite.png",
                                std::span(reinterpret_cast<const std::uint8_t*>(png->constData()), std::size_t(png->size())));
    PackageFiles::writeFile(root / "manifest.json", manifestText);

    for (const char* folder : {"segments", "sources", "preview"}) PackageFiles::syncFolder(root / folder);
    PackageFiles::syncFolder(root);
}

void writeStaged(const DocumentState& document, const fs::path& to, const PreviewBytes& preview,
                 const std::optional<fs::path>& previous)
{
    // A link at the destination stays: the package it names is replaced.
    const fs::path destination = FileOps::resolvedDestination(fs::absolute(to));
    struct stat existing {};
    if (::lstat(destination.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode))
        throw FileOps::FileError("Saving", destination, EEXIST,
                                 "something other than a document package is in the way and was left as it is");
    if (destination.has_parent_path()) {
        std::error_code error;
        fs::create_directories(destination.parent_path(), error);
        if (error) throw FileOps::FileError("Creating the folder", destination.parent_path(), error.value());
    }
    // Saves killed midway left their staging folders here; they would pile up.
    FileOps::removeStaleReplacementFolders(destination);
    // Built beside the destination (same file system), then swapped in: until
    // the swap the old package stays whole and can still be read for reuse.
    const FileOps::ReplacementFolder replacement(destination);
    const fs::path& staging = replacement.path();
    try {
        // The replacement folder is private while it is built; a package is not.
        ::chmod(staging.c_str(), 0755);
        buildPackage(document, staging, preview, previous);
        FileOps::replaceItem(destination, staging);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw;
    }
}

} // namespace

void write(const DocumentState& document, const fs::path& to, const QImage* preview, const std::optional<fs::path>& previous)
{
    const PreviewBytes bytes = [preview]() -> std::optional<QByteArray> {
        return preview ? encodedPreview(*preview) : std::nullopt;
    };
    writeStaged(document, to, bytes, previous);
}

void write(const DocumentState& document, const fs::path& to, PreviewRender renderPreview,
           const std::optional<fs::path>& previous)
{
    PreviewJob job(std::move(renderPreview));
    writeStaged(document, to, [&job] { return job.take(); }, previous);
}

} // namespace tavrin::core::TavdocFormat
