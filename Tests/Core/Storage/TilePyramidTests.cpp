#include "Core/Storage/TilePyramid.h"

#include "Core/Storage/LevelGeometry.h"
#include "Core/Support/Error.h"
#include "Core/Support/Half.h"
#include "Core/Support/UserDefaults.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <thread>
#include <vector>

using namespace tavrin::core;

namespace {

constexpr std::int64_t kLevel1RGBABytes = 128 * 128 * 4 * 2;

/// Premultiplied pixels that vary everywhere, so no tile comes out uniform.
RGBABuffer randomBuffer(const PixelRect& rect, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RGBABuffer b{rect, std::vector<Float4>(std::size_t(rect.width * rect.height))};
    for (Float4& p : b.pixels) {
        const float a = unit(random);
        p = {unit(random) * a, unit(random) * a, unit(random) * a, a};
    }
    return b;
}

MaskBuffer randomMask(const PixelRect& rect, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    MaskBuffer b{rect, std::vector<float>(std::size_t(rect.width * rect.height))};
    for (float& v : b.values) v = unit(random);
    return b;
}

std::shared_ptr<const Tile> pyramidTileAt(const TileGrid& grid, TileCoord c)
{
    const auto ref = grid[c];
    return ref && ref->isTile() ? ref->sharedTile() : nullptr;
}

std::shared_ptr<const Tile> blankTile(TileFormat format = TileFormat::rgba16Float)
{
    return std::make_shared<Tile>(TileID::make(), format);
}

float pyramidHalfRounded(float v) { return Half::toFloat(Half::fromFloat(v)); }

/// The box reduction of a level-0 read: each level pixel the mean of its
/// f × f document pixels, rows summed left to right and added top to bottom,
/// rounded to a half as the stored reduction is.
std::vector<Float4> expectedReduction(const TileGrid& grid, const PixelRect& levelRect, int level)
{
    const std::int64_t f = std::int64_t(1) << level;
    const RGBABuffer full = grid.readRGBA(LevelGeometry::documentRect(levelRect, level));
    const float scale = 1.0f / float(f * f);
    std::vector<Float4> out;
    for (std::int64_t Y = 0; Y < levelRect.height; ++Y) {
        for (std::int64_t X = 0; X < levelRect.width; ++X) {
            Float4 sum{};
            for (std::int64_t r = 0; r < f; ++r) {
                Float4 rowSum{};
                for (std::int64_t j = 0; j < f; ++j) {
                    const Float4& p = full.pixels[std::size_t((Y * f + r) * full.rect.width + X * f + j)];
                    for (int c = 0; c < 4; ++c) rowSum[std::size_t(c)] += p[std::size_t(c)];
                }
                for (int c = 0; c < 4; ++c) sum[std::size_t(c)] += rowSum[std::size_t(c)];
            }
            for (float& v : sum) v = pyramidHalfRounded(v * scale);
            out.push_back(sum);
        }
    }
    return out;
}

/// Tiles at (0,0) and (1,0), a solid at (0,−1), a tile at (−1,−1), nothing at (−1,0).
TileGrid mixedGrid(TileFormat format)
{
    const PixelRect tiles(-256, -256, 768, 512);
    TileGrid grid(format);
    if (format == TileFormat::rgba16Float)
        grid = grid.writing(randomBuffer(tiles, 7));
    else
        grid = grid.writing(randomMask(tiles, 7));
    grid.setEntry({0, -1}, TileRef::solid({0.25f, 0.125f, 0.5f, 0.75f}));
    grid.setEntry({-1, 0}, std::nullopt);
    return grid;
}

} // namespace

TEST(TilePyramid, ReducedReadIsBoxMeanOfLevelZero)
{
    const TileGrid grid = mixedGrid(TileFormat::rgba16Float);
    // Crosses tile edges, starts at negative coordinates and reaches past the stored tiles.
    const PixelRect document(-300, -261, 900, 530);
    for (int level = 1; level <= LevelGeometry::maxLevel; ++level) {
        TilePyramidCache cache(std::int64_t(64) << 20);
        const PixelRect rect = LevelGeometry::levelRect(document, level);
        const RGBABuffer read = readRGBA(grid, rect, level, cache);
        ASSERT_EQ(read.rect, rect);
        const std::vector<Float4> expected = expectedReduction(grid, rect, level);
        ASSERT_EQ(read.pixels.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(read.pixels[i], expected[i]) << "level " << level << " pixel " << i;
        // Four tile entries, each reduced once.
        EXPECT_EQ(cache.entryCount(), 4u);
    }
}

TEST(TilePyramid, ReducedMaskReadIsBoxMeanOfLevelZero)
{
    const TileGrid mask = mixedGrid(TileFormat::r16Float);
    const TileGrid colour = mixedGrid(TileFormat::rgba16Float);
    const PixelRect document(-256, -256, 768, 512);
    for (int level : {1, 3}) {
        TilePyramidCache cache(std::int64_t(64) << 20);
        const PixelRect rect = LevelGeometry::levelRect(document, level);
        const std::vector<Float4> maskExpected = expectedReduction(mask, rect, level);
        const std::vector<Float4> colourExpected = expectedReduction(colour, rect, level);
        const MaskBuffer maskRead = readMask(mask, rect, level, cache);
        const MaskBuffer alphaRead = readMask(colour, rect, level, cache);
        const RGBABuffer maskAsRGBA = readRGBA(mask, rect, level, cache);
        ASSERT_EQ(maskRead.values.size(), maskExpected.size());
        for (std::size_t i = 0; i < maskExpected.size(); ++i) {
            ASSERT_EQ(maskRead.values[i], maskExpected[i][0]) << i;
            ASSERT_EQ(alphaRead.values[i], colourExpected[i][3]) << i;
            ASSERT_EQ(maskAsRGBA.pixels[i], maskExpected[i]) << i;  // (m, m, m, m)
        }
    }
}

TEST(TilePyramid, LevelZeroAndEmptyReadsUseGridRead)
{
    TilePyramidCache cache(std::int64_t(64) << 20);
    const TileGrid grid = mixedGrid(TileFormat::rgba16Float);
    const PixelRect rect(-10, -10, 40, 30);
    EXPECT_EQ(readRGBA(grid, rect, 0, cache).pixels, grid.readRGBA(rect).pixels);
    EXPECT_EQ(readMask(grid, rect, 0, cache).values, grid.readMask(rect).values);
    EXPECT_TRUE(readRGBA(grid, PixelRect(0, 0, 0, 10), 2, cache).pixels.empty());
    EXPECT_EQ(cache.entryCount(), 0u);
}

TEST(TilePyramid, CheckerboardReducesToHalfOpaqueWhite)
{
    RGBABuffer board{TileCoord(0, 0).rect(), std::vector<Float4>(65536)};
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            board.pixels[std::size_t(y * 256 + x)] = (x + y) % 2 ? Float4{1, 1, 1, 1} : Float4{0, 0, 0, 0};
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(board);
    TilePyramidCache cache(std::int64_t(64) << 20);
    for (const Float4& p : readRGBA(grid, PixelRect(0, 0, 128, 128), 1, cache).pixels)
        ASSERT_EQ(p, (Float4{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST(TilePyramid, SolidAndMissingTilesReadAsTheirValueWithoutEntries)
{
    TileGrid grid(TileFormat::rgba16Float, {0, 0, 0.5f, 0.5f});
    grid.setEntry({0, 0}, TileRef::solid({0.25f, 0.5f, 0.125f, 1}));
    TilePyramidCache cache(std::int64_t(64) << 20);
    const std::int64_t tilesBefore = TileAllocator::liveTileCount();
    const RGBABuffer read = readRGBA(grid, PixelRect(0, 0, 128, 64), 2, cache);
    EXPECT_EQ(TileAllocator::liveTileCount(), tilesBefore);
    for (std::int64_t y = 0; y < 64; ++y) {
        for (std::int64_t x = 0; x < 128; ++x) {
            const Float4 expected = x < 64 ? Float4{0.25f, 0.5f, 0.125f, 1} : Float4{0, 0, 0.5f, 0.5f};
            ASSERT_EQ(read.pixels[std::size_t(y * 128 + x)], expected) << x << "," << y;
        }
    }
    EXPECT_EQ(readMask(grid, PixelRect(60, 0, 8, 1), 2, cache).values,
              (std::vector<float>{1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(cache.bytes(), 0);
    EXPECT_EQ(cache.stats(), TilePyramidCache::Stats{});
}

TEST(TilePyramid, CacheKeysByTileIdentity)
{
    TilePyramidCache cache(std::int64_t(64) << 20);
    auto oldGrid = std::make_unique<TileGrid>(TileGrid(TileFormat::rgba16Float).writing(randomBuffer({0, 0, 512, 256}, 3)));
    const PixelRect levelRect(0, 0, 256, 128);
    readRGBA(*oldGrid, levelRect, 1, cache);
    EXPECT_EQ(cache.stats().misses, 2);
    readRGBA(*oldGrid, levelRect, 1, cache);
    EXPECT_EQ(cache.stats().hits, 2);

    // A write makes a new tile at (0, 0) and shares the one at (1, 0).
    const TileGrid newGrid = oldGrid->writing(RGBABuffer{{3, 3, 1, 1}, {{1, 0, 0, 1}}});
    ASSERT_NE(pyramidTileAt(newGrid, {0, 0}), pyramidTileAt(*oldGrid, {0, 0}));
    ASSERT_EQ(pyramidTileAt(newGrid, {1, 0}), pyramidTileAt(*oldGrid, {1, 0}));
    const RGBABuffer read = readRGBA(newGrid, levelRect, 1, cache);
    EXPECT_EQ(cache.stats().misses, 3);
    EXPECT_EQ(cache.stats().hits, 3);
    EXPECT_EQ(read.pixels, expectedReduction(newGrid, levelRect, 1));
    // The same tile at another level is another entry.
    readRGBA(newGrid, PixelRect(0, 0, 64, 64), 2, cache);
    EXPECT_EQ(cache.stats().misses, 4);
    EXPECT_TRUE(cache.contains(pyramidTileAt(*oldGrid, {0, 0}), 1));
    EXPECT_FALSE(cache.contains(pyramidTileAt(*oldGrid, {0, 0}), 2));
}

TEST(TilePyramid, EntryOfDeadTileIsDroppedAtNextTrim)
{
    const auto survivor = blankTile();
    auto doomed = blankTile();
    TilePyramidCache cache(3 * kLevel1RGBABytes);
    cache.entry(survivor, 1);
    cache.entry(doomed, 1);
    doomed.reset();
    EXPECT_EQ(cache.entryCount(), 2u);  // nothing trims while under budget
    const auto a = blankTile(), b = blankTile();
    cache.entry(a, 1);
    cache.entry(b, 1);  // over budget: the dead tile's entry goes first, nothing else
    EXPECT_EQ(cache.entryCount(), 3u);
    EXPECT_EQ(cache.bytes(), 3 * kLevel1RGBABytes);
    EXPECT_EQ(cache.stats().evictions, 1);
    EXPECT_TRUE(cache.contains(survivor, 1) && cache.contains(a, 1) && cache.contains(b, 1));
}

TEST(TilePyramid, TrimDropsOtherFramesLeastRecentlyUsedFirst)
{
    TilePyramidCache cache(4 * kLevel1RGBABytes);
    std::vector<std::shared_ptr<const Tile>> tiles;
    for (int i = 0; i < 5; ++i) tiles.push_back(blankTile());
    for (int i = 0; i < 4; ++i) cache.entry(tiles[std::size_t(i)], 1);
    cache.entry(tiles[0], 1);  // used again: now the most recent of the old frame
    cache.advancePass();
    cache.entry(tiles[3], 1);  // used by the new frame
    cache.entry(tiles[4], 1);  // over budget: trim to 80 % from the old frame, oldest first
    EXPECT_FALSE(cache.contains(tiles[1], 1));
    EXPECT_FALSE(cache.contains(tiles[2], 1));
    EXPECT_TRUE(cache.contains(tiles[0], 1));
    EXPECT_TRUE(cache.contains(tiles[3], 1));
    EXPECT_TRUE(cache.contains(tiles[4], 1));
    EXPECT_EQ(cache.bytes(), 3 * kLevel1RGBABytes);
    EXPECT_LE(cache.bytes(), cache.budget() / 5 * 4);
    EXPECT_EQ(cache.stats().evictions, 2);
}

TEST(TilePyramid, TrimDropsNewestWhenCurrentFrameDoesNotFit)
{
    TilePyramidCache cache(4 * kLevel1RGBABytes);
    std::vector<std::shared_ptr<const Tile>> tiles;
    for (int i = 0; i < 5; ++i) {
        tiles.push_back(blankTile());
        cache.entry(tiles.back(), 1);
    }
    // All in the current frame: the newest go until 95 % of the budget.
    EXPECT_EQ(cache.bytes(), 3 * kLevel1RGBABytes);
    EXPECT_TRUE(cache.contains(tiles[0], 1) && cache.contains(tiles[1], 1) && cache.contains(tiles[2], 1));
    EXPECT_FALSE(cache.contains(tiles[3], 1) || cache.contains(tiles[4], 1));
}

TEST(TilePyramid, BudgetBelowOneEntryEvictsAtOnceButReadStillServes)
{
    TilePyramidCache cache(1000);
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(randomBuffer({0, 0, 256, 256}, 11));
    const PixelRect rect(0, 0, 128, 128);
    EXPECT_EQ(readRGBA(grid, rect, 1, cache).pixels, expectedReduction(grid, rect, 1));
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(cache.bytes(), 0);
    EXPECT_EQ(cache.stats().evictions, 1);
    readRGBA(grid, rect, 1, cache);
    EXPECT_EQ(cache.stats().misses, 2);
}

TEST(TilePyramid, LargeReadStaysWithinBudget)
{
    TilePyramidCache cache(5 * kLevel1RGBABytes + 100);
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(randomBuffer({0, 0, 256 * 6, 256 * 3}, 5));
    const PixelRect rect(0, 0, 128 * 6, 128 * 3);
    EXPECT_EQ(readRGBA(grid, rect, 1, cache).pixels, expectedReduction(grid, rect, 1));
    EXPECT_LE(cache.bytes(), cache.budget());
    EXPECT_EQ(cache.stats().misses, 18);
    EXPECT_EQ(cache.stats().evictions, 18 - std::int64_t(cache.entryCount()));
}

TEST(TilePyramid, ConcurrentLookupsKeepByteCountExact)
{
    TilePyramidCache cache(std::int64_t(256) << 20);
    std::vector<std::shared_ptr<const Tile>> tiles;
    for (int i = 0; i < 8; ++i) tiles.push_back(blankTile(i % 2 ? TileFormat::r16Float : TileFormat::rgba16Float));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 3; ++round)
                for (const auto& tile : tiles)
                    for (int level = 1; level <= 4; ++level) cache.entry(tile, level);
        });
    for (auto& t : threads) t.join();
    std::int64_t expected = 0;
    for (const auto& tile : tiles)
        for (int level = 1; level <= 4; ++level) expected += std::int64_t(cache.entry(tile, level)->byteSize());
    EXPECT_EQ(cache.entryCount(), 32u);
    EXPECT_EQ(cache.bytes(), expected);
}

TEST(TilePyramid, PrewarmMakesMissingEntriesUpToEightyPercent)
{
    TileGrid a = TileGrid(TileFormat::rgba16Float).writing(randomBuffer({0, 0, 512, 256}, 1));
    a.setEntry({2, 0}, TileRef::solid({1, 1, 1, 1}));
    const TileGrid b = TileGrid(TileFormat::rgba16Float).writing(randomBuffer({0, 256, 256, 256}, 2));
    const PixelRect document(0, 0, 768, 512);
    {
        TilePyramidCache cache(std::int64_t(64) << 20);
        EXPECT_EQ(cache.prewarm({a, b}, document, 0), 0);
        cache.entry(pyramidTileAt(a, {0, 0}), 2);
        const auto before = cache.stats();
        EXPECT_EQ(cache.prewarm({a, b}, document, 2), 2);  // (1,0) of a and (0,1) of b
        EXPECT_EQ(cache.stats().hits, before.hits);
        EXPECT_EQ(cache.entryCount(), 3u);
        EXPECT_EQ(cache.prewarm({a, b}, document, 2), 0);
    }
    {
        TilePyramidCache cache(2 * kLevel1RGBABytes + kLevel1RGBABytes / 2);
        EXPECT_EQ(cache.prewarm({a, b}, document, 1), 2);
        EXPECT_EQ(cache.stats().evictions, 0);
    }
}

TEST(TilePyramid, PurgeDropsEverything)
{
    TilePyramidCache cache(std::int64_t(64) << 20);
    const auto tile = blankTile();
    cache.entry(tile, 1);
    cache.entry(tile, 3);
    cache.purge();
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(cache.bytes(), 0);
    EXPECT_EQ(cache.stats().purges, 1);
    EXPECT_FALSE(cache.contains(tile, 1));
}

TEST(TilePyramid, EntryReducesSizesPerLevelAndFormat)
{
    const auto rgba = blankTile();
    const auto mask = blankTile(TileFormat::r16Float);
    struct Case {
        int level, side;
    };
    for (const Case& c : std::vector<Case>{{0, 256}, {1, 128}, {4, 16}, {8, 1}, {9, 0}, {63, 0}}) {
        const PyramidEntry e(rgba, c.level);
        EXPECT_EQ(e.side(), c.side);
        EXPECT_EQ(e.channels(), 4);
        EXPECT_EQ(e.byteSize(), std::size_t(c.side * c.side * 8));
        EXPECT_EQ(PyramidEntry(mask, c.level).byteSize(), std::size_t(c.side * c.side * 2));
    }
}

TEST(TilePyramid, BadArgumentsAreRefused)
{
    TilePyramidCache cache(std::int64_t(64) << 20);
    const auto tile = blankTile();
    EXPECT_THROW(cache.entry(nullptr, 1), Error);
    EXPECT_THROW(cache.entry(tile, -1), Error);
    EXPECT_THROW(cache.entry(tile, 256), Error);
    EXPECT_THROW(PyramidEntry(tile, -2), Error);
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(randomBuffer({0, 0, 256, 256}, 4));
    const auto huge = std::int64_t(1) << 40;
    EXPECT_THROW(readRGBA(grid, PixelRect(0, 0, huge, huge), 2, cache), Error);
    EXPECT_THROW(readMask(grid, PixelRect(0, 0, huge, huge), 2, cache), Error);
    // Levels past the last one with pixels per tile read as zeros.
    for (const Float4& p : readRGBA(grid, PixelRect(0, 0, 2, 2), 12, cache).pixels) EXPECT_EQ(p, Float4{});
}

TEST(TilePyramid, DefaultBudgetRule)
{
    constexpr std::uint64_t GiB = std::uint64_t(1) << 30;
    constexpr std::int64_t MiB = 1 << 20;
    struct Case {
        std::int64_t configured;
        std::uint64_t memory;
        std::int64_t budget;
    };
    const std::vector<Case> cases = {
        {0, 2 * GiB, 64 * MiB},        {0, 4 * GiB - 1, 64 * MiB},    {0, 4 * GiB, 64 * MiB},
        {0, 16 * GiB, 256 * MiB},      {0, 32 * GiB - 64, 512 * MiB - 1}, {0, 32 * GiB, 512 * MiB},
        {0, 1024 * GiB, 512 * MiB},    {-3, 16 * GiB, 256 * MiB},     {100, 2 * GiB, 100 * MiB},
        {std::numeric_limits<std::int64_t>::max(), 2 * GiB, std::numeric_limits<std::int64_t>::max() / MiB * MiB},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TilePyramidCache::defaultBudget(c.configured, c.memory), c.budget) << c.configured << " " << c.memory;
    EXPECT_GE(TilePyramidCache::defaultBudget(), 64 * MiB);
    EXPECT_EQ(TilePyramidCache::shared().budget(), TilePyramidCache::defaultBudget());
}

TEST(CoreFlags, AbsentKeyGivesDefaultStoredValueWins)
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString key = QStringLiteral("QVPyramidTestFlag");
    defaults.remove(key);
    EXPECT_TRUE(CoreFlags::flag("QVPyramidTestFlag", true));
    EXPECT_FALSE(CoreFlags::flag("QVPyramidTestFlag", false));
    defaults.set(key, QStringLiteral("NO"));
    EXPECT_FALSE(CoreFlags::flag("QVPyramidTestFlag", true));
    defaults.set(key, QStringLiteral("YES"));
    EXPECT_TRUE(CoreFlags::flag("QVPyramidTestFlag", false));
    defaults.remove(key);
}

TEST(TilePyramid, NewTileAtDeadTilesAddressMisses)
{
    TilePyramidCache cache(std::int64_t(64) << 20);
    // Both tiles are built in the same storage, apart from their control
    // blocks, so the second one surely has the first one's address.
    alignas(Tile) static unsigned char storage[sizeof(Tile)];
    const auto destroy = [](const Tile* t) { t->~Tile(); };
    std::shared_ptr<const Tile> first(new (storage) Tile(TileID::make(), TileFormat::rgba16Float), destroy);
    const Tile* address = first.get();
    cache.entry(first, 1);
    first.reset();
    std::shared_ptr<const Tile> second(new (storage) Tile(TileID::make(), TileFormat::rgba16Float), destroy);
    ASSERT_EQ(second.get(), address);
    EXPECT_FALSE(cache.contains(second, 1));
    cache.entry(second, 1);
    EXPECT_EQ(cache.stats().misses, 2);
    EXPECT_EQ(cache.stats().hits, 0);
    EXPECT_EQ(cache.bytes(), kLevel1RGBABytes);  // the dead entry was replaced, not added to
}
