#include "Core/Editing/EditContext.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

namespace tavrin::core {
namespace {

using namespace tests;

/// A 6 × 4 patch whose pixels all differ.
RGBABuffer distinctPatch()
{
    RGBABuffer b = solidRGBA(PixelRect(10, 20, 6, 4), {0, 0, 0, 1});
    for (std::size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = {float(i) / 32, 1 - float(i) / 32, 0.25f, 1};
    return b;
}

TEST(TransformLayer, AQuarterTurnIsExactAndAnUnlinkedMaskStaysPut)
{
    LayerNode layer = pixelLayer();
    layer.mask = LayerMaskInfo{true, false, 1};
    const RGBABuffer patch = distinctPatch();
    DocumentState doc = document({64, 64}, {layer}, {TileGrid(TileFormat::rgba16Float).writing(patch)});
    doc.pixels[layer.id].mask = maskGrid(PixelRect(0, 0, 8, 8), 1);
    RecordingContext ctx(doc);
    // (x, y) → (−y + 100, x): a quarter turn clockwise on screen and a whole-pixel move.
    const AffineTransform quarter{0, 1, -1, 0, 100, 0};
    runSync(ctx->transformLayer(layer.id, quarter, doc));
    const TileGrid& color = *doc.pixels.at(layer.id).color;
    const TileGrid original = TileGrid(TileFormat::rgba16Float).writing(patch);
    // Pixel (px, py) covers [px, px + 1) × [py, py + 1); its image covers
    // [100 − py − 1, 100 − py) × [px, px + 1).
    for (std::int64_t py = 20; py < 24; ++py)
        for (std::int64_t px = 10; px < 16; ++px)
            EXPECT_EQ(color.pixel(100 - py - 1, px), original.pixel(px, py)) << px << ", " << py;
    EXPECT_EQ(color.tightBounds(), PixelRect(76, 10, 4, 6));
    EXPECT_EQ(doc.pixels.at(layer.id).mask->tightBounds(), PixelRect(0, 0, 8, 8));
}

TEST(Crop, AQuarterTurnMovesAPointRightOfTheCentreAboveTheNewCentre)
{
    LayerNode layer = pixelLayer();
    DocumentState doc = document({100, 60}, {layer}, {colorGrid(PixelRect(70, 30, 1, 1), {1, 0, 0, 1})});
    doc.selection = Selection(maskGrid(PixelRect(0, 0, 10, 10), 1), PixelRect(0, 0, 10, 10));
    RecordingContext ctx(doc);
    runSync(ctx->crop(PixelRect(0, 0, 100, 60), 90, false, doc));
    EXPECT_EQ(doc.canvas.size, (PixelSize{100, 60}));
    // The pixel's centre (70.5, 30.5) lands at (50.5, 9.5): pixel (50, 9).
    const TileGrid& color = *doc.pixels.at(layer.id).color;
    float best = 0;
    std::int64_t bestX = 0, bestY = 0;
    for (std::int64_t y = 0; y < 60; ++y)
        for (std::int64_t x = 0; x < 100; ++x)
            if (const float a = color.pixel(x, y)[3]; a > best) {
                best = a;
                bestX = x;
                bestY = y;
            }
    EXPECT_EQ(bestX, 50);
    EXPECT_EQ(bestY, 9);
    EXPECT_GT(best, 0.5f);
    EXPECT_FALSE(doc.selection);
}

TEST(Crop, TurnedCropInQuickMaskModeTurnsTheSelection)
{
    LayerNode layer = pixelLayer();
    DocumentState doc = document({100, 100}, {layer}, {std::nullopt});
    doc.isQuickMaskActive = true;
    doc.selection = Selection(maskGrid(PixelRect(0, 0, 100, 50), 1), PixelRect(0, 0, 100, 50));
    RecordingContext ctx(doc);
    runSync(ctx->crop(PixelRect(0, 0, 100, 100), 90, true, doc));
    ASSERT_TRUE(doc.selection);
    // The top half turns a quarter counter-clockwise on screen into the left half.
    EXPECT_NEAR(doc.selection->mask.value(20, 50), 1, 1e-3f);
    EXPECT_NEAR(doc.selection->mask.value(80, 50), 0, 1e-3f);
    EXPECT_LE(doc.selection->bounds.maxX(), 52);
}

TEST(Resample, ScalesLayersKeepsCoveringSelectionsAndDropsTheLastOne)
{
    LayerNode layer = pixelLayer(), unlinked = pixelLayer();
    unlinked.mask = LayerMaskInfo{true, false, 1};
    DocumentState doc = document({64, 64}, {layer, unlinked},
                                 {colorGrid(PixelRect(0, 0, 32, 32), {1, 0, 0, 1}), std::nullopt});
    doc.pixels[unlinked.id].mask = maskGrid(PixelRect(0, 0, 8, 8), 1);
    doc.selection = Selection(maskGrid(PixelRect(0, 0, 32, 32), 1), PixelRect(0, 0, 32, 32));
    doc.quickMaskClip = Selection(maskGrid(PixelRect(200, 200, 8, 8), 1), PixelRect(0, 0, 1, 1));
    doc.lastSelection = doc.selection;
    doc.guides.push_back(Guide(QUuid::createUuid(), GuideAxis::vertical, 40));
    RecordingContext ctx(doc);
    runSync(ctx->resample({32, 32}, Interpolation::bilinear, doc));
    EXPECT_EQ(doc.canvas.size, (PixelSize{32, 32}));
    EXPECT_EQ(ctx.asked->front(), 32 * 32 * 8);
    const auto bounds = doc.pixels.at(layer.id).color->tightBounds();
    ASSERT_TRUE(bounds);
    EXPECT_LE(bounds->maxX(), 17);
    expectPixel(doc.pixels.at(layer.id).color->pixel(8, 8), {1, 0, 0, 1});
    EXPECT_EQ(doc.pixels.at(unlinked.id).mask->tightBounds(), PixelRect(0, 0, 8, 8));
    ASSERT_TRUE(doc.selection);
    EXPECT_LE(doc.selection->bounds.maxX(), 17);
    EXPECT_FALSE(doc.quickMaskClip);
    EXPECT_FALSE(doc.lastSelection);
    EXPECT_DOUBLE_EQ(doc.guides[0].position, 40);
}

TEST(Transform, TooLargeOrNotFiniteIsRefused)
{
    RecordingContext ctx(document({64, 64}));
    const TileGrid grid = colorGrid(PixelRect(0, 0, 4, 4), {1, 0, 0, 1});
    EXPECT_THROW(runSync(ctx->transform(grid, AffineTransform::translation(2000000, 0), Interpolation::bicubic)),
                 EditError);
    EXPECT_THROW(runSync(ctx->transform(grid, AffineTransform::scale(std::nan(""), 1), Interpolation::bicubic)),
                 EditError);
    // A mapped rectangle outside the limits is left for the resampler: no memory asked.
    EXPECT_TRUE(ctx.asked->empty());
    // A mask is priced at two bytes a pixel of its mapped occupied bounds.
    (void)runSync(ctx->transform(maskGrid(PixelRect(0, 0, 4, 4), 1), AffineTransform::scale(2, 2),
                                 Interpolation::bilinear));
    EXPECT_EQ(ctx.asked->back(), 512 * 512 * 2);
}

} // namespace
} // namespace tavrin::core
