#include "Features/Effects/Adjustments/ToneAdjustments.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::effects {
namespace {

template <class A>
float toneOf(const typename A::Parameters& p, float v)
{
    return A().transfer(p)({v, v, v})[1];
}

float brightnessContrastOf(double brightness, double contrast, float v)
{
    return toneOf<BrightnessContrastAdjustment>({brightness, contrast}, v);
}

TEST(ToneAdjustments, BrightnessAndContrastBendTheCurve)
{
    struct Case {
        double brightness, contrast;
        float in, out, tolerance;
    };
    const Case cases[] = {
        {0, 0, 0.3f, 0.3f, 1e-6f},     {100, 0, 0.5f, 0.7071f, 1e-4f}, {150, 0, 0.5f, 0.7827f, 1e-4f},
        {300, 0, 0.5f, 0.7827f, 1e-4f}, {-100, 0, 0.5f, 0.25f, 1e-6f}, {100, 0, 0, 0, 0},
        {100, 0, 1, 1, 1e-6f},          {0, -50, 0.25f, 0.34375f, 1e-6f}, {0, -80, 0.25f, 0.34375f, 1e-6f},
        {0, 100, 0.25f, 0.0627f, 1e-3f}, {0, 100, 0.5f, 0.5f, 1e-6f},  {0, 250, 0.25f, 0.0627f, 1e-3f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(brightnessContrastOf(c.brightness, c.contrast, c.in), c.out, c.tolerance)
            << "brightness " << c.brightness << " contrast " << c.contrast << " at " << c.in;
    EXPECT_EQ(brightnessContrastOf(0, 250, 0.25f), brightnessContrastOf(0, 100, 0.25f));
}

TEST(ToneAdjustments, ExposureWorksInLinearLight)
{
    struct Case {
        ExposureParameters p;
        float in, out, tolerance;
    };
    const Case cases[] = {
        {{0, 0, 1}, 0.42f, 0.42f, 1e-5f},
        {{1, 0, 1}, 0.5f, 0.686f, 1e-3f},
        {{1, 0, 1}, 0.9f, 1, 0},          // beyond 1 in linear light
        {{0, -0.5, 1}, 0.7f, 0, 0},       // linear 0.45 − 0.5
        {{0, -0.5, 1}, 0.9f, 0.5725f, 1e-3f},
        {{0, 0, 0}, 0.99f, 0.352f, 1e-3f}, // gamma 0 acts as 0.01: exponent 100
    };
    for (const Case& c : cases)
        EXPECT_NEAR(toneOf<ExposureAdjustment>(c.p, c.in), c.out, c.tolerance)
            << c.p.exposure << " " << c.p.offset << " " << c.p.gamma << " at " << c.in;
    EXPECT_EQ(toneOf<ExposureAdjustment>({0, 0, 20}, 0.3f), toneOf<ExposureAdjustment>({0, 0, 9.99}, 0.3f));
    EXPECT_EQ(toneOf<ExposureAdjustment>({0, 0, 0}, 0.3f), toneOf<ExposureAdjustment>({0, 0, 0.01}, 0.3f));
}

TEST(ToneAdjustments, InvertFlipsEveryChannelAndStoresAnEmptyObject)
{
    const auto invert = InvertAdjustment().transfer({});
    EXPECT_EQ(invert({0, 1, 0.25f}), (ColorCube::RGB{1, 0, 0.75f}));
    EXPECT_EQ(invert({-1, 2, NAN}), (ColorCube::RGB{1, 0, 1}));
    EXPECT_EQ(InvertAdjustment().content({}).payload, "{}");
}

TEST(ToneAdjustments, RecordsNeedEveryKeyAsANumber)
{
    EXPECT_EQ(core::json::parse(R"({"brightness":-300,"contrast":7.5})").get<BrightnessContrastParameters>(),
              (BrightnessContrastParameters{-300, 7.5}));
    EXPECT_EQ(core::json::parse(R"({"exposure":2,"offset":0.1,"gamma":40})").get<ExposureParameters>(),
              (ExposureParameters{2, 0.1, 40}));
    for (const char* bad : {R"({"brightness":1})", R"({"brightness":1,"contrast":"2"})", R"([])"})
        EXPECT_ANY_THROW(core::json::parse(bad).get<BrightnessContrastParameters>()) << bad;
    EXPECT_ANY_THROW(core::json::parse(R"({"exposure":2,"gamma":1})").get<ExposureParameters>());
    EXPECT_ANY_THROW(core::json::parse("3").get<InvertParameters>());
    EXPECT_EQ(BrightnessContrastAdjustment().content({}).payload, R"({"brightness":0,"contrast":0})");
    EXPECT_EQ(ExposureAdjustment().content({}).payload, R"({"exposure":0,"gamma":1,"offset":0})");
}

TEST(ToneAdjustments, DescriptorsNameTheirPlaceInTheMenus)
{
    struct Case {
        const core::AdjustmentDescriptor& d;
        const char *id, *title, *symbol;
        std::int64_t order;
        const char* section;
    };
    const Case cases[] = {
        {BrightnessContrastAdjustment().descriptor(), "effects.brightnessContrast", "Brightness/Contrast", "sun.max",
         10, "tone"},
        {ExposureAdjustment().descriptor(), "effects.exposure", "Exposure", "plusminus.circle", 40, "tone"},
        {InvertAdjustment().descriptor(), "effects.invert", "Invert", "circle.righthalf.filled.inverse", 10, "other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.d.id, c.id);
        EXPECT_EQ(c.d.title.key(), c.id);
        EXPECT_EQ(c.d.title.table(), "Effects");
        EXPECT_EQ(c.d.title.resolved(), c.title);
        EXPECT_EQ(c.d.symbol, c.symbol);
        EXPECT_EQ(c.d.order, c.order);
        EXPECT_EQ(c.d.menuSection, c.section);
    }
}

} // namespace
} // namespace tavrin::effects
