// Text geometry: where point text sits, how lines, leading and tracking
// measure, paragraph boxes and overflow, ink bounds and box corners.
#include "Features/Text/Engine/FontCatalog.h"
#include "Features/Text/Engine/TextLayoutEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::text;

namespace {
TextLayerModel layoutModel(std::string text, double size = 40)
{
    TextLayerModel m;
    m.text = std::move(text);
    m.font = {"LiberationSans", "Liberation Sans", "Regular"};
    m.size = size;
    return m;
}
} // namespace

TEST(TextLayoutEngine, PointTextSitsOnItsFirstBaselineAtTheAlignmentEdge)
{
    TextLayerModel m = layoutModel("Hello world");
    for (auto [alignment, factor] : {std::pair{TextLayerModel::Alignment::left, 0.0},
                                     {TextLayerModel::Alignment::center, 0.5},
                                     {TextLayerModel::Alignment::right, 1.0}}) {
        m.alignment = alignment;
        const TextGeometry g = TextLayoutEngine::geometry(m, false);
        EXPECT_DOUBLE_EQ(g.box.x, -g.box.width * factor);
        EXPECT_LT(g.box.y, -20);  // the top lies an ascent above the baseline
        EXPECT_GT(g.box.y, -48);
        EXPECT_EQ(g.box.height, 48);
        EXPECT_FALSE(g.usesSubstituteFont);
    }
}

TEST(TextLayoutEngine, PointBoxIsOneWiderThanTheCeilingOfTheLaidOutWidth)
{
    const TextGeometry one = TextLayoutEngine::geometry(layoutModel("i"), false);
    const TextGeometry two = TextLayoutEngine::geometry(layoutModel("ii"), false);
    EXPECT_EQ(one.box.width, std::floor(one.box.width));
    // "i" in Liberation Sans at 40 is 8.89 wide: ceil 9, plus 1.
    EXPECT_EQ(one.box.width, 10);
    EXPECT_EQ(two.box.width, 19);  // 17.78 → 18 + 1
    const TextGeometry empty = TextLayoutEngine::geometry(layoutModel(""), false);
    EXPECT_EQ(empty.box.width, 1);
    EXPECT_EQ(empty.box.height, 48);
    // A text beginning with a line break still has its baseline one line down from the top.
    const TextGeometry broken = TextLayoutEngine::geometry(layoutModel("\nX"), false);
    EXPECT_EQ(broken.box.y, TextLayoutEngine::geometry(layoutModel("X"), false).box.y);
    EXPECT_EQ(broken.box.height, 96);
}

TEST(TextLayoutEngine, LeadingFixesTheHeightOfEveryLine)
{
    TextLayerModel m = layoutModel("one\ntwo\nthree");
    EXPECT_EQ(TextLayoutEngine::geometry(m, false).box.height, 144);
    m.leading = 10;
    EXPECT_EQ(TextLayoutEngine::geometry(m, false).box.height, 30);
    m.text = "one\r\ntwo";  // one break, not two
    m.leading.reset();
    EXPECT_EQ(TextLayoutEngine::geometry(m, false).box.height, 96);
}

TEST(TextLayoutEngine, TrackingAddsItsShareOfTheSizeAfterEachCharacter)
{
    TextLayerModel m = layoutModel("AVAVAVAVAV", 20);
    const double plain = TextLayoutEngine::geometry(m, false).box.width;
    m.tracking = 100;
    const double tracked = TextLayoutEngine::geometry(m, false).box.width;
    EXPECT_NEAR(tracked - plain, 20, 1.0);  // 10 characters × 2 units, within the ceiling
}

TEST(TextLayoutEngine, FractionalSizesMeasureInProportion)
{
    const double at40 = TextLayoutEngine::geometry(layoutModel("mmmmmmmmmm", 40), false).box.width;
    const double at40half = TextLayoutEngine::geometry(layoutModel("mmmmmmmmmm", 40.5), false).box.width;
    EXPECT_NEAR(at40half - 1, (at40 - 1) * 40.5 / 40, 1.01);
}

TEST(TextLayoutEngine, ParagraphBoxAndOverflow)
{
    TextLayerModel m = layoutModel("many words that will never fit into a tiny box at all");
    m.kind = TextLayerModel::Kind::paragraph;
    const TextGeometry none = TextLayoutEngine::geometry(m, true);
    EXPECT_EQ(none.box, (core::RectF{0, 0, 1, 1}));
    m.boxWidth = 200;
    m.boxHeight = 100;
    EXPECT_TRUE(TextLayoutEngine::geometry(m, true).overflow);
    EXPECT_FALSE(TextLayoutEngine::geometry(m, false).overflow);
    m.boxHeight = 2000;
    EXPECT_FALSE(TextLayoutEngine::geometry(m, true).overflow);
    EXPECT_EQ(TextLayoutEngine::geometry(m, true).box, (core::RectF{0, 0, 200, 2000}));
}

TEST(TextLayoutEngine, InkBoundsAreTheBoxGrownByAFixedMargin)
{
    TextLayerModel m = layoutModel("W", 100);
    const TextGeometry g = TextLayoutEngine::geometry(m, false);
    EXPECT_EQ(TextLayoutEngine::inkBounds(m), g.box.insetBy(-127, -127));
    m.text = "  \n\t \u2028";
    EXPECT_TRUE(TextLayoutEngine::inkBounds(m).isNull());
}

TEST(TextLayoutEngine, BoxCornersFollowTheTransformInBoxOrder)
{
    TextLayerModel m = layoutModel("Hi");
    const TextGeometry g = TextLayoutEngine::geometry(m, false);
    m.transform = ContentMatrix(0, 1, -1, 0, 0, 0);  // 90 degrees
    const auto corners = TextLayoutEngine::boxCorners(m, &g);
    EXPECT_EQ(corners[0], (core::PointF{-g.box.minY(), g.box.minX()}));
    EXPECT_EQ(corners[1], (core::PointF{-g.box.minY(), g.box.maxX()}));
    EXPECT_EQ(corners[2], (core::PointF{-g.box.maxY(), g.box.maxX()}));
}
