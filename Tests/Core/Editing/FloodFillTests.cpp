#include "Core/Imaging/FloodFill.h"

#include "Core/Editing/EditTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin::core {
namespace {

using namespace tests;

const Float4 kWhite{1, 1, 1, 1};
const Float4 kBlack{0, 0, 0, 1};

/// A white 40 × 30 canvas split by a black vertical line at x = 20, with a
/// single black pixel at (5, 5).
TileGrid splitCanvas()
{
    RGBABuffer b = solidRGBA(PixelRect(0, 0, 40, 30), kWhite);
    for (std::int64_t y = 0; y < 30; ++y) b.pixels[std::size_t(y * 40 + 20)] = kBlack;
    b.pixels[5 * 40 + 5] = kBlack;
    return TileGrid(TileFormat::rgba16Float).writing(b);
}

const PixelRect kBounds(0, 0, 40, 30);

TEST(FloodFill_Contiguous, AOnePixelLineBlocksTheFill)
{
    const TileGrid mask = FloodFill::run(splitCanvas(), {3.5, 10}, FloodFillOptions(0, true, false, 1), kBounds);
    EXPECT_EQ(mask.format(), TileFormat::r16Float);
    EXPECT_FLOAT_EQ(mask.value(0, 0), 1);
    EXPECT_FLOAT_EQ(mask.value(19, 29), 1);
    EXPECT_FLOAT_EQ(mask.value(20, 10), 0);
    EXPECT_FLOAT_EQ(mask.value(21, 10), 0);
    EXPECT_FLOAT_EQ(mask.value(5, 5), 0);
    EXPECT_FLOAT_EQ(mask.value(40, 10), 0);  // outside the bounds
}

TEST(FloodFill_Contiguous, DiagonalContactDoesNotConnect)
{
    RGBABuffer b = solidRGBA(PixelRect(0, 0, 4, 4), kBlack);
    b.pixels[0] = kWhite;          // (0, 0)
    b.pixels[1 * 4 + 1] = kWhite;  // (1, 1)
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(b);
    const TileGrid mask = FloodFill::run(grid, {0, 0}, FloodFillOptions(0, true, false, 1), PixelRect(0, 0, 4, 4));
    EXPECT_FLOAT_EQ(mask.value(0, 0), 1);
    EXPECT_FLOAT_EQ(mask.value(1, 1), 0);
}

TEST(FloodFill_Global, EveryMatchingPixelIsCovered)
{
    const TileGrid mask = FloodFill::run(splitCanvas(), {20, 3}, FloodFillOptions(0, false, false, 1), kBounds);
    EXPECT_FLOAT_EQ(mask.value(20, 29), 1);
    EXPECT_FLOAT_EQ(mask.value(5, 5), 1);
    EXPECT_FLOAT_EQ(mask.value(6, 5), 0);
}

TEST(FloodFill_AntiAlias, EdgePixelsGetTheirNeighbourhoodMean)
{
    // Top half (rows 0 … 9) red, the rest blue: a straight horizontal edge.
    RGBABuffer b = solidRGBA(PixelRect(0, 0, 20, 20), {0, 0, 1, 1});
    for (std::size_t i = 0; i < 200; ++i) b.pixels[i] = {1, 0, 0, 1};
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(b);
    const TileGrid mask =
        FloodFill::run(grid, {5, 2}, FloodFillOptions(0, true, true, 1), PixelRect(0, 0, 20, 20));
    EXPECT_NEAR(mask.value(10, 10), 1.0f / 3, 1e-3f);  // first uncovered row
    EXPECT_NEAR(mask.value(10, 9), 2.0f / 3, 1e-3f);   // last covered row
    EXPECT_FLOAT_EQ(mask.value(10, 3), 1);
    EXPECT_FLOAT_EQ(mask.value(10, 15), 0);
    // At the corner the neighbourhood is clipped to the bounds: all four covered.
    EXPECT_FLOAT_EQ(mask.value(0, 0), 1);
}

TEST(FloodFill_Seed, SeedsOutsideOrNotFiniteGiveAnEmptyMask)
{
    const double huge = 1e300, inf = std::numeric_limits<double>::infinity();
    const PointF seeds[] = {{-0.5, 0}, {40, 0}, {0, 30}, {std::nan(""), 3}, {3, inf}, {huge, huge}, {-huge, 2}};
    for (const PointF& seed : seeds) {
        SCOPED_TRACE(seed.x);
        const TileGrid mask = FloodFill::run(splitCanvas(), seed, FloodFillOptions(255, false, true, 5), kBounds);
        EXPECT_TRUE(mask.tiles().empty());
        EXPECT_FLOAT_EQ(mask.fill()[0], 0);
    }
}

TEST(FloodFill_Seed, FractionalSeedSamplesThePixelItFallsIn)
{
    // (10.7, 3.2) lies in pixel (10, 3), which is the only grey one.
    RGBABuffer b = solidRGBA(PixelRect(0, 0, 16, 8), kWhite);
    b.pixels[3 * 16 + 10] = {0.5f, 0.5f, 0.5f, 1};
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(b);
    const TileGrid mask =
        FloodFill::run(grid, {10.7, 3.2}, FloodFillOptions(0, false, false, 1), PixelRect(0, 0, 16, 8));
    EXPECT_FLOAT_EQ(mask.value(10, 3), 1);
    EXPECT_FLOAT_EQ(mask.value(11, 3), 0);
}

TEST(FloodFill_Tolerance, AlphaCountsAndTheThresholdHasHalfAStep)
{
    // Transparent canvas with a red shape: a seed in the transparent area covers only transparency.
    RGBABuffer b = solidRGBA(PixelRect(0, 0, 10, 10), {0, 0, 0, 0});
    b.pixels[55] = {1, 0, 0, 1};
    b.pixels[56] = {0, 0, 0, 1.0f / 255};  // one step away in alpha only
    b.pixels[57] = {0, 0, 0, 2.0f / 255};  // two steps away
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(b);
    const PixelRect bounds(0, 0, 10, 10);
    const TileGrid none = FloodFill::run(grid, {0, 0}, FloodFillOptions(0, false, false, 1), bounds);
    EXPECT_FLOAT_EQ(none.value(0, 0), 1);
    EXPECT_FLOAT_EQ(none.value(5, 5), 0);
    EXPECT_FLOAT_EQ(none.value(6, 5), 0);
    const TileGrid oneStep = FloodFill::run(grid, {0, 0}, FloodFillOptions(1, false, false, 1), bounds);
    EXPECT_FLOAT_EQ(oneStep.value(6, 5), 1);
    EXPECT_FLOAT_EQ(oneStep.value(7, 5), 0);
    const TileGrid all = FloodFill::run(grid, {0, 0}, FloodFillOptions(255, false, false, 1), bounds);
    EXPECT_FLOAT_EQ(all.value(5, 5), 1);
}

TEST(FloodFill_Sample, SampleSquareIsClippedToTheBounds)
{
    // Corner 3 × 3 of the 5 × 5 square lies inside: 8 white pixels and one
    // grey, averaging to 0.9444 — within tolerance 20 of white but not of grey.
    RGBABuffer b = solidRGBA(PixelRect(0, 0, 8, 8), kWhite);
    b.pixels[0] = {0.5f, 0.5f, 0.5f, 1};
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(b);
    const TileGrid mask = FloodFill::run(grid, {0, 0}, FloodFillOptions(20, false, false, 5), PixelRect(0, 0, 8, 8));
    EXPECT_FLOAT_EQ(mask.value(0, 0), 0);
    EXPECT_FLOAT_EQ(mask.value(7, 7), 1);
}

TEST(FloodFill_EditContext, RunsOverTheStartCanvas)
{
    EditContext ctx(document({40, 30}), {}, {}, {});
    const TileGrid mask = runSync(ctx.floodFill(splitCanvas(), {1, 1}, FloodFillOptions(0, true, false, 1)));
    EXPECT_FLOAT_EQ(mask.value(19, 0), 1);
    EXPECT_FLOAT_EQ(mask.value(21, 0), 0);
}

} // namespace
} // namespace tavrin::core
