#include "Features/Effects/Adjustments/GradientMapAdjustment.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::effects {
namespace {

GradientMapStop gradientStop(double position, core::RGBAColor color, double midpoint = 0.5)
{
    return {core::Uuid::random(), position, color, midpoint};
}

float mappedGrey(const GradientMapParameters& p, float y)
{
    return GradientMapAdjustment().transfer(p)({y, y, y})[1];
}

TEST(GradientMapAdjustment, DefaultMapsLumaToItsGreyOrItsInverse)
{
    GradientMapParameters reversed;
    reversed.isReversed = true;
    const ColorCube::RGB orange{0.8f, 0.6f, 0.2f};
    const float y = 0.299f * 0.8f + 0.587f * 0.6f + 0.114f * 0.2f;
    for (float v : {0.0f, 0.25f, 0.5f, 1.0f}) {
        EXPECT_NEAR(mappedGrey({}, v), v, 1e-6f);
        EXPECT_NEAR(mappedGrey(reversed, v), 1 - v, 1e-6f);
    }
    const ColorCube::RGB out = GradientMapAdjustment().transfer({})(orange);
    for (float c : out) EXPECT_NEAR(c, y, 1e-6f);
}

TEST(GradientMapAdjustment, MidpointsShiftWhereTheBlendIsHalfDone)
{
    GradientMapParameters p;
    p.stops = {gradientStop(0, core::RGBAColor::black, 0.25), gradientStop(1, core::RGBAColor::white)};
    EXPECT_NEAR(mappedGrey(p, 0.25f), 0.5f, 1e-6f);
    EXPECT_NEAR(mappedGrey(p, 0.625f), 0.75f, 1e-6f);
    struct Case {
        float f;
        double m;
        float out;
    };
    const Case cases[] = {{0.3f, 0.5, 0.3f}, {0.3f, NAN, 0.3f}, {0.3f, 1.0, 0.3f}, {0.3f, 0, 0.3f},
                          {1.5f, 0.25, 1},   {0.1f, 0.2, 0.25f}, {0.6f, 0.2, 0.75f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(GradientMapAdjustment::mixAt(c.f, c.m), c.out) << c.f << " " << c.m;
}

TEST(GradientMapAdjustment, StopsAreResolvedBeforeUse)
{
    GradientMapParameters one, unusable;
    one.stops = {gradientStop(0.5, {1, 0, 0, 1})};
    unusable.stops = {gradientStop(NAN, {1, 0, 0, 1}), gradientStop(INFINITY, {0, 1, 0, 1})};
    for (const auto& p : {one, unusable}) {
        EXPECT_NEAR(mappedGrey(p, 0.3f), 0.3f, 1e-6f);
        EXPECT_EQ(p.resolvedStops().size(), 2u);
    }

    // A hard edge: two stops at one position.
    GradientMapParameters edge;
    edge.stops = {gradientStop(0, core::RGBAColor::black), gradientStop(0.5, {1, 0, 0, 1}),
                  gradientStop(0.5, {0, 0, 1, 1}), gradientStop(1, core::RGBAColor::white)};
    const auto stops = edge.resolvedStops();
    EXPECT_EQ(GradientMapAdjustment::color(stops, 0.5f), (ColorCube::RGB{1, 0, 0}));
    const ColorCube::RGB above = GradientMapAdjustment::color(stops, 0.5001f);
    EXPECT_NEAR(above[0], 0, 1e-3f);
    EXPECT_NEAR(above[2], 1, 1e-6f);

    // Out-of-range positions and colour channels are limited.
    GradientMapParameters outside;
    outside.stops = {gradientStop(1.7, {2, 2, 2, 1}), gradientStop(-0.2, {-1, 0.5f, 0, 1})};
    const auto limited = outside.resolvedStops();
    EXPECT_EQ(limited[0].position, 0);
    EXPECT_EQ(limited[1].position, 1);
    EXPECT_EQ(GradientMapAdjustment::color(limited, 0.5f), (ColorCube::RGB{0.5f, 0.75f, 0.5f}));
    EXPECT_EQ(GradientMapAdjustment::color({}, 0.3f), (ColorCube::RGB{0.3f, 0.3f, 0.3f}));

    // Of forty stops the 32 lowest by position count: red from 0 to 0.31,
    // the eight highest (white) never.
    GradientMapParameters forty;
    forty.stops.clear();
    for (int i = 39; i >= 0; --i)
        forty.stops.push_back(gradientStop(i / 100.0, i < 32 ? core::RGBAColor{1, 0, 0, 1} : core::RGBAColor::white));
    EXPECT_EQ(forty.resolvedStops().size(), 32u);
    EXPECT_EQ(forty.resolvedStops().back().position, 0.31);
    EXPECT_EQ(GradientMapAdjustment().transfer(forty)({0.9f, 0.9f, 0.9f}), (ColorCube::RGB{1, 0, 0}));
}

TEST(GradientMapAdjustment, StoredMidpointsAreMadeSafeAndWrittenOnlyWhenSet)
{
    const std::string id = "9F1C5C3E-52B2-4D2B-9D57-0A4E7C3F1B20";
    const auto stopJson = [&](const std::string& extra) {
        return core::json::parse(R"({"id":")" + id + R"(","position":0.5,"color":{"red":1,"green":0,"blue":0,"alpha":1})" +
                                 extra + "}");
    };
    core::Json colourForm = core::RGBAColor{1, 0, 0, 1};
    core::Json j = stopJson("");
    j["color"] = colourForm;
    GradientMapStop missing = j.get<GradientMapStop>();
    EXPECT_EQ(missing.midpoint, 0.5);
    EXPECT_EQ(core::uuidString(missing.id), id);
    EXPECT_FALSE(core::Json(missing).contains("midpoint"));
    j["midpoint"] = 0.99;
    EXPECT_EQ(j.get<GradientMapStop>().midpoint, 0.95);
    j["midpoint"] = 0.3;
    EXPECT_EQ(core::Json(j.get<GradientMapStop>()).at("midpoint"), 0.3);
    for (const char* key : {"id", "position", "color"}) {
        core::Json lacking = j;
        lacking.erase(key);
        EXPECT_ANY_THROW(lacking.get<GradientMapStop>()) << key;
    }
    j["id"] = "not a uuid";
    EXPECT_ANY_THROW(j.get<GradientMapStop>());

    const GradientMapAdjustment adjustment;
    GradientMapParameters p;
    p.isReversed = true;
    EXPECT_EQ(adjustment.parameters(adjustment.content(p)), p);
    core::Json record = core::json::parse(adjustment.content(p).payload);
    record.erase("isReversed");
    EXPECT_ANY_THROW(record.get<GradientMapParameters>());
    EXPECT_EQ(adjustment.descriptor().order, 16);
}

} // namespace
} // namespace tavrin::effects
