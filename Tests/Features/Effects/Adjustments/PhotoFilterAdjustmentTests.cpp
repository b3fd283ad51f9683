#include "Features/Effects/Adjustments/PhotoFilterAdjustment.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::effects {
namespace {

void expectNearFilter(const std::array<float, 3>& got, const std::array<float, 3>& want, float tolerance,
                      const std::string& what)
{
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k;
}

TEST(PhotoFilterAdjustment, GainsFollowTheFilterColourInLinearLight)
{
    struct Case {
        const char* what;
        PhotoFilterParameters p;
        std::array<float, 3> gains, grey;
    };
    PhotoFilterParameters plain;
    plain.preserveLuminosity = false;
    PhotoFilterParameters nanDensity;
    nanDensity.density = NAN;
    const Case cases[] = {
        {"default", {}, {1.3323f, 0.9264f, 0.75f}, {0.5705f, 0.4826f, 0.4373f}},
        {"without luminosity", plain, {0.9597f, 0.8135f, 0.75f}, {0.4906f, 0.4543f, 0.4373f}},
        {"density NaN", nanDensity, {1.3323f, 0.9264f, 0.75f}, {0.5705f, 0.4826f, 0.4373f}},
    };
    for (const Case& c : cases) {
        expectNearFilter(PhotoFilterAdjustment::gains(c.p), c.gains, 1e-4f, c.what);
        expectNearFilter(PhotoFilterAdjustment().transfer(c.p)({0.5f, 0.5f, 0.5f}), c.grey, 1e-4f, c.what);
    }
    expectNearFilter(PhotoFilterAdjustment().transfer({})({1, 1, 1}), {1.0f, 0.9669f, 0.8808f}, 1e-4f, "white");

    PhotoFilterParameters none, over, full;
    none.density = 0;
    over.density = 150;
    full.density = 100;
    for (float v : {0.0f, 0.2f, 0.7f, 1.0f})
        expectNearFilter(PhotoFilterAdjustment().transfer(none)({v, v, v}), {v, v, v}, 1e-5f, "density 0");
    EXPECT_EQ(PhotoFilterAdjustment::gains(over), PhotoFilterAdjustment::gains(full));
}

TEST(PhotoFilterAdjustment, CustomAndUnknownPresetsPickTheirColours)
{
    PhotoFilterParameters black;
    black.preset = "custom";
    black.customColor = {0, 0, 0, 0.3f};
    EXPECT_EQ(PhotoFilterAdjustment::gains(black), (std::array<float, 3>{1, 1, 1}));
    black.preserveLuminosity = false;
    black.density = 100;
    EXPECT_EQ(PhotoFilterAdjustment::gains(black), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(PhotoFilterAdjustment().transfer(black)({0.6f, 0.8f, 1}), (ColorCube::RGB{0, 0, 0}));

    PhotoFilterParameters unknown;
    unknown.preset = "sepia";
    EXPECT_EQ(PhotoFilterAdjustment::gains(unknown), PhotoFilterAdjustment::gains({}));
    const PhotoFilterAdjustment adjustment;
    EXPECT_EQ(adjustment.parameters(adjustment.content(unknown)).preset, "sepia");

    PhotoFilterParameters cooling;
    cooling.preset = "cooling80";
    EXPECT_EQ(cooling.color(), (core::RGBAColor{0, 109.0f / 255, 1, 1}));
    EXPECT_EQ(color(PhotoFilterPreset::custom), color(PhotoFilterPreset::warming85));
    EXPECT_EQ(photoFilterPreset("violet"), PhotoFilterPreset::violet);
    EXPECT_FALSE(photoFilterPreset("Violet"));
    EXPECT_EQ(title(PhotoFilterPreset::warming81).resolved(), "Warming Filter (81)");
}

TEST(PhotoFilterAdjustment, StoredRecordsNeedEveryKey)
{
    const PhotoFilterAdjustment adjustment;
    PhotoFilterParameters p;
    p.density = 180;
    p.customColor = {0.1f, 0.2f, 0.3f, 1};
    EXPECT_EQ(adjustment.parameters(adjustment.content(p)), p);
    core::Json j = core::json::parse(adjustment.content({}).payload);
    EXPECT_EQ(j.at("preset"), "warming85");
    j.erase("density");
    EXPECT_ANY_THROW(j.get<PhotoFilterParameters>());
    EXPECT_TRUE(adjustment.isChannelSeparable());
}

} // namespace
} // namespace tavrin::effects
