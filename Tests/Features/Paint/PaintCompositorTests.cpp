// The band-by-band paint compositor: the band cut, the solid-tile shortcut of
// opaque fills, masks, the transparency lock, clips, cancellation and the
// write-back.
#include "Features/Paint/Engine/PaintCompositor.h"

#include "Core/Editing/EditContext.h"
#include "Core/Model/Layers.h"
#include "Core/Storage/TileRef.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace tavrin::paint {
namespace {

using core::PixelRect;
using core::RGBAColor;

/// A document of one pixel layer over a canvas of `size`, filled with `fill`.
struct CompositorDocument {
    core::LayerID layer = core::LayerID::make();
    core::DocumentState state;

    CompositorDocument(core::PixelSize size, RGBAColor fill, core::LayerLocks locks = {},
                       std::optional<float> mask = std::nullopt)
        : state(make(layer, size, fill, locks, mask))
    {
    }
    static core::DocumentState make(const core::LayerID& layer, core::PixelSize size, RGBAColor fill,
                                    core::LayerLocks locks, std::optional<float> mask)
    {
        core::LayerNode node(layer, "Layer", core::LayerKind::pixel());
        node.locks = locks;
        core::LayerPixelMap pixels;
        std::optional<core::TileGrid> maskGrid;
        if (mask) maskGrid = core::TileGrid::mask(*mask);
        pixels[layer] = {core::TileGrid::filled(fill, PixelRect(size)), maskGrid};
        core::DocumentState state(core::CanvasInfo(size, {}, 72), {node}, pixels, std::nullopt, layer);
        if (mask) state.activeEditTarget = core::LayerEditTarget::mask;
        return state;
    }

    bool paint(PaintFillSource source, core::LayerBlendMode mode, float opacity,
               std::optional<core::Selection> clip = std::nullopt, core::EditContext::MemoryCheck check = {})
    {
        core::EditContext edit(state, {}, {}, {}, std::move(check));
        return core::runSync(PaintCompositor::composite(std::move(source), mode, opacity, std::move(clip), layer,
                                                        state, edit));
    }
    const core::TileGrid& color() const { return *state.pixels.at(layer).color; }
    const core::TileGrid& mask() const { return *state.pixels.at(layer).mask; }
};

void expectPixel(const core::TileGrid& grid, std::int64_t x, std::int64_t y, core::Float4 expected, float tolerance = 2e-3f)
{
    const core::Float4 p = grid.pixel(x, y);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], expected[c], tolerance) << "channel " << c << " at " << x << ", " << y;
}

core::Task<void> compositorDiscarding(core::Task<bool> task) { co_await std::move(task); }

core::Selection compositorClip(const PixelRect& rect, float value)
{
    core::MaskBuffer buffer{rect, std::vector<float>(std::size_t(rect.width * rect.height), value)};
    return core::Selection(core::TileGrid::mask(0).writing(buffer), rect);
}

TEST(PaintCompositor, BandsFollowTheAlignedGridRowByRow)
{
    struct Case {
        PixelRect rect;
        std::vector<PixelRect> bands;
    };
    const Case cases[] = {
        {{1000, 1000, 100, 100},
         {{1000, 1000, 24, 24}, {1024, 1000, 76, 24}, {1000, 1024, 24, 76}, {1024, 1024, 76, 76}}},
        {{-10, -10, 20, 20}, {{-10, -10, 10, 10}, {0, -10, 10, 10}, {-10, 0, 10, 10}, {0, 0, 10, 10}}},
        {{0, 0, 2048, 1024}, {{0, 0, 1024, 1024}, {1024, 0, 1024, 1024}}},
        {{5, 5, 0, 10}, {}},
        {{5, 5, 10, -1}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PaintCompositor::bands(c.rect), c.bands) << c.rect.x << "," << c.rect.width;
}

TEST(PaintCompositor, GreyIsTheLumaOfTheColourWithItsAlpha)
{
    const PaintFillSource grey = PaintCompositor::grayscale(PaintFillSource::color(RGBAColor{1, 0.5f, 0.25f, 0.5f}));
    ASSERT_TRUE(grey.colorValue());
    const float g = 0.299f + 0.587f * 0.5f + 0.114f * 0.25f;
    EXPECT_EQ(*grey.colorValue(), (RGBAColor{g, g, g, 0.5f}));

    const auto image = core::Image::solid({1, 0, 0, 1});
    const PaintFillSource greyImage = PaintCompositor::grayscale(PaintFillSource::image(image));
    ASSERT_TRUE(greyImage.imageValue());
    const std::vector<float> px = greyImage.imageValue()->render(PixelRect(0, 0, 1, 1));
    EXPECT_NEAR(px[0], 0.299f, 1e-5f);
    EXPECT_NEAR(px[1], 0.299f, 1e-5f);
    EXPECT_NEAR(px[3], 1.0f, 1e-6f);
}

// Every band asks the memory check for its own area: once for the render, and
// once more for the composite of the scratch document, which an opaque colour
// in normal mode at full opacity does without; a band of whole tiles without
// a clip takes the composite's tiles over and needs no render. So the
// requests show which bands ran.
TEST(PaintCompositor, AnOpaqueFillStoresSolidTilesAndSendsOnlyEdgeTilesThroughBands)
{
    struct Case {
        const char* name;
        float opacity;
        RGBAColor color;
        std::int64_t solidTiles;
        std::size_t bandRequests;
    };
    const Case cases[] = {
        {"opaque", 1.0f, RGBAColor{1, 0, 0, 1}, 28, 12},
        {"above one", 1.5f, RGBAColor{1, 0, 0, 1}, 28, 12},
        {"almost opaque", 0.99f, RGBAColor{1, 0, 0, 1}, -1, 7},
        {"half-transparent colour", 1.0f, RGBAColor{1, 0, 0, 0.5f}, -1, 7},
    };
    for (const Case& c : cases) {
        CompositorDocument doc({1920, 1080}, RGBAColor{1, 1, 1, 1});
        std::vector<std::int64_t> requests;
        ASSERT_TRUE(doc.paint(PaintFillSource::color(c.color), core::LayerBlendMode::normal, c.opacity, std::nullopt,
                              [&](std::int64_t bytes) { requests.push_back(bytes); }))
            << c.name;
        EXPECT_EQ(requests.size(), c.bandRequests) << c.name;
        if (c.solidTiles >= 0) {
            std::int64_t solids = 0, textures = 0;
            for (const auto& [coord, ref] : doc.color().tiles()) (ref.isSolid() ? solids : textures) += 1;
            EXPECT_EQ(solids, c.solidTiles) << c.name;
            EXPECT_EQ(textures, 12) << c.name;
            // Edge tiles are worked one each: 128 × 256 on the right, 256 × 56 below, 128 × 56 in the corner.
            for (const std::int64_t bytes : requests)
                EXPECT_TRUE(bytes == 128 * 256 * 8 || bytes == 256 * 56 * 8 || bytes == 128 * 56 * 8) << bytes;
        }
        const float a = c.color.a * std::min(c.opacity, 1.0f);
        const core::Float4 expected{1.0f, 1 - a, 1 - a, 1.0f};
        for (const auto& [x, y] : {std::pair{0, 0}, {1919, 1079}, {1000, 500}, {1800, 1050}})
            expectPixel(doc.color(), x, y, expected);
    }
}

TEST(PaintCompositor, NegativeOpacityPaintsNothingAndOtherModesUseTheLayerFormula)
{
    CompositorDocument doc({300, 300}, RGBAColor{0.5f, 0.5f, 0.5f, 1});
    ASSERT_TRUE(doc.paint(PaintFillSource::color(RGBAColor{1, 0, 0, 1}), core::LayerBlendMode::normal, -0.5f));
    expectPixel(doc.color(), 10, 10, {0.5f, 0.5f, 0.5f, 1});
    ASSERT_TRUE(doc.paint(PaintFillSource::color(RGBAColor{1, 0, 0, 1}), core::LayerBlendMode::multiply, 1.0f));
    expectPixel(doc.color(), 10, 10, {0.5f, 0, 0, 1});
    expectPixel(doc.color(), 299, 299, {0.5f, 0, 0, 1});
}

TEST(PaintCompositor, OpaqueRedOnAMaskGivesLumaEverywhereWithSolidTiles)
{
    CompositorDocument doc({600, 300}, RGBAColor{0, 0, 0, 1}, {}, 1.0f);
    ASSERT_TRUE(doc.paint(PaintFillSource::color(RGBAColor{1, 0, 0, 1}), core::LayerBlendMode::normal, 1.0f));
    for (const auto& [x, y] : {std::pair{0, 0}, {599, 299}, {300, 100}}) EXPECT_NEAR(doc.mask().value(x, y), 0.299f, 1e-3f);
    std::int64_t solids = 0;
    for (const auto& [coord, ref] : doc.mask().tiles()) solids += ref.isSolid() ? 1 : 0;
    EXPECT_EQ(solids, 2);
    // The colour pixels are not touched.
    expectPixel(doc.color(), 5, 5, {0, 0, 0, 1});
}

TEST(PaintCompositor, AMaskIsNeverTransparencyLockedAndBlendsThroughBands)
{
    CompositorDocument doc({100, 100}, RGBAColor{0, 0, 0, 1}, core::LayerLocks::transparency, 0.0f);
    ASSERT_TRUE(doc.paint(PaintFillSource::color(RGBAColor{1, 1, 1, 1}), core::LayerBlendMode::normal, 0.5f));
    EXPECT_NEAR(doc.mask().value(50, 50), 0.5f, 1e-3f);
}

TEST(PaintCompositor, ATransparencyLockedLayerKeepsEveryAlpha)
{
    CompositorDocument doc({300, 100}, RGBAColor{0, 0, 0, 0}, core::LayerLocks::transparency);
    // Half-covered grey on the left, nothing on the right.
    doc.state.pixels.at(doc.layer).color = core::TileGrid::filled(RGBAColor{0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 150, 100});
    ASSERT_TRUE(doc.paint(PaintFillSource::color(RGBAColor{0, 0, 1, 1}), core::LayerBlendMode::normal, 1.0f));
    expectPixel(doc.color(), 10, 10, {0, 0, 0.5f, 0.5f});
    expectPixel(doc.color(), 200, 10, {0, 0, 0, 0});
}

TEST(PaintCompositor, AClipMovesEachPixelByItsCoverage)
{
    CompositorDocument doc({100, 100}, RGBAColor{0, 0, 0, 1});
    ASSERT_TRUE(doc.paint(PaintFillSource::color(RGBAColor{1, 1, 1, 1}), core::LayerBlendMode::normal, 1.0f,
                          compositorClip({10, 10, 20, 20}, 0.25f)));
    expectPixel(doc.color(), 15, 15, {0.25f, 0.25f, 0.25f, 1});
    expectPixel(doc.color(), 5, 5, {0, 0, 0, 1});
    expectPixel(doc.color(), 40, 40, {0, 0, 0, 1});
}

/// A clip over a 700 × 600 canvas whose tiles show every kind of coverage:
/// wholly 1 (the first tile column, and the partial bottom row), wholly 0 (the
/// second column), and varying (the third column: 0.25 on its left half, 0.75
/// on its right half).
core::Selection compositorTiledClip()
{
    const PixelRect rect(0, 0, 700, 600);
    core::MaskBuffer buffer{rect, std::vector<float>(std::size_t(rect.width * rect.height), 0.0f)};
    for (std::int64_t y = 0; y < rect.height; ++y)
        for (std::int64_t x = 0; x < rect.width; ++x) {
            float v = x < 256 ? 1.0f : x < 512 ? 0.0f : x < 600 ? 0.25f : 0.75f;
            if (y >= 512) v = 1.0f;
            buffer.values[std::size_t(y * rect.width + x)] = v;
        }
    return core::Selection(core::TileGrid::mask(0).writing(buffer), rect);
}

// Where a clip's coverage is one value over a whole tile the tile is left
// alone (0) or painted as without a clip (1) instead of being mixed pixel by
// pixel; every pixel must still be the old one moved towards the unclipped
// result by its coverage.
TEST(PaintCompositor, TilesOfUniformCoverageGiveThePixelsOfTheMixByCoverage)
{
    struct Case {
        const char* name;
        PaintFillSource source;
        core::LayerBlendMode mode;
        float opacity;
        core::LayerLocks locks;
        std::optional<float> mask;
    };
    const core::Image ramp = core::Image::solid({0.2f, 0.4f, 0.6f, 0.8f}).cropped(core::RectF{0, 0, 650, 400});
    const Case cases[] = {
        {"opaque colour", PaintFillSource::color(RGBAColor{0.9f, 0.3f, 0.1f, 1}), core::LayerBlendMode::normal, 1, {},
         std::nullopt},
        {"multiply", PaintFillSource::color(RGBAColor{0.9f, 0.3f, 0.1f, 1}), core::LayerBlendMode::multiply, 1, {},
         std::nullopt},
        {"half opacity", PaintFillSource::color(RGBAColor{0.9f, 0.3f, 0.1f, 1}), core::LayerBlendMode::normal, 0.5f,
         {}, std::nullopt},
        {"image", PaintFillSource::image(ramp), core::LayerBlendMode::normal, 1, {}, std::nullopt},
        {"transparency lock", PaintFillSource::color(RGBAColor{0.9f, 0.3f, 0.1f, 1}), core::LayerBlendMode::normal, 1,
         core::LayerLocks::transparency, std::nullopt},
        {"mask", PaintFillSource::color(RGBAColor{0.9f, 0.3f, 0.1f, 1}), core::LayerBlendMode::normal, 1, {}, 0.1f},
    };
    const core::Selection clip = compositorTiledClip();
    ASSERT_TRUE(clip.mask[core::TileCoord(0, 0)] && clip.mask[core::TileCoord(0, 0)]->isSolid());
    ASSERT_FALSE(clip.mask[core::TileCoord(2, 0)] && clip.mask[core::TileCoord(2, 0)]->isSolid());
    const PixelRect canvas(0, 0, 700, 600);
    for (const Case& c : cases) {
        CompositorDocument original({700, 600}, RGBAColor{0.1f, 0.5f, 0.7f, 0.6f}, c.locks, c.mask);
        original.state.pixels.at(original.layer).color =
            core::TileGrid::filled(RGBAColor{0.1f, 0.5f, 0.7f, 0.6f}, {0, 0, 300, 600});
        CompositorDocument unclipped = original, clipped = original;
        ASSERT_TRUE(unclipped.paint(c.source, c.mode, c.opacity)) << c.name;
        ASSERT_TRUE(clipped.paint(c.source, c.mode, c.opacity, clip)) << c.name;
        const auto grid = [&c](const CompositorDocument& d) { return c.mask ? d.mask() : d.color(); };
        const core::RGBABuffer before = grid(original).readRGBA(canvas);
        const core::RGBABuffer all = grid(unclipped).readRGBA(canvas);
        const core::RGBABuffer got = grid(clipped).readRGBA(canvas);
        const core::MaskBuffer coverage = clip.mask.readMask(canvas);
        int faults = 0;
        for (std::size_t i = 0; i < got.pixels.size() && faults < 5; ++i) {
            const float w = coverage.values[i];
            for (int ch = 0; ch < 4; ++ch) {
                const float o = before.pixels[i][ch];
                const float expected = o + (all.pixels[i][ch] - o) * w;
                if (std::abs(got.pixels[i][ch] - expected) > 2e-3f) {
                    ADD_FAILURE() << c.name << ": pixel " << i % 700 << ", " << i / 700 << " channel " << ch << " is "
                                  << got.pixels[i][ch] << ", expected " << expected;
                    ++faults;
                }
            }
        }
        // Wholly uncovered tiles keep their very entries.
        const auto kept = grid(clipped)[core::TileCoord(1, 0)], was = grid(original)[core::TileCoord(1, 0)];
        EXPECT_TRUE(kept.has_value() == was.has_value() && (!kept || kept->sameRef(*was))) << c.name;
    }
}

TEST(PaintCompositor, AClipOutsideTheCanvasDoesNothing)
{
    CompositorDocument doc({100, 100}, RGBAColor{0, 0, 0, 1});
    const core::TileGrid before = doc.color();
    EXPECT_FALSE(doc.paint(PaintFillSource::color(RGBAColor{1, 1, 1, 1}), core::LayerBlendMode::normal, 1.0f,
                           compositorClip({200, 200, 20, 20}, 1.0f)));
    EXPECT_TRUE(doc.color().changedTiles(before).empty());
}

TEST(PaintCompositor, AnImageThatMissesPartOfTheRegionLeavesItUnchanged)
{
    CompositorDocument doc({100, 100}, RGBAColor{0, 0, 0, 1});
    // Engine space: y up, so the rows 0 … 49 from the bottom are document rows 50 … 99.
    const core::Image lowerHalf = core::Image::solid({1, 1, 1, 1}).cropped(core::RectF{0, 0, 100, 50});
    ASSERT_TRUE(doc.paint(PaintFillSource::image(lowerHalf), core::LayerBlendMode::normal, 1.0f));
    expectPixel(doc.color(), 10, 10, {0, 0, 0, 1});
    expectPixel(doc.color(), 10, 90, {1, 1, 1, 1});
}

TEST(PaintCompositor, ALayerWithoutPixelsGetsAnEntryWithOnlyTheNewColour)
{
    CompositorDocument doc({100, 100}, RGBAColor{0, 0, 0, 1});
    doc.state.pixels.erase(doc.layer);
    ASSERT_TRUE(doc.paint(PaintFillSource::color(RGBAColor{0, 1, 0, 1}), core::LayerBlendMode::normal, 1.0f));
    ASSERT_TRUE(doc.state.pixels.contains(doc.layer));
    EXPECT_FALSE(doc.state.pixels.at(doc.layer).mask);
    expectPixel(doc.color(), 50, 50, {0, 1, 0, 1});
}

TEST(PaintCompositor, CancellingDuringABandLeavesTheDocumentUnchanged)
{
    CompositorDocument doc({2100, 300}, RGBAColor{0, 0, 0, 1});
    const core::DocumentState before = doc.state;
    auto handle = std::make_shared<std::optional<core::TaskHandle>>();
    int requests = 0;
    // The first band's first memory request cancels the task while that band runs.
    auto check = [handle, &requests](std::int64_t) {
        if (++requests == 1 && *handle) (*handle)->cancel();
    };
    core::EditContext edit(doc.state, {}, {}, {}, check);
    core::DocumentState working = doc.state;
    *handle = core::startOnMain(compositorDiscarding(PaintCompositor::composite(
        PaintFillSource::color(RGBAColor{1, 0, 0, 1}), core::LayerBlendMode::multiply, 1.0f, std::nullopt, doc.layer,
        working, edit)));
    QElapsedTimer timer;
    timer.start();
    while (!(*handle)->isFinished() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE((*handle)->isFinished());
    EXPECT_THROW(std::rethrow_exception((*handle)->error()), core::CancellationError);
    EXPECT_LE(requests, 2);  // the second band never starts
    EXPECT_TRUE(working.pixels.at(doc.layer).color->changedTiles(*before.pixels.at(doc.layer).color).empty());
}

TEST(PaintCompositor, BandsRunOneAfterAnotherWhileTheWindowKeepsAnswering)
{
    CompositorDocument doc({3000, 300}, RGBAColor{0.5f, 0.5f, 0.5f, 1});
    // A timer that fires whenever the main thread's event loop gets a turn.
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(0);
    std::vector<int> turnsAtRequest;
    std::vector<bool> onMain;
    ASSERT_TRUE(doc.paint(PaintFillSource::color(RGBAColor{1, 0, 0, 1}), core::LayerBlendMode::multiply, 1.0f,
                          std::nullopt, [&](std::int64_t) {
                              turnsAtRequest.push_back(turns);
                              onMain.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
                          }));
    ticker.stop();
    ASSERT_EQ(turnsAtRequest.size(), 6u);  // three bands, a composite and a render each
    for (bool main : onMain) EXPECT_TRUE(main);
    // The event loop ran between one band's render and the next band's composite.
    EXPECT_GT(turnsAtRequest[2], turnsAtRequest[1]);
    EXPECT_GT(turnsAtRequest[4], turnsAtRequest[3]);
}

} // namespace
} // namespace tavrin::paint
