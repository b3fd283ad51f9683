#include "Features/Effects/Adjustments/ColorToneAdjustments.h"

#include "Core/Support/Json.h"
#include "Features/Effects/Engine/ColorMath.h"

#include <gtest/gtest.h>

namespace tavrin::effects {
namespace {

void expectNearColorTone(const ColorCube::RGB& got, const ColorCube::RGB& want, float tolerance, const std::string& what)
{
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k;
}

const ColorCube::RGB colorToneSamples[] = {{0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, {0.2f, 0.7f, 0.4f},
                                           {0.9f, 0.6f, 0.1f}, {0.03f, 0.01f, 0.02f}};

TEST(ColorToneAdjustments, DefaultVibranceAndWhiteBalanceAreTheIdentity)
{
    const auto vibrance = VibranceAdjustment().transfer({});
    const auto balance = WhiteBalanceAdjustment().transfer({});
    EXPECT_EQ(WhiteBalanceAdjustment::gains({}), (std::array<float, 3>{1, 1, 1}));
    for (const auto& c : colorToneSamples) {
        expectNearColorTone(vibrance(c), c, 1e-6f, "vibrance");
        expectNearColorTone(balance(c), c, 1e-5f, "white balance");
    }
}

TEST(ColorToneAdjustments, VibranceSparesSaturatedColoursAndStaysInRange)
{
    const auto boost = VibranceAdjustment().transfer({100, 0});
    EXPECT_EQ(boost({1, 0, 0}), (ColorCube::RGB{1, 0, 0}));
    // Chroma 0.1: f = 1.9, within the limit; the distance from luma grows so.
    const ColorCube::RGB c{0.5f, 0.45f, 0.4f};
    const float y = 0.299f * 0.5f + 0.587f * 0.45f + 0.114f * 0.4f;
    expectNearColorTone(boost(c), {y + (0.5f - y) * 1.9f, y + (0.45f - y) * 1.9f, y + (0.4f - y) * 1.9f}, 1e-6f,
                        "greyish");
    // A boost that would overshoot stops at the edge in the first channel.
    const ColorCube::RGB near{0.9f, 0.5f, 0.5f};
    const ColorCube::RGB out = VibranceAdjustment().transfer({100, 100})(near);
    EXPECT_NEAR(out[0], 1, 1e-6f);
    EXPECT_GT(out[1], 0);
    const ColorCube::RGB grey = VibranceAdjustment().transfer({0, -100})({0.2f, 0.7f, 0.4f});
    const float luma = 0.299f * 0.2f + 0.587f * 0.7f + 0.114f * 0.4f;
    expectNearColorTone(grey, {luma, luma, luma}, 1e-6f, "saturation −100");
}

TEST(ColorToneAdjustments, WhiteBalanceWarmsInLinearLightKeepingLuminance)
{
    const auto gains = WhiteBalanceAdjustment::gains({100, 0});
    EXPECT_GT(gains[0], 1);
    EXPECT_LT(gains[2], 1);
    EXPECT_NEAR(0.2126f * gains[0] + 0.7152f * gains[1] + 0.0722f * gains[2], 1, 1e-6f);
    EXPECT_EQ(WhiteBalanceAdjustment::gains({250, -300}), WhiteBalanceAdjustment::gains({100, -100}));
    const ColorCube::RGB warm = WhiteBalanceAdjustment().transfer({100, 0})({0.5f, 0.5f, 0.5f});
    EXPECT_GT(warm[0], 0.5f);
    EXPECT_LT(warm[2], 0.5f);
    EXPECT_NEAR(WhiteBalanceAdjustment().transfer({100, 0})({1, 1, 1})[0], 1, 1e-6f) << "clamped in linear light";
}

TEST(ColorToneAdjustments, BlackAndWhiteWeighsTheSixColours)
{
    struct Case {
        ColorCube::RGB in;
        float grey;
    };
    const Case cases[] = {{{1, 0, 0}, 0.4f}, {{1, 1, 0}, 0.6f}, {{0, 1, 0}, 0.4f}, {{0, 1, 1}, 0.6f},
                          {{0, 0, 1}, 0.2f}, {{1, 0, 1}, 0.8f}, {{1, 1, 1}, 1},    {{0, 0, 0}, 0},
                          {{0.37f, 0.37f, 0.37f}, 0.37f}, {{0.8f, 0.6f, 0.2f}, 0.2f + 0.6f * 0.4f + 0.4f * 0.2f}};
    const auto bw = BlackWhiteAdjustment().transfer({});
    for (const Case& c : cases)
        expectNearColorTone(bw(c.in), {c.grey, c.grey, c.grey}, 1e-6f, "default weights");

    BlackWhiteParameters high, low;
    high.reds = 300, low.reds = -200;
    EXPECT_EQ(BlackWhiteAdjustment().transfer(high)({1, 0, 0})[0], 1);
    EXPECT_EQ(BlackWhiteAdjustment().transfer(low)({1, 0, 0})[0], 0);

    BlackWhiteParameters tinted;
    tinted.tint = true;
    const auto hsl = ColorMath::rgbToHSL(BlackWhiteAdjustment().transfer(tinted)({0.5f, 0.5f, 0.5f}));
    EXPECT_NEAR(hsl[0] * 360, 35, 1e-3f);
    EXPECT_NEAR(hsl[1], 0.2f, 1e-5f);
    EXPECT_NEAR(hsl[2], 0.5f, 1e-6f);
}

TEST(ColorToneAdjustments, RecordsNeedEveryKey)
{
    EXPECT_EQ(BlackWhiteAdjustment().content({}).payload,
              R"({"blues":20,"cyans":60,"greens":40,"magentas":80,"reds":40,"tint":false,"tintHue":35,)"
              R"("tintSaturation":20,"yellows":60})");
    EXPECT_EQ(VibranceAdjustment().content({}).payload, R"({"saturation":0,"vibrance":0})");
    EXPECT_EQ(WhiteBalanceAdjustment().content({}).payload, R"({"temperature":0,"tint":0})");
    EXPECT_ANY_THROW(core::json::parse(R"({"vibrance":1})").get<VibranceParameters>());
    EXPECT_ANY_THROW(core::json::parse(R"({"temperature":1,"tint":true})").get<WhiteBalanceParameters>());
    BlackWhiteParameters p;
    p.tint = true;
    p.reds = 250;
    const BlackWhiteAdjustment bw;
    EXPECT_EQ(bw.parameters(bw.content(p)), p);
    EXPECT_TRUE(WhiteBalanceAdjustment().isChannelSeparable());
    EXPECT_FALSE(bw.isChannelSeparable());
}

} // namespace
} // namespace tavrin::effects
