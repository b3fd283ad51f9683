#include "Core/Imaging/MaskOps.h"

#include <gtest/gtest.h>

#include <numbers>

#include <cmath>

using namespace tavrin::core;

namespace {

TileGrid dot(std::int64_t x, std::int64_t y)
{
    return TileGrid::mask(0).writing(MaskBuffer{PixelRect(x, y, 1, 1), {1.0f}});
}

TileGrid square(const PixelRect& rect, float value = 1)
{
    return TileGrid::mask(0).writing(MaskBuffer{rect, std::vector<float>(std::size_t(rect.width * rect.height), value)});
}

} // namespace

TEST(MaskOps, CombineFollowsTheSelectionModes)
{
    const TileGrid a = square(PixelRect(0, 0, 10, 10), 0.75f);
    const TileGrid b = square(PixelRect(5, 0, 10, 10), 0.5f);
    EXPECT_TRUE(runSync(MaskOps::combine(a, b, SelectionMode::replace)).changedTiles(b).empty());
    struct Case {
        SelectionMode mode;
        float both, onlyA, onlyB;
    };
    for (const Case& c : {Case{SelectionMode::add, 0.75f, 0.75f, 0.5f}, Case{SelectionMode::subtract, 0.5f, 0.75f, 0},
                          Case{SelectionMode::intersect, 0.5f, 0, 0}}) {
        const TileGrid r = MaskOps::combineSync(a, b, c.mode);
        EXPECT_EQ(r.value(7, 3), c.both);
        EXPECT_EQ(r.value(2, 3), c.onlyA);
        EXPECT_EQ(r.value(12, 3), c.onlyB);
        EXPECT_EQ(r.format(), TileFormat::r16Float);
    }
    const TileGrid full = TileGrid::mask(1);
    const TileGrid none = MaskOps::combineSync(full, full, SelectionMode::subtract);
    EXPECT_EQ(none.fill()[0], 0);
    EXPECT_FALSE(none.occupiedBounds());
    EXPECT_EQ(MaskOps::combineSync(TileGrid::mask(0), full, SelectionMode::add).fill()[0], 1);
}

TEST(MaskOps, InvertAndThresholdKeepSolidTilesSolid)
{
    EXPECT_EQ(runSync(MaskOps::invert(TileGrid::mask(0))).fill()[0], 1);
    TileGrid solid = TileGrid::mask(0);
    solid.setEntry(TileCoord(2, 1), TileRef::solid({0.25f, 0, 0, 0}));
    const TileGrid inverted = MaskOps::invertSync(solid);
    ASSERT_TRUE(inverted[TileCoord(2, 1)]->isSolid());
    EXPECT_EQ(inverted[TileCoord(2, 1)]->solidValue()[0], 0.75f);

    const TileGrid levels = TileGrid::mask(0).writing(MaskBuffer{PixelRect(0, 0, 3, 1), {0.5f, 0.49f, NAN}});
    const TileGrid t = runSync(MaskOps::threshold(levels, 0.5f));
    EXPECT_EQ(t.value(0, 0), 1);
    EXPECT_EQ(t.value(1, 0), 0);
    EXPECT_EQ(t.value(2, 0), 0);
}

TEST(MaskOps, FromAlphaTakesTheAlphaOfAColourGrid)
{
    const TileGrid colour = TileGrid(TileFormat::rgba16Float, {0, 0, 0, 0.5f})
                                .writing(RGBABuffer{PixelRect(1, 1, 1, 1), {Float4{0.1f, 0.1f, 0.1f, 0.25f}}});
    const TileGrid mask = runSync(MaskOps::fromAlpha(colour));
    EXPECT_EQ(mask.format(), TileFormat::r16Float);
    EXPECT_EQ(mask.fill()[0], 0.5f);
    EXPECT_EQ(mask.value(1, 1), 0.25f);
    EXPECT_EQ(mask.value(0, 0), 0.5f);
}

TEST(MaskOps, GrowingAndShrinkingAreSquareWindows)
{
    const TileGrid grown = runSync(MaskOps::grow(dot(300, 10), 2));
    EXPECT_EQ(MaskOps::exactBoundsSync(grown, PixelRect(0, 0, 1000, 1000)), PixelRect(298, 8, 5, 5));
    EXPECT_EQ(grown.value(298, 8), 1);
    EXPECT_EQ(MaskOps::exactBoundsSync(MaskOps::growSync(dot(3, 3), -1), PixelRect(0, 0, 100, 100)), std::nullopt);
    const TileGrid kept = dot(3, 3);
    EXPECT_TRUE(runSync(MaskOps::grow(kept, 0)).changedTiles(kept).empty());
    const TileGrid eroded = MaskOps::growSync(square(PixelRect(250, 250, 20, 20)), -3);
    EXPECT_EQ(MaskOps::exactBoundsSync(eroded, PixelRect(0, 0, 1000, 1000)), PixelRect(253, 253, 14, 14));
}

TEST(MaskOps, FeatheringSpreadsOnlyAsFarAsItsKernelAndKeepsTheInterior)
{
    const TileGrid kept = dot(3, 3);
    EXPECT_TRUE(runSync(MaskOps::feather(kept, 0)).changedTiles(kept).empty());
    EXPECT_TRUE(runSync(MaskOps::feather(kept, -2)).changedTiles(kept).empty());
    EXPECT_TRUE(runSync(MaskOps::feather(kept, NAN)).changedTiles(kept).empty());
    // Radius 2.56: σ = 1, a kernel of 7 weights reaching 3 pixels.
    const TileGrid spread = MaskOps::featherSync(dot(400, 400), 2.56);
    EXPECT_EQ(MaskOps::exactBoundsSync(spread, PixelRect(0, 0, 1000, 1000)), PixelRect(397, 397, 7, 7));
    EXPECT_NEAR(spread.value(400, 400), 1.0 / (2 * M_PI), 2e-3);
    const TileGrid feathered = MaskOps::featherSync(square(PixelRect(200, 200, 300, 300)), 8);
    EXPECT_EQ(feathered.value(350, 350), 1.0f);
    EXPECT_EQ(feathered.value(220, 350), 1.0f);
    EXPECT_NEAR(feathered.value(200, 350) + feathered.value(199, 350), 1.0f, 2e-3f);
    EXPECT_GT(feathered.value(195, 350), 0);
}

// Feathering only within a rectangle: inside it the values of the whole
// feather bit for bit (tile-aligned or cutting tiles, reading the grid beyond
// it), outside it the grid's own values; a rectangle clear of the reach
// leaves the grid as it was.
TEST(MaskOps, FeatheringWithinARectangleKeepsTheWholeFeatherThereAndTheGridElsewhere)
{
    const TileGrid grid = square(PixelRect(230, 240, 300, 290));
    const TileGrid whole = MaskOps::featherSync(grid, 10);
    const PixelRect around(200, 200, 380, 380);
    for (const PixelRect within : {PixelRect(0, 0, 512, 512), PixelRect(221, 235, 301, 250), PixelRect(500, 100, 20, 500)}) {
        const TileGrid part = runSync(MaskOps::feather(grid, 10, within));
        const MaskBuffer got = part.readMask(around), all = whole.readMask(around), own = grid.readMask(around);
        for (std::int64_t y = around.y; y < around.maxY(); ++y)
            for (std::int64_t x = around.x; x < around.maxX(); ++x) {
                const std::size_t i = std::size_t((y - around.y) * around.width + (x - around.x));
                ASSERT_EQ(got.values[i], within.contains(x, y) ? all.values[i] : own.values[i])
                    << "within " << within.x << ", " << within.y << ": pixel " << x << ", " << y;
            }
    }
    EXPECT_TRUE(MaskOps::featherSync(grid, 10, PixelRect(2000, 2000, 50, 50)).changedTiles(grid).empty());
}

TEST(MaskOps, ExactBoundsSeeValuesNotTiles)
{
    const PixelRect clip(0, 0, 600, 600);
    EXPECT_EQ(runSync(MaskOps::exactBounds(TileGrid::mask(0), clip)), std::nullopt);
    EXPECT_EQ(MaskOps::exactBoundsSync(TileGrid::mask(1), PixelRect(5, 5, 10, 10)), PixelRect(5, 5, 10, 10));
    TileGrid grid = TileGrid::mask(0);
    grid.setEntry(TileCoord(0, 0), TileRef::solid({0, 0, 0, 0}));
    grid.setEntry(TileCoord(1, 1), TileRef::solid({0.5f, 0, 0, 0}));
    EXPECT_EQ(MaskOps::exactBoundsSync(grid, clip), PixelRect(256, 256, 256, 256));
    EXPECT_EQ(MaskOps::exactBoundsSync(grid, PixelRect(300, 0, 10, 600)), PixelRect(300, 256, 10, 256));
    EXPECT_EQ(MaskOps::boundsOfNonZero(MaskBuffer{PixelRect(10, 20, 3, 2), {0, NAN, 0, 0, 0.1f, 0}}),
              PixelRect(11, 21, 1, 1));
}

TEST(MaskOps, FillingAPathClipsToTheCanvas)
{
    QPainterPath outside;
    outside.addRect(-50, -50, 20, 20);
    const TileGrid none = runSync(MaskOps::fill(outside, true, PixelSize{100, 100}));
    EXPECT_TRUE(none.tiles().empty());
    EXPECT_EQ(none.fill()[0], 0);

    QPainterPath edge;
    edge.addRect(80, 10, 40, 20);
    const TileGrid filled = runSync(MaskOps::fill(edge, false, PixelSize{100, 100}));
    EXPECT_EQ(MaskOps::exactBoundsSync(filled, PixelRect(0, 0, 1000, 1000)), PixelRect(80, 10, 20, 20));
    EXPECT_EQ(filled.value(90, 20), 1);

    // A shape spanning many tiles is rasterised piece by piece without seams.
    QPainterPath disc;
    disc.addEllipse(QPointF(700, 600), 500, 400);
    const TileGrid big = MaskOps::fillSync(disc, true, PixelSize{2000, 2000});
    EXPECT_EQ(big.value(700, 600), 1);
    EXPECT_EQ(big.value(256, 600), 1);
    EXPECT_EQ(big.value(512, 512), 1);
    EXPECT_EQ(big.value(1250, 600), 0);
    const auto bounds = MaskOps::exactBoundsSync(big, PixelRect(0, 0, 2000, 2000));
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(double(bounds->x), 200, 1);
    EXPECT_NEAR(double(bounds->width), 1000, 2);
}

TEST(MaskOps, AntiAliasedFillKeepsTheCoverageExact)
{
    // Each case: a path, a pixel and the exact share of it the path covers.
    struct Case {
        const char* name;
        QPainterPath path;
        std::int64_t x, y;
        float covered;
    };
    auto rect = [](double x, double y, double w, double h) {
        QPainterPath p;
        p.addRect(x, y, w, h);
        return p;
    };
    auto triangle = [] {
        QPainterPath p;  // the lower-left half of the pixel (4, 4)
        p.moveTo(4, 4);
        p.lineTo(5, 5);
        p.lineTo(4, 5);
        p.closeSubpath();
        return p;
    };
    auto twice = [&] {
        QPainterPath p = rect(2, 2, 5, 5);
        p.addPath(rect(2, 2, 5, 5));  // winding 2 still covers once
        return p;
    };
    const std::vector<Case> cases = {
        {"left half", rect(10.5, 10, 20, 20), 10, 15, 0.5f},
        {"inside", rect(10.5, 10, 20, 20), 11, 15, 1.0f},
        {"top quarter", rect(10, 10.75, 20, 20), 15, 10, 0.25f},
        {"corner", rect(10.5, 10.5, 20, 20), 10, 10, 0.25f},
        {"diagonal", triangle(), 4, 4, 0.5f},
        {"doubled", twice(), 3, 4, 1.0f},
        {"across a tile border", rect(255.5, 40, 10, 10), 255, 45, 0.5f},
        {"starting left of the canvas", rect(-30, 40, 30.25, 10), 0, 45, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TileGrid mask = MaskOps::fillSync(c.path, true, PixelSize{600, 600});
        EXPECT_EQ(mask.value(c.x, c.y), c.covered);
    }
    // The coverage of a disc adds up to its area.
    QPainterPath disc;
    disc.addEllipse(QPointF(300.3, 200.7), 120, 80);
    const TileGrid mask = MaskOps::fillSync(disc, true, PixelSize{600, 600});
    const MaskBuffer values = mask.readMask(PixelRect(0, 0, 600, 600));
    double area = 0;
    for (const float v : values.values) area += v;
    double polygonArea = 0;  // of the outline as it is filled, curves flattened
    for (const QPolygonF& polygon : disc.toSubpathPolygons())
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF& p = polygon[i];
            const QPointF& q = polygon[(i + 1) % polygon.size()];
            polygonArea += (p.x() * q.y() - q.x() * p.y()) / 2;
        }
    EXPECT_NEAR(area, std::abs(polygonArea), 0.3) << "half floats round each edge pixel";
    EXPECT_NEAR(area, std::numbers::pi * 120 * 80, 80) << "flattening the curves takes a sliver";
}

TEST(MaskOps, ContoursTraceOutlinesThroughEdgeMidpoints)
{
    const std::vector<MaskOps::Polyline> lines = MaskOps::contourLines(dot(5, 5), 1, PixelRect(3, 3, 5, 5), false);
    ASSERT_EQ(lines.size(), 1u);
    const MaskOps::Polyline& diamond = lines[0];
    ASSERT_EQ(diamond.size(), 5u);
    EXPECT_EQ(diamond.front(), diamond.back());
    for (const PointF& p : diamond) EXPECT_EQ(std::fabs(p.x - 5.5) + std::fabs(p.y - 5.5), 0.5);
    // Clockwise on screen (y down): the signed area is positive.
    double area = 0;
    for (std::size_t i = 0; i + 1 < diamond.size(); ++i)
        area += diamond[i].x * diamond[i + 1].y - diamond[i + 1].x * diamond[i].y;
    EXPECT_GT(area, 0);

    // An area touching the clip closes along the clip's border.
    const std::vector<MaskOps::Polyline> clipped
        = MaskOps::contourLines(TileGrid::mask(1), 1, PixelRect(0, 0, 4, 3), true);
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_EQ(clipped[0].front(), clipped[0].back());
    EXPECT_TRUE(MaskOps::contourLines(dot(1, 1), 1, PixelRect(0, 0, 0, 3), true).empty());
    // A scale below 0.01 counts as 0.01: 1000 pixels give 10 samples.
    const auto coarse = MaskOps::contourLines(square(PixelRect(0, 0, 1000, 1000)), 0.001, PixelRect(0, 0, 1000, 1000), true);
    ASSERT_EQ(coarse.size(), 1u);
    EXPECT_EQ(coarse[0].size(), 41u);

    const QPainterPath outline = runSync(MaskOps::contour(dot(5, 5), 1));
    EXPECT_EQ(outline.elementCount(), 5);
    EXPECT_TRUE(runSync(MaskOps::contour(TileGrid::mask(0), 1)).isEmpty());
}
