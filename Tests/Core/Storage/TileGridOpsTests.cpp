#include "Core/Color/Color.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Half.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin::core;

namespace {

RGBABuffer variedBuffer(const PixelRect& rect)
{
    RGBABuffer b{rect, std::vector<Float4>(std::size_t(rect.width * rect.height))};
    for (std::int64_t y = 0; y < rect.height; ++y)
        for (std::int64_t x = 0; x < rect.width; ++x)
            b.pixels[std::size_t(y * rect.width + x)] = {float(x % 97) / 128, float(y % 89) / 128, 0.25f, 1.0f};
    return b;
}

RGBABuffer uniformBuffer(const PixelRect& rect, const Float4& v)
{
    return {rect, std::vector<Float4>(std::size_t(rect.width * rect.height), v)};
}

std::shared_ptr<const Tile> tileAt(const TileGrid& grid, TileCoord c)
{
    const auto ref = grid[c];
    return ref && ref->isTile() ? ref->sharedTile() : nullptr;
}

} // namespace

TEST(TileGridOps, EmptyGridHasNoBoundsAndAnswersContentFromItsFill)
{
    for (const Float4& fill : {Float4{0, 0, 0, 0}, Float4{1, 1, 1, 1}}) {
        const TileGrid grid(TileFormat::rgba16Float, fill);
        EXPECT_FALSE(grid.occupiedBounds());
        EXPECT_FALSE(grid.tightBounds());
        EXPECT_EQ(grid.hasContent(PixelRect(-5000, 7, 3, 3)), fill[3] > 0);
        EXPECT_FALSE(grid.hasContent(PixelRect(0, 0, 0, 3)));
    }
    EXPECT_TRUE(TileGrid::mask(0.5f).hasContent(PixelRect(0, 0, 1, 1)));
    EXPECT_FALSE(TileGrid::mask(0).hasContent(PixelRect(0, 0, 1 << 30, 1 << 30)));
}

TEST(TileGridOps, HasContentLooksAtAlphaOrMaskValueOnly)
{
    // Colour without alpha is no content; a NaN alpha is none either.
    const TileGrid colour = TileGrid(TileFormat::rgba16Float)
                                .writing(uniformBuffer(PixelRect(10, 10, 5, 5), {1, 1, 1, 0}))
                                .writing(uniformBuffer(PixelRect(20, 20, 1, 1), {0, 0, 0, std::nanf("")}))
                                .writing(uniformBuffer(PixelRect(30, 30, 1, 1), {0, 0, 0, 0.001f}));
    EXPECT_FALSE(colour.hasContent(PixelRect(0, 0, 29, 256)));
    EXPECT_TRUE(colour.hasContent(PixelRect(30, 30, 1, 1)));
    EXPECT_FALSE(colour.hasContent(PixelRect(31, 30, 100, 1)));

    const TileGrid mask = TileGrid::mask(0).writing(MaskBuffer{PixelRect(-1, -1, 1, 1), {0.5f}});
    EXPECT_TRUE(mask.hasContent(PixelRect(-1, -1, 1, 1)));
    EXPECT_FALSE(mask.hasContent(PixelRect(-2, -1, 1, 1)));
}

TEST(TileGridOps, TightBoundsFindsTheExactPixels)
{
    const TileGrid clearTile = TileGrid(TileFormat::rgba16Float).writing(variedBuffer(PixelRect(0, 0, 10, 10)));
    TileGrid noAlpha = TileGrid(TileFormat::rgba16Float);
    RGBABuffer colourOnly = variedBuffer(PixelRect(0, 0, 10, 10));
    for (Float4& p : colourOnly.pixels) p[3] = 0;
    noAlpha = noAlpha.writing(colourOnly);
    ASSERT_TRUE(noAlpha[TileCoord(0, 0)]->isTile());
    EXPECT_TRUE(noAlpha.occupiedBounds());
    EXPECT_FALSE(noAlpha.tightBounds());

    const TileGrid onePixel = noAlpha.writing(uniformBuffer(PixelRect(300, 5, 1, 1), {0, 0, 0, 0.5f}));
    EXPECT_EQ(onePixel.tightBounds(), PixelRect(300, 5, 1, 1));
    const TileGrid twoPixels = onePixel.writing(uniformBuffer(PixelRect(-3, 600, 1, 1), {0, 0, 0, 1}));
    EXPECT_EQ(twoPixels.tightBounds(), PixelRect(-3, 5, 304, 596));
    EXPECT_EQ(clearTile.tightBounds(), PixelRect(0, 0, 10, 10));
}

TEST(TileGridOps, OccupiedBoundsIgnoresSolidsEqualToTheFill)
{
    const TileGrid transparent = TileGrid::filled(RGBAColor::clear, PixelRect(0, 0, 512, 256));
    EXPECT_EQ(transparent.tiles().size(), 2u);
    EXPECT_TRUE(transparent[TileCoord(1, 0)]->isSolid());
    EXPECT_FALSE(transparent.occupiedBounds());
    EXPECT_EQ(transparent.translated(3, 0).tiles().size(), 0u) << "nothing to move but fill";

    TileGrid grid(TileFormat::rgba16Float);
    grid.setEntry({-1, 2}, TileRef::solid({0, 0, 0, 1}));
    grid.setEntry({3, 0}, TileRef::solid({0, 0, 0, 0}));
    EXPECT_EQ(grid.occupiedBounds(), PixelRect(-256, 512, 256, 256));
}

TEST(TileGridOps, TranslateByWholeTilesMovesEntriesWithoutNewTiles)
{
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(variedBuffer(PixelRect(0, 0, 300, 10)));
    const std::int64_t live = TileAllocator::liveTileCount();
    const TileGrid moved = grid.translated(256, -512);
    EXPECT_EQ(TileAllocator::liveTileCount(), live);
    EXPECT_EQ(tileAt(moved, {1, -2}), tileAt(grid, {0, 0}));
    EXPECT_EQ(tileAt(moved, {2, -2}), tileAt(grid, {1, 0}));
    EXPECT_EQ(moved.tiles().size(), 2u);
    EXPECT_EQ(moved.pixel(256 + 299, -512 + 9), grid.pixel(299, 9));
    EXPECT_EQ(grid.translated(0, 0).changedTiles(grid).size(), 0u);
}

TEST(TileGridOps, TranslateByPixelsRetilesTheContent)
{
    const TileGrid grid = TileGrid(TileFormat::rgba16Float, {0, 0, 0, 0}).writing(variedBuffer(PixelRect(250, -3, 10, 10)));
    for (auto [dx, dy] : {std::pair<std::int64_t, std::int64_t>{1, 0}, {-7, 300}, {256, 1}}) {
        const TileGrid moved = grid.translated(dx, dy);
        const RGBABuffer before = grid.readRGBA(PixelRect(240, -10, 30, 30));
        const RGBABuffer after = moved.readRGBA(PixelRect(240 + dx, -10 + dy, 30, 30));
        EXPECT_EQ(before.pixels, after.pixels) << dx << ", " << dy;
        EXPECT_EQ(moved.tightBounds(), PixelRect(250 + dx, -3 + dy, 10, 10));
    }
}

TEST(TileGridOps, TranslateByPixelsMovesFarApartContentWithoutReadingTheSpaceBetween)
{
    // Two small marks a million pixels apart: the space between them would be
    // terabytes as one float buffer.
    const TileGrid colour = TileGrid(TileFormat::rgba16Float, {0, 0, 0.5f, 0.5f})
                                .writing(variedBuffer(PixelRect(-600000, -600000, 20, 20)))
                                .writing(variedBuffer(PixelRect(600000, 600000, 20, 20)));
    const TileGrid moved = colour.translated(3, -5);
    for (const PixelRect& mark : {PixelRect(-600000, -600000, 20, 20), PixelRect(600000, 600000, 20, 20)}) {
        const PixelRect around = mark.insetBy(-4, -4);
        EXPECT_EQ(moved.readRGBA(around.offsetBy(3, -5)).pixels, colour.readRGBA(around).pixels);
    }
    EXPECT_LE(moved.tiles().size(), 8u);

    const TileGrid mask = TileGrid::mask(0).writing(MaskBuffer{PixelRect(-700000, 0, 1, 1), {0.75f}})
                              .writing(MaskBuffer{PixelRect(700000, 0, 1, 1), {0.25f}});
    const TileGrid movedMask = mask.translated(-1, 1);
    EXPECT_EQ(movedMask.value(-700001, 1), 0.75f);
    EXPECT_EQ(movedMask.value(699999, 1), 0.25f);
    EXPECT_EQ(movedMask.tightBounds(), PixelRect(-700001, 1, 1400001, 1));
}

TEST(TileGridOps, ClipSharesInsideTilesAndReturnsTheRestToTheFill)
{
    const TileGrid grid = TileGrid(TileFormat::rgba16Float, {0, 0, 1, 1}).writing(variedBuffer(PixelRect(0, 0, 768, 512)));
    const PixelRect clip(0, 0, 600, 512);
    const TileGrid clipped = grid.clipped(clip);
    for (TileCoord c : {TileCoord(0, 0), TileCoord(1, 0), TileCoord(0, 1), TileCoord(1, 1)})
        EXPECT_EQ(tileAt(clipped, c), tileAt(grid, c));
    ASSERT_TRUE(tileAt(clipped, {2, 0}));
    EXPECT_NE(tileAt(clipped, {2, 0}), tileAt(grid, {2, 0}));
    EXPECT_EQ(clipped.pixel(599, 3), grid.pixel(599, 3));
    EXPECT_EQ(clipped.pixel(600, 3), (Float4{0, 0, 1, 1}));
    EXPECT_EQ(clipped.pixel(767, 511), (Float4{0, 0, 1, 1}));

    const TileGrid outside = grid.clipped(PixelRect(5000, 0, 10, 10));
    EXPECT_TRUE(outside.tiles().empty());
    const TileGrid mask = TileGrid::mask(0).writing(MaskBuffer{PixelRect(0, 0, 2, 1), {0.5f, 0.25f}}).clipped(PixelRect(1, 0, 5, 5));
    EXPECT_EQ(mask.value(0, 0), 0.0f);
    EXPECT_EQ(mask.value(1, 0), 0.25f);
}

TEST(TileGridOps, ChangedTilesComparesIdentityAndFills)
{
    const TileGrid a = TileGrid(TileFormat::rgba16Float).writing(variedBuffer(PixelRect(0, 0, 512, 256)));
    TileGrid b = a;
    EXPECT_TRUE(a.changedTiles(b).empty());
    b.setFill({0, 0, 0, 1});
    b.setEntry({7, 7}, TileRef::solid({1, 0, 0, 1}));
    EXPECT_EQ(a.changedTiles(b), (TileCoordSet{{0, 0}, {1, 0}, {7, 7}}));

    // Equal pixels in a new tile object still count as a change.
    const TileGrid rewritten = a.writing(a.readRGBA(PixelRect(0, 0, 10, 10)));
    EXPECT_EQ(rewritten.changedTiles(a), (TileCoordSet{{0, 0}}));
    TileGrid removed = a;
    removed.setEntry({1, 0}, std::nullopt);
    EXPECT_EQ(removed.changedTiles(a), (TileCoordSet{{1, 0}}));
    EXPECT_EQ(a.changedTiles(removed), (TileCoordSet{{1, 0}}));
    EXPECT_EQ(a.changedTiles(TileGrid(TileFormat::r16Float)), (TileCoordSet{{0, 0}, {1, 0}}));
}

TEST(TileGridOps, SameRefComparesTilesByIdentityAndSolidsByValue)
{
    const auto t1 = std::make_shared<Tile>(TileID::make(), TileFormat::r16Float);
    const auto t2 = std::make_shared<Tile>(TileID::make(), TileFormat::r16Float);
    EXPECT_TRUE(TileRef::tile(t1).sameRef(TileRef::tile(t1)));
    EXPECT_FALSE(TileRef::tile(t1).sameRef(TileRef::tile(t2)));
    EXPECT_TRUE(TileRef::solid({0, 1, 2, 3}).sameRef(TileRef::solid({-0.0f, 1, 2, 3})));
    EXPECT_FALSE(TileRef::solid({std::nanf(""), 0, 0, 0}).sameRef(TileRef::solid({std::nanf(""), 0, 0, 0})));
    EXPECT_FALSE(TileRef::tile(t1).sameRef(TileRef::solid({0, 0, 0, 0})));
}

TEST(TileGridOps, FilledStoresSolidsInsideAndPremultipliedEdges)
{
    const RGBAColor colour(1, 0.5f, 0, 0.5f);
    const TileGrid grid = TileGrid::filled(colour, PixelRect(-10, 0, 523, 256));
    EXPECT_EQ(grid.format(), TileFormat::rgba16Float);
    EXPECT_EQ(grid.fill(), (Float4{0, 0, 0, 0}));
    ASSERT_TRUE(grid[TileCoord(0, 0)] && grid[TileCoord(0, 0)]->isSolid());
    EXPECT_EQ(grid[TileCoord(0, 0)]->solidValue(), (Float4{0.5f, 0.25f, 0, 0.5f}));
    ASSERT_TRUE(grid[TileCoord(-1, 0)] && grid[TileCoord(-1, 0)]->isTile());
    ASSERT_TRUE(grid[TileCoord(2, 0)] && grid[TileCoord(2, 0)]->isTile());
    EXPECT_EQ(grid.pixel(-10, 255), (Float4{0.5f, 0.25f, 0, 0.5f}));
    EXPECT_EQ(grid.pixel(-11, 0), (Float4{0, 0, 0, 0}));
    EXPECT_EQ(grid.pixel(512, 0), (Float4{0.5f, 0.25f, 0, 0.5f}));
    EXPECT_EQ(grid.pixel(513, 0), (Float4{0, 0, 0, 0}));
    EXPECT_EQ(grid.tightBounds(), PixelRect(-10, 0, 523, 256));
    EXPECT_TRUE(TileGrid::filled(colour, PixelRect(0, 0, 0, 100)).tiles().empty());
}
