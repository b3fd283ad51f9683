// The tone channel pop-up and the channel histogram: the pop-up follows its
// binding without writing back, and the histogram's scale and markers keep
// to the drawing area.
#include "Features/Effects/Editors/ChannelControls.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin::effects;

TEST(ChannelPicker, ShowsTheBoundChannelWithoutWritingBack)
{
    ToneChannel bound = ToneChannel::rgb;
    int writes = 0;
    ChannelPicker picker([&] { return bound; }, [&](ToneChannel c) { bound = c, ++writes; });
    EXPECT_EQ(picker.popUp()->currentText(), "RGB");
    bound = ToneChannel::blue;
    picker.refresh();
    EXPECT_EQ(picker.popUp()->currentText(), "Blue");
    EXPECT_EQ(writes, 0);
}

TEST(ChannelPicker, ChoosingWritesOnlyAChange)
{
    ToneChannel bound = ToneChannel::red;
    int writes = 0;
    ChannelPicker picker([&] { return bound; }, [&](ToneChannel c) { bound = c, ++writes; });
    Q_EMIT picker.popUp()->activated(1); // Red again
    EXPECT_EQ(writes, 0);
    Q_EMIT picker.popUp()->activated(2);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(bound, ToneChannel::green);
    Q_EMIT picker.popUp()->activated(-1); // nothing chosen
    EXPECT_EQ(writes, 1);
}

TEST(ChannelHistogramView, EndBinsAloneReachTheTop)
{
    std::vector<std::uint64_t> bins(256, 0);
    bins.front() = 500;
    bins.back() = 9;
    const auto points = ChannelHistogramView::silhouette(bins, 255, 90);
    ASSERT_EQ(points.size(), 258u);
    EXPECT_DOUBLE_EQ(points[1].y(), 0);
    EXPECT_DOUBLE_EQ(points[256].y(), 0);
    EXPECT_DOUBLE_EQ(points[128].y(), 90);
}

TEST(ChannelHistogramView, InteriorPeakSetsTheScaleAndEndsAreCut)
{
    const std::vector<std::uint64_t> bins{1000, 10, 5, 20, 0};
    const auto points = ChannelHistogramView::silhouette(bins, 100, 80);
    ASSERT_EQ(points.size(), 7u);
    EXPECT_EQ(points.front(), QPointF(0, 80));
    EXPECT_EQ(points.back(), QPointF(100, 80));
    EXPECT_DOUBLE_EQ(points[1].y(), 0);  // 1000 above the peak of 20: cut
    EXPECT_DOUBLE_EQ(points[2].y(), 40); // half the peak
    EXPECT_DOUBLE_EQ(points[3].x(), 50);
    EXPECT_DOUBLE_EQ(points[4].y(), 0);
}

TEST(ChannelHistogramView, TwoBinsRunFromEdgeToEdgeAndFewerDrawNothing)
{
    const std::vector<std::uint64_t> two{0, 1};
    const auto points = ChannelHistogramView::silhouette(two, 50, 10);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[1], QPointF(0, 10));
    EXPECT_EQ(points[2], QPointF(50, 0));
    EXPECT_TRUE(ChannelHistogramView::silhouette(std::vector<std::uint64_t>{7}, 50, 10).empty());
    EXPECT_TRUE(ChannelHistogramView::silhouette({}, 50, 10).empty());
}

TEST(ChannelHistogramView, MarkersStayInsideTheWidth)
{
    const struct {
        double marker;
        double x;
    } cases[] = {{-0.2, 0}, {1.5, 200}, {0.5, 100}, {0, 0}, {1, 200}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ChannelHistogramView::markerX(c.marker, 200), c.x) << c.marker;
}
