// Gradient definitions: the constructors' ranges and order, sampling with
// midpoints and hard edges, the name rule and the stored form.
#include "Core/Support/Json.h"
#include "Features/Paint/Model/GradientDefinition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::paint {
namespace {

using core::RGBAColor;

constexpr double gradientNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double gradientInf = std::numeric_limits<double>::infinity();

GradientDefinition blackToWhite(double firstMidpoint = 0.5)
{
    return GradientDefinition(core::Uuid::random(), "Grey",
                              {GradientColorStop(0, firstMidpoint, RGBAColor::black),
                               GradientColorStop(1, 0.5, RGBAColor::white)},
                              {}, false, false);
}

void expectGrey(const RGBAColor& c, float grey)
{
    EXPECT_FLOAT_EQ(c.r, grey);
    EXPECT_FLOAT_EQ(c.g, grey);
    EXPECT_FLOAT_EQ(c.b, grey);
    EXPECT_FLOAT_EQ(c.a, 1);
}

TEST(GradientStops, ConstructorsClampIntoTheirRanges)
{
    struct Case {
        double location, midpoint, wantLocation, wantMidpoint;
    };
    const Case cases[] = {
        {1.5, 0.01, 1, 0.05}, {gradientNaN, 0.5, 0, 0.5}, {-2, gradientInf, 0, 0.5},
        {0.3, 0.97, 0.3, 0.95}, {-gradientInf, gradientNaN, 0, 0.5},
    };
    for (const Case& c : cases) {
        const GradientColorStop stop(c.location, c.midpoint, RGBAColor(2, -1, 0.5f, 7));
        EXPECT_EQ(stop.location, c.wantLocation) << c.location;
        EXPECT_EQ(stop.midpoint, c.wantMidpoint) << c.midpoint;
        EXPECT_EQ(stop.color, RGBAColor(2, -1, 0.5f, 7));  // colours are kept as given
    }
    EXPECT_EQ(GradientAlphaStop(0.5, 0.5, -0.2).opacity, 0);
    EXPECT_EQ(GradientAlphaStop(0.5, 0.5, gradientNaN).opacity, 1);
    EXPECT_EQ(GradientAlphaStop(0.5, 0.5, 3).opacity, 1);
}

TEST(GradientDefinition, ConstructorSortsStablyAndNeverLeavesNoColourStop)
{
    const RGBAColor first(1, 0, 0, 1), second(0, 1, 0, 1), far(0, 0, 1, 1);
    const GradientDefinition d(core::Uuid::random(), "  Sorted  ",
                               {GradientColorStop(0.7, 0.5, far), GradientColorStop(0.2, 0.5, first),
                                GradientColorStop(0.2, 0.5, second)},
                               {GradientAlphaStop(0.9, 0.5, 1), GradientAlphaStop(0.1, 0.5, 0)}, true, false);
    ASSERT_EQ(d.colorStops.size(), 3u);
    EXPECT_EQ(d.colorStops[0].color, first);
    EXPECT_EQ(d.colorStops[1].color, second);
    EXPECT_EQ(d.colorStops[2].location, 0.7);
    EXPECT_EQ(d.alphaStops[0].location, 0.1);
    EXPECT_EQ(d.name, "Sorted");
    EXPECT_TRUE(d.usesForegroundColor);

    const GradientDefinition empty(core::Uuid::random(), "", {}, {}, false, false);
    ASSERT_EQ(empty.colorStops.size(), 1u);
    EXPECT_EQ(empty.colorStops[0], GradientColorStop(0, 0.5, RGBAColor::black));
    EXPECT_TRUE(empty.alphaStops.empty());
    EXPECT_EQ(empty.colorAt(0.4, RGBAColor::white, RGBAColor::white).a, 1);
}

TEST(GradientDefinition, SamplingFollowsMidpointsAndPositionRules)
{
    expectGrey(blackToWhite().colorAt(0.25, RGBAColor::black, RGBAColor::black), 0.25f);
    expectGrey(blackToWhite(0.25).colorAt(0.25, RGBAColor::black, RGBAColor::black), 0.5f);
    expectGrey(blackToWhite(0.25).colorAt(0.625, RGBAColor::black, RGBAColor::black), 0.75f);
    expectGrey(blackToWhite(0.5000005).colorAt(0.25, RGBAColor::black, RGBAColor::black), 0.25f);
    for (const double p : {-3.0, gradientNaN, gradientInf, -gradientInf})
        expectGrey(blackToWhite().colorAt(p, RGBAColor::white, RGBAColor::white), 0);
    expectGrey(blackToWhite().colorAt(7, RGBAColor::black, RGBAColor::black), 1);

    // Decoded midpoints of 0 or 1 blend linearly.
    GradientDefinition decoded = blackToWhite();
    decoded.colorStops[0].midpoint = 0;
    expectGrey(decoded.colorAt(0.25, RGBAColor::black, RGBAColor::black), 0.25f);
}

TEST(GradientDefinition, CoincidentStopsMakeAHardEdge)
{
    const RGBAColor red(1, 0, 0, 1), blue(0, 0, 1, 1);
    const GradientDefinition d(core::Uuid::random(), "Edge",
                               {GradientColorStop(0, 0.5, RGBAColor::black), GradientColorStop(0.5, 0.5, red),
                                GradientColorStop(0.5, 0.5, blue), GradientColorStop(1, 0.5, RGBAColor::white)},
                               {}, false, false);
    EXPECT_EQ(d.colorAt(0.5, RGBAColor::black, RGBAColor::black), red);
    const RGBAColor after = d.colorAt(0.5 + 1e-9, RGBAColor::black, RGBAColor::black);
    EXPECT_NEAR(after.b, 1, 1e-6);
    EXPECT_NEAR(after.r, 0, 1e-6);
}

TEST(GradientDefinition, OpacityAndDecodedEmptyStops)
{
    GradientDefinition d(core::Uuid::random(), "Fade", {GradientColorStop(0, 0.5, RGBAColor(1, 0, 0, 0.2f))},
                         {GradientAlphaStop(0, 0.5, 1), GradientAlphaStop(1, 0.5, 0)}, false, false);
    const RGBAColor mid = d.colorAt(0.25, RGBAColor::white, RGBAColor::white);
    EXPECT_FLOAT_EQ(mid.a, 0.75f);
    EXPECT_FLOAT_EQ(mid.r, 1);  // the stop's own alpha never reaches the result
    d.colorStops.clear();
    const RGBAColor fg(0.1f, 0.2f, 0.3f, 0.4f);
    const RGBAColor sampled = d.colorAt(0.9, fg, RGBAColor::black);
    EXPECT_EQ(sampled, RGBAColor(0.1f, 0.2f, 0.3f, sampled.a));
}

TEST(GradientDefinition, SanitizedNameRule)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"$$$/Gradients/Spectrum/Name=Spectrum", "Spectrum"},
        {"$$$/NoEquals", "$$$/NoEquals"},
        {"  Blue\tRed \n", "BlueRed"},
        {"Bi\u200Ddi", "Bidi"},
        {"     ", "Untitled gradient"},
        {"", "Untitled gradient"},
        {std::string(250, 'a'), std::string(200, 'a')},
        {"e\u0301" + std::string(199, 'b') + "c", "e\u0301" + std::string(199, 'b')},
    };
    for (const Case& c : cases) EXPECT_EQ(GradientDefinition::sanitized(c.in), c.out) << c.in;
}

TEST(GradientDefinition, StoredFormRoundTripsAndIsStrict)
{
    const GradientDefinition d(core::Uuid::random(), "Trip",
                               {GradientColorStop(0, 0.3, RGBAColor(0.6f, 0.1f, 0, 1)),
                                GradientColorStop(1, 0.5, RGBAColor::white)},
                               {GradientAlphaStop(0.5, 0.5, 0.25)}, false, true);
    const core::Json j = d;
    EXPECT_EQ(j.at("id").get<std::string>(), core::uuidString(d.id));
    EXPECT_EQ(j.at("colorStops").at(0).at("color").at("r").dump(), "0.6");
    EXPECT_EQ(j.get<GradientDefinition>(), d);

    GradientDefinition other = d;
    other.id = core::Uuid::random();
    EXPECT_NE(other, d);

    // Decoding keeps what was stored, unsorted and out of range.
    core::Json raw = j;
    raw["colorStops"][0]["location"] = 3;
    raw["name"] = "  spaced ";
    const auto decoded = raw.get<GradientDefinition>();
    EXPECT_EQ(decoded.colorStops[0].location, 3);
    EXPECT_EQ(decoded.name, "  spaced ");

    for (const char* key : {"id", "name", "colorStops", "alphaStops", "usesForegroundColor", "usesBackgroundColor"}) {
        core::Json missing = j;
        missing.erase(key);
        EXPECT_THROW(missing.get<GradientDefinition>(), core::DecodingError) << key;
    }
    core::Json wrong = j;
    wrong["alphaStops"][0]["opacity"] = "high";
    EXPECT_THROW(wrong.get<GradientDefinition>(), core::DecodingError);
}

} // namespace
} // namespace tavrin::paint
