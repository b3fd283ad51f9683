#include "Core/Storage/StrokeLevelCache.h"

#include "Core/Storage/LevelGeometry.h"
#include "Core/Storage/TilePyramid.h"

#include <algorithm>
#include <limits>

namespace tavrin::core {

namespace {

constexpr std::int64_t kTile = Tile::size;

// What differs between the colour and the mask forms.
template <typename Buffer>
struct Form;

template <>
struct Form<RGBABuffer> {
    using Element = Float4;
    static constexpr bool isMask = false;
    static RGBABuffer atLevel(const TileGrid& g, const PixelRect& r, int level)
    {
        return level <= 0 ? g.readRGBA(r) : readRGBA(g, r, level, TilePyramidCache::shared());
    }
    static RGBABuffer tile(const TileGrid& g, const PixelRect& r) { return g.readRGBA(r); }
    static auto& data(RGBABuffer& b) { return b.pixels; }
    static const std::shared_ptr<const std::vector<Float4>>& stored(const StrokeLevelCache::Value& v) { return v.rgba; }
    static void keep(StrokeLevelCache::Value& v, std::vector<Float4> a) { v.rgba = std::make_shared<const std::vector<Float4>>(std::move(a)); }
    static void add(Float4& sum, const Float4& v)
    {
        for (std::size_t k = 0; k < 4; ++k) sum[k] += v[k];
    }
    static Float4 times(const Float4& v, float s) { return {v[0] * s, v[1] * s, v[2] * s, v[3] * s}; }
};

template <>
struct Form<MaskBuffer> {
    using Element = float;
    static constexpr bool isMask = true;
    static MaskBuffer atLevel(const TileGrid& g, const PixelRect& r, int level)
    {
        return level <= 0 ? g.readMask(r) : readMask(g, r, level, TilePyramidCache::shared());
    }
    static MaskBuffer tile(const TileGrid& g, const PixelRect& r) { return g.readMask(r); }
    static auto& data(MaskBuffer& b) { return b.values; }
    static const std::shared_ptr<const std::vector<float>>& stored(const StrokeLevelCache::Value& v) { return v.mask; }
    static void keep(StrokeLevelCache::Value& v, std::vector<float> a) { v.mask = std::make_shared<const std::vector<float>>(std::move(a)); }
    static void add(float& sum, float v) { sum += v; }
    static float times(float v, float s) { return v * s; }
};

} // namespace

std::size_t StrokeLevelCache::KeyHash::operator()(const Key& k) const noexcept
{
    std::size_t h = std::hash<std::uint32_t>{}(std::uint32_t(k.coord.x));
    h = h * 1000003u ^ std::hash<std::uint32_t>{}(std::uint32_t(k.coord.y));
    h = h * 1000003u ^ k.level;
    return h * 1000003u ^ std::size_t(k.mask);
}

StrokeLevelCache::StrokeLevelCache()
    : values_(CacheLimits{std::numeric_limits<std::int64_t>::max(), 1, 1, false, 0, false})
{
}

StrokeLevelCache& StrokeLevelCache::shared()
{
    static StrokeLevelCache* cache = new StrokeLevelCache; // never destroyed: reads may run during exit
    return *cache;
}

void StrokeLevelCache::purge() { values_.clear(); }

CacheStats StrokeLevelCache::stats() const { return values_.stats(); }

template <typename Buffer>
Buffer StrokeLevelCache::read(const TileGrid& grid, const StrokeOverlay& stroke, const PixelRect& rect, int level)
{
    using F = Form<Buffer>;
    using E = typename F::Element;
    level = std::clamp(level, 0, 63);
    Buffer result = F::atLevel(grid, rect, level);
    if (rect.isEmpty() || stroke.coverage.empty()) return result;
    const std::int64_t f = std::int64_t(1) << std::min(level, 62);
    const std::int64_t side = level <= 8 ? kTile >> level : 0;
    for (const TileCoord& c : LevelGeometry::documentRect(rect, level).tileCoords()) {
        if (!stroke.coverage.contains(c)) continue;
        const std::uint64_t version = stroke.version(c);
        const std::optional<TileRef> entry = grid[c];
        const std::shared_ptr<const Tile> base = entry && entry->isTile() ? entry->sharedTile() : nullptr;
        const Key key{c, std::uint8_t(level), F::isMask};
        auto current = [&](const Value& v) {
            return v.version == version && v.hadTile == bool(base) && (!base || v.base.lock() == base);
        };
        std::shared_ptr<const std::vector<E>> array;
        {
            std::lock_guard guard(strokeLock_);
            if (strokeID_ != stroke.strokeID) {
                strokeID_ = stroke.strokeID;
                values_.clear();
            }
            if (auto hit = values_.find(key, current)) array = F::stored(*hit);
        }
        if (!array) {
            Buffer full = F::tile(grid, c.rect());
            stroke.apply(full);
            std::vector<E> reduced(std::size_t(side * side));
            const auto& px = F::data(full);
            const float scale = 1.0f / float(f * f);
            for (std::int64_t i = 0; i < side; ++i)
                for (std::int64_t k = 0; k < side; ++k) {
                    E sum{};
                    for (std::int64_t y = f * i; y < f * i + f; ++y) {
                        E rowSum{};
                        for (std::int64_t x = f * k; x < f * k + f; ++x) F::add(rowSum, px[std::size_t(y * kTile + x)]);
                        F::add(sum, rowSum);
                    }
                    reduced[std::size_t(i * side + k)] = F::times(sum, scale);
                }
            Value value;
            value.version = version;
            value.base = base;
            value.hadTile = bool(base);
            F::keep(value, std::move(reduced));
            array = F::stored(value);
            const std::int64_t cost = std::int64_t(array->size() * sizeof(E));
            std::lock_guard guard(strokeLock_);
            if (strokeID_ == stroke.strokeID) values_.insert(key, std::move(value), cost);
        }
        if (side == 0) continue;
        const PixelRect square(std::int64_t(c.x) * side, std::int64_t(c.y) * side, side, side);
        const std::optional<PixelRect> overlap = square.intersection(rect);
        if (!overlap) continue;
        auto& out = F::data(result);
        for (std::int64_t y = overlap->y; y < overlap->maxY(); ++y)
            for (std::int64_t x = overlap->x; x < overlap->maxX(); ++x)
                out[std::size_t((y - rect.y) * rect.width + (x - rect.x))]
                    = (*array)[std::size_t((y - square.y) * side + (x - square.x))];
    }
    return result;
}

RGBABuffer StrokeLevelCache::readRGBA(const TileGrid& grid, const StrokeOverlay& stroke, const PixelRect& rect, int level)
{
    return read<RGBABuffer>(grid, stroke, rect, level);
}

MaskBuffer StrokeLevelCache::readMask(const TileGrid& grid, const StrokeOverlay& stroke, const PixelRect& rect, int level)
{
    return read<MaskBuffer>(grid, stroke, rect, level);
}

} // namespace tavrin::core
