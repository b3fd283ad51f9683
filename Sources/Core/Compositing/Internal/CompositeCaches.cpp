#include "Core/Compositing/Internal/CompositeCaches.h"

#include "Core/Compositing/Compositor.h"
#include "Core/Storage/LevelGeometry.h"
#include "Core/Storage/StrokeLevelCache.h"
#include "Core/Storage/TilePyramid.h"

#include <algorithm>
#include <mutex>

namespace tavrin::core {

namespace {

// A list of the live caches of one type, so that a memory warning can empty
// them all.
template <class Cache>
struct Registry {
    // Guards `caches`: sessions create caches on the main thread while purges
    // come from the memory pool.
    std::mutex lock;
    std::vector<std::weak_ptr<Cache>> caches;

    static Registry& shared()
    {
        static Registry registry;
        return registry;
    }

    void add(const std::shared_ptr<Cache>& cache)
    {
        std::lock_guard guard(lock);
        std::erase_if(caches, [](const std::weak_ptr<Cache>& w) { return w.expired(); });
        caches.push_back(cache);
    }

    std::vector<std::shared_ptr<Cache>> live()
    {
        std::vector<std::shared_ptr<Cache>> out;
        std::lock_guard guard(lock);
        for (const auto& w : caches)
            if (auto c = w.lock()) out.push_back(std::move(c));
        return out;
    }
};

std::size_t mix(std::size_t h, std::int64_t v) { return h * 1000003u ^ std::hash<std::int64_t>{}(v); }

bool floatsEqual(const Float4& a, const Float4& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// The tile references of one layer's grids under `rect` (level pixels).
void appendTileRefs(const LayerID& layer, const PixelRect& rect, const CompositeInputs& inputs,
                    std::vector<RefKey>& refs)
{
    const auto entry = inputs.state.pixels.find(layer);
    if (entry == inputs.state.pixels.end()) {
        refs.push_back(RefKey::none());
        return;
    }
    const std::vector<TileCoord> coords = LevelGeometry::documentRect(rect, inputs.level).tileCoords();
    for (const std::optional<TileGrid>* grid : {&entry->second.color, &entry->second.mask}) {
        if (!*grid) {
            refs.push_back(RefKey::none());
            continue;
        }
        refs.push_back(RefKey::fill((*grid)->fill()));
        const TileMap& tiles = (*grid)->tiles();
        for (const TileCoord& c : coords) {
            const auto it = tiles.find(c);
            if (it == tiles.end())
                refs.push_back(RefKey::none());
            else if (it->second.isTile())
                refs.push_back(RefKey::tile(it->second.sharedTile().get(), it->second.sharedTile()->id()));
            else
                refs.push_back(RefKey::solid(it->second.solidValue()));
        }
    }
}

bool isUncacheable(const LayerNode& node, const CompositeInputs& inputs)
{
    if (inputs.previews.contains(node.id) || inputs.levelPreviews.contains(node.id)) return true;
    // The stroke in progress changes the layer it targets with every dab.
    if (inputs.stroke && inputs.stroke->kind != StrokeOverlay::Kind::selection && inputs.stroke->layerID == node.id)
        return true;
    if (node.kind.kind() == LayerKind::Case::adjustment) {
        if (const OpaqueContent* payload = node.kind.payload()) {
            const auto type = inputs.resolver.types.find(payload->typeID);
            if (type != inputs.resolver.types.end() && type->second
                && type->second->kind() == AdjustmentKind::spatial)
                return true;
        }
    }
    return inputs.effectResolver.hasEffects(node);
}

// Appends the node's references (and its subtree's); false when one of them
// must not be cached.
bool visit(const LayerNode& node, const PixelRect& rect, const CompositeInputs& inputs, std::vector<RefKey>& refs)
{
    if (isUncacheable(node, inputs)) return false;
    appendTileRefs(node.id, rect, inputs, refs);
    for (const LayerNode& child : node.children())
        if (!visit(child, rect, inputs, refs)) return false;
    return true;
}

// Both caches trim to four fifths of their budget, least recently used first.
CacheLimits compositeLimits(std::int64_t budget)
{
    return CacheLimits{.budget = budget, .trimDivisor = 5, .trimMultiplier = 4};
}

} // namespace

bool RefKey::operator==(const RefKey& o) const
{
    if (kind_ != o.kind_) return false;
    switch (kind_) {
    case Kind::fill:
    case Kind::solid: return floatsEqual(value_, o.value_);
    case Kind::tile: return object_ == o.object_ && id_ == o.id_;
    case Kind::none: return true;
    }
    return false;
}

std::int64_t cachedByteSize(const RGBABuffer& buffer) { return std::int64_t(buffer.pixels.size()) * 16; }

// ------------------------------------------------------------ composite below

std::size_t CompositeBelowCache::KeyHash::operator()(const Key& k) const noexcept
{
    std::size_t h = std::hash<std::int64_t>{}(k.level);
    for (auto v : {k.rect.x, k.rect.y, k.rect.width, k.rect.height}) h = mix(h, v);
    return h;
}

std::shared_ptr<CompositeBelowCache> CompositeBelowCache::make(std::int64_t budget)
{
    std::shared_ptr<CompositeBelowCache> cache(new CompositeBelowCache(budget));
    Registry<CompositeBelowCache>::shared().add(cache);
    return cache;
}

CompositeBelowCache::CompositeBelowCache(std::int64_t budget) : entries_(compositeLimits(budget)), budget_(budget) {}

std::shared_ptr<const RGBABuffer> CompositeBelowCache::lookup(const Key& key, const Signature& signature)
{
    const auto hit
        = entries_.find(key, [&](const std::shared_ptr<const Entry>& e) { return e->signature == signature; });
    return hit ? (*hit)->buffer : nullptr;
}

void CompositeBelowCache::store(const Key& key, Signature signature, RGBABuffer buffer)
{
    const std::int64_t size = cachedByteSize(buffer);
    auto entry = std::make_shared<const Entry>(
        Entry{std::move(signature), std::make_shared<const RGBABuffer>(std::move(buffer))});
    entries_.insert(key, std::move(entry), size);
}

void CompositeBelowCache::purgeAll()
{
    for (const auto& cache : Registry<CompositeBelowCache>::shared().live()) cache->entries_.clear();
}

CompositeBelowCache::Stats CompositeBelowCache::stats() const
{
    const CacheStats s = entries_.stats();
    return {s.cost, s.entries, s.hits, s.misses};
}

std::optional<CompositeBelowCache::Signature> CompositeBelowCache::signature(const std::vector<LayerNode>& nodes,
                                                                            const PixelRect& rect,
                                                                            const CompositeInputs& inputs)
{
    Signature s;
    for (const LayerNode& node : nodes)
        if (!visit(node, rect, inputs, s.refs)) return std::nullopt;
    s.nodes = nodes;
    s.canvas = inputs.state.canvas;
    return s;
}

std::optional<std::size_t> CompositeBelowCache::prefixEnd(const std::vector<LayerNode>& nodes, const LayerID& focus,
                                                          const CompositeInputs&)
{
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].id != focus && !DocumentState::find(focus, nodes[i].children())) continue;
        while (i > 0 && nodes[i].isClipped) --i;
        return i;
    }
    return std::nullopt;
}

// ------------------------------------------------------------ layer effects

std::size_t LayerEffectCache::KeyHash::operator()(const Key& k) const noexcept
{
    std::size_t h = std::hash<LayerID>{}(k.layer);
    h = mix(h, k.level);
    for (auto v : {k.rect.x, k.rect.y, k.rect.width, k.rect.height}) h = mix(h, v);
    return h;
}

std::shared_ptr<LayerEffectCache> LayerEffectCache::make(std::int64_t budget)
{
    std::shared_ptr<LayerEffectCache> cache(new LayerEffectCache(budget));
    Registry<LayerEffectCache>::shared().add(cache);
    return cache;
}

LayerEffectCache::LayerEffectCache(std::int64_t budget) : entries_(compositeLimits(budget)), budget_(budget) {}

std::shared_ptr<const LayerEffectImages> LayerEffectCache::lookup(const Key& key, const Signature& signature)
{
    const auto hit
        = entries_.find(key, [&](const std::shared_ptr<const Entry>& e) { return e->signature == signature; });
    return hit ? (*hit)->value : nullptr;
}

void LayerEffectCache::store(const Key& key, Signature signature, LayerEffectImages value)
{
    std::int64_t size = 0;
    for (const RGBABuffer& b : value.below) size += cachedByteSize(b);
    if (value.above) size += cachedByteSize(*value.above);
    auto entry = std::make_shared<const Entry>(
        Entry{std::move(signature), std::make_shared<const LayerEffectImages>(std::move(value))});
    entries_.insert(key, std::move(entry), size);
}

void LayerEffectCache::purgeAll()
{
    for (const auto& cache : Registry<LayerEffectCache>::shared().live()) cache->entries_.clear();
}

LayerEffectCache::Stats LayerEffectCache::stats() const
{
    const CacheStats s = entries_.stats();
    return {s.cost, s.entries, s.hits, s.misses};
}

std::optional<LayerEffectCache::Signature> LayerEffectCache::signature(const LayerNode& layer, const PixelRect& big,
                                                                      const CompositeInputs& inputs)
{
    if (inputs.previews.contains(layer.id) || inputs.levelPreviews.contains(layer.id)) return std::nullopt;
    Signature s;
    appendTileRefs(layer.id, big, inputs, s.refs);
    for (const LayerNode& child : layer.children())
        if (!visit(child, big, inputs, s.refs)) return std::nullopt;
    s.effects = *layer.effects;
    s.mask = layer.mask;
    s.canvas = inputs.state.canvas;
    if (layer.kind.isGroup()) s.subtree = layer.children();
    return s;
}

namespace DerivedCaches {
void purge()
{
    TilePyramidCache::purgeAll();
    StrokeLevelCache::shared().purge();
    CompositeBelowCache::purgeAll();
    LayerEffectCache::purgeAll();
}
} // namespace DerivedCaches

} // namespace tavrin::core
