#pragma once
// The display pyramid: reduced copies of single tiles, kept in one process-wide
// cache with a byte budget, and reads of a grid at a level of detail through it.
//
// The pyramid is never stored and never invalidated. It is built lazily, one
// tile at a time, from the grids' immutable tiles, and keyed by the identity of
// the tile object: an edit that replaces a tile leaves the old reduction
// unreachable, and trimming drops it once the old tile has died.
//
// Solid and missing tiles are never reduced or cached: a uniform tile reduces
// to itself, so they read as their value at every level.
#include "Core/Storage/Tiles.h"
#include "Core/Support/BudgetedCache.h"
#include "Core/Support/Geometry.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::core {

/// One tile reduced by 2^level with a box filter: side × side pixels of
/// `channels` halves, row-major, a pixel's channels adjacent, like a Tile at
/// the reduced size. Every level pixel is the plain mean of the f × f tile
/// pixels it stands for (f = 2^level), which is right for colour and alpha
/// together because tile values are premultiplied.
///
/// Thread safety: immutable once made; read it from any thread.
class PyramidEntry {
public:
    /// Reduces `tile` (not null) to `level` (≥ 0). From level 9 on the side is
    /// 0 and nothing is allocated. Throws Error for a null tile or a negative level.
    PyramidEntry(const std::shared_ptr<const Tile>& tile, int level);
    PyramidEntry(const PyramidEntry&) = delete;
    PyramidEntry& operator=(const PyramidEntry&) = delete;

    /// 256 >> level (0 from level 9 on).
    int side() const { return side_; }
    /// 4 for an rgba16Float tile, 1 for an r16Float tile.
    int channels() const { return channels_; }
    const std::uint16_t* data() const { return data_.get(); }
    /// side × side × channels × 2.
    std::size_t byteSize() const { return std::size_t(side_) * std::size_t(side_) * std::size_t(channels_) * 2; }
    /// The tile it was reduced from; expired once that tile has died.
    const std::weak_ptr<const Tile>& tile() const { return tile_; }

private:
    int side_ = 0;
    int channels_ = 0;
    std::unique_ptr<std::uint16_t[]> data_;
    std::weak_ptr<const Tile> tile_;
};

/// The cache of reduced tiles, keyed by (tile object, level), within a byte
/// budget. Trimming first drops entries whose tile died, then entries the frame
/// being drawn does not use (least recently used first) down to 80 % of the
/// budget, and only when even that is not enough the newest entries down to 95 %.
///
/// A session makes one and hands it to everything that reads its document at
/// a level; every live cache is listed so that purgeAll() reaches them all.
///
/// Thread safety: every member may be called from any thread at once. The
/// entry table is a BudgetedCache: its lock is never held while a tile is
/// reduced, and removed entries are freed after it is released.
class TilePyramidCache {
public:
    struct Stats {
        std::int64_t hits = 0;
        std::int64_t misses = 0;
        std::int64_t evictions = 0;
        std::int64_t purges = 0;
        bool operator==(const Stats&) const = default;
    };

    /// A cache holding at most about `budget` bytes of reduced tiles (a
    /// negative budget counts as 0).
    explicit TilePyramidCache(std::int64_t budget);
    ~TilePyramidCache();
    TilePyramidCache(const TilePyramidCache&) = delete;
    TilePyramidCache& operator=(const TilePyramidCache&) = delete;

    /// A cache of defaultBudget() bytes for callers without a session of their
    /// own; made on first use.
    static TilePyramidCache& shared();
    /// Empties every live cache.
    static void purgeAll();
    /// The budget of the shared cache, worked out once per process from the
    /// user default "QVPyramidBudgetMB" and the physical memory.
    static std::int64_t defaultBudget();
    /// The rule behind defaultBudget(): `configuredMegabytes` MiB when above 0,
    /// else 64 MiB below 4 GiB of memory, memory / 64 below 32 GiB, 512 MiB above.
    static std::int64_t defaultBudget(std::int64_t configuredMegabytes, std::uint64_t physicalMemory);

    /// The cached reduction of `tile` at `level`, or a new one (made outside the
    /// lock, then inserted and trimmed to the budget). Throws Error for a null
    /// tile or a level outside 0 … 255.
    std::shared_ptr<const PyramidEntry> entry(const std::shared_ptr<const Tile>& tile, int level);
    /// Trims to the budget when the cache holds more than it.
    void trimIfNeeded();
    /// Reduces ahead of need the tiles of `grids` under `documentRect` at
    /// `level`; stops when the cache reaches 80 % of its budget or the running
    /// task is cancelled. Answers how many entries it made (0 at level ≤ 0).
    int prewarm(const std::vector<TileGrid>& grids, const PixelRect& documentRect, int level);
    /// Drops every entry.
    void purge();
    /// Starts a new pass: entries used from now on belong to the frame being drawn.
    void advancePass();

    std::uint64_t currentPass() const;
    std::int64_t bytes() const;
    std::int64_t budget() const;
    std::size_t entryCount() const;
    Stats stats() const;
    /// Whether an entry of this very tile (alive) at `level` is stored; does not count as a use.
    bool contains(const std::shared_ptr<const Tile>& tile, int level) const;

private:
    struct Key {
        const Tile* tile = nullptr;
        std::uint8_t level = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };

    BudgetedCache<Key, std::shared_ptr<const PyramidEntry>, KeyHash> entries_;
    /// The cache clock when the current pass began: entries used since then
    /// belong to the frame being drawn.
    std::atomic<std::uint64_t> passStart_ = 0;
    std::atomic<std::uint64_t> pass_ = 0;
    std::atomic<std::int64_t> purges_ = 0;
};

/// `rect` (level pixels) of the grid at `level`: at level ≤ 0 the grid's own
/// read; above it, tile entries come from the cache's reductions (a one-channel
/// grid as (m, m, m, m)) and solid or missing entries repeat the value the grid
/// reads there. Tiles are read in parallel. Levels from 9 on have no level
/// pixels per tile and read as zeros. Throws Error for a rectangle too large to
/// hold in memory.
RGBABuffer readRGBA(const TileGrid& grid, const PixelRect& rect, int level, TilePyramidCache& cache);
/// The same with one value per pixel: a mask value, or the alpha of a colour grid.
MaskBuffer readMask(const TileGrid& grid, const PixelRect& rect, int level, TilePyramidCache& cache);

/// Boolean developer switches kept in the user defaults.
namespace CoreFlags {
/// `defaultValue` when the standard user defaults hold nothing under `key`,
/// otherwise their boolean reading of what they hold ("NO" reads false).
bool flag(const std::string& key, bool defaultValue);
} // namespace CoreFlags

} // namespace tavrin::core
