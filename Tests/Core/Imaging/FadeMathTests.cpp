#include "Core/Imaging/FadeMath.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavrin::core;

namespace {

TileGrid solidColour(const Float4& value, const PixelRect& rect = {0, 0, 256, 256})
{
    return TileGrid(TileFormat::rgba16Float)
        .writing(RGBABuffer{rect, std::vector<Float4>(std::size_t(rect.width * rect.height), value)});
}

void expectNear(const Float4& actual, const Float4& expected, float tolerance = 1e-3f)
{
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

} // namespace

TEST(FadeMath, DissolveThresholdsArePositionalAndFixed)
{
    EXPECT_EQ(FadeMath::dissolveThreshold(0, 0), 0.0f);
    EXPECT_EQ(FadeMath::dissolveThreshold(1, 0), 45147.0f / 65536);
    EXPECT_EQ(FadeMath::dissolveThreshold(0, 1), 25405.0f / 65536);
}

TEST(FadeMath, PixelsByMode)
{
    const Float4 old{0.5f, 0.5f, 0.5f, 1}, now{0.2f, 0.4f, 0.6f, 1};
    struct Case {
        LayerBlendMode mode;
        float weight, threshold;
        Float4 expected;
    };
    const Case cases[] = {
        {LayerBlendMode::multiply, 0.5f, 0, {0.3f, 0.35f, 0.4f, 1}},
        {LayerBlendMode::multiply, 1, 0, {0.1f, 0.2f, 0.3f, 1}},
        {LayerBlendMode::normal, 0.5f, 0, {0.35f, 0.45f, 0.55f, 1}},
        {LayerBlendMode::normal, 1, 0, now},
        {LayerBlendMode::passThrough, 0, 0, old},
        {LayerBlendMode::screen, -0.2f, 0, old},
        {LayerBlendMode::dissolve, 0.5f, 0.689f, old},
        {LayerBlendMode::dissolve, 0.7f, 0.689f, now},
        {LayerBlendMode::dissolve, 0.5f, 0.0f, now},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.mode)) + " " + std::to_string(c.weight));
        expectNear(FadeMath::fadePixel(old, now, c.weight, c.mode, c.threshold), c.expected, 1e-6f);
    }
    // With a transparent side the other modes fade as normal does.
    const Float4 clear{0, 0, 0, 0};
    expectNear(FadeMath::fadePixel(clear, now, 0.5f, LayerBlendMode::multiply, 0), {0.1f, 0.2f, 0.3f, 0.5f}, 1e-6f);
}

TEST(FadeMath, MaskValuesReadAsGreys)
{
    EXPECT_NEAR(FadeMath::fadeValue(0.5f, 0.2f, 0.5f, LayerBlendMode::multiply, 0), 0.5f + (0.1f - 0.5f) * 0.5f, 1e-6f);
    EXPECT_NEAR(FadeMath::fadeValue(0.5f, 0.2f, 0.5f, LayerBlendMode::normal, 0), 0.35f, 1e-6f);
    EXPECT_EQ(FadeMath::fadeValue(0.5f, 0.2f, 0, LayerBlendMode::screen, 0), 0.5f);
    EXPECT_NEAR(FadeMath::fadeValue(0.25f, 0.75f, 1, LayerBlendMode::luminosity, 0), 0.75f, 1e-6f);
}

TEST(FadeMath, MultiplyMixOfGridsWithinHalfFloatTolerance)
{
    const TileGrid old = solidColour({0.5f, 0.5f, 0.5f, 1});
    const TileGrid now = solidColour({0.2f, 0.4f, 0.6f, 1});
    const TileGrid mixed = runSync(FadeMath::mix(old, now, {TileCoord{0, 0}}, std::nullopt, 0.5f, LayerBlendMode::multiply));
    expectNear(mixed.pixel(17, 200), {0.3f, 0.35f, 0.4f, 1}, 2e-3f);
}

TEST(FadeMath, SelectionWeighsThePixels)
{
    const TileGrid old = solidColour({0, 0, 0, 1}, {0, 0, 512, 256});
    const TileGrid now = solidColour({1, 1, 1, 1}, {0, 0, 512, 256});
    // Fully selected on the left, half on the right, nothing below.
    const TileGrid selection = TileGrid::mask(0)
                                   .writing(MaskBuffer{{0, 0, 256, 256}, std::vector<float>(65536, 1.0f)})
                                   .writing(MaskBuffer{{256, 0, 256, 256}, std::vector<float>(65536, 0.5f)});
    const std::vector<TileCoord> coords = {TileCoord{0, 0}, TileCoord{1, 0}, TileCoord{0, 1}};
    const TileGrid mixed = runSync(FadeMath::mix(old, now, coords, selection, 0, LayerBlendMode::normal));
    expectNear(mixed.pixel(10, 10), {0, 0, 0, 1});       // faded all the way back
    expectNear(mixed.pixel(300, 10), {0.5f, 0.5f, 0.5f, 1}); // half way between faded and current
    expectNear(mixed.pixel(10, 300), {0, 0, 0, 0});       // outside: the current value
}

TEST(FadeMath, DissolveIsRepeatableAndTakesAboutHalfAtHalfWeight)
{
    const TileGrid old = solidColour({0, 0, 0, 1});
    const TileGrid now = solidColour({1, 1, 1, 1});
    const std::vector<TileCoord> coords = {TileCoord{0, 0}};
    const TileGrid first = runSync(FadeMath::mix(old, now, coords, std::nullopt, 0.5f, LayerBlendMode::dissolve));
    const TileGrid second = runSync(FadeMath::mix(old, now, coords, std::nullopt, 0.5f, LayerBlendMode::dissolve));
    const RGBABuffer a = first.readRGBA({0, 0, 256, 256});
    const RGBABuffer b = second.readRGBA({0, 0, 256, 256});
    int current = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        EXPECT_EQ(a.pixels[i], b.pixels[i]);
        if (a.pixels[i][0] > 0.5f) ++current;
    }
    EXPECT_NEAR(current / 65536.0, 0.5, 0.02);
    const TileGrid all = runSync(FadeMath::mix(old, now, coords, std::nullopt, 1, LayerBlendMode::dissolve));
    EXPECT_EQ(all.pixel(1, 0)[0], 1.0f);
    const TileGrid none = runSync(FadeMath::mix(old, now, coords, std::nullopt, 0, LayerBlendMode::dissolve));
    EXPECT_EQ(none.pixel(0, 0)[0], 0.0f);
}

TEST(FadeMath, NormalFadeLeavesSharedTilesAndNoCoordinatesAlone)
{
    const TileGrid shared = solidColour({0.3f, 0.3f, 0.3f, 1});
    const TileGrid mixed = runSync(FadeMath::mix(shared, shared, {TileCoord{0, 0}}, std::nullopt, 0.5f,
                                                 LayerBlendMode::normal));
    EXPECT_TRUE(mixed.changedTiles(shared).empty());
    const TileGrid untouched = runSync(FadeMath::mix(TileGrid(), shared, {}, std::nullopt, 0.5f, LayerBlendMode::normal));
    EXPECT_TRUE(untouched.changedTiles(shared).empty());
}
