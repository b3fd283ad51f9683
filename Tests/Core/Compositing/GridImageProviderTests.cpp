#include "Core/Compositing/Internal/GridImageProvider.h"

#include "Core/Imaging/CoreImageBridge.h"
#include "Core/Storage/LevelGeometry.h"
#include "Core/Support/Half.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tavrin::core;

namespace {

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

/// Tiles around the origin, a solid tile, and a grey half-transparent fill elsewhere.
TileGrid sampleGrid()
{
    TileGrid grid = TileGrid(TileFormat::rgba16Float, {0.25f, 0.25f, 0.25f, 0.5f})
                        .writing(randomBuffer({-256, -256, 512, 512}, 9));
    grid.setEntry({1, 0}, TileRef::solid({0, 0.5f, 0, 0.5f}));
    return grid;
}

/// `rect` of `grid` where it meets `region`, transparent elsewhere.
std::vector<Float4> expectedPixels(const TileGrid& grid, const PixelRect& region, const PixelRect& rect)
{
    const RGBABuffer all = grid.readRGBA(rect);
    std::vector<Float4> out(all.pixels.size());
    for (std::int64_t y = 0; y < rect.height; ++y)
        for (std::int64_t x = 0; x < rect.width; ++x)
            if (region.contains(rect.x + x, rect.y + y))
                out[std::size_t(y * rect.width + x)] = all.pixels[std::size_t(y * rect.width + x)];
    return out;
}

} // namespace

TEST(GridImageProvider, ImageSitsAtRegionFlippedByCanvasHeight)
{
    const TileGrid grid = sampleGrid();
    EXPECT_EQ(GridImageProvider::image(grid, {0, 0, 300, 200}, 1000).extent(), (RectF{0, 800, 300, 200}));
    EXPECT_EQ(GridImageProvider::image(grid, {-40, -30, 10, 20}, 100).extent(), (RectF{-40, 110, 10, 20}));
    EXPECT_TRUE(GridImageProvider::image(grid, {0, 0, 0, 10}, 1000).isEmpty());
    EXPECT_TRUE(GridImageProvider::image(grid, {0, 0, 10, -1}, 1000).isEmpty());
}

TEST(GridImageProvider, RendersGridRegionAnywhere)
{
    const TileGrid grid = sampleGrid();
    const PixelRect region(-100, -50, 400, 300);  // negative coordinates, crossing four tiles and the solid
    const std::int64_t canvasHeight = 700;
    const Image image = GridImageProvider::image(grid, region, canvasHeight);
    for (const PixelRect& rect : {PixelRect(-120, -60, 450, 330), PixelRect(37, 11, 100, 239), PixelRect(-100, -50, 1, 1)}) {
        const RGBABuffer rendered = CoreImageEngine::render(image, rect, canvasHeight);
        ASSERT_EQ(rendered.pixels, expectedPixels(grid, region, rect)) << rect.x << "," << rect.y;
    }
    // Straight from the engine: an engine rectangle's rows come top row first.
    const PixelRect document(10, 20, 30, 40);
    const std::vector<float> raw = image.render(PixelRect(10, canvasHeight - 60, 30, 40));
    const RGBABuffer read = grid.readRGBA(document);
    ASSERT_EQ(raw.size(), read.pixels.size() * 4);
    for (std::size_t i = 0; i < read.pixels.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c) ASSERT_EQ(raw[i * 4 + c], read.pixels[i][c]) << i;
}

TEST(GridImageProvider, EmptyGridGivesFillAndMaskGivesOpaqueGrey)
{
    const TileGrid empty(TileFormat::rgba16Float, {0.125f, 0, 0.25f, 0.5f});
    const PixelRect region(-300, 200, 70, 90);
    for (const Float4& p : CoreImageEngine::render(GridImageProvider::image(empty, region, 64), region, 64).pixels)
        ASSERT_EQ(p, (Float4{0.125f, 0, 0.25f, 0.5f}));

    TileGrid mask = TileGrid::mask(0.75f);
    mask = mask.writing(MaskBuffer{{0, 0, 2, 1}, {0.5f, 0.25f}});
    const RGBABuffer rendered = CoreImageEngine::render(GridImageProvider::image(mask, {0, 0, 3, 1}, 10), {0, 0, 3, 1}, 10);
    EXPECT_EQ(rendered.pixels, (std::vector<Float4>{{0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 0.25f, 1}, {0.75f, 0.75f, 0.75f, 1}}));
}

TEST(GridImageProvider, ImageKeepsGridAsItWasWhenMade)
{
    const TileGrid grid = sampleGrid();
    const PixelRect region(0, 0, 16, 16);
    const Image image = GridImageProvider::image(grid, region, 16);
    const RGBABuffer before = grid.readRGBA(region);
    const TileGrid edited = grid.writing(RGBABuffer{{3, 3, 1, 1}, {{1, 1, 1, 1}}});
    EXPECT_NE(edited.readRGBA(region).pixels, before.pixels);
    EXPECT_EQ(CoreImageEngine::render(image, region, 16).pixels, before.pixels);
}

TEST(GridImageProvider, ProvidesHalvesRelativeToRegionWithRowPadding)
{
    const TileGrid grid = sampleGrid();
    const GridImageProvider provider(grid, {250, -3, 20, 20});
    constexpr std::ptrdiff_t bytesPerRow = 12 * 8 + 16;
    std::vector<std::uint16_t> halves(std::size_t(bytesPerRow / 2 * 3), 0xFFFF);
    provider.provideImageData(halves.data(), bytesPerRow, 2, 1, 12, 3);
    const RGBABuffer read = grid.readRGBA({252, -2, 12, 3});
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(Half::toFloat(halves[std::size_t(y * bytesPerRow / 2 + x * 4 + c)]),
                          read.pixels[std::size_t(y * 12 + x)][std::size_t(c)]);
        EXPECT_EQ(halves[std::size_t(y * bytesPerRow / 2 + 48)], 0xFFFF);  // padding untouched
    }
}

TEST(LevelGridImageProvider, RendersGridAtLevel)
{
    const TileGrid grid = sampleGrid();
    const int level = 2;
    const std::int64_t levelHeight = LevelGeometry::canvasHeight(1001, level);
    const PixelRect region = LevelGeometry::levelRect({-200, -120, 700, 400}, level);
    const Image image = LevelGridImageProvider::image(grid, region, level, levelHeight);
    EXPECT_EQ(image.extent(), region.rectF().offsetBy(0, double(levelHeight - region.maxY() - region.y)));
    const RGBABuffer rendered = CoreImageEngine::render(image, region, levelHeight);
    EXPECT_EQ(rendered.pixels, readRGBA(grid, region, level, TilePyramidCache::shared()).pixels);
    EXPECT_TRUE(LevelGridImageProvider::image(grid, {0, 0, -1, 4}, level, levelHeight).isEmpty());
}

TEST(LevelGridImageProvider, MaskGridHasAlphaOne)
{
    TileGrid mask = TileGrid::mask(0.5f);
    mask = mask.writing(MaskBuffer{{0, 0, 2, 2}, {1, 0, 0, 0}});
    const LevelGridImageProvider provider(mask, {0, 0, 2, 1}, 1);
    float out[8];
    provider.provideImageData(out, sizeof out, 0, 0, 2, 1);
    const float first = Half::toFloat(Half::fromFloat(0.25f));
    EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{first, first, first, 1, 0.5f, 0.5f, 0.5f, 1}));
}
