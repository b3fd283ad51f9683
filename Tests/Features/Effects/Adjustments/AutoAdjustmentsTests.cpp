#include "Features/Effects/Adjustments/AutoAdjustments.h"

#include <gtest/gtest.h>

namespace tavrin::effects {
namespace {

ToneHistogram centredHistogram()
{
    ToneHistogram h;
    h.bins = 256;
    h.isCentered = true;
    h.red = h.green = h.blue = h.luminance = std::vector<double>(256, 0.0);
    return h;
}

TEST(AutoAdjustments, ClipPointsOfCentredHistograms)
{
    std::vector<double> spread(256, 0.0);
    for (int i = 20; i < 220; ++i) spread[std::size_t(i)] = 5;
    const auto points = AutoAdjustments::clipPoints(spread, 0.001, true);
    ASSERT_TRUE(points);
    EXPECT_NEAR(points->first * 255, 19.7, 1e-9);
    EXPECT_NEAR(points->second * 255, 219.3, 1e-9);

    std::vector<double> ends(256, 0.0);
    ends[0] = ends[255] = 10;
    EXPECT_EQ(AutoAdjustments::clipPoints(ends, 0.001, true), (std::pair{0.0, 1.0}));

    std::vector<double> single(256, 0.0);
    single[128] = 1000;
    EXPECT_FALSE(AutoAdjustments::clipPoints(single, 0.001, true)) << "closer than 2/255";
    EXPECT_FALSE(AutoAdjustments::clipPoints(std::vector<double>(256, 0.0), 0.001, true));
    EXPECT_FALSE(AutoAdjustments::clipPoints({5.0}, 0.001, true));
}

TEST(AutoAdjustments, KindsOnSpreadAndSingleBinHistograms)
{
    ToneHistogram spread = centredHistogram();
    for (int i = 20; i < 220; ++i) spread.luminance[std::size_t(i)] = 5;
    const LevelsParameters contrast = AutoAdjustments::parameters(AutoAdjustments::Kind::contrast, spread);
    EXPECT_NEAR(contrast.master.inputBlack, 19.7, 1e-9);
    EXPECT_NEAR(contrast.master.inputWhite, 219.3, 1e-9);
    EXPECT_EQ(contrast.red, LevelsChannel());

    ToneHistogram single = centredHistogram();
    single.red[128] = single.green[128] = single.blue[128] = single.luminance[128] = 1000;
    EXPECT_EQ(AutoAdjustments::parameters(AutoAdjustments::Kind::tone, single), LevelsParameters());
    EXPECT_EQ(AutoAdjustments::parameters(AutoAdjustments::Kind::contrast, single), LevelsParameters());
    EXPECT_EQ(AutoAdjustments::parameters(AutoAdjustments::Kind::color, single), LevelsParameters())
        << "equal means give gamma exactly 1";

    // Without counts every mean is the neutral 0.5 and the search ends at its lower bound.
    const LevelsParameters empty = AutoAdjustments::parameters(AutoAdjustments::Kind::color, centredHistogram());
    EXPECT_EQ(empty.red.gamma, 0.1);
    EXPECT_EQ(empty.blue.gamma, 0.1);
    EXPECT_EQ(AutoAdjustments::title(AutoAdjustments::Kind::color).resolved(), "Auto Color");
}

TEST(AutoAdjustments, AutoColorBalancesAFlatColour)
{
    ToneHistogram flat = centredHistogram();
    flat.red[200] = flat.green[50] = flat.blue[128] = 100;
    const LevelsParameters p = AutoAdjustments::parameters(AutoAdjustments::Kind::color, flat);
    EXPECT_EQ(p.red.gamma, 0.34);
    EXPECT_EQ(p.green.gamma, 2.31);
    EXPECT_EQ(p.blue.gamma, 0.98);
    EXPECT_EQ(p.red.inputBlack, 0);
    EXPECT_EQ(p.red.inputWhite, 255);
}

TEST(AutoAdjustments, GammaSearchBounds)
{
    std::vector<double> mid(256, 0.0);
    mid[64] = mid[191] = 1;
    EXPECT_EQ(AutoAdjustments::gamma(0.5, mid, true, LevelsChannel(), 40), 1);
    std::vector<double> dark(256, 0.0);
    dark[10] = 1;
    EXPECT_EQ(AutoAdjustments::gamma(0.99, dark, true, LevelsChannel(), 40), 9.99);
    EXPECT_EQ(AutoAdjustments::gamma(1e-20, dark, true, LevelsChannel(), 40), 0.1);
    // 10/255 raised to 1/0.35 is 0.0001.
    EXPECT_EQ(AutoAdjustments::gamma(0.0001, dark, true, LevelsChannel(), 40), 0.35);
    std::vector<double> grey(256, 0.0);
    grey[64] = 1;
    EXPECT_EQ(AutoAdjustments::gamma(0.5, grey, true, LevelsChannel(), 0), 5.05);
}

TEST(AutoAdjustments, PixelHistogramSkipsTransparentPixelsAndClampsColour)
{
    const std::vector<float> pixels{
        0.5f, 0.5f, 0.5f, 0.00005f, // not counted
        2.0f, 0.5f, 0.0f, 1.0f,     // red above 1 goes to the top bin
    };
    const ToneHistogram h(pixels, 4096);
    EXPECT_FALSE(h.isCentered);
    double total = 0;
    for (double c : h.red) total += c;
    EXPECT_EQ(total, 1);
    EXPECT_EQ(h.red[4095], 1);
    EXPECT_EQ(h.green[2048], 1);
    EXPECT_EQ(h.blue[0], 1);
    // Luma of (1, 0.5, 0): 0.299 + 0.2935.
    EXPECT_EQ(h.luminance[std::size_t((0.299f + 0.5f * 0.587f) * 4096)], 1);

    core::Histogram core;
    core.red[3] = 7;
    const ToneHistogram fromCore(core);
    EXPECT_EQ(fromCore.bins, 256);
    EXPECT_TRUE(fromCore.isCentered);
    EXPECT_EQ(fromCore.red[3], 7);
}

} // namespace
} // namespace tavrin::effects
