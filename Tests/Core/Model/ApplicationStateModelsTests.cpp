#include "Core/Model/ColorState.h"
#include "Core/Model/CursorModel.h"
#include "Core/Model/ViewportModel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin::core;

namespace {

RGBAColor grey(float v) { return {v, v, v, 1}; }

} // namespace

// ---------------------------------------------------------------- colours

TEST(ColorState, NoteUsedMovesAKnownColourToTheFrontAndKeepsTwelve)
{
    ColorState colors;
    for (int i = 0; i < 3; ++i) colors.noteUsed(grey(i / 10.0f));
    ASSERT_EQ(colors.recent().size(), 3u);
    EXPECT_EQ(colors.recent()[2], grey(0));
    colors.noteUsed(grey(0));
    EXPECT_EQ(colors.recent(), (std::vector<RGBAColor>{grey(0), grey(0.2f), grey(0.1f)}));

    ColorState full;
    for (int i = 0; i < 13; ++i) full.noteUsed(grey(i / 20.0f));
    ASSERT_EQ(full.recent().size(), ColorState::maximumRecent);
    EXPECT_EQ(full.recent().front(), grey(12 / 20.0f));
    EXPECT_EQ(full.recent().back(), grey(1 / 20.0f)); // the oldest was pushed out
}

TEST(ColorState, SwapTwiceRestoresAndResetGivesBlackAndWhite)
{
    ColorState colors;
    colors.setForeground({1, 0, 0, 1});
    int foregroundChanges = 0, backgroundChanges = 0;
    auto a = colors.foregroundProperty().observe([&] { ++foregroundChanges; });
    auto b = colors.backgroundProperty().observe([&] { ++backgroundChanges; });
    colors.swap();
    EXPECT_EQ(colors.foreground(), RGBAColor::white);
    EXPECT_EQ(colors.background(), (RGBAColor{1, 0, 0, 1}));
    colors.swap();
    EXPECT_EQ(colors.foreground(), (RGBAColor{1, 0, 0, 1}));
    EXPECT_EQ(foregroundChanges, 2);
    EXPECT_EQ(backgroundChanges, 2);
    colors.reset();
    EXPECT_EQ(colors.foreground(), RGBAColor::black);
    EXPECT_EQ(colors.background(), RGBAColor::white);
    foregroundChanges = 0;
    colors.setForeground(RGBAColor::black);
    EXPECT_EQ(foregroundChanges, 0);
}

// ---------------------------------------------------------------- viewport

TEST(ViewportModel, ZoomIsClampedAndTheAnchorStaysPut)
{
    ViewportModel viewport;
    viewport.configure({800, 600}, 2, {0, 0});
    viewport.pan({37, -12});
    const PointF before = viewport.documentPoint({0, 0});
    viewport.setZoom(0, PointF{0, 0});
    EXPECT_DOUBLE_EQ(viewport.zoom(), 0.01);
    viewport.setZoom(100, PointF{0, 0});
    EXPECT_DOUBLE_EQ(viewport.zoom(), 32);
    viewport.setZoom(3, PointF{0, 0});
    const PointF after = viewport.documentPoint({0, 0});
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}

TEST(ViewportModel, ZoomStepsFollowTheTable)
{
    struct Case {
        double from;
        bool in;
        double to;
    };
    const Case cases[] = {{1, true, 2},         {1, false, 0.6667},   {0.7, true, 1},   {0.7, false, 0.6667},
                          {32, true, 32},       {0.01, false, 0.01},  {0.6667, true, 1}, {2, false, 1},
                          {0.0833, true, 0.125}, {16.5, true, 32}};
    for (const Case& c : cases) {
        ViewportModel viewport;
        viewport.setZoom(c.from);
        viewport.zoomStep(c.in);
        EXPECT_DOUBLE_EQ(viewport.zoom(), c.to) << c.from << (c.in ? " in" : " out");
    }
}

TEST(ViewportModel, PixelExactZooms)
{
    for (double zoom : {1.0, 2.0, 3.0, 0.5, 0.25, 0.0625, 32.0})
        EXPECT_TRUE(ViewportModel::isPixelExact(zoom)) << zoom;
    for (double zoom : {0.3333, 0.6667, 0.75, 1.5, 0.0, -1.0, -0.5, 1.0 / 32, std::nan(""), double(INFINITY)})
        EXPECT_FALSE(ViewportModel::isPixelExact(zoom)) << zoom;
}

TEST(ViewportModel, OriginSnapsToDevicePixelsAtPixelExactZooms)
{
    ViewportModel viewport;
    viewport.setBackingScale(2);
    viewport.setZoom(0.5, PointF{0, 0});
    viewport.pan({10.3, 7.75});
    EXPECT_DOUBLE_EQ(viewport.origin().x, 10.5);
    EXPECT_DOUBLE_EQ(viewport.origin().y, 8.0);

    ViewportModel unsnapped;
    unsnapped.setZoom(0.6667, PointF{0, 0});
    unsnapped.pan({10.3, 7.75});
    EXPECT_DOUBLE_EQ(unsnapped.origin().x, 10.3);
    EXPECT_DOUBLE_EQ(unsnapped.origin().y, 7.75);
}

TEST(ViewportModel, FirstFitNeverEnlargesAndCentresTheCanvas)
{
    ViewportModel small;
    small.configure({1000, 800}, 2, {500, 400});
    EXPECT_DOUBLE_EQ(small.zoom(), 1);
    const PointF centre = small.documentPoint({500, 400});
    EXPECT_NEAR(centre.x, 250, 1e-9);
    EXPECT_NEAR(centre.y, 200, 1e-9);

    ViewportModel large;
    large.configure({1000, 800}, 2, {6000, 4000});
    EXPECT_NEAR(large.zoom(), 952.0 / 6000 * 2, 1e-12);
    const PointF middle = large.documentPoint({500, 400});
    EXPECT_NEAR(middle.x, 3000, 1e-6);
    EXPECT_NEAR(middle.y, 2000, 1e-6);
    const RectF visible = large.visibleDocumentRect();
    EXPECT_NEAR(visible.x + visible.width / 2, 3000, 1e-6);
}

TEST(ViewportModel, ResizingKeepsTheMiddleAndANewCanvasIsCentred)
{
    ViewportModel viewport;
    viewport.configure({1000, 800}, 2, {6000, 4000});
    viewport.center({1000, 700});
    viewport.configure({600, 500}, 2, {6000, 4000});
    const PointF middle = viewport.documentPoint({300, 250});
    EXPECT_NEAR(middle.x, 1000, 1e-6);
    EXPECT_NEAR(middle.y, 700, 1e-6);
    const double zoom = viewport.zoom();
    viewport.configure({600, 500}, 2, {3000, 1000});
    EXPECT_DOUBLE_EQ(viewport.zoom(), zoom);
    const PointF centred = viewport.documentPoint({300, 250});
    EXPECT_NEAR(centred.x, 1500, 1e-6);
    EXPECT_NEAR(centred.y, 500, 1e-6);
}

TEST(ViewportModel, FitWithoutSizesDoesNothingAndScaleStaysAtLeastOne)
{
    ViewportModel viewport;
    int changes = 0;
    viewport.onChange = [&] { ++changes; };
    viewport.fitOnScreen();
    EXPECT_EQ(changes, 0);
    EXPECT_DOUBLE_EQ(viewport.zoom(), 1);
    viewport.configure({0, 0}, 0.5, {100, 100});
    EXPECT_DOUBLE_EQ(viewport.backingScale(), 1);
    viewport.configure({10, 10}, std::nan(""), {100, 100});
    EXPECT_DOUBLE_EQ(viewport.backingScale(), 1);
    EXPECT_TRUE(std::isfinite(viewport.visibleDocumentRect().width));
}

// ---------------------------------------------------------------- cursor

TEST(CursorModel, UpdatesAreThrottledUnlessForcedOrLeaving)
{
    CursorModel cursor;
    double now = 100;
    cursor.clock = [&] { return now; };
    int locationChanges = 0;
    auto subscription = cursor.documentLocationProperty().observe([&] { ++locationChanges; });

    cursor.update(PointF{1, 1}, RGBAColor::white);
    now += 0.05;
    cursor.update(PointF{2, 2}, RGBAColor::black);
    EXPECT_EQ(cursor.documentLocation(), (PointF{1, 1}));
    EXPECT_EQ(cursor.sampledColor(), RGBAColor::white);
    cursor.update(PointF{3, 3}, std::nullopt, true);
    EXPECT_EQ(cursor.documentLocation(), (PointF{3, 3}));
    EXPECT_EQ(cursor.sampledColor(), std::nullopt);
    cursor.update(std::nullopt, std::nullopt);
    EXPECT_EQ(cursor.documentLocation(), std::nullopt);
    now += 0.2;
    cursor.update(PointF{4, 4}, std::nullopt);
    EXPECT_EQ(cursor.documentLocation(), (PointF{4, 4}));
    now += 0.2;
    cursor.update(PointF{4, 4}, std::nullopt);
    EXPECT_EQ(locationChanges, 4); // the same location again is silent
}
