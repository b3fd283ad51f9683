#include "Features/Effects/Adjustments/ColorBalanceAdjustment.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::effects {
namespace {

void expectNearBalance(const ColorCube::RGB& got, const ColorCube::RGB& want, float tolerance, const std::string& what)
{
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k;
}

TEST(ColorBalanceAdjustment, DefaultsAreTheIdentityAndInputsAreClamped)
{
    for (bool preserve : {true, false}) {
        ColorBalanceParameters p;
        p.preserveLuminosity = preserve;
        const auto t = ColorBalanceAdjustment().transfer(p);
        for (const ColorCube::RGB& c : {ColorCube::RGB{0, 0, 0}, {1, 1, 1}, {0.2f, 0.5f, 0.9f}})
            expectNearBalance(t(c), c, 1e-6f, "default");
        EXPECT_EQ(t({1.5f, -0.2f, NAN}), (ColorCube::RGB{1, 0, 0}));
    }
}

TEST(ColorBalanceAdjustment, BandsShiftTheirTonesOnTheirAxis)
{
    ColorBalanceParameters shadows;
    shadows.preserveLuminosity = false;
    shadows.shadows.cyanRed = 100;
    const auto s = ColorBalanceAdjustment().transfer(shadows);
    expectNearBalance(s({0, 0.1f, 0.9f}), {0.7f, 0.1f, 0.9f}, 1e-6f, "shadows red");
    expectNearBalance(s({0.5f, 0, 0}), {0.5f, 0, 0}, 1e-6f, "midtone red");

    ColorBalanceParameters mid;
    mid.preserveLuminosity = false;
    mid.midtones.cyanRed = 100;
    expectNearBalance(ColorBalanceAdjustment().transfer(mid)({0.5f, 0.5f, 0.5f}), {1.0f, 0.5f, 0.5f}, 1e-6f, "plain");
    mid.preserveLuminosity = true;
    expectNearBalance(ColorBalanceAdjustment().transfer(mid)({0.5f, 0.5f, 0.5f}), {0.8505f, 0.3505f, 0.3505f}, 1e-5f,
                      "luma kept");

    // Out-of-range and non-finite band values.
    ColorBalanceParameters over = mid, nan = mid;
    over.midtones.cyanRed = 150;
    nan.midtones.cyanRed = NAN;
    EXPECT_EQ(ColorBalanceAdjustment().transfer(over)({0.4f, 0.5f, 0.6f}),
              ColorBalanceAdjustment().transfer(mid)({0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(ColorBalanceAdjustment().transfer(nan)({0.4f, 0.5f, 0.6f}), (ColorCube::RGB{0.4f, 0.5f, 0.6f}));
    EXPECT_EQ((ColorBalanceBand{-150, INFINITY, 20}.sanitized()), (ColorBalanceBand{-100, 0, 20}));
}

TEST(ColorBalanceAdjustment, WeightsPeakAtSevenTenths)
{
    struct Case {
        float v;
        std::array<float, 3> w;
    };
    const Case cases[] = {{0.25f, {0.5833f, 0.1167f, 0}}, {0.75f, {0, 0.1167f, 0.5833f}}, {0, {0.7f, 0, 0}},
                          {0.5f, {0, 0.7f, 0}},          {1, {0, 0, 0.7f}},             {1.0f / 3, {0.35f, 0.35f, 0}}};
    for (const Case& c : cases) {
        const auto w = ColorBalanceAdjustment::weights(c.v);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(w[k], c.w[k], 1e-4f) << c.v << " weight " << k;
    }
}

TEST(ColorBalanceAdjustment, StoredRecordsNeedEveryKey)
{
    const ColorBalanceAdjustment adjustment;
    ColorBalanceParameters p;
    p.highlights.yellowBlue = 250;
    EXPECT_EQ(adjustment.parameters(adjustment.content(p)), p);
    EXPECT_EQ(adjustment.content({}).payload,
              R"({"highlights":{"cyanRed":0,"magentaGreen":0,"yellowBlue":0},)"
              R"("midtones":{"cyanRed":0,"magentaGreen":0,"yellowBlue":0},"preserveLuminosity":true,)"
              R"("shadows":{"cyanRed":0,"magentaGreen":0,"yellowBlue":0}})");
    const std::string band = R"({"cyanRed":0,"magentaGreen":0,"yellowBlue":0})";
    EXPECT_ANY_THROW(
        core::json::parse(R"({"shadows":)" + band + R"(,"midtones":)" + band + R"(,"highlights":)" + band + "}")
            .get<ColorBalanceParameters>());
    EXPECT_ANY_THROW(core::json::parse(R"({"shadows":{"cyanRed":0,"magentaGreen":0},"midtones":)" + band +
                                       R"(,"highlights":)" + band + R"(,"preserveLuminosity":true})")
                         .get<ColorBalanceParameters>());
    EXPECT_EQ(colorBalanceRange("midtones"), ColorBalanceRange::midtones);
    EXPECT_FALSE(colorBalanceRange("Midtones"));
    EXPECT_EQ(title(ColorBalanceRange::highlights).resolved(), "Highlights");
}

} // namespace
} // namespace tavrin::effects
