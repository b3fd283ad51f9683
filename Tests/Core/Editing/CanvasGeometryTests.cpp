#include "Core/Editing/EditContext.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin::core {
namespace {

using namespace tests;

struct CanvasDoc {
    LayerNode layer = pixelLayer();
    DocumentState state;
    CanvasDoc(PixelSize size, const PixelRect& content)
        : state(document(size, {layer}, {colorGrid(content, {1, 0, 0, 1})}))
    {
    }
    const TileGrid& color() const { return *state.pixels.at(layer.id).color; }
};

TEST(ResizeCanvas, CentreAnchorGivesTheOddPixelToTheLeftAndTop)
{
    CanvasDoc doc({100, 100}, PixelRect(0, 0, 1, 1));
    doc.state.guides.push_back(Guide(QUuid::createUuid(), GuideAxis::vertical, 12.5));
    RecordingContext ctx(doc.state);
    runSync(ctx->resizeCanvas({201, 201}, {0.5, 0.5}, doc.state));
    EXPECT_EQ(doc.state.canvas.size, (PixelSize{201, 201}));
    expectPixel(doc.color().pixel(51, 51), {1, 0, 0, 1});
    expectPixel(doc.color().pixel(50, 50), {0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(doc.state.guides[0].position, 12.5);
}

TEST(ResizeCanvas, AnchorsAndShrinking)
{
    struct Case {
        UnitPoint anchor;
        PixelSize size;
        std::int64_t expectedX;
    };
    const Case cases[] = {{{0, 0}, {150, 100}, 10}, {{1, 1}, {150, 100}, 60}, {{0.5, 0}, {99, 100}, 9}};
    for (const Case& c : cases) {
        CanvasDoc doc({100, 100}, PixelRect(10, 10, 1, 1));
        RecordingContext ctx(doc.state);
        runSync(ctx->resizeCanvas(c.size, c.anchor, doc.state));
        expectPixel(doc.color().pixel(c.expectedX, doc.color().tightBounds()->y), {1, 0, 0, 1});
        EXPECT_EQ(doc.color().tightBounds()->x, c.expectedX);
    }
}

TEST(ResizeCanvas, SelectionOutsideTheNewCanvasGoesLastSelectionOnlyMoves)
{
    CanvasDoc doc({100, 100}, PixelRect(0, 0, 1, 1));
    const PixelRect corner(90, 90, 10, 10);
    doc.state.selection = Selection(maskGrid(corner, 1), corner);
    doc.state.lastSelection = Selection(maskGrid(corner, 1), corner);
    doc.state.quickMaskClip = Selection(maskGrid(PixelRect(0, 0, 5, 5), 1), PixelRect(0, 0, 5, 5));
    RecordingContext ctx(doc.state);
    runSync(ctx->resizeCanvas({50, 50}, {0, 0}, doc.state));
    EXPECT_FALSE(doc.state.selection);
    ASSERT_TRUE(doc.state.lastSelection);
    EXPECT_EQ(doc.state.lastSelection->bounds, corner);
    ASSERT_TRUE(doc.state.quickMaskClip);
    EXPECT_EQ(doc.state.quickMaskClip->bounds, PixelRect(0, 0, 5, 5));
    // Pixels outside the new canvas stay in the layer.
    EXPECT_TRUE(ctx->canvas().size == (PixelSize{100, 100}));
}

TEST(TranslateAll, ZeroOffsetsChangeNothing)
{
    CanvasDoc doc({64, 64}, PixelRect(3, 3, 4, 4));
    doc.state.selection = Selection(maskGrid(PixelRect(0, 0, 4, 4), 1), PixelRect(0, 0, 4, 4));
    const DocumentState before = doc.state;
    RecordingContext ctx(doc.state);
    runSync(ctx->translateAll(0, 0, doc.state));
    EXPECT_TRUE(doc.color().changedTiles(*before.pixels.at(doc.layer.id).color).empty());
    EXPECT_EQ(doc.state.selection->bounds, before.selection->bounds);
}

TEST(TranslateAll, MovesLayersLinkedMasksAndSelectionsButNotUnlinkedMasks)
{
    LayerNode linked = pixelLayer(), unlinked = pixelLayer();
    linked.mask = LayerMaskInfo{};
    unlinked.mask = LayerMaskInfo{true, false, 1};
    const PixelRect square(0, 0, 4, 4);
    DocumentState doc = document({64, 64}, {linked, unlinked}, {colorGrid(square, {1, 0, 0, 1}), colorGrid(square, {0, 1, 0, 1})});
    doc.pixels[linked.id].mask = maskGrid(square, 1);
    doc.pixels[unlinked.id].mask = maskGrid(square, 1);
    const std::int64_t near = std::numeric_limits<std::int64_t>::max() - 2;
    doc.selection = Selection(maskGrid(square, 1), PixelRect(near, 0, 4, 4));
    doc.lastSelection = Selection(maskGrid(square, 1), square);
    RecordingContext ctx(doc);
    runSync(ctx->translateAll(5, 7, doc));
    EXPECT_EQ(doc.pixels.at(linked.id).mask->tightBounds(), PixelRect(5, 7, 4, 4));
    EXPECT_EQ(doc.pixels.at(unlinked.id).mask->tightBounds(), square);
    EXPECT_EQ(doc.pixels.at(unlinked.id).color->tightBounds(), PixelRect(5, 7, 4, 4));
    EXPECT_EQ(doc.selection->bounds.x, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(doc.lastSelection->bounds, PixelRect(5, 7, 4, 4));
    EXPECT_FLOAT_EQ(doc.lastSelection->mask.value(5, 7), 1);
}

TEST(Resample, SameSizeOrEmptyCanvasDoesNothing)
{
    CanvasDoc doc({64, 64}, PixelRect(0, 0, 4, 4));
    RecordingContext ctx(doc.state);
    runSync(ctx->resample({64, 64}, Interpolation::bicubic, doc.state));
    DocumentState empty = document({0, 10});
    runSync(ctx->resample({20, 20}, Interpolation::bicubic, empty));
    EXPECT_EQ(empty.canvas.size, (PixelSize{0, 10}));
    EXPECT_TRUE(ctx.asked->empty());
}

TEST(Resample, RefusedMemoryChangesNothing)
{
    CanvasDoc doc({64, 64}, PixelRect(0, 0, 4, 4));
    RecordingContext ctx(doc.state, {}, {}, true);
    EXPECT_THROW(runSync(ctx->resample({128, 128}, Interpolation::bicubic, doc.state)), EditError);
    EXPECT_EQ(doc.state.canvas.size, (PixelSize{64, 64}));
    EXPECT_EQ(*ctx.asked, std::vector<std::int64_t>{128 * 128 * 8});
}

TEST(Crop, DegenerateRectChangesNothing)
{
    CanvasDoc doc({64, 64}, PixelRect(0, 0, 4, 4));
    doc.state.selection = Selection(maskGrid(PixelRect(0, 0, 4, 4), 1), PixelRect(0, 0, 4, 4));
    RecordingContext ctx(doc.state);
    runSync(ctx->crop(PixelRect(10, 10, 0, 20), 0, true, doc.state));
    EXPECT_EQ(doc.state.canvas.size, (PixelSize{64, 64}));
    EXPECT_TRUE(doc.state.selection);
}

TEST(Crop, NewCanvasBeyondTheLimitsIsRefused)
{
    CanvasDoc doc({64, 64}, PixelRect(0, 0, 4, 4));
    RecordingContext ctx(doc.state);
    EXPECT_THROW(runSync(ctx->crop(PixelRect(0, 0, DocumentLimits::maxCanvasEdge + 1, 10), 0, false, doc.state)),
                 EditError);
    EXPECT_EQ(doc.state.canvas.size, (PixelSize{64, 64}));
}

TEST(Crop, KeptPixelsComeBackWhenTheLayerMoves)
{
    CanvasDoc doc({600, 600}, PixelRect(0, 0, 600, 600));
    doc.state.selection = Selection(maskGrid(PixelRect(0, 0, 4, 4), 1), PixelRect(0, 0, 4, 4));
    doc.state.lastSelection = doc.state.selection;
    doc.state.quickMaskClip = doc.state.selection;
    doc.state.guides.push_back(Guide(QUuid::createUuid(), GuideAxis::horizontal, 300));
    RecordingContext ctx(doc.state);
    runSync(ctx->crop(PixelRect(100, 200, 300, 250), 0, false, doc.state));
    EXPECT_EQ(doc.state.canvas.size, (PixelSize{300, 250}));
    expectPixel(doc.color().pixel(-100, -200), {1, 0, 0, 1});
    EXPECT_FALSE(doc.state.selection);
    EXPECT_FALSE(doc.state.lastSelection);
    EXPECT_FALSE(doc.state.quickMaskClip);
    EXPECT_DOUBLE_EQ(doc.state.guides[0].position, 300);
}

TEST(Crop, DeletingLeavesNoPixelOutsideTheCanvas)
{
    LayerNode layer = pixelLayer(), unlinked = pixelLayer();
    unlinked.mask = LayerMaskInfo{true, false, 1};
    LayerNode group(LayerID::make(), "g", LayerKind::group({layer}, true));
    const PixelRect all(-300, -300, 1200, 1200);
    DocumentState doc = document({600, 600}, {group, unlinked}, {std::nullopt, colorGrid(all, {0, 1, 0, 1})});
    doc.pixels[layer.id] = LayerPixels{colorGrid(all, {1, 0, 0, 1}), maskGrid(all, 1)};
    doc.pixels[unlinked.id].mask = maskGrid(all, 1);
    RecordingContext ctx(doc);
    const PixelRect rect(100, 130, 300, 250);
    runSync(ctx->crop(rect, 0, true, doc));
    const PixelRect canvas(0, 0, 300, 250);
    for (const auto& [id, pixels] : doc.pixels)
        for (const auto* grid : {pixels.color ? &*pixels.color : nullptr, pixels.mask ? &*pixels.mask : nullptr}) {
            if (!grid) continue;
            EXPECT_EQ(grid->tightBounds(), canvas);
        }
}

TEST(Crop, QuickMaskKeepsTheSelectionRemeasured)
{
    CanvasDoc doc({600, 600}, PixelRect(0, 0, 10, 10));
    doc.state.isQuickMaskActive = true;
    const PixelRect selected(50, 50, 100, 100);
    doc.state.selection = Selection(maskGrid(selected, 1), selected);
    doc.state.quickMaskClip = doc.state.selection;
    RecordingContext ctx(doc.state);
    runSync(ctx->crop(PixelRect(100, 100, 200, 200), 0, true, doc.state));
    ASSERT_TRUE(doc.state.selection);
    EXPECT_EQ(doc.state.selection->bounds, PixelRect(0, 0, 50, 50));
    EXPECT_FLOAT_EQ(doc.state.selection->mask.value(-40, -40), 1);  // the mask itself is not cut
    EXPECT_FALSE(doc.state.quickMaskClip);
}

TEST(TransformLayer, PositionLockRefusesPixelLockDoesNot)
{
    LayerNode layer = pixelLayer();
    DocumentState doc = document({64, 64}, {layer}, {colorGrid(PixelRect(0, 0, 4, 4), {1, 0, 0, 1})});
    RecordingContext ctx(doc);
    for (LayerLocks lock : {LayerLocks::position, LayerLocks::all}) {
        DocumentState locked = doc;
        locked.update(layer.id, [lock](LayerNode& n) { n.locks = lock; });
        EXPECT_THROW(runSync(ctx->transformLayer(layer.id, AffineTransform::translation(3, 0), locked)), EditError);
    }
    doc.update(layer.id, [](LayerNode& n) { n.locks = LayerLocks{LayerLocks::pixels, LayerLocks::transparency}; });
    runSync(ctx->transformLayer(layer.id, AffineTransform::translation(3, 0), doc));
    EXPECT_EQ(doc.pixels.at(layer.id).color->tightBounds(), PixelRect(3, 0, 4, 4));
    EXPECT_THROW(runSync(ctx->transformLayer(LayerID::make(), AffineTransform(), doc)), EditError);
}

TEST(TransformNode, EntriesAreKeptOrLeftOut)
{
    LayerNode maskOnly = pixelLayer(), bare = pixelLayer();
    maskOnly.mask = LayerMaskInfo{};
    DocumentState doc = document({64, 64}, {maskOnly, bare});
    doc.pixels[maskOnly.id] = LayerPixels{std::nullopt, maskGrid(PixelRect(0, 0, 4, 4), 1)};
    doc.pixels.erase(bare.id);
    RecordingContext ctx(doc);
    runSync(ctx->translateAll(256, 0, doc));
    EXPECT_FALSE(doc.pixels.at(maskOnly.id).color);
    EXPECT_EQ(doc.pixels.at(maskOnly.id).mask->tightBounds(), PixelRect(256, 0, 4, 4));
    EXPECT_FALSE(doc.pixels.contains(bare.id));
}

TEST(Transform, EmptyGridAsksNoMemoryIdentityReturnsTheGrid)
{
    RecordingContext ctx(document({64, 64}));
    const TileGrid grid = colorGrid(PixelRect(0, 0, 4, 4), {1, 0, 0, 1});
    const TileGrid same = runSync(ctx->transform(grid, AffineTransform(), Interpolation::bicubic));
    EXPECT_TRUE(same.changedTiles(grid).empty());
    runSync(ctx->transform(TileGrid(), AffineTransform::translation(10, 0), Interpolation::bicubic));
    EXPECT_EQ(*ctx.asked, std::vector<std::int64_t>{256 * 256 * 8});
    EXPECT_THROW(runSync(ctx->transform(grid, AffineTransform::translation(std::nan(""), 0), Interpolation::nearest)),
                 EditError);
}

} // namespace
} // namespace tavrin::core
