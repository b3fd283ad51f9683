#pragma once
// Two byte-budgeted least-recently-used caches of compositing work:
// - CompositeBelowCache: per level and rectangle, the composite of every layer
//   below the layer being edited, so that repainting one layer redraws only it
//   and what lies above it;
// - LayerEffectCache: per layer, level and rectangle, the rendered layer-style
//   images of that layer.
//
// Every entry is stored with a signature of everything its pixels came from;
// a look-up hits only when the signature computed now is equal, so changed
// documents simply stop matching and their entries age out. When the bytes of
// a cache pass its budget, the least recently used entries go until it holds
// at most four fifths of the budget.
//
// Thread safety: every member may be called from any thread at once. Each
// cache keeps its entries in a BudgetedCache (one lock per operation); each
// cache type keeps a registry of its live caches behind a lock of its own,
// never held while a cache's lock is taken. Buffers handed out are immutable
// and shared.
#include "Core/Model/CanvasInfo.h"
#include "Core/Support/Geometry.h"
#include "Core/Model/Layers.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/BudgetedCache.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tavrin::core {

struct CompositeInputs;

/// The content of one tile position of one grid, pinned without reading pixels.
class RefKey {
public:
    enum class Kind : std::uint8_t { fill, solid, tile, none };

    static RefKey fill(const Float4& value) { return RefKey(Kind::fill, value, nullptr, {}); }
    static RefKey solid(const Float4& value) { return RefKey(Kind::solid, value, nullptr, {}); }
    /// A stored tile by object identity and identifier (stored tiles never change).
    static RefKey tile(const Tile* object, const TileID& id) { return RefKey(Kind::tile, {}, object, id); }
    static RefKey none() { return RefKey(Kind::none, {}, nullptr, {}); }

    Kind kind() const { return kind_; }

    /// Same case and equal payload; floats compare as floats (NaN never equal).
    bool operator==(const RefKey& o) const;

private:
    RefKey(Kind kind, const Float4& value, const Tile* object, const TileID& id)
        : kind_(kind), value_(value), object_(object), id_(id) {}
    Kind kind_;
    Float4 value_;
    const Tile* object_;
    TileID id_;
};

/// The size a buffer is counted at: pixel count × 16 bytes.
std::int64_t cachedByteSize(const RGBABuffer& buffer);

/// The session's budget of each cache: 256 MiB.
inline constexpr std::int64_t defaultCompositeCacheBudget = 268435456;

class CompositeBelowCache {
public:
    struct Key {
        int level = 0;
        PixelRect rect;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Signature {
        std::vector<LayerNode> nodes;
        std::vector<RefKey> refs;
        CanvasInfo canvas;
        bool operator==(const Signature&) const = default;
    };
    struct Stats {
        std::int64_t bytes = 0;
        std::size_t entries = 0;
        std::int64_t hits = 0;
        std::int64_t misses = 0;
    };

    /// An empty cache of `budget` bytes, listed in the registry of its type.
    static std::shared_ptr<CompositeBelowCache> make(std::int64_t budget);
    CompositeBelowCache(const CompositeBelowCache&) = delete;
    CompositeBelowCache& operator=(const CompositeBelowCache&) = delete;

    /// The buffer stored under the key when its signature equals `signature`.
    std::shared_ptr<const RGBABuffer> lookup(const Key& key, const Signature& signature);
    /// Stores (replacing any entry under the key), then evicts if over budget.
    void store(const Key& key, Signature signature, RGBABuffer buffer);
    /// Empties every live cache of this type; hit and miss counts stay.
    static void purgeAll();

    /// The signature of `nodes` (a contiguous part of a flattened list) over
    /// `rect` at the inputs' level; nullopt when they must not be cached.
    static std::optional<Signature> signature(const std::vector<LayerNode>& nodes, const PixelRect& rect,
                                              const CompositeInputs& inputs);
    /// Where the cacheable prefix of a flattened list ends for `focus`: the
    /// first node of the clipping run holding the focus layer; nullopt when
    /// the focus is not in the list.
    static std::optional<std::size_t> prefixEnd(const std::vector<LayerNode>& nodes, const LayerID& focus,
                                                const CompositeInputs& inputs);

    std::int64_t budget() const { return budget_; }
    Stats stats() const;

private:
    explicit CompositeBelowCache(std::int64_t budget);
    struct Entry {
        Signature signature;
        std::shared_ptr<const RGBABuffer> buffer;
    };
    // Display tiles, offscreen renders and edits look up and store at once.
    BudgetedCache<Key, std::shared_ptr<const Entry>, KeyHash> entries_;
    std::int64_t budget_;
};

/// The rendered style images of one layer: one per effect drawn below it, and
/// the effects drawn above it merged into one (absent without such effects).
struct LayerEffectImages {
    std::vector<RGBABuffer> below;
    std::optional<RGBABuffer> above;
};

class LayerEffectCache {
public:
    struct Key {
        LayerID layer;
        int level = 0;
        PixelRect rect;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Signature {
        std::vector<OpaqueContent> effects;
        std::vector<RefKey> refs;
        std::optional<LayerMaskInfo> mask;
        CanvasInfo canvas;
        std::vector<LayerNode> subtree;
        bool operator==(const Signature&) const = default;
    };
    using Stats = CompositeBelowCache::Stats;

    /// An empty cache of `budget` bytes, listed in the registry of its type.
    static std::shared_ptr<LayerEffectCache> make(std::int64_t budget);
    LayerEffectCache(const LayerEffectCache&) = delete;
    LayerEffectCache& operator=(const LayerEffectCache&) = delete;

    std::shared_ptr<const LayerEffectImages> lookup(const Key& key, const Signature& signature);
    void store(const Key& key, Signature signature, LayerEffectImages value);
    static void purgeAll();

    /// The signature of `layer`'s style images over the enlarged rectangle
    /// `big` (level pixels); nullopt when they must not be cached. The layer's
    /// opacity, fill opacity and blend mode are not part of it.
    static std::optional<Signature> signature(const LayerNode& layer, const PixelRect& big,
                                              const CompositeInputs& inputs);

    std::int64_t budget() const { return budget_; }
    Stats stats() const;

private:
    explicit LayerEffectCache(std::int64_t budget);
    struct Entry {
        Signature signature;
        std::shared_ptr<const LayerEffectImages> value;
    };
    BudgetedCache<Key, std::shared_ptr<const Entry>, KeyHash> entries_;
    std::int64_t budget_;
};

namespace DerivedCaches {
/// Empties every pyramid cache, the stroke level cache and every
/// composite-below and layer-effect cache.
void purge();
} // namespace DerivedCaches

} // namespace tavrin::core
