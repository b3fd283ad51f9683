// oneTBB before any Qt header: Qt's `emit` macro breaks oneTBB's headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Core/Storage/TilePyramid.h"

#include "Core/Storage/Internal/TileGridDetail.h"

#include "Core/Storage/LevelGeometry.h"
#include "Core/Support/Error.h"
#include "Core/Support/Half.h"
#include "Core/Support/SystemInfo.h"
#include "Core/Support/Task.h"
#include "Core/Support/UserDefaults.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include <sys/mman.h>

namespace tavrin::core {

namespace {

constexpr std::int64_t kMiB = 1048576;
// From this level on a tile has no level pixels left.
constexpr int kFirstEmptyLevel = 9;

int sideAt(int level) { return level >= kFirstEmptyLevel ? 0 : Tile::size >> level; }

// Sums the f × f blocks of one source row into `acc`, one row sum per block
// added to the block's running sum, so that every pixel adds its values in the
// same fixed order (rows from the top, within a row from left to right).
template <int Channels>
void accumulateRow(const float* src, float* acc, int side, int f)
{
    for (int k = 0; k < side; ++k) {
        const float* p = src + std::size_t(k) * std::size_t(f) * Channels;
        float rowSum[Channels] = {};
        for (int j = 0; j < f; ++j)
            for (int c = 0; c < Channels; ++c) rowSum[c] += p[j * Channels + c];
        for (int c = 0; c < Channels; ++c) acc[k * Channels + c] += rowSum[c];
    }
}

void checkLevel(int level)
{
    if (level < 0 || level > 255)
        throw Error("The level of detail " + std::to_string(level) + " is outside 0 … 255.");
}


// Fills the buffer one document tile at a time, tiles in parallel. `fromEntry`
// copies one row of a reduced entry; `uniform` is the value a solid or missing
// entry reads as.
template <typename Value, typename FromEntry, typename Uniform>
void fillAtLevel(const TileGrid& grid, const PixelRect& rect, int level, TilePyramidCache& cache, Value* out,
                 FromEntry&& fromEntry, Uniform&& uniform)
{
    const int side = sideAt(level);
    if (side == 0) return;
    const std::vector<TileCoord> coords = LevelGeometry::tileCoords(rect, side);
    const TileMap& tiles = grid.tiles();

    auto fillOne = [&](TileCoord c) {
        const PixelRect square(std::int64_t(c.x) * side, std::int64_t(c.y) * side, side, side);
        const std::optional<PixelRect> part = rect.intersection(square);
        if (!part) return;
        const std::size_t width = std::size_t(part->width);
        Value* first = out + ((part->y - rect.y) * rect.width + (part->x - rect.x));
        const auto found = tiles.find(c);
        if (found != tiles.end() && found->second.isTile()) {
            const std::shared_ptr<const PyramidEntry> entry = cache.entry(found->second.sharedTile(), level);
            const std::size_t channels = std::size_t(entry->channels());
            for (std::int64_t y = part->y; y < part->maxY(); ++y) {
                const std::uint16_t* src
                    = entry->data() + (std::size_t((y - square.y) * side + (part->x - square.x))) * channels;
                fromEntry(src, channels, first + (y - part->y) * rect.width, width);
            }
        } else {
            const Value v = uniform(std::int64_t(c.x) * Tile::size, std::int64_t(c.y) * Tile::size);
            for (std::int64_t y = part->y; y < part->maxY(); ++y)
                std::fill_n(first + (y - part->y) * rect.width, width, v);
        }
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, coords.size()), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) fillOne(coords[i]);
    });
}

} // namespace

// ------------------------------------------------------------------ PyramidEntry

PyramidEntry::PyramidEntry(const std::shared_ptr<const Tile>& tile, int level)
{
    if (!tile) throw Error("A pyramid entry needs a tile to reduce.");
    if (level < 0) throw Error("The level of detail " + std::to_string(level) + " is below 0.");
    side_ = sideAt(level);
    channels_ = channelCount(tile->format());
    tile_ = tile;
    if (side_ == 0) return;

    const int ch = channels_;
    const int f = 1 << level;
    const float scale = 1.0f / float(f * f);
    const std::size_t rowValues = std::size_t(Tile::size) * std::size_t(ch);
    const std::size_t outValues = std::size_t(side_) * std::size_t(ch);
    data_.reset(new std::uint16_t[outValues * std::size_t(side_)]);

    std::vector<float> source(rowValues);
    std::vector<float> acc(outValues);
    const std::uint16_t* halves = tile->data();
    for (int i = 0; i < side_; ++i) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int r = 0; r < f; ++r) {
            Half::toFloat(halves + std::size_t(i * f + r) * rowValues, source.data(), rowValues);
            if (ch == 4)
                accumulateRow<4>(source.data(), acc.data(), side_, f);
            else
                accumulateRow<1>(source.data(), acc.data(), side_, f);
        }
        for (float& v : acc) v *= scale;
        Half::fromFloat(acc.data(), data_.get() + std::size_t(i) * outValues, outValues);
    }
}

// ------------------------------------------------------------------ TilePyramidCache

std::size_t TilePyramidCache::KeyHash::operator()(const Key& k) const noexcept
{
    const std::size_t h = std::hash<const void*>{}(k.tile);
    return h ^ (std::hash<std::uint8_t>{}(k.level) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

namespace {

// Every live cache, so that a memory warning can empty them all.
struct CacheList {
    // Guards `caches`: caches come and go with sessions on the main thread
    // while purges may come from any thread.
    std::mutex lock;
    std::vector<TilePyramidCache*> caches;
};

CacheList& cacheList()
{
    static auto* list = new CacheList; // never destroyed: caches may die during exit
    return *list;
}

// Whether `entry` was reduced from this very tile, still alive. Compared by
// owner rather than by locking the weak reference, so that the last reference
// to a dead tile is never dropped under the cache's lock; a new tile at a dead
// tile's address has another owner and misses.
bool isOf(const PyramidEntry& entry, const std::shared_ptr<const Tile>& tile)
{
    const std::weak_ptr<const Tile>& owner = entry.tile();
    return !owner.expired() && !owner.owner_before(tile) && !tile.owner_before(owner);
}

} // namespace

TilePyramidCache::TilePyramidCache(std::int64_t budget)
    : entries_(CacheLimits{.budget = budget, .trimOnStore = false})
{
    CacheList& list = cacheList();
    std::lock_guard guard(list.lock);
    list.caches.push_back(this);
}

TilePyramidCache::~TilePyramidCache()
{
    CacheList& list = cacheList();
    std::lock_guard guard(list.lock);
    std::erase(list.caches, this);
}

TilePyramidCache& TilePyramidCache::shared()
{
    static TilePyramidCache cache(defaultBudget());
    return cache;
}

void TilePyramidCache::purgeAll()
{
    CacheList& list = cacheList();
    // Held while purging, so that no cache is destroyed meanwhile.
    std::lock_guard guard(list.lock);
    for (TilePyramidCache* cache : list.caches) cache->purge();
}

std::int64_t TilePyramidCache::defaultBudget()
{
    static const std::int64_t budget
        = defaultBudget(UserDefaults::standard().integerValue(QStringLiteral("QVPyramidBudgetMB")),
                        SystemInfo::physicalMemory());
    return budget;
}

std::int64_t TilePyramidCache::defaultBudget(std::int64_t configuredMegabytes, std::uint64_t physicalMemory)
{
    if (configuredMegabytes > 0)
        return std::min(configuredMegabytes, std::numeric_limits<std::int64_t>::max() / kMiB) * kMiB;
    constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
    if (physicalMemory < 4 * kGiB) return 64 * kMiB;
    if (physicalMemory < 32 * kGiB) return std::int64_t(physicalMemory / 64);
    return 512 * kMiB;
}

std::shared_ptr<const PyramidEntry> TilePyramidCache::entry(const std::shared_ptr<const Tile>& tile, int level)
{
    if (!tile) throw Error("A pyramid entry needs a tile to reduce.");
    checkLevel(level);
    const Key key{tile.get(), std::uint8_t(level)};
    if (auto hit = entries_.find(key, [&](const std::shared_ptr<const PyramidEntry>& e) { return isOf(*e, tile); }))
        return *std::move(hit);
    auto fresh = std::make_shared<const PyramidEntry>(tile, level);
    entries_.insert(key, fresh, std::int64_t(fresh->byteSize()));
    trimIfNeeded();
    return fresh;
}

void TilePyramidCache::trimIfNeeded()
{
    const std::int64_t budget = entries_.budget();
    if (entries_.cost() <= budget) return;
    entries_.eraseIf([](const Key&, const std::shared_ptr<const PyramidEntry>& e) { return e->tile().expired(); });

    using Rank = std::optional<std::uint64_t>;
    const std::int64_t eightyPercent = budget / 5 * 4;
    // Entries of other frames go first, least recently used first.
    const std::uint64_t passStart = passStart_.load();
    entries_.evictInOrder(eightyPercent, [passStart](const Key&, const auto&, std::uint64_t lastUse) -> Rank {
        if (lastUse > passStart) return std::nullopt;
        return lastUse;
    });
    // Even the current frame does not fit: the most recently used go first.
    if (entries_.cost() > budget)
        entries_.evictInOrder(budget / 20 * 19,
                              [](const Key&, const auto&, std::uint64_t lastUse) -> Rank { return ~lastUse; });
}

int TilePyramidCache::prewarm(const std::vector<TileGrid>& grids, const PixelRect& documentRect, int level)
{
    if (level <= 0 || level > 255 || documentRect.isEmpty()) return 0;
    auto clamp32 = [](std::int64_t v) {
        return std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max());
    };
    const std::int64_t c0 = clamp32(floorDiv(documentRect.x, Tile::size));
    const std::int64_t c1 = clamp32(floorDiv(saturatingSub(documentRect.maxX(), 1), Tile::size));
    const std::int64_t r0 = clamp32(floorDiv(documentRect.y, Tile::size));
    const std::int64_t r1 = clamp32(floorDiv(saturatingSub(documentRect.maxY(), 1), Tile::size));

    int made = 0;
    for (const TileGrid& grid : grids) {
        const TileMap& tiles = grid.tiles();
        for (std::int64_t r = r0; r <= r1; ++r) {
            for (std::int64_t c = c0; c <= c1; ++c) {
                if (isCancelled()) return made;
                // Never fill beyond 80 %, so prewarming cannot push out what the frame needs.
                if (entries_.cost() >= entries_.budget() / 5 * 4) return made;
                const auto found = tiles.find(TileCoord(std::int32_t(c), std::int32_t(r)));
                if (found == tiles.end() || !found->second.isTile()) continue;
                const std::shared_ptr<const Tile>& tile = found->second.sharedTile();
                if (contains(tile, level)) continue;
                entry(tile, level);
                ++made;
            }
        }
    }
    return made;
}

void TilePyramidCache::purge()
{
    entries_.clear();
    ++purges_;
}

void TilePyramidCache::advancePass()
{
    passStart_ = entries_.clock();
    ++pass_;
}

std::uint64_t TilePyramidCache::currentPass() const { return pass_; }

std::int64_t TilePyramidCache::bytes() const { return entries_.cost(); }

std::int64_t TilePyramidCache::budget() const { return entries_.budget(); }

std::size_t TilePyramidCache::entryCount() const { return entries_.size(); }

TilePyramidCache::Stats TilePyramidCache::stats() const
{
    const CacheStats s = entries_.stats();
    return {s.hits, s.misses, s.evictions, purges_.load()};
}

bool TilePyramidCache::contains(const std::shared_ptr<const Tile>& tile, int level) const
{
    if (!tile || level < 0 || level > 255) return false;
    return entries_.contains(Key{tile.get(), std::uint8_t(level)},
                             [&](const std::shared_ptr<const PyramidEntry>& e) { return isOf(*e, tile); });
}

// ------------------------------------------------------------------ reads at a level

RGBABuffer readRGBA(const TileGrid& grid, const PixelRect& rect, int level, TilePyramidCache& cache)
{
    if (level < 1) return grid.readRGBA(rect);
    RGBABuffer out{rect, {}};
    const std::size_t count = tiledetail::checkedPixelCount(rect, sizeof(Float4));
    if (count == 0) return out;
    // Every pixel is written below unless the level has no pixels per tile.
    if (level > 255 || sideAt(level) == 0) {
        out.pixels.resize(count);
        return out;
    }
    out.pixels.resizeUninitialized(count);
    fillAtLevel(
        grid, rect, level, cache, out.pixels.data(),
        [](const std::uint16_t* src, std::size_t channels, Float4* dst, std::size_t width) {
            if (channels == 4) {
                Half::toFloat(src, dst->data(), width * 4);
                return;
            }
            float values[Tile::size];
            Half::toFloat(src, values, width);
            for (std::size_t i = 0; i < width; ++i) dst[i] = tiledetail::splat(values[i]);
        },
        [&grid](std::int64_t x, std::int64_t y) { return grid.pixel(x, y); });
    return out;
}

MaskBuffer readMask(const TileGrid& grid, const PixelRect& rect, int level, TilePyramidCache& cache)
{
    if (level < 1) return grid.readMask(rect);
    MaskBuffer out{rect, {}};
    const std::size_t count = tiledetail::checkedPixelCount(rect, sizeof(float));
    if (count == 0) return out;
    tiledetail::resizeFresh(out.values, count);
    if (level > 255) return out;
    fillAtLevel(
        grid, rect, level, cache, out.values.data(),
        [](const std::uint16_t* src, std::size_t channels, float* dst, std::size_t width) {
            if (channels == 1) {
                Half::toFloat(src, dst, width);
                return;
            }
            std::uint16_t alphas[Tile::size];
            for (std::size_t i = 0; i < width; ++i) alphas[i] = src[i * 4 + 3];
            Half::toFloat(alphas, dst, width);
        },
        [&grid](std::int64_t x, std::int64_t y) { return grid.value(x, y); });
    return out;
}

// ------------------------------------------------------------------ CoreFlags

bool CoreFlags::flag(const std::string& key, bool defaultValue)
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString name = QString::fromStdString(key);
    if (!defaults.object(name).isValid()) return defaultValue;
    return defaults.boolValue(name);
}

} // namespace tavrin::core
