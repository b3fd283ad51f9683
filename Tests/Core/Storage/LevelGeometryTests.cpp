#include "Core/Storage/LevelGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tavrin::core;

TEST(LevelGeometry, DisplayLevelFollowsZoomAndKeepsPowersOfTwoOnTheirLevel)
{
    struct Case {
        double zoom;
        int level;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {0, 0},     {-1, 0},   {inf, 0},   {-inf, 0},   {std::nan(""), 0}, {1, 0},   {2, 0},
        {0.5, 1},   {0.3, 1},  {0.25, 2},  {0.125, 3},  {0.0625, 4},       {0.05, 4}, {0.01, 4},
        {1e-300, 4}, {0.99, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LevelGeometry::displayLevel(c.zoom), c.level) << "zoom " << c.zoom;
}

TEST(LevelGeometry, DisplayCoordShiftsArithmetically)
{
    EXPECT_EQ(LevelGeometry::displayCoord({5, 7}, 1), TileCoord(2, 3));
    EXPECT_EQ(LevelGeometry::displayCoord({-1, -3}, 1), TileCoord(-1, -2));
    EXPECT_EQ(LevelGeometry::displayCoord({-17, 16}, 4), TileCoord(-2, 1));
    EXPECT_EQ(LevelGeometry::displayCoord({3, -2}, 0), TileCoord(3, -2));
    EXPECT_EQ(LevelGeometry::displayCoord({3, -2}, -2), TileCoord(12, -8));
    // Out-of-contract levels stay defined.
    EXPECT_EQ(LevelGeometry::displayCoord({-5, 5}, 40), TileCoord(-1, 0));
}

TEST(LevelGeometry, LevelRectEnclosesWithFloorAndCeiling)
{
    struct Case {
        PixelRect document;
        int level;
        PixelRect level_;
    };
    const std::vector<Case> cases = {
        {{-1, -1, 3, 3}, 1, {-1, -1, 2, 2}},
        {{-1, -1, 3, 3}, 0, {-1, -1, 3, 3}},
        {{0, 0, 1001, 10}, 2, {0, 0, 251, 3}},
        {{5, 6, 0, 4}, 2, {5, 6, 0, 4}},     // empty: unchanged
        {{-9, 8, 16, 1}, 3, {-2, 1, 3, 1}},
        {{1, 1, 2, 2}, 63, {0, 0, 1, 1}},
        {{-1, 0, 1, 1}, 200, {-1, 0, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelGeometry::levelRect(c.document, c.level), c.level_)
            << c.document.x << "," << c.document.y << " level " << c.level;
}

TEST(LevelGeometry, DocumentRectMultipliesEveryField)
{
    EXPECT_EQ(LevelGeometry::documentRect({3, 4, 5, 6}, 2), PixelRect(12, 16, 20, 24));
    EXPECT_EQ(LevelGeometry::documentRect({3, 4, 5, 6}, 0), PixelRect(3, 4, 5, 6));
    EXPECT_EQ(LevelGeometry::documentRect({-3, 4, 5, 6}, -1), PixelRect(-3, 4, 5, 6));
    const auto big = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(LevelGeometry::documentRect({-(big / 2), 0, big / 2, 1}, 4).x, std::numeric_limits<std::int64_t>::min());
}

TEST(LevelGeometry, CanvasHeightRoundsUp)
{
    EXPECT_EQ(LevelGeometry::canvasHeight(1001, 2), 251);
    EXPECT_EQ(LevelGeometry::canvasHeight(1000, 3), 125);
    EXPECT_EQ(LevelGeometry::canvasHeight(1000, 0), 1000);
    EXPECT_EQ(LevelGeometry::canvasHeight(-5, 1), -2);
    EXPECT_EQ(LevelGeometry::canvasHeight(7, 63), 1);
    EXPECT_EQ(LevelGeometry::canvasHeight(0, 63), 0);
}

TEST(LevelGeometry, CanvasRectIsLevelRectOfCanvas)
{
    const PixelSize canvas{1001, 517};
    EXPECT_EQ(LevelGeometry::canvasRect(canvas, 2), PixelRect(0, 0, 251, 130));
    EXPECT_EQ(LevelGeometry::canvasRect(canvas, 0), PixelRect(0, 0, 1001, 517));
}

TEST(LevelGeometry, TileCoordsListsTouchedSquaresRowByRow)
{
    EXPECT_EQ(LevelGeometry::tileCoords({0, 0, 129, 1}, 128), (std::vector<TileCoord>{{0, 0}, {1, 0}}));
    EXPECT_EQ(LevelGeometry::tileCoords({-1, -1, 2, 2}, 64),
              (std::vector<TileCoord>{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}));
    EXPECT_TRUE(LevelGeometry::tileCoords({0, 0, 0, 5}, 64).empty());
    EXPECT_TRUE(LevelGeometry::tileCoords({0, 0, 5, 5}, 0).empty());
    const auto coords = LevelGeometry::tileCoords({std::int64_t(1) << 40, 0, 1, 1}, 16);
    ASSERT_EQ(coords.size(), 1u);
    EXPECT_EQ(coords[0].x, std::numeric_limits<std::int32_t>::max());
}

TEST(LevelGeometry, LevelTransformActsOnLevelPixels)
{
    EXPECT_EQ(LevelGeometry::levelTransform(AffineTransform::translation(8, 0), 2), AffineTransform::translation(2, 0));
    const AffineTransform rotation = AffineTransform::rotation(0.3);
    EXPECT_EQ(LevelGeometry::levelTransform(rotation, 0), rotation);
    const AffineTransform t = LevelGeometry::levelTransform(rotation.concatenating(AffineTransform::translation(4, -8)), 2);
    const PointF p = t.apply(PointF{1, 1});
    const PointF expected = rotation.concatenating(AffineTransform::translation(4, -8)).apply(PointF{4, 4});
    EXPECT_NEAR(p.x, expected.x / 4, 1e-12);
    EXPECT_NEAR(p.y, expected.y / 4, 1e-12);
}

TEST(LevelGeometry, DocumentToLevelEngineSpaceKeepsCanvasTopEdge)
{
    EXPECT_TRUE(LevelGeometry::documentToLevelEngine(1001, 0).isIdentity());
    const AffineTransform t = LevelGeometry::documentToLevelEngine(1001, 2);
    // The canvas's top edge (y = H in engine space) lands on the rounded-up level height.
    EXPECT_DOUBLE_EQ(t.apply(PointF{0, 1001}).y, 251);
    EXPECT_DOUBLE_EQ(t.apply(PointF{8, 1001 - 4}).x, 2);
    EXPECT_DOUBLE_EQ(t.apply(PointF{8, 1001 - 4}).y, 250);
}
