#pragma once
// Reads of a grid at a display level with the live stroke laid over it.
//
// At a reduced level the pyramid's reductions do not hold the stroke, and
// reducing the layer with the stroke over it on every frame would be slow. This
// cache keeps, for each tile the stroke touched and each level, the reduction
// of the full-resolution tile with the stroke applied, and rebuilds one only
// when the stroke changed that tile (its version) or the layer's tile is
// another object. It holds the results of one stroke at a time: a read for
// another stroke empties it, and a result made for a stroke that has meanwhile
// been replaced is not kept. Like the stroke itself it has no byte budget.
//
// Thread safety: any thread, several reads at once. One lock guards the stroke
// identity and is held for the check with the look-up or the store only, never
// while a tile is read, overlaid or reduced; two threads may build the same
// value at once, and the later store wins.
#include "Core/Storage/StrokeOverlay.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/BudgetedCache.h"

#include <memory>
#include <mutex>

namespace tavrin::core {

class StrokeLevelCache {
public:
    StrokeLevelCache();
    StrokeLevelCache(const StrokeLevelCache&) = delete;
    StrokeLevelCache& operator=(const StrokeLevelCache&) = delete;

    /// The process-wide cache, made on first use.
    static StrokeLevelCache& shared();

    /// `rect` (pixels of `level`, 0 … 63) of the grid with the stroke applied:
    /// the pyramid read of the grid, with every tile the stroke touched
    /// replaced by the box-filtered reduction of that tile with the stroke laid
    /// over it at full resolution.
    RGBABuffer readRGBA(const TileGrid& grid, const StrokeOverlay& stroke, const PixelRect& rect, int level);
    /// The same for one value per pixel (a mask, or a colour grid's alpha).
    MaskBuffer readMask(const TileGrid& grid, const StrokeOverlay& stroke, const PixelRect& rect, int level);

    /// Drops every value (with the purge of the other derived caches).
    void purge();
    /// Counters of the values kept, for tests and diagnostics.
    CacheStats stats() const;

    struct Key {
        TileCoord coord;
        std::uint8_t level = 0;
        bool mask = false;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Value {
        std::uint64_t version = 0;
        /// The layer's tile the value was made from; empty for a solid or missing entry.
        std::weak_ptr<const Tile> base;
        bool hadTile = false;
        std::shared_ptr<const std::vector<Float4>> rgba;
        std::shared_ptr<const std::vector<float>> mask;
    };

private:
    template <typename Buffer>
    Buffer read(const TileGrid& grid, const StrokeOverlay& stroke, const PixelRect& rect, int level);

    // Guards strokeID_, and makes a stroke change and the stores of values
    // for the stroke one step each (the values cache locks itself inside it).
    std::mutex strokeLock_;
    std::uint64_t strokeID_ = 0;
    BudgetedCache<Key, Value, KeyHash> values_;
};

} // namespace tavrin::core
