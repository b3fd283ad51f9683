// The action-only gradient command: the gradient a recorded step describes
// (points, stop limits, roles, ramp), its stored form, and its replay onto a
// layer, a mask and a selection beside the canvas.
#include "Features/Paint/Commands/GradientCommand.h"

#include "FillCommandsTests.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::paint {
namespace {

using core::RGBAColor;
using testing::FillRig;

const RGBAColor kGradRed{1, 0, 0, 1};
const RGBAColor kGradBlue{0, 0, 1, 1};
const RGBAColor kGradGreen{0, 1, 0, 1};

RecordedGradientStop gradStop(double location, double midpoint, RGBAColor color,
                              RecordedGradientStop::Role role = RecordedGradientStop::Role::fixed)
{
    return {location, midpoint, role, color};
}

RecordedGradientFill redToBlue()
{
    RecordedGradientFill r;
    r.start = {0, 0};
    r.end = {1, 0};
    r.inFractions = true;
    r.stops = {gradStop(0, 0.5, kGradRed), gradStop(1, 0.5, kGradBlue)};
    return r;
}

std::vector<GradientRamp::Sample> rampOf(const RecordedGradientFill& record)
{
    return GradientCommand::spec(record, {100, 100}, kGradGreen, RGBAColor::white).ramp->values();
}

core::RecordedCommand gradientStep(const core::Json& parameters)
{
    return core::RecordedCommand("paint.gradientFill",
                                 core::OpaqueContent("paint.gradientFill", 1, core::json::dump(parameters)),
                                 core::RecordedTarget::activeLayer());
}

TEST(GradientCommand, FractionsScaleToTheCanvasAndPixelsStay)
{
    struct Case {
        bool inFractions;
        core::PixelSize canvas;
        core::PointF end;
    };
    const Case cases[] = {
        {true, {400, 300}, {400, 0}},
        {true, {800, 600}, {800, 0}},
        {false, {400, 300}, {1, 0}},
        {false, {800, 600}, {1, 0}},
    };
    for (const Case& c : cases) {
        RecordedGradientFill record = redToBlue();
        record.inFractions = c.inFractions;
        const GradientSpec spec = GradientCommand::spec(record, c.canvas, kGradGreen, RGBAColor::white);
        EXPECT_EQ(spec.start, (core::PointF{0, 0})) << c.canvas.width;
        EXPECT_EQ(spec.end, c.end) << c.canvas.width << " " << c.inFractions;
        EXPECT_EQ(spec.from, RGBAColor::black);
        EXPECT_EQ(spec.to, RGBAColor::white);
    }
}

TEST(GradientCommand, StopsOutsideTheirRangesActAsTheNearestAllowedValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double location, midpoint;  ///< of the first stop, as recorded
        double actsAsLocation, actsAsMidpoint;
    };
    // The first stop is red; the second (blue) stays at 1 with midpoint 0.5.
    const Case cases[] = {
        {"location above 1", 1.7, 0.5, 1, 0.5},
        {"location below 0", -0.2, 0.5, 0, 0.5},
        {"location not a number", nan, 0.5, 0, 0.5},
        {"midpoint too small", 0, 0.01, 0, 0.05},
        {"midpoint too large", 0, 0.99, 0, 0.95},
        {"midpoint not a number", 0, nan, 0, 0.5},
    };
    for (const Case& c : cases) {
        RecordedGradientFill given = redToBlue(), same = redToBlue();
        given.stops[0] = gradStop(c.location, c.midpoint, kGradRed);
        same.stops[0] = gradStop(c.actsAsLocation, c.actsAsMidpoint, kGradRed);
        EXPECT_EQ(rampOf(given), rampOf(same)) << c.name;
    }
    // The midpoint bends the ramp: at 0.05 the half-way colour comes early.
    RecordedGradientFill bent = redToBlue();
    bent.stops[0].midpoint = 0.01;
    EXPECT_NEAR(rampOf(bent)[51][2], 0.5f, 0.02f);
}

TEST(GradientCommand, RolesStopsAndOpacityStopsMakeTheRamp)
{
    using Role = RecordedGradientStop::Role;
    struct Case {
        const char* name;
        std::vector<RecordedGradientStop> stops;
        std::vector<GradientAlphaStop> alphaStops;
        GradientRamp::Sample first, last;
    };
    const Case cases[] = {
        {"roles take the colours given, not the stored ones",
         {gradStop(0, 0.5, kGradRed, Role::foreground), gradStop(1, 0.5, kGradRed, Role::background)},
         {},
         {0, 1, 0, 1},
         {0, 0, 1, 1}},
        {"no stops draw uniform black", {}, {}, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"no stops keep the opacity stops",
         {},
         {GradientAlphaStop(0, 0.5, 0), GradientAlphaStop(1, 0.5, 1)},
         {0, 0, 0, 0},
         {0, 0, 0, 1}},
        {"no opacity stops make every sample opaque",
         {gradStop(0, 0.5, RGBAColor{1, 0, 0, 0}), gradStop(1, 0.5, RGBAColor{0, 0, 1, 0.2f})},
         {},
         {1, 0, 0, 1},
         {0, 0, 1, 1}},
        {"stops in any order",
         {gradStop(1, 0.5, kGradBlue), gradStop(0, 0.5, kGradRed)},
         {GradientAlphaStop(1, 0.5, 0.25), GradientAlphaStop(0, 0.5, 1)},
         {1, 0, 0, 1},
         {0, 0, 1, 0.25f}},
    };
    for (const Case& c : cases) {
        RecordedGradientFill record = redToBlue();
        record.stops = c.stops;
        record.alphaStops = c.alphaStops;
        const GradientSpec spec = GradientCommand::spec(record, {10, 10}, kGradGreen, kGradBlue);
        ASSERT_TRUE(spec.ramp) << c.name;
        const std::vector<GradientRamp::Sample>& values = spec.ramp->values();
        ASSERT_EQ(values.size(), 1024u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(values.front()[k], c.first[k], 1e-6f) << c.name << " channel " << k;
            EXPECT_NEAR(values.back()[k], c.last[k], 1e-6f) << c.name << " channel " << k;
        }
    }
    // Every description is a new ramp, so no cached rendering of another is reused.
    EXPECT_NE(GradientCommand::spec(redToBlue(), {10, 10}, kGradGreen, kGradBlue).ramp->id(),
              GradientCommand::spec(redToBlue(), {10, 10}, kGradGreen, kGradBlue).ramp->id());
}

TEST(GradientCommand, TheRecordRoundTripsAndEveryKeyIsRequired)
{
    RecordedGradientFill record = redToBlue();
    record.kind = GradientKind::diamond;
    record.alphaStops = {GradientAlphaStop(0.25, 0.5, 0.5)};
    record.stops[1].role = RecordedGradientStop::Role::background;
    record.blendMode = core::LayerBlendMode::multiply;
    record.opacity = 0.6f;
    record.dither = true;
    const core::Json stored = record;
    EXPECT_EQ(stored.at("start"), core::Json::parse("[0,0]"));
    EXPECT_EQ(stored.at("stops").at(1).at("role"), "background");
    EXPECT_EQ(stored.get<RecordedGradientFill>(), record);

    for (const char* key : {"start", "end", "inFractions", "kind", "stops", "alphaStops", "reverse", "dither",
                            "blendMode", "opacity"}) {
        core::Json missing = stored;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<RecordedGradientFill>(), core::DecodingError) << key;
    }
    const std::pair<const char*, core::Json> broken[] = {
        {"role", core::Json::parse(R"({"location":0,"midpoint":0.5,"role":"middle","color":{"r":0,"g":0,"b":0,"a":1}})")},
        {"stop colour", core::Json::parse(R"({"location":0,"midpoint":0.5,"role":"fixed","color":{"r":0,"g":0,"b":0}})")},
    };
    for (const auto& [name, stop] : broken) {
        core::Json bad = stored;
        bad["stops"][0] = stop;
        EXPECT_THROW((void)bad.get<RecordedGradientFill>(), core::DecodingError) << name;
    }
    core::Json badKind = stored;
    badKind["kind"] = "spiral";
    EXPECT_THROW((void)badKind.get<RecordedGradientFill>(), core::DecodingError);
    core::Json badPoint = stored;
    badPoint["end"] = core::Json::parse("[1]");
    EXPECT_THROW((void)badPoint.get<RecordedGradientFill>(), core::DecodingError);
}

TEST(GradientCommand, ReplayDrawsWithTheColoursOfReplayInsideTheSelection)
{
    FillRig rig;
    rig.colors.setForeground(kGradGreen);
    RecordedGradientFill record = redToBlue();
    record.stops[0].role = RecordedGradientStop::Role::foreground;  // stored red, plays green
    const core::RecordedCommand step = gradientStep(core::Json(record));

    core::DocumentState played = testing::replayOn(rig.state(), step, rig.registry, &rig.colors);
    core::Float4 left = played.pixels.at(rig.layer).color->pixel(0, 50);
    core::Float4 right = played.pixels.at(rig.layer).color->pixel(199, 50);
    EXPECT_NEAR(left[1], 1, 0.02f);
    EXPECT_NEAR(left[0], 0, 0.02f);
    EXPECT_NEAR(right[2], 1, 0.02f);

    // Inside a selection only the selected pixels change.
    rig.select({50, 0, 50, 100});
    played = testing::replayOn(rig.state(), step, rig.registry, &rig.colors);
    EXPECT_EQ(played.pixels.at(rig.layer).color->pixel(20, 50), (core::Float4{1, 1, 1, 1}));
    EXPECT_LT(played.pixels.at(rig.layer).color->pixel(70, 50)[0], 0.9f);

    // A record without "dither" does not decode; nothing changes.
    core::Json withoutDither = core::Json(record);
    withoutDither.erase("dither");
    EXPECT_THROW(testing::replayOn(rig.state(), gradientStep(withoutDither), rig.registry, &rig.colors),
                 core::DecodingError);
    core::RecordedCommand bare("paint.gradientFill", core::RecordedTarget::activeLayer());
    EXPECT_THROW(testing::replayOn(rig.state(), bare, rig.registry, &rig.colors), core::EditError);
}

TEST(GradientCommand, ASelectionBesideTheCanvasSucceedsUnchanged)
{
    FillRig rig;
    rig.select({300, 10, 20, 20});
    const core::DocumentState before = rig.state();
    const core::DocumentState played =
        testing::replayOn(before, gradientStep(core::Json(redToBlue())), rig.registry, &rig.colors);
    EXPECT_EQ(played.pixels.at(rig.layer).color->pixel(10, 10), (core::Float4{1, 1, 1, 1}));
    EXPECT_EQ(played.pixels.at(rig.layer).color->pixel(199, 99), (core::Float4{1, 1, 1, 1}));
}

TEST(GradientCommand, AMaskReceivesTheGradientInGrey)
{
    FillRig rig({}, RGBAColor::white, 1.0f);
    RecordedGradientFill record = redToBlue();
    record.stops = {gradStop(0, 0.5, kGradRed)};
    const core::DocumentState played =
        testing::replayOn(rig.state(), gradientStep(core::Json(record)), rig.registry, &rig.colors);
    EXPECT_NEAR(played.pixels.at(rig.layer).mask->value(100, 50), 0.299f, 0.01f);
    EXPECT_EQ(played.pixels.at(rig.layer).color->pixel(100, 50), (core::Float4{1, 1, 1, 1}));
}

TEST(GradientCommand, IsNeverEnabledHasNoMenuItemAndPerformsNothing)
{
    FillRig rig;
    EXPECT_FALSE(rig.enabled("paint.gradientFill"));
    for (const core::MenuItemPlacement& placement : rig.registry.placements())
        EXPECT_NE(placement.commandID, "paint.gradientFill");
    const std::size_t entries = rig.entryCount();
    rig.run("paint.gradientFill");
    EXPECT_EQ(rig.entryCount(), entries);
    EXPECT_EQ(rig.pixel(10, 10), (core::Float4{1, 1, 1, 1}));
    const core::CommandDescriptor* descriptor = rig.registry.command("paint.gradientFill");
    ASSERT_NE(descriptor, nullptr);
    EXPECT_TRUE(descriptor->isRecordable());
    core::runSync(descriptor->perform(rig.context));
    EXPECT_EQ(rig.entryCount(), entries);
    EXPECT_FALSE(descriptor->shortcut);
    EXPECT_EQ(descriptor->title.resolved(), "Gradient");
}

} // namespace
} // namespace tavrin::paint
