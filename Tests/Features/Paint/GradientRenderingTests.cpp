// Gradient positions of every shape, colours with and without a ramp, the
// dither noise, and the image's placement in engine space.
#include "Features/Paint/Engine/GradientRendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace tavrin::paint {
namespace {

using core::PointF;

GradientSpec gradientFrom(PointF start, PointF end, GradientKind kind, bool reverse = false)
{
    GradientSpec s;
    s.start = start;
    s.end = end;
    s.kind = kind;
    s.reverse = reverse;
    return s;
}

std::shared_ptr<const GradientRamp> rampOfIndices()
{
    std::vector<GradientRamp::Sample> values(GradientRamp::sampleCount);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = {float(i), 0, 0, 1};
    return std::make_shared<const GradientRamp>(std::move(values));
}

TEST(GradientRendering, PositionsOfEveryShape)
{
    struct Case {
        const char* name;
        GradientSpec spec;
        PointF point;
        float position;
    };
    const Case cases[] = {
        {"linear pixel 49", gradientFrom({0, 0}, {100, 0}, GradientKind::linear), {49.5, 0.5}, 0.495f},
        {"linear beyond the end", gradientFrom({0, 0}, {100, 0}, GradientKind::linear), {130, 77}, 1},
        {"linear before the start", gradientFrom({0, 0}, {100, 0}, GradientKind::linear), {-3, -40}, 0},
        {"radial", gradientFrom({50, 50}, {60, 50}, GradientKind::radial), {49.5, 49.5}, float(std::sqrt(0.5) / 10)},
        {"radial far", gradientFrom({50, 50}, {60, 50}, GradientKind::radial), {50, 61}, 1},
        {"angle down", gradientFrom({0, 0}, {10, 0}, GradientKind::angle), {0, 10}, 0.25f},
        {"angle left", gradientFrom({0, 0}, {10, 0}, GradientKind::angle), {-10, 0}, 0.5f},
        {"angle up", gradientFrom({0, 0}, {10, 0}, GradientKind::angle), {0, -10}, 0.75f},
        {"reflected ahead", gradientFrom({20, 20}, {30, 25}, GradientKind::reflected), {23, 21.5}, 0.3f},
        {"reflected behind", gradientFrom({20, 20}, {30, 25}, GradientKind::reflected), {17, 18.5}, 0.3f},
        {"diamond tip", gradientFrom({0, 0}, {10, 0}, GradientKind::diamond), {10, 0}, 1},
        {"diamond across", gradientFrom({0, 0}, {10, 0}, GradientKind::diamond), {0, -10}, 1},
        {"diamond edge", gradientFrom({0, 0}, {10, 0}, GradientKind::diamond), {5, 5}, 1},
        {"diamond half", gradientFrom({0, 0}, {10, 0}, GradientKind::diamond), {2.5, 2.5}, 0.5f},
        {"reverse", gradientFrom({0, 0}, {10, 0}, GradientKind::linear, true), {2, 0}, 0.8f},
        {"start equals end", gradientFrom({5, 5}, {5, 5}, GradientKind::radial), {50, 50}, 0},
        {"start equals end reversed", gradientFrom({5, 5}, {5, 5}, GradientKind::linear, true), {50, 50}, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.spec.position(c.point.x, c.point.y), c.position, 1e-6f) << c.name;
}

TEST(GradientRendering, AnglePositionsFollowTheArcTangentAllAround)
{
    const GradientSpec s = gradientFrom({3, -2}, {13, 2}, GradientKind::angle);
    const double axis = std::atan2(4.0, 10.0);
    for (int i = 0; i < 720; ++i) {
        const double a = i * std::numbers::pi / 360 + 0.001;
        for (const double r : {0.75, 9.0, 4000.0}) {
            const double qx = r * std::cos(a), qy = r * std::sin(a);
            double expected = std::atan2(qy, qx) - axis;
            if (expected < 0) expected += 2 * std::numbers::pi;
            expected /= 2 * std::numbers::pi;
            const float got = s.position(3 + qx, -2 + qy);
            // Next to the ray through the end the position wraps from 1 to 0.
            if (std::abs(expected) < 1e-6 || std::abs(expected - 1) < 1e-6) continue;
            EXPECT_NEAR(got, expected, 1e-7) << "angle " << a << " radius " << r;
        }
    }
}

std::shared_ptr<const GradientRamp> rampOfFadingColours()
{
    std::vector<GradientRamp::Sample> values(GradientRamp::sampleCount);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float t = float(i) / 1023;
        values[i] = {t, 1 - t, 0.5f * t, 0.25f + 0.75f * t};
    }
    return std::make_shared<const GradientRamp>(std::move(values));
}

// Rows of radial and angle gradients are worked four pixels at a time, and
// ramp colours eight at a time, where the processor allows; every pixel must
// get the colour that the one-point position, the ramp's own reading and the
// pixel's dither noise give, to the bit, across the axes, the wrap, both
// directions and a row's last partial block.
TEST(GradientRendering, RowsGiveTheColoursOfTheOnePointPositions)
{
    struct Case {
        const char* name;
        GradientSpec spec;
        bool dither;
    };
    const Case cases[] = {
        {"radial", gradientFrom({120.5, 20.5}, {300, 45}, GradientKind::radial), false},
        {"radial small", gradientFrom({3.3, 7.1}, {9.9, 2.2}, GradientKind::radial), true},
        {"radial reversed", gradientFrom({150, 30}, {20, 10}, GradientKind::radial, true), false},
        {"angle", gradientFrom({120.5, 20.5}, {300, 45}, GradientKind::angle), true},
        {"angle pointing left and up", gradientFrom({150, 30}, {20, 10}, GradientKind::angle), false},
        {"angle along an axis", gradientFrom({100, 20}, {100, 0}, GradientKind::angle), false},
        {"angle reversed", gradientFrom({77.25, 12.75}, {90, 40}, GradientKind::angle, true), true},
        {"linear", gradientFrom({10, 10}, {250, 30}, GradientKind::linear), true},
        {"diamond", gradientFrom({100, 20}, {130, 25}, GradientKind::diamond), false},
    };
    const core::PixelRect region(0, 0, 301, 41);
    constexpr std::int64_t canvasHeight = 41;
    for (Case c : cases) {
        c.spec.ramp = c.dither ? rampOfFadingColours() : rampOfIndices();
        c.spec.dither = c.dither;
        const std::vector<float> pixels =
            c.spec.image(region, canvasHeight).render(core::PixelRect(0, 0, region.width, region.height));
        int faults = 0;
        for (std::int64_t y = 0; y < region.height && faults < 5; ++y)
            for (std::int64_t x = 0; x < region.width && faults < 5; ++x) {
                GradientRamp::Sample colour = c.spec.ramp->color(c.spec.position(double(x) + 0.5, double(y) + 0.5));
                for (std::size_t ch = 0; ch < 3 && c.dither; ++ch) {
                    const float d = colour[ch] + GradientSpec::ditherNoise(x, y);
                    colour[ch] = d <= 0 ? 0.0f : (d > 1 ? 1.0f : d);
                }
                const float expected[4] = {colour[0] * colour[3], colour[1] * colour[3], colour[2] * colour[3],
                                           colour[3]};
                const float* got = &pixels[std::size_t((y * region.width + x) * 4)];
                for (int ch = 0; ch < 4; ++ch)
                    if (got[ch] != expected[ch]) {
                        ADD_FAILURE() << c.name << " at " << x << ", " << y << " channel " << ch << ": " << got[ch]
                                      << " against " << expected[ch];
                        ++faults;
                    }
            }
    }
}

TEST(GradientRendering, TwoColoursMixStraightAndComePremultiplied)
{
    GradientSpec s = gradientFrom({0, 0}, {1, 0}, GradientKind::linear);
    s.from = core::RGBAColor{1, 0, 0, 1};
    s.to = core::RGBAColor{0, 0, 1, 0};
    const auto p = s.pixel(0, 0);  // centre (0.5, 0.5): position 0.5
    EXPECT_FLOAT_EQ(p[0], 0.25f);
    EXPECT_FLOAT_EQ(p[1], 0);
    EXPECT_FLOAT_EQ(p[2], 0.25f);
    EXPECT_FLOAT_EQ(p[3], 0.5f);
}

TEST(GradientRendering, RampLookupMixesNeighbouringSamples)
{
    const auto ramp = rampOfIndices();
    EXPECT_FLOAT_EQ(ramp->color(0.5f)[0], 511.5f);
    EXPECT_FLOAT_EQ(ramp->color(1.0f)[0], 1023);
    EXPECT_FLOAT_EQ(ramp->color(std::numeric_limits<float>::quiet_NaN())[0], 0);
    EXPECT_FLOAT_EQ(ramp->color(-2)[0], 0);
    EXPECT_THROW(GradientRamp(std::vector<GradientRamp::Sample>(3)), std::invalid_argument);
}

TEST(GradientRendering, DitherNoiseIsHalfALevelAndLeavesAlphaAlone)
{
    EXPECT_EQ(GradientSpec::ditherHash(0, 0), 0u);
    EXPECT_EQ(GradientSpec::ditherHash(1, 0), 29142u);
    EXPECT_EQ(GradientSpec::ditherHash(0, 1), 42021u);
    EXPECT_NEAR(GradientSpec::ditherNoise(0, 0), -0.5f / 255, 1e-7f);
    EXPECT_NEAR(GradientSpec::ditherNoise(1, 0), -0.000217f, 1e-6f);
    EXPECT_NEAR(GradientSpec::ditherNoise(0, 1), 0.000554f, 1e-6f);

    GradientSpec s = gradientFrom({0, 0}, {0, 0}, GradientKind::linear);
    s.from = core::RGBAColor{1, 0.5f, 0, 0.5f};
    s.dither = true;
    const auto p = s.pixel(0, 1);  // positive noise: red stays at 1
    EXPECT_FLOAT_EQ(p[0], 0.5f);
    EXPECT_NEAR(p[1], (0.5f + GradientSpec::ditherNoise(0, 1)) * 0.5f, 1e-7f);
    EXPECT_FLOAT_EQ(p[2], GradientSpec::ditherNoise(0, 1) * 0.5f);
    EXPECT_FLOAT_EQ(p[3], 0.5f);

    // Without dither a ramp value above 1 passes unclamped.
    GradientSpec bright = gradientFrom({0, 0}, {0, 0}, GradientKind::linear);
    std::vector<GradientRamp::Sample> values(GradientRamp::sampleCount, GradientRamp::Sample{1.5f, 0, 0, 1});
    bright.ramp = std::make_shared<const GradientRamp>(std::move(values));
    EXPECT_FLOAT_EQ(bright.pixel(3, 3)[0], 1.5f);
    bright.dither = true;
    EXPECT_FLOAT_EQ(bright.pixel(3, 3)[0], 1.0f);
}

TEST(GradientRendering, TheImageCoversItsRegionInEngineSpaceAndMatchesThePixels)
{
    GradientSpec s = gradientFrom({10, 20}, {110, 70}, GradientKind::linear);
    s.from = core::RGBAColor{1, 0, 0, 1};
    s.to = core::RGBAColor{0, 1, 0, 0.5f};
    s.dither = true;
    EXPECT_TRUE(s.image({10, 20, 0, 50}, 200).isEmpty());
    const core::Image image = s.image({10, 20, 100, 50}, 200);
    EXPECT_EQ(image.extent(), (core::RectF{10, 130, 100, 50}));
    // Engine rows 130 … 179 are document rows 70 … 21 from the top of the buffer.
    const std::vector<float> pixels = image.render(core::PixelRect(10, 130, 100, 50));
    for (const auto& [x, y] : {std::pair<std::int64_t, std::int64_t>{10, 20}, {109, 20}, {60, 45}, {10, 69}}) {
        const auto expected = s.pixel(x, y);
        const std::size_t i = std::size_t(((y - 20) * 100 + (x - 10)) * 4);
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(pixels[i + std::size_t(c)], expected[std::size_t(c)]) << x << "," << y;
    }
}

TEST(GradientRendering, GradientDescriptionsCompareRampsByIdentity)
{
    GradientSpec a = gradientFrom({0, 0}, {1, 0}, GradientKind::linear);
    GradientSpec b = a;
    EXPECT_EQ(a, b);
    a.ramp = rampOfIndices();
    EXPECT_NE(a, b);
    b.ramp = a.ramp;
    EXPECT_EQ(a, b);
    b.ramp = rampOfIndices();
    EXPECT_NE(a, b);
}

} // namespace
} // namespace tavrin::paint
