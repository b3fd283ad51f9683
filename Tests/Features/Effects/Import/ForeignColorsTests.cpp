#include "Features/Effects/Import/ForeignColors.h"

#include "Features/Effects/Import/ForeignDescriptorBuilders.h"

#include <gtest/gtest.h>

namespace tavrin::effects {
namespace {

using namespace foreigntest;
namespace M = EffectsActionMappings;

void expectColorNear(const core::RGBAColor& a, const core::RGBAColor& b, const char* what)
{
    EXPECT_NEAR(a.r, b.r, 5e-4) << what;
    EXPECT_NEAR(a.g, b.g, 5e-4) << what;
    EXPECT_NEAR(a.b, b.b, 5e-4) << what;
    EXPECT_EQ(a.a, 1.0f) << what;
}

TEST(ForeignColors, ConversionOfEachModel)
{
    struct Case {
        const char* what;
        ForeignObject color;
        core::RGBAColor expected;
        double overshoot;
        bool estimate;
    };
    const Case cases[] = {
        {"RGB clamps without trace", object("RGBC", {{"Rd  ", num(300)}, {"Grn ", integer(51)}, {"Bl  ", num(-4)}}),
         {1, 0.2f, 0, 1}, 0, false},
        {"gray 0 is black", object("Grsc", {{"Gry ", num(0)}}), {0, 0, 0, 1}, 0, false},
        {"gray 100 is white", object("Grsc", {{"Gry ", percent(100)}}), {1, 1, 1, 1}, 0, false},
        {"GRYC as Grsc", object("GRYC", {{"Gry ", num(50)}}), {0.5f, 0.5f, 0.5f, 1}, 0, false},
        {"HSB red", object("HSBC", {{"H   ", angle(0)}, {"Strt", num(100)}, {"Brgh", num(100)}}), {1, 0, 0, 1}, 0, false},
        {"HSB saturation over 100", object("HSBC", {{"H   ", num(120)}, {"Strt", num(150)}, {"Brgh", num(50)}}),
         {0, 0.5f, 0, 1}, 0, false},
        {"CMYK paper white", object("CMYC", {{"Cyn ", num(0)}, {"Mgnt", num(0)}, {"Ylw ", num(0)}, {"Blck", num(0)}}),
         {1, 1, 1, 1}, 0, true},
        {"CMYK cyan and black", object("CMYC", {{"Cyn ", num(100)}, {"Mgnt", num(0)}, {"Ylw ", num(0)}, {"Blck", num(100)}}),
         {0, 0, 0, 1}, 1, true},
        {"Lab white", object("LbCl", {{"Lmnc", num(100)}, {"A   ", num(0)}, {"B   ", num(0)}}), {1, 1, 1, 1}, 0.0001, false},
    };
    for (const Case& c : cases) {
        const auto converted = M::foreignColor(c.color);
        ASSERT_TRUE(converted) << c.what;
        expectColorNear(converted->color, c.expected, c.what);
        EXPECT_NEAR(converted->overshoot, c.overshoot, 1e-3) << c.what;
        EXPECT_EQ(converted->isEstimate, c.estimate) << c.what;
        EXPECT_EQ(converted->unclippedLinear.has_value(), c.color.classID == "LbCl") << c.what;
    }
    EXPECT_FALSE(M::foreignColor(object("LbCl", {{"Lmnc", num(50)}, {"A   ", num(0)}})));
    EXPECT_FALSE(M::foreignColor(object("BkCl", {{"Bk  ", text("PANTONE")}})));
    EXPECT_FALSE(M::foreignColor(object("RGBC", {{"Rd  ", num(1)}, {"Grn ", num(1)}, {"Bl  ", text("1")}})));
}

TEST(ForeignColors, HueWrapsAroundTheCircle)
{
    const auto at = [](double h) { return M::hsbColor(h, 80, 90); };
    expectColorNear(at(-30), at(330), "−30 as 330");
    expectColorNear(at(360), at(0), "360 as 0");
    expectColorNear(at(720 + 45), at(45), "two turns");
    expectColorNear(M::hsbColor(std::nan(""), 100, 100), M::hsbColor(0, 100, 100), "NaN hue as 0");
}

TEST(ForeignColors, LabOutsideSRGBKeepsItsUnclippedValues)
{
    const auto green = M::labForeignColor(60, -120, 90);
    EXPECT_GT(green.overshoot, 0.5 / 255);
    ASSERT_TRUE(green.unclippedLinear);
    EXPECT_LT((*green.unclippedLinear)[0], 0);
    EXPECT_EQ(M::labForeignColor(std::nan(""), 0, 0), (M::ForeignColor{core::RGBAColor::black, 0, false, std::nullopt}));
    EXPECT_EQ(M::ForeignColor::overshootOf({1.25, -0.5, std::numeric_limits<double>::infinity()}), 0.5);
}

TEST(ForeignColors, ApproximationOfGradientStops)
{
    const auto white = M::foreignColor(
        object("CMYC", {{"Cyn ", num(0)}, {"Mgnt", num(0)}, {"Ylw ", num(0)}, {"Blck", num(0)}}));
    EXPECT_EQ(M::approximation(*white, "CMYC"),
              "The color is given as “CMYC”. Without that color profile the conversion is an estimate, so the shade may "
              "differ.");
    EXPECT_EQ(M::approximation(M::ForeignColor{core::RGBAColor::white, 0.5 / 255, false, std::nullopt}, "RGBC"),
              std::nullopt);
    EXPECT_EQ(M::approximation(M::ForeignColor{core::RGBAColor::white, 0.1, false, std::nullopt}, "LbCl"),
              "The color is stored as “LbCl” and lies outside the document's working space; it is clipped by up to "
              "25.5 of 255 steps per channel.");
}

TEST(ForeignColors, PhotoFilterPresetsMatchWithinOneStep)
{
    struct Case {
        ForeignValue color;
        std::string preset;
    };
    const Case cases[] = {
        {rgbColor(236, 138, 0), "warming85"},
        {rgbColor(237, 138, 0), "warming85"},
        {rgbColor(238, 138, 0), "custom"},
        {rgbColor(0, 109, 255), "cooling80"},
        {rgbColor(300, 0, 0), "custom"},
    };
    for (const Case& c : cases) {
        const auto read = M::photoFilterParameters(object("photoFilter", {{"Clr ", c.color}, {"Dnst", integer(40)}}));
        EXPECT_EQ(read.parameters.preset, c.preset);
        EXPECT_TRUE(read.reasons.empty()) << c.preset;
        EXPECT_EQ(read.parameters.density, 40);
        if (c.preset != "custom") {
            EXPECT_EQ(read.parameters.customColor, core::RGBAColor(0.93f, 0.54f, 0, 1));
        }
    }
    const auto custom = M::photoFilterParameters(object("photoFilter", {{"Clr ", rgbColor(238, 138, 0)}}));
    expectColorNear(custom.parameters.customColor, {238 / 255.0f, 138 / 255.0f, 0, 1}, "custom colour");
}

TEST(ForeignColors, PhotoFilterEntriesAndTheirReasons)
{
    const auto bare = M::photoFilterParameters(object("photoFilter", {{"Dnst", num(150)}, {"PrsL", integer(0)}}));
    EXPECT_EQ(bare.parameters.preset, "warming85");
    EXPECT_EQ(bare.parameters.density, 150);
    EXPECT_FALSE(bare.parameters.preserveLuminosity);
    EXPECT_EQ(bare.reasons,
              std::vector<std::string>{"This step only names the filter density, not the filter color. Tavrin therefore "
                                       "uses Photoshop's default “Warming Filter (85)” – if the layer had a different "
                                       "color before, the tint will be wrong."});

    const auto asText = M::photoFilterParameters(object("photoFilter", {{"Clr ", text("red")}, {"PrsL", text("no")}}));
    EXPECT_EQ(asText.parameters, PhotoFilterParameters{});
    EXPECT_TRUE(asText.reasons.empty());

    const auto paper = M::photoFilterParameters(object(
        "photoFilter", {{"Clr ", objectValue("CMYC", {{"Cyn ", num(0)}, {"Mgnt", num(0)}, {"Ylw ", num(0)}, {"Blck", num(0)}})}}));
    EXPECT_EQ(paper.parameters.preset, "custom");
    EXPECT_EQ(paper.reasons, std::vector<std::string>{"The color is given as “CMYC”. Without that color profile the "
                                                      "conversion is an estimate, so the shade may differ."});

    for (const ForeignValue& color : {objectValue("BkCl", {{"Nm  ", text("PANTONE 123")}}),
                                      objectValue("LbCl", {{"Lmnc", num(50)}, {"A   ", num(10)}})}) {
        try {
            M::photoFilterParameters(object("photoFilter", {{"Clr ", color}}));
            ADD_FAILURE() << "an unconvertible colour must be refused";
        } catch (const M::ForeignRefusal& refusal) {
            const std::string model = color.objectValue()->classID;
            EXPECT_EQ(refusal.reason(), "Color model “" + model +
                                            "” cannot be converted without a profile – the step is skipped instead of "
                                            "showing a different color.");
        }
    }
}

TEST(ForeignColors, OutOfGamutLabFilterReportsOnlyVisibleClipping)
{
    // A strongly saturated green far outside sRGB moves the filter visibly.
    PhotoFilterParameters p;
    p.preset = "custom";
    const auto green = M::labForeignColor(60, -120, 90);
    p.customColor = green.color;
    const double steps = M::photoFilterClippingSteps(*green.unclippedLinear, p);
    EXPECT_GT(steps, 0.5);
    const auto reason = M::photoFilterApproximation(green, "LbCl", p);
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("After clipping, the filter differs by up to "), std::string::npos);
    EXPECT_NE(reason->find("“LbCl”"), std::string::npos);

    // A colour just outside, whose clipping moves no level by half a step, gets none.
    M::ForeignColor barely{core::RGBAColor(1, 0.5f, 0.2f, 1), 0.003, false, std::array<double, 3>{1.0005, 0.214, 0.033}};
    p.customColor = barely.color;
    EXPECT_LE(M::photoFilterClippingSteps(*barely.unclippedLinear, p), 0.5);
    EXPECT_EQ(M::photoFilterApproximation(barely, "LbCl", p), std::nullopt);
    // Without unclipped values the overshoot itself is quoted.
    barely.unclippedLinear.reset();
    EXPECT_EQ(M::photoFilterApproximation(barely, "LbCl", p),
              "The color is stored as “LbCl” and lies outside the document's working space; it is clipped by up to "
              "0.8 of 255 steps per channel.");
}

ForeignValue gradientStop(ForeignValue color, double location, std::optional<double> midpoint = std::nullopt)
{
    Entries e{{"Clr ", std::move(color)}, {"Type", enumerated("Clry", "UsrS")}, {"Lctn", integer(std::int64_t(location))}};
    if (midpoint) e.emplace_back("Mdpn", integer(std::int64_t(*midpoint)));
    return objectValue("Clrt", e);
}

ForeignValue opacityStop(double opacity)
{
    return objectValue("TrnS", {{"Opct", percent(opacity)}, {"Lctn", integer(0)}, {"Mdpn", integer(50)}});
}

ForeignObject gradientMapStep(std::vector<ForeignValue> stops, std::vector<ForeignValue> transparency = {},
                          std::optional<ForeignValue> form = std::nullopt)
{
    Entries g{{"Nm  ", text("Custom")}};
    if (form) g.emplace_back("GrdF", *form);
    g.emplace_back("Clrs", list(std::move(stops)));
    g.emplace_back("Trns", list(std::move(transparency)));
    return object("GdMp", {{"Grad", objectValue("Grdn", g)}});
}

std::string gradientRefusalOf(const ForeignObject& descriptor)
{
    try {
        M::gradientMapParameters(descriptor);
    } catch (const M::ForeignRefusal& refusal) {
        return refusal.reason();
    }
    return "no refusal";
}

TEST(ForeignColors, GradientMapStopsPositionsAndMidpoints)
{
    const auto read = M::gradientMapParameters(gradientMapStep(
        {gradientStop(rgbColor(0, 0, 0), 2048, 2), gradientStop(rgbColor(255, 255, 255), 5000, 99),
         gradientStop(rgbColor(255, 0, 0), -10), objectValue("Clrt", {{"Lctn", integer(100)}})},
        {opacityStop(100), opacityStop(99.6)}));
    ASSERT_EQ(read.parameters.stops.size(), 3u);
    EXPECT_EQ(read.parameters.stops[0].position, 0.5);
    EXPECT_EQ(read.parameters.stops[1].position, 1);
    EXPECT_EQ(read.parameters.stops[2].position, 0);
    EXPECT_EQ(read.parameters.stops[0].midpoint, 0.05);
    EXPECT_EQ(read.parameters.stops[1].midpoint, 0.95);
    EXPECT_EQ(read.parameters.stops[2].midpoint, 0.5);
    EXPECT_EQ(read.parameters.stops[1].color, core::RGBAColor::white);
    EXPECT_NE(read.parameters.stops[0].id, read.parameters.stops[1].id);
    EXPECT_FALSE(read.parameters.isReversed);
    EXPECT_TRUE(read.reasons.empty());

    const auto faded = M::gradientMapParameters(gradientMapStep(
        {gradientStop(rgbColor(0, 0, 0), 0), gradientStop(rgbColor(255, 255, 255), 4096)},
        {opacityStop(100), opacityStop(99), opacityStop(10)}));
    EXPECT_EQ(faded.reasons, std::vector<std::string>{"The gradient also changes opacity along its length. A gradient "
                                                      "map has no opacity in Tavrin – only the colors come across."});
    auto paper = objectValue("CMYC", {{"Cyn ", num(0)}, {"Mgnt", num(0)}, {"Ylw ", num(0)}, {"Blck", num(0)}});
    const auto estimated = M::gradientMapParameters(gradientMapStep(
        {gradientStop(paper, 0), gradientStop(paper, 4096)}, {opacityStop(50)}));
    EXPECT_EQ(estimated.reasons,
              (std::vector<std::string>{"The color is given as “CMYC”. Without that color profile the conversion is an "
                                        "estimate, so the shade may differ.",
                                        "The gradient also changes opacity along its length. A gradient map has no "
                                        "opacity in Tavrin – only the colors come across."}));
}

TEST(ForeignColors, GradientMapRefusals)
{
    const std::string withoutStops =
        "This step creates a Gradient Map layer without naming a gradient – Photoshop then uses the gradient currently "
        "selected there, which the file does not carry. Tavrin's default is black to white and would convert the image "
        "to grayscale, so the step is skipped instead.";
    struct Case {
        const char* what;
        ForeignObject descriptor;
        std::string reason;
    };
    const Case cases[] = {
        {"reverse only", object("GdMp", {{"Rvrs", flag(true)}}),
         "This step only reverses the gradient of an existing Gradient Map layer. The file does not say which gradient "
         "that is, so the step is skipped instead of reversing a made-up one."},
        {"nothing", object("GdMp", {}), withoutStops},
        {"noise gradient", gradientMapStep({}, {}, enumerated("GrdF", "ClNs")),
         "Gradient type “ClNs” has no color stops to read – the step is skipped instead of inventing a gradient."},
        {"one stop left", gradientMapStep({gradientStop(rgbColor(0, 0, 0), 0), objectValue("Clrt", {{"Lctn", integer(9)}})}),
         withoutStops},
        {"book colour", gradientMapStep({gradientStop(objectValue("BkCl", {}), 0), gradientStop(rgbColor(0, 0, 0), 9)}),
         "Color model “BkCl” cannot be converted without a profile – the step is skipped instead of showing a different "
         "color."},
    };
    for (const Case& c : cases) EXPECT_EQ(gradientRefusalOf(c.descriptor), c.reason) << c.what;
    // A gradient without a form counts as custom stops; "Rvrs" as an integer flag.
    auto reversed = gradientMapStep({gradientStop(rgbColor(0, 0, 0), 0), gradientStop(rgbColor(9, 9, 9), 4096)}, {},
                                enumerated("GrdF", "CstS"));
    reversed.entries.push_back({"Rvrs", integer(1)});
    EXPECT_TRUE(M::gradientMapParameters(reversed).parameters.isReversed);
}

} // namespace
} // namespace tavrin::effects
