#include "Core/Editing/EditContext.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CoreErrors.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace tavrin::core {
namespace {

using namespace tests;

const PixelRect kPixel(3, 4, 1, 1);

RGBABuffer onePixel(const Float4& value) { return solidRGBA(kPixel, value); }

Selection clipOf(float coverage)
{
    return Selection(maskGrid(kPixel, coverage), kPixel);
}

struct BlendCase {
    const char* name;
    RenderBlend blend;
    std::optional<float> clip;
    bool preserveAlpha;
    Float4 old;
    Float4 paint;
    Float4 expected;
};

TEST(RenderInto_BlendInto, ColourGridTable)
{
    const BlendCase cases[] = {
        {"mix without clip replaces", RenderBlend::mixWithSelection, std::nullopt, false, {0.2f, 0.2f, 0.2f, 1},
         {0, 0.5f, 0, 0.5f}, {0, 0.5f, 0, 0.5f}},
        {"mix by a quarter", RenderBlend::mixWithSelection, 0.25f, false, {0, 0, 0, 1}, {1, 1, 1, 1},
         {0.25f, 0.25f, 0.25f, 1}},
        {"source over with alpha 0 keeps", RenderBlend::sourceOver, std::nullopt, false, {0.3f, 0.2f, 0.1f, 0.6f},
         {0, 0, 0, 0}, {0.3f, 0.2f, 0.1f, 0.6f}},
        {"source over half", RenderBlend::sourceOver, std::nullopt, false, {0, 0, 1, 1}, {0.5f, 0, 0, 0.5f},
         {0.5f, 0, 0.5f, 1}},
        {"replace ignores clip", RenderBlend::replace, 0.0f, false, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"transparency lock: red over half alpha", RenderBlend::mixWithSelection, std::nullopt, true,
         {0, 0, 0.5f, 0.5f}, {1, 0, 0, 1}, {0.5f, 0, 0, 0.5f}},
        {"transparency lock keeps a transparent pixel", RenderBlend::sourceOver, std::nullopt, true, {0, 0, 0, 0},
         {1, 0, 0, 1}, {0, 0, 0, 0}},
        {"transparency lock: erased pixel keeps alpha as black", RenderBlend::replace, std::nullopt, true,
         {0.4f, 0.4f, 0.4f, 0.8f}, {0, 0, 0, 0}, {0, 0, 0, 0.8f}},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TileGrid grid = colorGrid(kPixel, c.old);
        RenderOptions options(c.blend, c.clip ? std::optional(clipOf(*c.clip)) : std::nullopt, std::nullopt);
        const TileGrid out = EditContext::blendInto(grid, onePixel(c.paint), options, c.preserveAlpha);
        expectPixel(out.pixel(kPixel.x, kPixel.y), c.expected);
    }
}

TEST(RenderInto_BlendInto, MaskGridTakesRedAndIgnoresTheLock)
{
    const TileGrid mask = maskGrid(kPixel, 0.4f);
    const auto value = [&](RenderBlend blend, std::optional<float> clip, const Float4& paint) {
        RenderOptions options(blend, clip ? std::optional(clipOf(*clip)) : std::nullopt, std::nullopt);
        return EditContext::blendInto(mask, onePixel(paint), options, true).value(kPixel.x, kPixel.y);
    };
    EXPECT_NEAR(value(RenderBlend::replace, std::nullopt, {0.9f, 0, 0, 0}), 0.9f, 1e-3f);
    EXPECT_NEAR(value(RenderBlend::sourceOver, std::nullopt, {1, 1, 1, 0}), 0.4f, 1e-3f);
    EXPECT_NEAR(value(RenderBlend::sourceOver, std::nullopt, {1, 1, 1, 0.5f}), 0.7f, 1e-3f);
    EXPECT_NEAR(value(RenderBlend::mixWithSelection, 0.5f, {0, 0, 0, 1}), 0.2f, 1e-3f);
}

TEST(RenderInto_BlendInto, UntouchedTilesStayShared)
{
    const TileGrid grid = colorGrid(PixelRect(0, 0, 512, 256), {0.5f, 0.5f, 0.5f, 1})
                              .writing(solidRGBA(PixelRect(0, 0, 512, 256), {0.1f, 0.2f, 0.3f, 1}));
    const TileGrid out = EditContext::blendInto(grid, solidRGBA(PixelRect(10, 10, 5, 5), {1, 0, 0, 1}),
                                                RenderOptions(), false);
    EXPECT_TRUE((*out[TileCoord(1, 0)]).sameRef(*grid[TileCoord(1, 0)]));
    EXPECT_FALSE((*out[TileCoord(0, 0)]).sameRef(*grid[TileCoord(0, 0)]));
}

TEST(RenderInto_Render, TransparencyLockOfTheStartStateCounts)
{
    LayerNode layer = pixelLayer();
    const PixelRect rect(0, 0, 4, 4);
    DocumentState doc = document({8, 8}, {layer}, {colorGrid(rect, {0, 0, 0.5f, 0.5f})});
    doc.update(layer.id, [](LayerNode& n) { n.locks = LayerLocks::transparency; });
    RecordingContext locked(doc);
    const Image red = Image::solid({1, 0, 0, 1});
    const TileGrid grid = *doc.pixels[layer.id].color;
    RenderOptions options(RenderBlend::mixWithSelection, std::nullopt, layer.id);
    expectPixel(runSync(locked->render(red, grid, rect, options)).pixel(1, 1), {0.5f, 0, 0, 0.5f});
    EXPECT_EQ(*locked.asked, std::vector<std::int64_t>{128});

    // A lock set during the edit does not protect the layer.
    DocumentState unlocked = doc;
    unlocked.update(layer.id, [](LayerNode& n) { n.locks = {}; });
    RecordingContext ctx(unlocked);
    expectPixel(runSync(ctx->render(red, grid, rect, options)).pixel(1, 1), {1, 0, 0, 1});
    options.respectTransparencyLock = false;
    expectPixel(runSync(locked->render(red, grid, rect, options)).pixel(1, 1), {1, 0, 0, 1});
}

TEST(RenderInto_Render, RefusedMemoryLeavesTheGrid)
{
    RecordingContext ctx(document({8, 8}), {}, {}, true);
    EXPECT_THROW(runSync(ctx->render(Image::solid({1, 0, 0, 1}), TileGrid(), PixelRect(0, 0, 8, 8), {})),
                 EditError);
    // An empty region renders nothing and asks for nothing.
    RecordingContext empty(document({8, 8}));
    const TileGrid grid = colorGrid(PixelRect(0, 0, 2, 2), {0, 1, 0, 1});
    const TileGrid out = runSync(empty->render(Image::solid({1, 0, 0, 1}), grid, PixelRect(0, 0, 0, 8), {}));
    EXPECT_TRUE(out.changedTiles(grid).empty());
    EXPECT_TRUE(empty.asked->empty());
}

TEST(RenderInto_Draw, DrawsInDocumentCoordinates)
{
    RecordingContext ctx(document({200, 100}));
    const PixelRect region(100, 50, 10, 10);
    const TileGrid out = runSync(ctx->draw(TileGrid(), region, RenderOptions(), [](QPainter& p) {
        p.fillRect(QRectF(100, 50, 1, 1), QColor(255, 0, 0));
    }));
    expectPixel(out.pixel(100, 50), {1, 0, 0, 1});
    expectPixel(out.pixel(101, 50), {0, 0, 0, 0});
    expectPixel(out.pixel(100, 51), {0, 0, 0, 0});
    EXPECT_EQ(*ctx.asked, std::vector<std::int64_t>{800});
}

// Whole tiles are drawn and blended on the workers, each into a buffer its
// worker keeps; a worker that waits inside one tile's blend must not take up
// another tile and draw over the rows still being blended.
TEST(RenderInto_Draw, EveryTileKeepsItsOwnRowsOnBusyWorkers)
{
    constexpr std::int64_t tiles = 12, side = 256;
    RecordingContext ctx(document({tiles * side, tiles * side}));
    const PixelRect region(0, 0, tiles * side, tiles * side);
    const auto tileValue = [](std::int64_t x, std::int64_t y) {
        return float((x / side + (y / side) * tiles) % 97 + 1) / 128.0f;
    };
    EditContext::FloatRowDrawing drawing{[&](const EditContext::FloatRow& row) {
        for (std::int64_t i = 0; i < row.width; ++i) {
            const float v = tileValue(row.x + i, row.y);
            row.pixels[i] = {v, v, v, 1};
        }
    }};
    RenderOptions over;  // a blend that reads every row back
    over.blend = RenderBlend::sourceOver;
    for (int run = 0; run < 3; ++run) {
        const TileGrid out = runSync(ctx->draw(TileGrid(), region, over, drawing));
        const RGBABuffer pixels = out.readRGBA(region);
        std::int64_t wrong = 0;
        for (std::int64_t y = 0; y < region.height; y += 7)
            for (std::int64_t x = 0; x < region.width; x += 5)
                wrong += std::abs(pixels.pixels[std::size_t(y * region.width + x)][0] - tileValue(x, y)) > 2e-3f;
        ASSERT_EQ(wrong, 0) << "run " << run;
    }
}

TEST(RenderInto_Image, ReadsTheGridOnTheStartCanvas)
{
    RecordingContext ctx(document({16, 8}));
    const TileGrid grid = colorGrid(PixelRect(2, 1, 1, 1), {0, 0, 1, 1});
    const Image image = ctx->image(grid);
    EXPECT_EQ(image.extent(), (RectF{0, 0, 16, 8}));
    // Document (2, 1) is engine row 8 − 1 − 1 = 6.
    const auto pixel = image.render(PixelRect(2, 6, 1, 1), Threading::single);
    EXPECT_FLOAT_EQ(pixel[2], 1);
}

TEST(RenderInto_Composite, CompositeGridMatchesTheCompositorAcrossTileParts)
{
    LayerNode a = pixelLayer(), b = pixelLayer();
    b.blendMode = LayerBlendMode::multiply;
    b.opacity = 0.5f;
    const PixelRect rect(250, 3, 300, 10);
    DocumentState doc = document({600, 20}, {a, b},
                                 {colorGrid(PixelRect(0, 0, 600, 20), {0.2f, 0.4f, 0.6f, 1}),
                                  colorGrid(PixelRect(255, 0, 300, 20), {0.5f, 0.25f, 0, 0.5f})});
    CompositeInputs inputs(doc);
    const TileGrid grid = runSync(EditContext::compositeGrid(inputs, CompositeSource::visible(), rect));
    const RGBABuffer expected = Compositor::composite(inputs, CompositeSource::visible(), rect);
    const RGBABuffer actual = grid.readRGBA(rect);
    for (std::size_t i = 0; i < expected.pixels.size(); i += 37) expectPixel(actual.pixels[i], expected.pixels[i]);
    // The three parts (widths 6, 256, 38) fill three tiles and nothing outside the rect.
    EXPECT_EQ(grid.tiles().size(), 3u);
    expectPixel(grid.pixel(249, 5), {0, 0, 0, 0});
    expectPixel(grid.pixel(250, 2), {0, 0, 0, 0});
}

TEST(RenderInto_Composite, WholeCanvasOfTheGivenValue)
{
    LayerNode a = pixelLayer();
    DocumentState start = document({10, 10}, {a}, {colorGrid(PixelRect(0, 0, 40, 40), {1, 0, 0, 1})});
    RecordingContext ctx(start);
    DocumentState bigger = start;
    bigger.canvas.size = {30, 20};
    const TileGrid grid = runSync(ctx->composite(bigger, CompositeSource::visible(), std::nullopt));
    expectPixel(grid.pixel(29, 19), {1, 0, 0, 1});
    expectPixel(grid.pixel(30, 19), {0, 0, 0, 0});
    EXPECT_EQ(*ctx.asked, std::vector<std::int64_t>{30 * 20 * 8});
}

} // namespace
} // namespace tavrin::core
