#include "Features/Effects/Adjustments/LevelsAdjustment.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::effects {
namespace {

LevelsChannel levelsChannel(double inputBlack, double inputWhite, double gamma, double outputBlack = 0,
                            double outputWhite = 255)
{
    return {inputBlack, inputWhite, gamma, outputBlack, outputWhite};
}

ColorCube::RGB levelsOf(const LevelsParameters& p, ColorCube::RGB c) { return LevelsAdjustment().transfer(p)(c); }

TEST(Levels, ToneChannelsHaveTheirRawValuesAndTitles)
{
    const char* raws[] = {"rgb", "red", "green", "blue"};
    const char* titles[] = {"RGB", "Red", "Green", "Blue"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rawValue(allToneChannels[i]), raws[i]);
        EXPECT_EQ(toneChannelFromRawValue(raws[i]), allToneChannels[i]);
        EXPECT_EQ(title(allToneChannels[i]).resolved(), titles[i]);
    }
    EXPECT_FALSE(toneChannelFromRawValue("RGB"));
    EXPECT_FALSE(toneChannelFromRawValue("alpha"));
}

TEST(Levels, StoredChannelsDecodeSanitised)
{
    struct Case {
        const char* json;
        LevelsChannel expected;
    };
    const Case cases[] = {
        {R"({"inputBlack":250,"inputWhite":100,"gamma":1,"outputBlack":0,"outputWhite":255})", levelsChannel(98, 100, 1)},
        {R"({"inputBlack":0,"inputWhite":255,"gamma":0,"outputBlack":0,"outputWhite":255})", levelsChannel(0, 255, 0.1)},
        {R"({"inputBlack":0,"inputWhite":255,"gamma":50,"outputBlack":0,"outputWhite":255})", levelsChannel(0, 255, 9.99)},
        {R"({"inputBlack":-4,"inputWhite":1,"gamma":1,"outputBlack":300,"outputWhite":-2})",
         levelsChannel(0, 2, 1, 255, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(core::json::parse(c.json).get<LevelsChannel>(), c.expected) << c.json;
    EXPECT_ANY_THROW(core::json::parse(R"({"inputBlack":0,"inputWhite":255,"gamma":1,"outputBlack":0})")
                         .get<LevelsChannel>());
    EXPECT_ANY_THROW(core::json::parse(R"({"inputBlack":"0","inputWhite":255,"gamma":1,"outputBlack":0,)"
                                       R"("outputWhite":255})")
                         .get<LevelsChannel>());
    // Non-finite values cannot be stored; in memory they take the defaults.
    EXPECT_EQ(levelsChannel(NAN, INFINITY, NAN, -INFINITY, INFINITY).sanitized(), LevelsChannel());
}

TEST(Levels, ParametersEncodeEveryChannelAndRoundTrip)
{
    LevelsParameters p;
    p.red.gamma = 1.5;
    p[ToneChannel::rgb].outputWhite = 200;
    EXPECT_EQ(p.master.outputWhite, 200);
    const auto content = LevelsAdjustment().content(p);
    EXPECT_EQ(content.typeID, "effects.levels");
    EXPECT_EQ(content.version, 1);
    EXPECT_EQ(LevelsAdjustment().parameters(content), p);
    const core::Json j = core::json::parse(content.payload);
    for (const char* key : {"master", "red", "green", "blue"}) EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_ANY_THROW(core::json::parse(R"({"master":{},"red":{}})").get<LevelsParameters>());
}

TEST(Levels, ChannelsMapLevels)
{
    struct Case {
        LevelsChannel channel;
        float in, out;
    };
    const Case cases[] = {
        {LevelsChannel(), 0.37f, 0.37f},
        {levelsChannel(0, 255, 2), 0.25f, 0.5f},
        {levelsChannel(0, 255, 1, 255, 0), 0.25f, 0.75f},
        {levelsChannel(51, 204, 1), 0.5f, 0.5f},
        {levelsChannel(51, 204, 1), 0.1f, 0},
        {levelsChannel(0, 255, 1, 51, 204), 1, 0.8f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.channel.map(c.in), c.out, 1e-6f) << c.in;
}

TEST(Levels, TheColoursOwnLevelsActBeforeTheMaster)
{
    EXPECT_EQ(levelsOf(LevelsParameters(), {0.1f, 0.5f, 0.9f}), (ColorCube::RGB{0.1f, 0.5f, 0.9f}));
    LevelsParameters p;
    p.red.gamma = 2;
    p.master.inputWhite = 128;
    EXPECT_NEAR(p.red.map(0.25f), 0.5f, 1e-6f);
    const auto out = levelsOf(p, {0.25f, 0.25f, 0.25f});
    EXPECT_NEAR(out[0], 0.996f, 1e-3f);  // the other order would give about 0.706
    EXPECT_NEAR(out[1], 0.498f, 1e-3f);
}

TEST(Levels, SlidersClampTheInputPoints)
{
    EXPECT_EQ(LevelsChannel().settingInputBlack(300).inputBlack, 253);
    EXPECT_EQ(levelsChannel(0, 1, 1).settingInputBlack(40).inputBlack, 0);
    EXPECT_EQ(LevelsChannel().settingInputBlack(-5).inputBlack, 0);
    EXPECT_EQ(levelsChannel(7, 255, 1).settingInputBlack(NAN).inputBlack, 7);
    EXPECT_EQ(levelsChannel(100, 255, 1).settingInputWhite(0).inputWhite, 102);
    EXPECT_EQ(LevelsChannel().settingInputWhite(900).inputWhite, 255);
    EXPECT_EQ(levelsChannel(0, 180, 1).settingInputWhite(NAN).inputWhite, 180);
}

TEST(Levels, PickedPointsSetTheColourChannels)
{
    const LevelsParameters defaults;
    const auto black = LevelsAdjustment::settingBlackPoint(defaults, {0.5f, 0.2f, 1.2f, 1});
    EXPECT_EQ(black.red.inputBlack, 128);
    EXPECT_EQ(black.green.inputBlack, 51);
    EXPECT_EQ(black.blue.inputBlack, 253);
    EXPECT_EQ(black.master, LevelsChannel());

    const auto white = LevelsAdjustment::settingWhitePoint(defaults, {0.8f, 0, NAN, 1});
    EXPECT_EQ(white.red.inputWhite, 204);
    EXPECT_EQ(white.green.inputWhite, 2);
    EXPECT_EQ(white.blue.inputWhite, 2);

    EXPECT_EQ(LevelsAdjustment::settingGrayPoint(defaults, {0.5f, 0.5f, 0.5f, 1}), defaults);
    EXPECT_EQ(LevelsAdjustment::settingGrayPoint(defaults, {0, 0, 0, 1}), defaults);
    const auto grey = LevelsAdjustment::settingGrayPoint(defaults, {0.6f, 0.4f, 0.5f, 1});
    EXPECT_NEAR(grey.red.gamma, 0.737, 1e-3);
    EXPECT_NEAR(grey.green.gamma, 1.322, 1e-3);
    EXPECT_NEAR(grey.blue.gamma, 1, 1e-6);
    const auto neutral = levelsOf(grey, {0.6f, 0.4f, 0.5f});
    for (float v : neutral) EXPECT_NEAR(v, 0.5f, 1e-3f);
}

} // namespace
} // namespace tavrin::effects
