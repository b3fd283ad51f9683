#include "Features/Effects/Adjustments/PosterizeThreshold.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tavrin::effects {
namespace {

float posterized(double levels, float v) { return PosterizeAdjustment().transfer({levels})({v, v, v})[0]; }

TEST(PosterizeThreshold, PosterizeCutsEachChannelIntoEqualBins)
{
    struct Case {
        double levels;
        float in, out;
    };
    const Case cases[] = {
        {2, 0.49f, 0},        {2, 0.5f, 1},          {2, 1, 1},           {4, 0.3f, 1.0f / 3},
        {4, 0.74f, 2.0f / 3}, {4, 1, 1},             {4, 0, 0},           {1, 0.6f, 1},
        {0, 0.4f, 0},         {-5, 0.6f, 1},         {2.5, 0.5f, 0.5f},   {3.5, 0.3f, 1.0f / 3},
        {NAN, 0.3f, 1.0f / 3}, {INFINITY, 0.74f, 2.0f / 3}, {300, 1.0f / 255 + 1e-4f, 1.0f / 254},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(posterized(c.levels, c.in), c.out) << c.levels << " at " << c.in;
    // Each channel on its own.
    EXPECT_EQ(PosterizeAdjustment().transfer({2})({0.2f, 0.7f, 2}), (ColorCube::RGB{0, 1, 1}));
}

TEST(PosterizeThreshold, ThresholdLevelIsRoundedAndLimitedWhereUsed)
{
    struct Case {
        double level;
        std::int64_t resolved;
    };
    const Case cases[] = {{128, 128}, {0.4, 1}, {0, 1}, {254.5, 255}, {1000, 255}, {300, 255}, {NAN, 128}, {-INFINITY, 128}};
    for (const Case& c : cases) {
        EXPECT_EQ(ThresholdParameters{c.level}.resolvedLevel(), c.resolved) << c.level;
        EXPECT_EQ(ThresholdAdjustment::edge({c.level}), (float(c.resolved) - 0.5f) / 255) << c.level;
    }
    EXPECT_EQ(ThresholdAdjustment::edge({}), 0.5f);
}

core::Image thresholdProbe()
{
    // Straight colours with their alpha: grey 0.51, grey 0.49, a dark pixel
    // just above half a step, pure blue.
    const std::vector<std::array<float, 4>> straight{
        {0.51f, 0.51f, 0.51f, 1}, {0.49f, 0.49f, 0.49f, 0.5f}, {0.003f, 0.003f, 0.003f, 1}, {0, 0, 1, 0.25f}};
    std::vector<float> pixels;
    for (const auto& p : straight) pixels.insert(pixels.end(), {p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]});
    return core::Image::fromPixels(std::move(pixels), core::PixelRect(0, 0, 4, 1));
}

std::vector<float> thresholded(double level)
{
    std::vector<float> out(16);
    ThresholdAdjustment().apply(thresholdProbe(), {level}, {}).render(core::PixelRect(0, 0, 4, 1), out.data(), 16);
    return out;
}

TEST(PosterizeThreshold, ThresholdTurnsPixelsBlackOrWhiteByLumaKeepingAlpha)
{
    // Premultiplied results: white shows as its alpha.
    EXPECT_EQ(thresholded(128), (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0.25f}));
    // Level 1 (from 0.4): only pixels below half a step stay black.
    EXPECT_EQ(thresholded(0.4), (std::vector<float>{1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 0.25f, 0.25f,
                                                    0.25f, 0.25f}));
    // Blue's luma 0.114 lies above level 29 (0.1118) and below 30.
    EXPECT_EQ(thresholded(29)[12], 0.25f);
    EXPECT_EQ(thresholded(30)[12], 0.0f);
}

// A finite image takes the matrix, clamp and step curve in one pass per row;
// an infinite one (the same pixels clamped to the edges) the three engine steps
// one after another. Both must give the same bits at every pixel of finite
// colour (a colour that is not a number keeps its alpha in the one pass,
// where the matrix step would spread the NaN into the alpha).
TEST(PosterizeThreshold, TheOnePassGivesThePixelsOfTheSeparateSteps)
{
    const float nan = std::nanf(""), inf = INFINITY;
    const std::vector<std::array<float, 4>> premultiplied{
        {0.51f, 0.51f, 0.51f, 1},  {0.245f, 0.245f, 0.245f, 0.5f}, {0.3f, 0.1f, 0.9f, 1}, {0, 0, 0, 0},
        {0.2f, 0.2f, 0.2f, 0},     {0.5f, 0.5f, 0.5f, 1.5f},       {-0.2f, 0.4f, 0.1f, 1},
        {0.5f, 0.5f, 0.5f, nan},   {0.5f, 0.5f, 0.5f, inf},        {0.7f, 0.2f, 0.1f, -0.5f},
        {0.5f, 0.5f, 0.5f, 1e-7f}, {0.502f, 0.498f, 0.5f, 1},      {2, 2, 2, 1},
    };
    // Many pixels, so the rows are long enough for the eight-lane curve reading too.
    constexpr std::int64_t width = 37;
    std::vector<float> pixels;
    for (std::int64_t i = 0; i < width; ++i)
        for (const auto& p : premultiplied) {
            const float shade = 1 - float(i) / 80;
            pixels.insert(pixels.end(), {p[0] * shade, p[1], p[2] * shade, p[3]});
        }
    const core::PixelRect rect(0, 0, width, std::int64_t(premultiplied.size()));
    const core::Image image = core::Image::fromPixels(pixels, rect);
    for (const double level : {1.0, 29.0, 128.0, 200.0, 255.0}) {
        const ThresholdAdjustment threshold;
        const std::vector<float> fused = threshold.apply(image, {level}, {}).render(rect);
        const std::vector<float> separate = threshold.apply(image.clampedToExtent(), {level}, {}).render(rect);
        ASSERT_EQ(fused.size(), separate.size());
        for (std::size_t i = 0; i < fused.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fused[i]), std::bit_cast<std::uint32_t>(separate[i]))
                << "level " << level << ", float " << i << ": " << fused[i] << " against " << separate[i];
    }
}

// Right at the edge the step curve is read between its last 0 and its first
// 1, giving a grey between black and white: colours a few float steps apart
// around the edge, at several alphas, must take the same bits in the one pass
// as in the separate steps there too.
TEST(PosterizeThreshold, TheOnePassMatchesTheStepsAcrossTheEdge)
{
    for (const double level : {128.0, 200.0}) {
        const float e = ThresholdAdjustment::edge({level});
        std::vector<float> pixels;
        std::int64_t count = 0;
        for (const float a : {1.0f, 0.75f, 0.3f})
            for (int channel = 0; channel < 3; ++channel) {
                float v = e;
                for (int k = 0; k < 120; ++k) v = std::nextafter(v, 0.0f);
                for (int k = 0; k < 240; ++k, v = std::nextafter(v, 1.0f), ++count) {
                    float colour[3] = {e, e, e};
                    colour[channel] = v;
                    pixels.insert(pixels.end(), {colour[0] * a, colour[1] * a, colour[2] * a, a});
                }
            }
        const core::PixelRect rect(0, 0, count, 1);
        const core::Image image = core::Image::fromPixels(pixels, rect);
        const ThresholdAdjustment threshold;
        const std::vector<float> fused = threshold.apply(image, {level}, {}).render(rect);
        const std::vector<float> separate = threshold.apply(image.clampedToExtent(), {level}, {}).render(rect);
        ASSERT_EQ(fused.size(), separate.size());
        std::int64_t between = 0;
        for (std::size_t i = 0; i < fused.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fused[i]), std::bit_cast<std::uint32_t>(separate[i]))
                << "level " << level << ", float " << i << ": " << fused[i] << " against " << separate[i];
            if (i % 4 == 0 && fused[i] > 0 && fused[i] < fused[i + 3]) ++between;
        }
        EXPECT_GT(between, 0) << "no colour fell between the curve's last 0 and first 1 at level " << level;
    }
}

TEST(PosterizeThreshold, RecordsKeepTheirOneNumberAsStored)
{
    EXPECT_EQ(core::json::parse(R"({"level":300})").get<ThresholdParameters>(), ThresholdParameters{300});
    EXPECT_EQ(core::json::parse(R"({"levels":2.5})").get<PosterizeParameters>(), PosterizeParameters{2.5});
    EXPECT_ANY_THROW(core::json::parse("{}").get<ThresholdParameters>());
    EXPECT_ANY_THROW(core::json::parse(R"({"levels":"4"})").get<PosterizeParameters>());
    const ThresholdAdjustment threshold;
    EXPECT_EQ(threshold.content({300}).payload, R"({"level":300})");
    EXPECT_EQ(threshold.parameters(threshold.content({300})).resolvedLevel(), 255);
    EXPECT_EQ(PosterizeAdjustment().content({}).payload, R"({"levels":4})");
    EXPECT_EQ(threshold.kind(), core::AdjustmentKind::spatial);
    EXPECT_FALSE(threshold.isChannelSeparable());
    EXPECT_TRUE(PosterizeAdjustment().isChannelSeparable());
    EXPECT_EQ(PosterizeAdjustment().descriptor().order, 12);
    EXPECT_EQ(threshold.descriptor().order, 14);
    EXPECT_EQ(threshold.descriptor().title.resolved(), "Threshold");
}

} // namespace
} // namespace tavrin::effects
