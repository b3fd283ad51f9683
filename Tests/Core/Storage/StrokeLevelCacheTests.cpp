#include "Core/Storage/StrokeLevelCache.h"

#include "Core/Storage/TilePyramid.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tavrin::core;

namespace {

// Paints the touched tiles' pixels a fixed colour (and mask values 1), and
// counts how often it was laid over a buffer.
class PaintOverlay : public StrokeOverlay {
public:
    mutable std::atomic<int> applied{0};
    void apply(RGBABuffer& buffer) const override
    {
        ++applied;
        for (std::int64_t y = buffer.rect.y; y < buffer.rect.maxY(); ++y)
            for (std::int64_t x = buffer.rect.x; x < buffer.rect.maxX(); ++x)
                if (coverage.contains(TileCoord::clamped(floorDiv(x, 256), floorDiv(y, 256))) && (x + y) % 2 == 0)
                    buffer.pixels[std::size_t((y - buffer.rect.y) * buffer.rect.width + (x - buffer.rect.x))] = {1, 0, 0, 1};
    }
    void apply(MaskBuffer& buffer) const override
    {
        ++applied;
        for (float& v : buffer.values) v = 1;
    }
};

std::shared_ptr<PaintOverlay> stroke(std::uint64_t id, std::initializer_list<TileCoord> tiles)
{
    auto s = std::make_shared<PaintOverlay>();
    s->strokeID = id;
    for (TileCoord c : tiles) s->coverage[c] = {};
    return s;
}

TileGrid layer()
{
    return TileGrid(TileFormat::rgba16Float)
        .writing(RGBABuffer{PixelRect(0, 0, 512, 256), PixelBuffer<Float4>(512 * 256, Float4{0, 0, 0.5f, 0.5f})});
}

} // namespace

TEST(StrokeLevelCache, UntouchedTilesReadAsThePyramid)
{
    StrokeLevelCache cache;
    const TileGrid grid = layer();
    const auto s = stroke(1, {TileCoord(5, 5)});
    const PixelRect rect(0, 0, 128, 64);
    EXPECT_EQ(cache.readRGBA(grid, *s, rect, 2).pixels, readRGBA(grid, rect, 2, TilePyramidCache::shared()).pixels);
    EXPECT_EQ(s->applied, 0);
}

TEST(StrokeLevelCache, TouchedTilesAreReducedWithTheStrokeAndReused)
{
    StrokeLevelCache cache;
    TileGrid grid = layer();
    const auto s = stroke(7, {TileCoord(1, 0)});
    const PixelRect rect(0, 0, 256, 64);  // level 1: both tiles
    const RGBABuffer first = cache.readRGBA(grid, *s, rect, 1);
    // Left tile as stored; right tile half painted red, averaged over 2 × 2.
    EXPECT_EQ(first.pixels[0], (Float4{0, 0, 0.5f, 0.5f}));
    EXPECT_EQ(first.pixels[std::size_t(5 * 256 + 200)], (Float4{0.5f, 0, 0.25f, 0.75f}));
    EXPECT_EQ(s->applied, 1);
    (void)cache.readRGBA(grid, *s, rect, 1);
    EXPECT_EQ(s->applied, 1);

    // A new version of the tile rebuilds it.
    s->versions[TileCoord(1, 0)] = 3;
    (void)cache.readRGBA(grid, *s, rect, 1);
    EXPECT_EQ(s->applied, 2);
    // So does another tile object under the same version.
    grid = grid.writing(RGBABuffer{PixelRect(256, 0, 1, 1), {Float4{0, 1, 0, 1}}});
    (void)cache.readRGBA(grid, *s, rect, 1);
    EXPECT_EQ(s->applied, 3);
    // Masks are kept apart from colours.
    (void)cache.readMask(grid, *s, rect, 1);
    EXPECT_EQ(s->applied, 4);
    EXPECT_EQ(cache.stats().entries, 2u);
}

TEST(StrokeLevelCache, AnotherStrokeEmptiesTheCache)
{
    StrokeLevelCache cache;
    const TileGrid grid = layer();
    const auto a = stroke(1, {TileCoord(0, 0)}), b = stroke(2, {TileCoord(0, 0)});
    (void)cache.readRGBA(grid, *a, PixelRect(0, 0, 64, 64), 2);
    EXPECT_EQ(cache.stats().entries, 1u);
    (void)cache.readMask(grid, *b, PixelRect(0, 0, 64, 64), 2);
    EXPECT_EQ(cache.stats().entries, 1u);
    (void)cache.readRGBA(grid, *a, PixelRect(0, 0, 64, 64), 2);
    EXPECT_EQ(a->applied, 2);
    cache.purge();
    EXPECT_EQ(cache.stats().entries, 0u);
}

TEST(StrokeLevelCache, CoveredTilesWithoutEntriesStartFromTheFill)
{
    StrokeLevelCache cache;
    const TileGrid grid = TileGrid::mask(0.25f);
    const auto s = stroke(9, {TileCoord(-1, 0)});
    const MaskBuffer m = cache.readMask(grid, *s, PixelRect(-128, 0, 256, 8), 1);
    EXPECT_EQ(m.values[0], 1.0f);     // the stroke laid over the fill
    EXPECT_EQ(m.values[200], 0.25f);  // untouched: the fill
    // At level 0 the tile itself comes back with the stroke.
    const MaskBuffer full = cache.readMask(grid, *s, PixelRect(-10, 0, 20, 1), 0);
    EXPECT_EQ(full.values[0], 1.0f);
    EXPECT_EQ(full.values[15], 0.25f);
}
