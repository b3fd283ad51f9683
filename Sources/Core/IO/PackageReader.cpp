// Reading a document package: the manifest and index are decoded, every
// value is checked or repaired, each segment file is mapped once, the tiles
// are decoded in parallel, and only then is the document value assembled.

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "Core/Support/Geometry.h"
#include "Core/IO/DocumentPackage.h"
#include "Core/IO/ImportErrors.h"
#include "Core/IO/LZ4Block.h"
#include "Core/IO/PackageFiles.h"
#include "Core/Model/SourceAvailability.h"
#include "Core/Support/FileOps.h"
#include "Core/Support/SystemInfo.h"
#include "Core/Support/Json.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace tavrin::core::TavdocFormat {
namespace fs = std::filesystem;

namespace {


/// The largest JSON file read: parsing costs several times the text's size.
std::int64_t maxJSONBytes()
{
    return std::int64_t(std::min<std::uint64_t>(std::uint64_t(1) << 30, SystemInfo::physicalMemory() / 16));
}

std::string readJSON(const PackageFiles::Folder& root, const std::string& name)
{
    PackageFiles::ReadResult file = root.readFile(name, maxJSONBytes());
    if (file.status != PackageFiles::ReadResult::Status::ok) throw FormatError::corrupt(name);
    return std::move(file.bytes);
}

Float4 float4(const std::vector<float>& v) { return {v[0], v[1], v[2], v[3]}; }

struct Requirement {
    TileFormat format;
    std::string context;
};

/// One stored blob to decode; several tiles of the index may name it.
struct DecodeJob {
    QUuid tile;
    IndexEntry entry;
    std::shared_ptr<const PackageFiles::MappedFile> segment;
    std::string context;
};

/// Where a blob lies, so that index entries naming the same bytes share one decoded tile.
struct BlobPlace {
    std::string segment;
    std::int64_t offset;
    std::int64_t length;
    std::string codec;
    TileFormat format;
    bool operator==(const BlobPlace&) const = default;
};

struct BlobPlaceHash {
    std::size_t operator()(const BlobPlace& p) const noexcept
    {
        std::size_t h = std::hash<std::string>()(p.segment);
        for (const std::size_t v : {std::size_t(p.offset), std::size_t(p.length), std::hash<std::string>()(p.codec),
                                    std::size_t(p.format)})
            h = h * 1000003u ^ v;
        return h;
    }
};

struct KeptPixels {
    LayerID layer;
    std::string context;
    const PixelsManifest* record;
};

class PackageReader {
public:
    explicit PackageReader(PackageFiles::Folder root) : root_(std::move(root)) {}

    DocumentState read()
    {
        // The records are decoded as the text is parsed: a large index or
        // tile list never exists as a tree of values.
        Manifest manifest;
        try {
            manifest = decodeManifest(readJSON(root_, "manifest.json"), [](const Json& stored) {
                std::int64_t version = 0;
                try {
                    version = json::toInt64(stored, "formatVersion");
                } catch (const std::exception&) {
                    throw FormatError::corrupt("manifest.json");
                }
                if (version > formatVersion) throw FormatError::newerVersion(version);
                if (version < 1) throw FormatError::corrupt("formatVersion");
            });
        } catch (const FormatError&) {
            throw;
        } catch (const std::exception&) {
            throw FormatError::corrupt("manifest.json");
        }

        validate(manifest.canvas);
        manifest.canvas.dpi = std::clamp(manifest.canvas.dpi, minDPI, maxDPI);

        Index index;
        try {
            index = decodeIndex(std::string_view(readJSON(root_, "index.json")));
        } catch (const std::exception&) {
            throw FormatError::corrupt("index.json");
        }

        check(manifest.layers, 0);

        std::vector<KeptPixels> kept;
        std::unordered_set<QUuid, QUuidHash> pixelOwners;
        for (const auto& [key, record] : manifest.pixels) {
            const std::optional<QUuid> id = parseUuid(key);
            if (!id || !layerIDs_.contains(*id)) continue;
            const auto name = names_.find(*id);
            const std::string context = name != names_.end() ? name->second : key;
            // The same layer written twice (its identifier in another letter
            // case) leaves no way to tell which pixels are the layer's.
            if (!pixelOwners.insert(*id).second) throw FormatError::corrupt(context);
            if (record.color) {
                checkGrid(*record.color, TileFormat::rgba16Float, context);
                collect(*record.color, context);
            }
            if (record.mask) {
                checkGrid(*record.mask, TileFormat::r16Float, context);
                collect(*record.mask, context);
            }
            kept.push_back({LayerID(*id), context, &record});
        }
        for (const auto* selection : {&manifest.selection, &manifest.lastSelection}) {
            if (!*selection) continue;
            checkBounds((*selection)->bounds);
            checkGrid((*selection)->mask, TileFormat::r16Float, "selection");
            collect((*selection)->mask, "selection");
        }
        if (manifest.savedSelections) {
            std::unordered_set<QUuid, QUuidHash> seen;
            for (const SavedSelectionManifest& saved : *manifest.savedSelections) {
                if (!seen.insert(saved.id).second) throw FormatError::corrupt("savedSelections");
                checkBounds(saved.bounds);
                checkGrid(saved.mask, TileFormat::r16Float, "savedSelections");
                collect(saved.mask, "savedSelections");
            }
        }

        const std::vector<DecodeJob> jobs = decodeJobs(index);
        decode(jobs);

        return assemble(std::move(manifest), kept);
    }

private:
    // ------------------------------------------------------------ checks

    void check(std::vector<LayerNode>& list, int depth)
    {
        if (depth > maxLayerDepth) throw FormatError::corrupt("layers");
        for (LayerNode& node : list) {
            if (!layerIDs_.insert(node.id.raw.toQt()).second) throw FormatError::corrupt(node.name);
            if (!std::isfinite(node.opacity) || !std::isfinite(node.fillOpacity)
                || (node.mask && !std::isfinite(node.mask->density)))
                throw FormatError::corrupt(node.name);
            node.opacity = std::clamp(node.opacity, 0.0f, 1.0f);
            node.fillOpacity = std::clamp(node.fillOpacity, 0.0f, 1.0f);
            if (node.mask) node.mask->density = std::clamp(node.mask->density, 0.0f, 1.0f);
            const auto tooLarge = [](const OpaqueContent& e) {
                return std::int64_t(e.payload.size()) > maxEffectPayloadBytes;
            };
            if (std::any_of(node.effects->begin(), node.effects->end(), tooLarge))
                std::erase_if(node.effects.mutate(), tooLarge);
            names_[node.id.raw.toQt()] = node.name;
            if (node.kind.isGroup()) check(node.kind.mutableChildren(), depth + 1);
        }
    }

    static void checkBounds(const PixelRect& r)
    {
        const std::int64_t c = DocumentLimits::maxCoordinate;
        if (r.x < -c || r.x > c || r.y < -c || r.y > c || r.width < 0 || r.width > 2 * c || r.height < 0
            || r.height > 2 * c)
            throw FormatError::corrupt("selection");
    }

    static void checkGrid(const GridManifest& grid, TileFormat expected, const std::string& context)
    {
        if (grid.format != expected || grid.fill.size() != 4) throw FormatError::corrupt(context);
        // Two entries for one place would silently drop one of them.
        std::unordered_set<TileCoord> places;
        places.reserve(grid.tiles.size());
        for (const GridEntry& e : grid.tiles) {
            if (std::abs(std::int64_t(e.x)) > maxTileCoordinate || std::abs(std::int64_t(e.y)) > maxTileCoordinate)
                throw FormatError::corrupt(context);
            if (!e.tile && (!e.solid || e.solid->size() != 4)) throw FormatError::corrupt(context);
            if (!places.insert(TileCoord(e.x, e.y)).second) throw FormatError::corrupt(context);
        }
    }

    void collect(const GridManifest& grid, const std::string& context)
    {
        for (const GridEntry& e : grid.tiles) {
            if (!e.tile) continue;
            auto [at, inserted] = requirementIndex_.try_emplace(*e.tile, requirements_.size());
            if (inserted) {
                requirements_.emplace_back(*e.tile, Requirement{grid.format, context});
                continue;
            }
            Requirement& existing = requirements_[at->second].second;
            if (existing.format != grid.format) throw FormatError::corrupt(context);
            existing.context = context;
        }
    }

    // ------------------------------------------------------------ tiles

    std::vector<DecodeJob> decodeJobs(const Index& index)
    {
        std::unordered_map<std::string, std::shared_ptr<const PackageFiles::MappedFile>> segments;
        std::unordered_map<BlobPlace, std::size_t, BlobPlaceHash> blobs;
        std::vector<DecodeJob> jobs;
        jobs.reserve(requirements_.size());
        jobOfTile_.reserve(requirements_.size());
        // What the decoded tiles will occupy, checked against the machine's
        // memory before any of them is allocated. Only distinct blobs count:
        // index entries naming the same bytes share one tile.
        const std::int64_t budget = std::min<std::int64_t>(ImportLimits::maxPixels(), std::numeric_limits<std::int64_t>::max() / 48) * 48;
        std::int64_t needed = 0;
        for (const auto& [tile, requirement] : requirements_) {
            const std::string& context = requirement.context;
            const auto found = index.find(uuidString(tile));
            if (found == index.end()) throw FormatError::corrupt(context);
            const IndexEntry& entry = found->second;
            if (entry.format != requirement.format || !isPlainFileName(entry.segment)) throw FormatError::corrupt(context);

            auto cached = segments.find(entry.segment);
            if (cached == segments.end()) {
                if (!segmentsFolder_) segmentsFolder_ = root_.folder("segments");
                auto mapped = segmentsFolder_ ? segmentsFolder_->map(entry.segment) : nullptr;
                if (!mapped) throw FormatError::corrupt(context);
                cached = segments.emplace(entry.segment, std::move(mapped)).first;
            }
            const std::span<const std::uint8_t> bytes = cached->second->bytes();
            if (bytes.size() < 8 || std::memcmp(bytes.data(), magic, 4) != 0) throw FormatError::corrupt(context);
            const std::int64_t size = std::int64_t(bytes.size());
            if (entry.offset < 8 || entry.length < 0 || entry.offset > size || entry.length > size - entry.offset)
                throw FormatError::corrupt(context);
            if (entry.codec != "lz4" && entry.codec != "raw") throw FormatError::corrupt(context);

            const auto [blob, isNew] =
                blobs.try_emplace(BlobPlace{entry.segment, entry.offset, entry.length, entry.codec, entry.format}, jobs.size());
            jobOfTile_.emplace(tile, blob->second);
            if (!isNew) continue;
            needed += std::int64_t(tileByteCount(entry.format));
            jobs.push_back({tile, entry, cached->second, context});
        }
        if (needed > budget) throw FormatError::tooLarge(needed);
        return jobs;
    }

    void decode(const std::vector<DecodeJob>& jobs)
    {
        // Each iteration writes only its own slot, so the slots need no lock.
        std::vector<std::shared_ptr<Tile>> results(jobs.size());
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, jobs.size(), 1), [&](const auto& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) results[i] = decodeTile(jobs[i]);
            });
        });
        for (std::size_t i = 0; i < jobs.size(); ++i)
            if (!results[i]) throw FormatError::corrupt(jobs[i].context);
        tiles_.reserve(jobOfTile_.size());
        for (const auto& [tile, job] : jobOfTile_) tiles_.emplace(tile, results[job]);
    }

    static std::shared_ptr<Tile> decodeTile(const DecodeJob& job)
    {
        const auto blob = job.segment->bytes().subspan(std::size_t(job.entry.offset), std::size_t(job.entry.length));
        const TileID id(job.tile);
        if (job.entry.codec == "raw") return Tile::from(std::as_bytes(blob), job.entry.format, id);
        try {
            return Tile::written(job.entry.format, id, [&](std::span<std::byte> out) {
                const auto bytes = std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
                return LZ4Block::decompressInto(blob, bytes) == out.size();
            });
        } catch (const LZ4Block::FormatError&) {
            return nullptr;
        }
    }

    TileGrid grid(const GridManifest& stored, const std::string& context) const
    {
        TileGrid out(stored.format, sanitizedFill(float4(stored.fill), stored.format));
        TileMap places;
        places.reserve(stored.tiles.size());
        for (const GridEntry& e : stored.tiles) {
            const TileCoord coord(e.x, e.y);
            if (e.tile) {
                const auto found = tiles_.find(*e.tile);
                if (found == tiles_.end() || found->second->format() != stored.format) throw FormatError::corrupt(context);
                places.insert_or_assign(coord, TileRef::tile(found->second));
            } else if (e.solid) {
                places.insert_or_assign(coord, TileRef::solid(sanitizedFill(float4(*e.solid), stored.format)));
            }
        }
        out.setTiles(std::move(places));
        return out;
    }

    // ------------------------------------------------------------ assembly

    std::optional<Selection> selection(const std::optional<SelectionManifest>& stored, const CanvasInfo& canvas) const
    {
        if (!stored) return std::nullopt;
        const std::optional<PixelRect> bounds = canvas.rect().intersection(stored->bounds);
        if (!bounds) return std::nullopt;
        return Selection(grid(stored->mask, "selection"), *bounds);
    }

    bool inTree(const LayerID& id) const { return layerIDs_.contains(id.raw.toQt()); }

    std::unordered_map<SourceID, DocumentSource> sources(const std::vector<SourceManifest>& records) const
    {
        std::unordered_map<SourceID, DocumentSource> out;
        const std::optional<PackageFiles::Folder> folder = root_.folder("sources");
        if (!folder) return out;
        // Records naming the same file share its bytes.
        std::unordered_map<std::string, SourceBytes> files;
        for (const SourceManifest& record : records) {
            if (!isPlainFileName(record.file) || record.byteCount < 0 || record.byteCount > maxSourceBytes) continue;
            if (record.width < 1 || record.width > maxCanvasEdge || record.height < 1 || record.height > maxCanvasEdge)
                continue;
            SourceBytes bytes;
            if (const auto known = files.find(record.file); known != files.end()) {
                bytes = known->second;
            } else {
                if (folder->regularFileSize(record.file) != record.byteCount) continue;
                const PackageFiles::ReadResult file = folder->readFile(record.file, record.byteCount);
                if (file.status != PackageFiles::ReadResult::Status::ok) continue;
                bytes = std::make_shared<const std::vector<std::uint8_t>>(file.bytes.begin(), file.bytes.end());
                files.emplace(record.file, bytes);
            }
            if (std::int64_t(bytes->size()) != record.byteCount) continue;
            const SourceID id(record.id);
            out.insert_or_assign(id, DocumentSource(id, record.fileName, record.utType,
                                                    PixelSize{record.width, record.height}, bytes, std::nullopt));
        }
        return out;
    }

    DocumentState assemble(Manifest manifest, const std::vector<KeptPixels>& kept) const
    {
        const CanvasInfo canvas = manifest.canvas;
        std::unordered_map<LayerID, LayerPixels> pixels;
        for (const KeptPixels& entry : kept) {
            LayerPixels layer;
            if (entry.record->color) layer.color = grid(*entry.record->color, entry.context);
            if (entry.record->mask) layer.mask = grid(*entry.record->mask, entry.context);
            pixels.insert_or_assign(entry.layer, std::move(layer));
        }

        DocumentState doc(canvas, std::move(manifest.layers), std::move(pixels));
        doc.selection = selection(manifest.selection, canvas);
        doc.lastSelection = selection(manifest.lastSelection, canvas);
        doc.isQuickMaskActive = false;
        doc.quickMaskClip.reset();

        doc.activeLayerID.reset();
        if (manifest.activeLayerID) {
            if (inTree(*manifest.activeLayerID))
                doc.activeLayerID = manifest.activeLayerID;
            else if (!doc.layers.empty())
                doc.activeLayerID = doc.layers.back().id;
        }
        doc.activeEditTarget =
            manifest.activeEditTargetIsMask && doc.activeLayerID ? LayerEditTarget::mask : LayerEditTarget::pixels;

        doc.selectedLayerIDs.clear();
        for (const LayerID& id : manifest.selectedLayerIDs)
            if (inTree(id)) doc.selectedLayerIDs.push_back(id);
        if (doc.selectedLayerIDs.empty() && !manifest.selectedLayerIDs.empty() && doc.activeLayerID)
            doc.selectedLayerIDs.push_back(*doc.activeLayerID);

        if (manifest.metadata) doc.metadata = std::move(*manifest.metadata);

        doc.guides.clear();
        if (manifest.guides) {
            std::unordered_set<QUuid, QUuidHash> seen;
            for (const Guide& g : *manifest.guides) {
                if (doc.guides.size() == std::size_t(GuideLimits::maxGuides)) break;
                if (!std::isfinite(g.position) || std::fabs(g.position) > double(DocumentLimits::maxCoordinate)) continue;
                if (!seen.insert(g.id).second) continue;
                doc.guides.push_back(g);
            }
        }
        doc.guidesLocked = manifest.guidesLocked.value_or(false);

        doc.sources = manifest.sources ? sources(*manifest.sources) : std::unordered_map<SourceID, DocumentSource>{};

        doc.savedSelections.clear();
        if (manifest.savedSelections) {
            for (const SavedSelectionManifest& saved : *manifest.savedSelections) {
                const PixelRect bounds = canvas.rect().intersection(saved.bounds).value_or(PixelRect());
                doc.savedSelections.emplace_back(saved.id, GuideLimits::sanitizedName(saved.name),
                                                 grid(saved.mask, "savedSelections"), bounds);
            }
        }
        doc.holdpoints.clear();
        doc.currentHoldpointID.reset();

        // Announced only now: nothing after this point can refuse the package.
        std::vector<SourceID> ids;
        ids.reserve(doc.sources.size());
        for (const auto& [id, source] : doc.sources) ids.push_back(id);
        SourceAvailability::registerSources(ids);
        return doc;
    }

    PackageFiles::Folder root_;
    std::optional<PackageFiles::Folder> segmentsFolder_;
    std::unordered_set<QUuid, QUuidHash> layerIDs_;
    std::unordered_map<QUuid, std::string, QUuidHash> names_;
    // The tiles the grids name, in the order first met, with their format and
    // the context to name when one of them is damaged.
    std::vector<std::pair<QUuid, Requirement>> requirements_;
    std::unordered_map<QUuid, std::size_t, QUuidHash> requirementIndex_;
    // Tile → the job that decodes its blob.
    std::unordered_map<QUuid, std::size_t, QUuidHash> jobOfTile_;
    std::unordered_map<QUuid, std::shared_ptr<const Tile>, QUuidHash> tiles_;
};

} // namespace

DocumentState read(const fs::path& from)
{
    FileOps::removeStaleReplacementFolders(fs::absolute(from));
    // Every file is read through one handle on the folder, so the read sees
    // one version even while a save swaps a new one into place. A save that
    // swaps during the read may remove files of the old version before they
    // are reached; the read then starts over on the new version.
    constexpr int attempts = 8;
    for (int attempt = 1;; ++attempt) {
        const std::optional<PackageFiles::Folder> root = PackageFiles::Folder::open(from);
        if (!root) throw FormatError::corrupt("manifest.json");
        try {
            DocumentState document = PackageReader(*root).read();
            if (attempt < attempts && !root->isAt(from)) continue;
            return document;
        } catch (const FormatError&) {
            if (attempt < attempts && !root->isAt(from)) continue;
            throw;
        }
    }
}

} // namespace tavrin::core::TavdocFormat
