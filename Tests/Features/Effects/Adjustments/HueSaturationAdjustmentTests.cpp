#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"

#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"
#include "Features/Effects/Engine/ColorMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::effects {
namespace {

using Border = HueSaturationRange::Border;

ColorCube::RGB hueSaturated(const HueSaturationParameters& p, const ColorCube::RGB& c)
{
    return HueSaturationAdjustment().transfer(p)(c);
}

float hueDegrees(const ColorCube::RGB& c) { return ColorMath::rgbToHSL(c)[0] * 360; }

void expectNearRGB(const ColorCube::RGB& got, const ColorCube::RGB& want, float tolerance, const std::string& what)
{
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k;
}

const ColorCube::RGB hueSatSamples[] = {{0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {1, 0, 0},     {0.2f, 0.7f, 0.4f},
                                        {0.9f, 0.6f, 0.1f}, {0.3f, 0.1f, 0.8f}, {0.25f, 0.25f, 0.3f}};

TEST(HueSaturationAdjustment, DefaultsAreTheIdentity)
{
    for (const auto& c : hueSatSamples) expectNearRGB(hueSaturated({}, c), c, 1e-5f, "default");
}

TEST(HueSaturationAdjustment, MasterSettingsShiftScaleAndLighten)
{
    HueSaturationParameters plus, minus;
    plus.hue = 180, minus.hue = -180;
    HueSaturationParameters beyondPlus, beyondMinus;
    beyondPlus.hue = 200, beyondMinus.hue = -200;
    for (const auto& c : hueSatSamples) {
        expectNearRGB(hueSaturated(plus, c), hueSaturated(minus, c), 1e-5f, "half a turn either way");
        EXPECT_EQ(hueSaturated(beyondPlus, c), hueSaturated(plus, c));
        EXPECT_EQ(hueSaturated(beyondMinus, c), hueSaturated(minus, c));
    }
    expectNearRGB(hueSaturated(plus, {1, 0, 0}), {0, 1, 1}, 1e-5f, "red turned half a turn");

    HueSaturationParameters grey;
    grey.saturation = -100;
    const float l = ColorMath::rgbToHSL({0.2f, 0.7f, 0.4f})[2];
    expectNearRGB(hueSaturated(grey, {0.2f, 0.7f, 0.4f}), {l, l, l}, 1e-6f, "saturation −100");

    HueSaturationParameters white, black;
    white.lightness = 100, black.lightness = -100;
    for (const auto& c : hueSatSamples) {
        expectNearRGB(hueSaturated(white, c), {1, 1, 1}, 1e-6f, "lightness +100");
        expectNearRGB(hueSaturated(black, c), {0, 0, 0}, 1e-6f, "lightness −100");
    }
}

TEST(HueSaturationAdjustment, ColorizeGivesOneHueAndIgnoresTheRanges)
{
    HueSaturationParameters p;
    p.colorize = true;
    p.reds.hue = 90;
    p.greens.lightness = 50;
    const ColorCube::RGB out = hueSaturated(p, {0.5f, 0.5f, 0.5f});
    const auto hsl = ColorMath::rgbToHSL(out);
    EXPECT_NEAR(std::remainder(hsl[0], 1.0f), 0, 1e-6f) << "red";
    EXPECT_NEAR(hsl[1], 0.25f, 1e-5f);
    EXPECT_NEAR(hsl[2], 0.5f, 1e-6f);
    EXPECT_EQ(out, HueSaturationAdjustment::masterTransfer(p)({0.5f, 0.5f, 0.5f}));
}

TEST(HueSaturationAdjustment, RangesWeighColoursByTheirHue)
{
    HueSaturationParameters p;
    p.reds.hue = 30;
    EXPECT_NEAR(hueDegrees(hueSaturated(p, {1, 0, 0})), 30, 1e-3f);
    // A colour at hue 30° lies halfway down the reds' fade-out.
    const ColorCube::RGB at30 = ColorMath::hslToRGB(30.0f / 360, 1, 0.5f);
    EXPECT_NEAR(hueDegrees(hueSaturated(p, at30)), 45, 1e-2f);
    // Green lies outside the reds; greys are never changed.
    expectNearRGB(hueSaturated(p, {0, 1, 0}), {0, 1, 0}, 1e-6f, "green");
    for (float g : {0.0f, 0.3f, 1.0f}) EXPECT_EQ(hueSaturated(p, {g, g, g}), (ColorCube::RGB{g, g, g}));

    HueSaturationParameters light;
    light.reds.lightness = 100;
    expectNearRGB(hueSaturated(light, {1, 0, 0}), {1, 1, 1}, 1e-6f, "red lightened fully");
    // A pale red of chroma 0.2 is lightened by 0.2 only.
    expectNearRGB(hueSaturated(light, {0.6f, 0.4f, 0.4f}), {0.68f, 0.52f, 0.52f}, 1e-5f, "pale red");

    HueSaturationParameters disordered = p;
    disordered.reds.beginRange = 30;  // after endRange 15: no longer in order
    expectNearRGB(hueSaturated(disordered, {1, 0, 0}), {1, 0, 0}, 1e-6f, "ignored range");
}

TEST(HueSaturationAdjustment, DraggedBordersStayBetweenTheirNeighbours)
{
    const HueSaturationRange greens(HueSaturationRangeKind::greens), reds(HueSaturationRangeKind::reds);
    EXPECT_EQ((std::array<double, 4>{reds.beginRamp, reds.beginRange, reds.endRange, reds.endRamp}),
              (std::array<double, 4>{315, 345, 15, 45}));
    EXPECT_EQ(greens.beginRamp, 75);
    EXPECT_EQ(greens.constrained(Border::beginRange, 150), 135);
    EXPECT_EQ(reds.constrained(Border::endRamp, 320), 314);
    EXPECT_EQ(greens.constrained(Border::beginRange, 100), 100);
    EXPECT_EQ(greens.constrained(Border::beginRange, 100 + 720), 100);
    EXPECT_EQ(greens.constrained(Border::endRange, NAN), 135);
    ASSERT_TRUE(reds.offsets());
    EXPECT_EQ(*reds.offsets(), (std::array<double, 3>{30, 60, 90}));
    HueSaturationRange broken = reds;
    broken.endRamp = INFINITY;
    EXPECT_FALSE(broken.offsets());
}

TEST(HueSaturationAdjustment, StoredRecordsTakeDefaultsForMissingKeys)
{
    HueSaturationParameters onlyHue;
    onlyHue.hue = 10;
    EXPECT_EQ(core::json::parse(R"({"hue":10})").get<HueSaturationParameters>(), onlyHue);
    EXPECT_EQ(core::json::parse("{}").get<HueSaturationParameters>(), HueSaturationParameters{});
    // A present range needs all seven keys.
    EXPECT_ANY_THROW(core::json::parse(R"({"reds":{"hue":5}})").get<HueSaturationParameters>());
    EXPECT_ANY_THROW(core::json::parse(R"({"colorize":1})").get<HueSaturationParameters>());

    const HueSaturationAdjustment adjustment;
    EXPECT_EQ(adjustment.currentVersion(), 2);
    HueSaturationParameters p;
    p.blues.saturation = -40;
    p.colorize = true;
    EXPECT_EQ(adjustment.parameters(adjustment.content(p)), p);
    const std::string payload = adjustment.content({}).payload;
    EXPECT_TRUE(payload.starts_with(R"({"blues":{"beginRamp":195,"beginRange":225,"endRamp":285,"endRange":255,"hue":0,"lightness":0,"saturation":0},)")) << payload;

    EXPECT_EQ(adjustment.migrate(R"({"hue":10})", 1), onlyHue);
    try {
        adjustment.migrate("{}", 3);
        ADD_FAILURE() << "version 3 was read";
    } catch (const core::ContentError& e) {
        EXPECT_STREQ(e.what(), "The layer content has an unsupported version (3).");
    }
}

TEST(HueSaturationAdjustment, RangeKindsHaveRawValuesAndTitles)
{
    EXPECT_EQ(hueSaturationRangeKind(1), HueSaturationRangeKind::reds);
    EXPECT_EQ(hueSaturationRangeKind(6), HueSaturationRangeKind::magentas);
    EXPECT_FALSE(hueSaturationRangeKind(0));
    EXPECT_FALSE(hueSaturationRangeKind(7));
    EXPECT_EQ(title(HueSaturationRangeKind::cyans).key(), "effects.selective.cyans");
    EXPECT_EQ(title(HueSaturationRangeKind::cyans).resolved(), "Cyans");
}

} // namespace
} // namespace tavrin::effects
