#include "UI/Widgets/HistogramView.h"

#include <QImage>
#include <gtest/gtest.h>

#include <vector>

using namespace tavrin;
using namespace tavrin::ui;

namespace {

QImage render(HistogramView& view)
{
    view.resize(256, 100);
    QImage image(256, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(HistogramView, PathScalesToThePeakWithoutTheLastBin)
{
    std::vector<std::uint64_t> bins(256, 0);
    bins[10] = 1;
    bins[255] = 9; // never sets the scale; cut off at full height
    const auto path = HistogramView::channelPoints(bins, 255, 100);
    ASSERT_EQ(path.size(), 258u);
    EXPECT_EQ(path[0], QPointF(0, 100));
    EXPECT_EQ(path[11], QPointF(10, 0));
    EXPECT_EQ(path[256], QPointF(255, 0));
    EXPECT_EQ(path[257], QPointF(255, 100));
}

TEST(HistogramView, EdgeCasesOfThePath)
{
    // All zero: every point on the bottom edge.
    std::vector<std::uint64_t> zero(256, 0);
    for (const QPointF& point : HistogramView::channelPoints(zero, 255, 100)) EXPECT_EQ(point.y(), 100);
    // Only the last bin: the divisor is 1 and the last point reaches the top.
    zero[255] = 1000;
    EXPECT_EQ(HistogramView::channelPoints(zero, 255, 100)[256].y(), 0);
    // Fewer bins: the curve ends early and joins the bottom-right corner.
    std::vector<std::uint64_t> few{4, 2, 4};
    const auto shortPath = HistogramView::channelPoints(few, 255, 100);
    ASSERT_EQ(shortPath.size(), 5u);
    EXPECT_EQ(shortPath[2], QPointF(1, 50));
    EXPECT_EQ(shortPath[3], QPointF(2, 0));
    EXPECT_EQ(shortPath[4], QPointF(255, 100));
    // A single bin: the peak is 1.
    std::vector<std::uint64_t> one{3};
    EXPECT_EQ(HistogramView::channelPoints(one, 255, 100)[1].y(), 0);
}

TEST(HistogramView, DrawsOnlyTheChosenChannels)
{
    HistogramView empty(std::nullopt, false);
    EXPECT_EQ(render(empty).pixel(128, 99), 0u); // transparent

    core::Histogram histogram;
    histogram.luminance.fill(5);
    HistogramView luminance(histogram, false);
    EXPECT_GT(qAlpha(render(luminance).pixel(128, 50)), 0);
    HistogramView colours(histogram, true); // only luminance has counts
    EXPECT_EQ(qAlpha(render(colours).pixel(128, 50)), 0);
    histogram.red.fill(5);
    colours.setHistogram(histogram);
    const QRgb red = render(colours).pixel(128, 50);
    EXPECT_GT(qRed(red), 0);
    EXPECT_EQ(qGreen(red), 0);
}
