#include "Features/Effects/Engine/ColorCube.h"

#include "Core/Imaging/ColorTables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace tavrin::effects {
namespace {

using ColorCube::RGB;

// Tags never seen before by the process-wide cache.
std::string freshCubeTag(const char* name)
{
    static std::atomic<int> counter{0};
    return std::string("test.cube.") + name + "." + std::to_string(counter++);
}

RGB identityTransfer(const RGB& c) { return c; }

TEST(ColorCube, IdentityTableAtTwoPointsIsTheEightCornersInOrder)
{
    const auto table = ColorCube::data(freshCubeTag("identity"), "{}", 2, identityTransfer);
    const std::vector<float> corners{0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1,
                                     0, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(*table, corners);
}

TEST(ColorCube, TransferOutputsAreMadeSafeInCubesAndCurves)
{
    struct Case {
        float value;
        float stored;
    };
    for (const Case c : {Case{NAN, 0}, Case{2.5f, 1}, Case{INFINITY, 1}, Case{-0.5f, 0}, Case{-INFINITY, 0},
                         Case{0.25f, 0.25f}}) {
        const auto cube = ColorCube::buildData(3, [&](const RGB&) { return RGB{c.value, c.value, c.value}; });
        for (std::size_t i = 0; i < cube->size(); ++i)
            EXPECT_EQ((*cube)[i], i % 4 == 3 ? 1.0f : c.stored) << c.value << " entry " << i;
        const auto curve = [&](float) { return c.value; };
        const auto curves = ColorCube::buildCurves(curve, curve, curve);
        ASSERT_EQ(curves->size(), 4096u * 3);
        for (float v : *curves) EXPECT_EQ(v, c.stored) << c.value;
    }
}

TEST(ColorCube, CurveSamplesRunFromZeroToOneInterleaved)
{
    const auto curves = ColorCube::buildCurves([](float x) { return x; }, [](float x) { return 1 - x; },
                                               [](float) { return 0.5f; });
    EXPECT_EQ((*curves)[0], 0);
    EXPECT_EQ((*curves)[1], 1);
    EXPECT_EQ((*curves)[2], 0.5f);
    EXPECT_EQ((*curves)[4095 * 3], 1);
    EXPECT_EQ((*curves)[4095 * 3 + 1], 0);
    EXPECT_FLOAT_EQ((*curves)[100 * 3], 100.0f / 4095);
}

TEST(ColorCube, EqualKeysBuildOnceAndShareTheTable)
{
    std::atomic<int> builds{0};
    const auto counting = [&](const RGB& c) {
        ++builds;
        return c;
    };
    const std::string tag = freshCubeTag("once");
    const auto first = ColorCube::data(tag, "{\"a\":1}", 5, counting);
    const int afterFirst = builds.load();
    EXPECT_EQ(afterFirst, 125);
    const auto second = ColorCube::data(tag, "{\"a\":1}", 5, counting);
    EXPECT_EQ(builds.load(), afterFirst);
    EXPECT_EQ(first.get(), second.get()) << "a hit shares the table";
    // Another payload or another dimension is another table.
    ColorCube::data(tag, "{\"a\":1.0000001}", 5, counting);
    EXPECT_EQ(builds.load(), afterFirst + 125);
    ColorCube::data(tag, "{\"a\":1}", 6, counting);
    EXPECT_EQ(builds.load(), afterFirst + 125 + 216);
}

TEST(ColorCube, CurveKeysNeverMeetCubeKeys)
{
    const std::string tag = freshCubeTag("keys");
    const auto cube = ColorCube::data(tag, "p", 2, identityTransfer);
    const auto curve = [](float x) { return 1 - x; };
    const auto curves = ColorCube::curves(tag, "p", curve, curve, curve);
    EXPECT_NE(cube.get(), curves.get());
    EXPECT_EQ(curves->size(), 4096u * 3);
    EXPECT_TRUE(ColorCube::isCached({tag, "p", 2}));
    EXPECT_TRUE(ColorCube::isCached({"curves:" + tag, "p", 4096}));
    EXPECT_FALSE(ColorCube::isCached({tag, "p", 4096}));
}

TEST(ColorCube, TheTwelfthFullTableEvictsTheFirstInsertedEvenIfJustUsed)
{
    std::vector<std::string> tags;
    for (int i = 0; i < 12; ++i) tags.push_back(freshCubeTag("evict"));
    for (int i = 0; i < 11; ++i) ColorCube::data(tags[std::size_t(i)], "", 65, identityTransfer);
    // Eleven tables of 4,394,000 bytes fit the budget.
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(ColorCube::isCached({tags[std::size_t(i)], "", 65})) << i;
    EXPECT_LE(ColorCube::cachedBytes(), ColorCube::budget);
    // A hit does not protect the oldest table.
    ColorCube::data(tags[0], "", 65, identityTransfer);
    ColorCube::data(tags[11], "", 65, identityTransfer);
    EXPECT_FALSE(ColorCube::isCached({tags[0], "", 65}));
    for (int i = 1; i < 12; ++i) EXPECT_TRUE(ColorCube::isCached({tags[std::size_t(i)], "", 65})) << i;
    EXPECT_EQ(ColorCube::cachedBytes(), 11 * 4'394'000);
}

core::Image onePixel(float r, float g, float b, float a)
{
    return core::Image::fromPixels({r * a, g * a, b * a, a}, core::PixelRect(0, 0, 1, 1));
}

TEST(ColorCube, ApplyTakesADimensionOutsideTwoTo65As65)
{
    const auto mixing = [](const RGB& c) { return RGB{c[1] * c[2], c[0] * c[0], (c[0] + c[2]) / 2}; };
    const auto table = ColorCube::buildData(65, mixing);
    const core::Image image = onePixel(0.3f, 0.62f, 0.91f, 0.5f);
    const auto expected = ColorCube::apply(image, table, 65).render(core::PixelRect(0, 0, 1, 1));
    for (std::int64_t dimension : {1, 100, 0, -3})
        EXPECT_EQ(ColorCube::apply(image, table, dimension).render(core::PixelRect(0, 0, 1, 1)), expected) << dimension;
    // The engine reads the table as the colour tables are read, times alpha.
    const float pixel[4] = {0.15f, 0.31f, 0.455f, 0.5f};
    const auto sampled = core::ColorTables::sampleCube(table->data(), 65, pixel);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(expected[std::size_t(c)], sampled[std::size_t(c)] * 0.5f);
    EXPECT_EQ(expected[3], 0.5f);
    EXPECT_NEAR(sampled[1], 0.09f, 1e-3f);
}

TEST(ColorCube, CurvesInterpolateBetweenSamples)
{
    const auto square = [](float x) { return x * x; };
    const auto table = ColorCube::buildCurves(square, [](float x) { return x; }, [](float x) { return 1 - x; });
    const auto out = ColorCube::applyCurves(onePixel(0.5f, 0.25f, 0.8f, 1), table).render(core::PixelRect(0, 0, 1, 1));
    EXPECT_NEAR(out[0], 0.25f, 1e-6f);
    EXPECT_NEAR(out[1], 0.25f, 1e-6f);
    EXPECT_NEAR(out[2], 0.2f, 1e-6f);
    EXPECT_EQ(out[3], 1);
}

} // namespace
} // namespace tavrin::effects
