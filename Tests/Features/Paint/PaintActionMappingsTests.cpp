// Photoshop's fill, stroke, colour and gradient steps, built by hand, carried
// over into the paint commands; the refused paint steps; and the registration.
#include "Features/Paint/Import/PaintActionMappings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/Paint/Commands/ColorCommands.h"
#include "Features/Paint/Commands/GradientCommand.h"
#include "Features/Paint/PaintPackage.h"
#include "Features/Paint/Photoshop/PSDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::paint {
namespace {

using core::ForeignObject;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignStepFidelity;
using core::ForeignStepTranslation;
using core::ForeignUnit;
using core::ForeignValue;
using V = core::ForeignValue;

V mapPct(double v) { return V::measure({ForeignUnit("#Prc"), v}); }
V mapPx(double v) { return V::measure({ForeignUnit("#Pxl"), v}); }
V mapEnum(const char* value) { return V::enumeration("Typ ", value); }
V mapRgb(double r, double g, double b)
{
    return V::object(ForeignObject("RGBC", {{"Rd  ", V::number(r)}, {"Grn ", V::number(g)}, {"Bl  ", V::number(b)}}));
}
V mapCmyk()
{
    return V::object(ForeignObject(
        "CMYC", {{"Cyn ", V::number(0)}, {"Mgnt", V::number(100)}, {"Ylw ", V::number(100)}, {"Blck", V::number(0)}}));
}

ForeignStep mapStep(const char* event, std::vector<std::pair<std::string, V>> entries,
                    std::optional<ForeignReference> reference = std::nullopt)
{
    ForeignStep step;
    step.event = event;
    step.descriptor = ForeignObject("null", std::move(entries));
    step.reference = std::move(reference);
    return step;
}

/// The paint package registered: its commands playable, its mappings looked up.
struct MappingRig {
    core::FeatureRegistry registry;
    MappingRig() { PaintPackage::registerIn(registry); }

    ForeignStepTranslation translate(const ForeignStep& step, bool playable = true,
                                     core::ForeignMeasureContext measures =
                                         core::ForeignMeasureContext::unknownDocument()) const
    {
        const std::optional<core::ForeignCommandMapping> mapping = registry.foreignMapping(step);
        if (!mapping) throw std::runtime_error("no mapping for " + step.event);
        core::FeatureRegistry empty;
        const core::ForeignTranslationContext context =
            core::foreignTranslationContext(playable ? registry : empty, measures);
        return mapping->translate(step, context);
    }
};

const core::RecordedCommand& commandOf(const ForeignStepTranslation& t)
{
    if (!t.step || !t.step->asCommand()) throw std::runtime_error("no command step");
    return *t.step->asCommand();
}

TEST(PaintActionMappings, FillStepsBecomeTheFillCommands)
{
    MappingRig rig;
    const std::string cmykReason = PaintActionMappings::Reasons::cmyk();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, V>> entries;
        ForeignStepFidelity fidelity;
        const char* command;
        core::RGBAColor color;
        std::optional<FillColorSource> source;
        core::LayerBlendMode mode;
        float opacity;
        std::string reason;
    };
    const Case cases[] = {
        {"foreground, no mode, no opacity",
         {{"Usng", mapEnum("FrgC")}},
         ForeignStepFidelity::adopted,
         "paint.fillForeground",
         core::RGBAColor::black,
         FillColorSource::foreground,
         core::LayerBlendMode::normal,
         1,
         ""},
        {"no content means the foreground", {}, ForeignStepFidelity::adopted, "paint.fillForeground",
         core::RGBAColor::black, FillColorSource::foreground, core::LayerBlendMode::normal, 1, ""},
        {"background at half opacity, multiply",
         {{"Usng", mapEnum("BckC")}, {"Opct", mapPct(50)}, {"Md  ", mapEnum("Mltp")}},
         ForeignStepFidelity::adopted,
         "paint.fillBackground",
         core::RGBAColor::black,
         FillColorSource::background,
         core::LayerBlendMode::multiply,
         0.5f,
         ""},
        {"grey dissolved",
         {{"Usng", mapEnum("Gry ")}, {"Md  ", mapEnum("Dslv")}},
         ForeignStepFidelity::approximated,
         "paint.fillDialog",
         core::RGBAColor(0.5f, 0.5f, 0.5f, 1),
         std::nullopt,
         core::LayerBlendMode::dissolve,
         1,
         "Blend mode \u201CDslv\u201D is not calculated in this version \u2013 it is applied as \u201CDissolve\u201D."},
        {"white, opacity in pixels counts as missing",
         {{"Usng", mapEnum("Wht ")}, {"Opct", mapPx(30)}},
         ForeignStepFidelity::adopted,
         "paint.fillDialog",
         core::RGBAColor::white,
         std::nullopt,
         core::LayerBlendMode::normal,
         1,
         ""},
        {"an RGB colour",
         {{"Usng", mapEnum("Clr ")}, {"Clr ", mapRgb(255, 0, 0)}},
         ForeignStepFidelity::adopted,
         "paint.fillDialog",
         core::RGBAColor(1, 0, 0, 1),
         std::nullopt,
         core::LayerBlendMode::normal,
         1,
         ""},
        {"a CMYK colour",
         {{"Usng", mapEnum("Clr ")}, {"Clr ", mapCmyk()}},
         ForeignStepFidelity::approximated,
         "paint.fillDialog",
         core::RGBAColor(1, 0, 0, 1),
         std::nullopt,
         core::LayerBlendMode::normal,
         1,
         cmykReason},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = rig.translate(mapStep("fill", c.entries));
        ASSERT_EQ(t.fidelity, c.fidelity) << c.name << ": " << t.reason.value_or("");
        const core::RecordedCommand& command = commandOf(t);
        EXPECT_EQ(command.commandID, c.command) << c.name;
        EXPECT_EQ(command.target, core::RecordedTarget::activeLayer()) << c.name;
        EXPECT_EQ(command.parameters->version, 1);
        const RecordedFill record = *command.decode<RecordedFill>();
        EXPECT_EQ(record.color, c.color) << c.name;
        EXPECT_EQ(record.source, c.source) << c.name;
        EXPECT_EQ(record.blendMode, c.mode) << c.name;
        EXPECT_FLOAT_EQ(record.opacity, c.opacity) << c.name;
        EXPECT_FALSE(record.pattern) << c.name;
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.name;
    }
}

TEST(PaintActionMappings, FillStepsThatCannotBeCarriedOverSayWhy)
{
    MappingRig rig;
    namespace R = PaintActionMappings::Reasons;
    struct Case {
        const char* name;
        std::optional<std::vector<std::pair<std::string, V>>> entries;
        bool playable;
        std::string reason;
    };
    const Case cases[] = {
        {"no descriptor", std::nullopt, true, core::ForeignMappingReasons::missingValue("Usng")},
        {"a tolerance is the bucket", {{{"Usng", mapEnum("Ptrn")}, {"Tlrn", V::integer(32)}}}, true, R::bucket()},
        {"a click point is the bucket", {{{"From", V::object(ForeignObject("Pnt ", {}))}}}, true, R::bucket()},
        {"preserve transparency", {{{"PrsT", V::boolean(true)}}}, true, R::preserveTransparency()},
        {"preserve transparency as integer", {{{"PrsT", V::integer(2)}}}, true, R::preserveTransparency()},
        {"a pattern even when not playable", {{{"Usng", mapEnum("Ptrn")}}}, false, R::pattern()},
        {"content aware", {{{"Usng", mapEnum("contentAware")}}}, true, R::fillContent("contentAware")},
        {"colour missing", {{{"Usng", mapEnum("Clr ")}}}, true, core::ForeignMappingReasons::missingValue("Clr ")},
        {"colour of an unknown class",
         {{{"Usng", mapEnum("Clr ")}, {"Clr ", V::object(ForeignObject("BkCl", {}))}}},
         true,
         core::ForeignMappingReasons::missingValue("Clr ")},
        {"not playable", {{{"Usng", mapEnum("BckC")}}}, false,
         core::ForeignMappingReasons::notPlayable("paint.fillBackground")},
    };
    for (const Case& c : cases) {
        ForeignStep step = mapStep("fill", c.entries.value_or(std::vector<std::pair<std::string, V>>{}));
        if (!c.entries) step.descriptor.reset();
        const ForeignStepTranslation t = rig.translate(step, c.playable);
        EXPECT_EQ(t.fidelity, ForeignStepFidelity::unsupported) << c.name;
        EXPECT_FALSE(t.step) << c.name;
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.name;
    }
    // A switch that is neither a boolean nor an integer counts as off.
    EXPECT_EQ(rig.translate(mapStep("fill", {{"PrsT", V::text("yes")}})).fidelity, ForeignStepFidelity::adopted);
}

TEST(PaintActionMappings, StrokeStepsKeepWidthPositionAndColour)
{
    MappingRig rig;
    const std::string oddReason = "A centred stroke 3 pixels wide cannot be split evenly; which side gets the extra "
                                  "pixel is not documented, so the band may sit one pixel off.";
    struct Case {
        const char* name;
        V width;
        const char* position;
        bool withColor;
        ForeignStepFidelity fidelity;
        std::int64_t expectedWidth;
        StrokeLocation location;
        std::string reason;
    };
    const Case cases[] = {
        {"3 centred", mapPx(3), "Cntr", true, ForeignStepFidelity::approximated, 3, StrokeLocation::center, oddReason},
        {"4 centred", mapPx(4), "Cntr", true, ForeignStepFidelity::adopted, 4, StrokeLocation::center, ""},
        {"3 inside", V::integer(3), "Insd", true, ForeignStepFidelity::adopted, 3, StrokeLocation::inside, ""},
        {"2.6 outside, no colour", V::number(2.6), "Otsd", false, ForeignStepFidelity::adopted, 3,
         StrokeLocation::outside, ""},
        {"a position with blanks", mapPx(2), " Insd\t", true, ForeignStepFidelity::adopted, 2,
         StrokeLocation::inside, ""},
        {"a boolean counts 1", V::boolean(true), "Insd", true, ForeignStepFidelity::adopted, 1,
         StrokeLocation::inside, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, V>> entries = {
            {"Wdth", c.width}, {"Lctn", mapEnum(c.position)}, {"Opct", mapPct(80)}};
        if (c.withColor) entries.push_back({"Clr ", mapRgb(0, 0, 255)});
        const ForeignStepTranslation t = rig.translate(mapStep("stroke", entries));
        ASSERT_EQ(t.fidelity, c.fidelity) << c.name << ": " << t.reason.value_or("");
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.name;
        const core::RecordedCommand& command = commandOf(t);
        EXPECT_EQ(command.commandID, "paint.strokeSelection");
        const RecordedStrokeSelection record = *command.decode<RecordedStrokeSelection>();
        EXPECT_EQ(record.width, c.expectedWidth) << c.name;
        EXPECT_EQ(record.location, c.location) << c.name;
        EXPECT_FLOAT_EQ(record.opacity, 0.8f) << c.name;
        if (c.withColor) {
            EXPECT_EQ(record.color, core::RGBAColor(0, 0, 1, 1)) << c.name;
            EXPECT_FALSE(record.source) << c.name;
        } else {
            EXPECT_EQ(record.source, FillColorSource::foreground) << c.name;
        }
    }
    // The blend-mode reason wins over the odd width; an inexact colour over it too.
    ForeignStep both = mapStep("stroke", {{"Wdth", mapPx(3)}, {"Lctn", mapEnum("Cntr")}, {"Opct", mapPct(100)},
                                          {"Md  ", mapEnum("darkerColor")}});
    EXPECT_EQ(rig.translate(both).reason,
              PaintActionMappings::Reasons::blendMode("darkerColor", "Darker Color"));
    ForeignStep cmyk = mapStep(
        "stroke", {{"Wdth", mapPx(3)}, {"Lctn", mapEnum("Cntr")}, {"Opct", mapPct(100)}, {"Clr ", mapCmyk()}});
    EXPECT_EQ(rig.translate(cmyk).reason, PaintActionMappings::Reasons::cmyk());
}

TEST(PaintActionMappings, StrokeStepsWithoutAUsableValueAreRefused)
{
    MappingRig rig;
    using core::ForeignMappingReasons::missingValue;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, V>> entries;
        std::string reason;
    };
    const auto with = [](std::vector<std::pair<std::string, V>> extra) {
        std::vector<std::pair<std::string, V>> e = {{"Lctn", mapEnum("Insd")}, {"Opct", mapPct(100)}};
        e.insert(e.end(), extra.begin(), extra.end());
        return e;
    };
    const Case cases[] = {
        {"no width", with({}), missingValue("Wdth")},
        {"width 0", with({{"Wdth", mapPx(0)}}), missingValue("Wdth")},
        {"width infinite", with({{"Wdth", mapPx(inf)}}), missingValue("Wdth")},
        {"width not a number", with({{"Wdth", V::number(nan)}}), missingValue("Wdth")},
        {"width beyond the integer range", with({{"Wdth", V::number(1e300)}}), missingValue("Wdth")},
        {"width is text", with({{"Wdth", V::text("3")}}), missingValue("Wdth")},
        {"no position", {{"Wdth", mapPx(3)}, {"Opct", mapPct(100)}}, missingValue("Lctn")},
        {"unknown position", {{"Wdth", mapPx(3)}, {"Lctn", mapEnum("Edge")}, {"Opct", mapPct(100)}},
         PaintActionMappings::Reasons::strokeLocation("Edge")},
        {"no opacity", {{"Wdth", mapPx(3)}, {"Lctn", mapEnum("Insd")}}, missingValue("Opct")},
        {"colour of an unknown class", with({{"Wdth", mapPx(3)}, {"Clr ", V::object(ForeignObject("BkCl", {}))}}),
         missingValue("Clr ")},
        {"preserve transparency", with({{"Wdth", mapPx(3)}, {"PrsT", V::boolean(true)}}),
         PaintActionMappings::Reasons::strokePreserveTransparency()},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = rig.translate(mapStep("stroke", c.entries));
        EXPECT_EQ(t.fidelity, ForeignStepFidelity::unsupported) << c.name;
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.name;
    }
    ForeignStep path = mapStep("stroke", {}, ForeignReference("Path", ForeignReference::Form::enumerated("WrPt")));
    const ForeignStepTranslation t = rig.translate(path);
    EXPECT_EQ(t.reason, PaintActionMappings::Reasons::strokePath());
    EXPECT_TRUE(rig.registry.foreignMapping(path)->isOpenGap);
}

TEST(PaintActionMappings, ColourStepsSetResetAndExchange)
{
    MappingRig rig;
    const auto property = [](const char* name) {
        return ForeignReference("Clr ", ForeignReference::Form::property(name));
    };
    const V hsb = V::object(
        ForeignObject("HSBC", {{"H   ", mapPx(120)}, {"Strt", V::number(100)}, {"Brgh", V::number(100)}}));
    ForeignStepTranslation t = rig.translate(mapStep("set", {{"T   ", hsb}}, property("FrgC")));
    ASSERT_EQ(t.fidelity, ForeignStepFidelity::adopted) << t.reason.value_or("");
    EXPECT_EQ(commandOf(t).commandID, "paint.setForegroundColor");
    EXPECT_EQ(commandOf(t).target, core::RecordedTarget::document());
    EXPECT_EQ(commandOf(t).decode<RecordedColorChange>()->color, core::RGBAColor(0, 1, 0, 1));

    t = rig.translate(mapStep("set", {{"T   ", mapCmyk()}}, property("BckC")));
    EXPECT_EQ(t.fidelity, ForeignStepFidelity::approximated);
    EXPECT_EQ(commandOf(t).commandID, "paint.setBackgroundColor");
    EXPECT_EQ(t.reason, PaintActionMappings::Reasons::cmyk());

    struct Refusal {
        const char* name;
        ForeignStep step;
        bool playable;
        std::string reason;
    };
    const Refusal refusals[] = {
        {"another property", mapStep("set", {{"T   ", hsb}}, property("Clr ")), true,
         "The step sets \u201CClr\u201D, not the foreground or background color \u2013 it is skipped."},
        {"not a property", mapStep("set", {{"T   ", hsb}}, ForeignReference("Clr ", ForeignReference::Form::current())),
         true, PaintActionMappings::Reasons::colorTarget("\u2014")},
        {"no colour", mapStep("set", {}, property("FrgC")), true, core::ForeignMappingReasons::missingValue("T   ")},
        {"not playable", mapStep("set", {{"T   ", hsb}}, property("FrgC")), false,
         core::ForeignMappingReasons::notPlayable("paint.setForegroundColor")},
    };
    for (const Refusal& r : refusals) {
        t = rig.translate(r.step, r.playable);
        EXPECT_EQ(t.fidelity, ForeignStepFidelity::unsupported) << r.name;
        EXPECT_EQ(t.reason.value_or(""), r.reason) << r.name;
    }

    const ForeignReference colors("Clr ", ForeignReference::Form::classOnly());
    for (const char* event : {"reset", "exchange"}) {
        t = rig.translate(mapStep(event, {}, colors));
        ASSERT_EQ(t.fidelity, ForeignStepFidelity::adopted) << event;
        EXPECT_EQ(commandOf(t).commandID, std::string("paint.") + event + "Colors");
        EXPECT_FALSE(commandOf(t).parameters);
        EXPECT_EQ(commandOf(t).target, core::RecordedTarget::document());
        EXPECT_EQ(rig.translate(mapStep(event, {}, colors), false).fidelity, ForeignStepFidelity::unsupported);
    }
}

V gradientObject(std::vector<std::pair<std::string, V>> extra = {})
{
    const V red = V::object(ForeignObject("Clrt", {{"Clr ", mapRgb(255, 0, 0)}, {"Type", mapEnum("UsrS")},
                                                   {"Lctn", V::integer(0)}, {"Mdpn", V::integer(50)}}));
    const V fore = V::object(ForeignObject("Clrt", {{"Type", mapEnum("FrgC")}, {"Lctn", V::integer(4096)},
                                                    {"Mdpn", V::integer(25)}}));
    // Entries given first win, as the first entry of a key is the one read.
    std::vector<std::pair<std::string, V>> entries = std::move(extra);
    entries.push_back({"GrdF", mapEnum("CstS")});
    entries.push_back({"Clrs", V::list({red, fore})});
    return V::object(ForeignObject("Grdn", std::move(entries)));
}

V mapPoint(V h, V v) { return V::object(ForeignObject("Pnt ", {{"Hrzn", std::move(h)}, {"Vrtc", std::move(v)}})); }

TEST(PaintActionMappings, GradientStepsBecomeRecordedGradients)
{
    MappingRig rig;
    const V trns = V::list({V::object(ForeignObject("TrnS", {{"Opct", mapPct(50)}, {"Lctn", V::integer(2048)}})),
                            V::text("not an object"),
                            V::object(ForeignObject("TrnS", {{"Opct", V::number(250)}}))});
    ForeignStep percent = mapStep("gradientClassEvent", {{"From", mapPoint(mapPct(0), mapPct(0))},
                                                         {"T   ", mapPoint(mapPct(100), mapPct(0))},
                                                         {"Type", mapEnum("Rdl ")},
                                                         {"Grad", gradientObject({{"Trns", trns}})},
                                                         {"Rvrs", V::boolean(true)},
                                                         {"Opct", mapPct(40)}});
    ForeignStepTranslation t = rig.translate(percent);
    ASSERT_EQ(t.fidelity, ForeignStepFidelity::adopted) << t.reason.value_or("");
    EXPECT_EQ(commandOf(t).commandID, "paint.gradientFill");
    EXPECT_EQ(commandOf(t).target, core::RecordedTarget::activeLayer());
    const RecordedGradientFill record = *commandOf(t).decode<RecordedGradientFill>();
    EXPECT_TRUE(record.inFractions);
    EXPECT_EQ(record.end, (core::PointF{1, 0}));
    EXPECT_EQ(record.kind, GradientKind::radial);
    EXPECT_TRUE(record.reverse);
    EXPECT_FALSE(record.dither);
    EXPECT_FLOAT_EQ(record.opacity, 0.4f);
    ASSERT_EQ(record.stops.size(), 2u);
    EXPECT_EQ(record.stops[0].color, core::RGBAColor(1, 0, 0, 1));
    EXPECT_EQ(record.stops[1].role, RecordedGradientStop::Role::foreground);
    EXPECT_DOUBLE_EQ(record.stops[1].location, 1.0);
    EXPECT_DOUBLE_EQ(record.stops[1].midpoint, 0.25);
    ASSERT_EQ(record.alphaStops.size(), 2u);
    EXPECT_EQ(record.alphaStops[0], GradientAlphaStop(0.5, 0.5, 0.5));
    EXPECT_EQ(record.alphaStops[1], GradientAlphaStop(0, 0.5, 1));

    // Pixel points sit elsewhere on another canvas.
    ForeignStep pixels = percent;
    pixels.descriptor->entries[0].value = mapPoint(mapPx(0), mapPx(0));
    pixels.descriptor->entries[1].value = mapPoint(mapPx(300), mapPx(20));
    t = rig.translate(pixels);
    ASSERT_EQ(t.fidelity, ForeignStepFidelity::approximated);
    EXPECT_EQ(t.reason, PaintActionMappings::Reasons::gradientGeometry());
    EXPECT_FALSE(commandOf(t).decode<RecordedGradientFill>()->inFractions);
    EXPECT_EQ(commandOf(t).decode<RecordedGradientFill>()->end, (core::PointF{300, 20}));

    // Opacity stops that are no list leave the gradient opaque.
    ForeignStep noList = percent;
    noList.descriptor->entries[3].value = gradientObject({{"Trns", V::integer(3)}});
    t = rig.translate(noList);
    ASSERT_EQ(t.fidelity, ForeignStepFidelity::adopted);
    EXPECT_TRUE(commandOf(t).decode<RecordedGradientFill>()->alphaStops.empty());

    // A blend mode that is not calculated here wins over the geometry reason.
    ForeignStep dissolve = pixels;
    dissolve.descriptor->entries.push_back({"Md  ", mapEnum("Dslv")});
    EXPECT_EQ(rig.translate(dissolve).reason, PaintActionMappings::Reasons::blendMode("Dslv", "Dissolve"));
}

TEST(PaintActionMappings, GradientStepsThatCannotBeCarriedOverSayWhy)
{
    MappingRig rig;
    namespace R = PaintActionMappings::Reasons;
    using core::ForeignMappingReasons::missingValue;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto step = [](V grad, V from, V to, const char* type = "Lnr ") {
        return mapStep("gradientClassEvent",
                       {{"From", std::move(from)}, {"T   ", std::move(to)}, {"Type", mapEnum(type)}, {"Grad", std::move(grad)}});
    };
    const V p0 = mapPoint(mapPct(0), mapPct(0)), p1 = mapPoint(mapPct(100), mapPct(0));
    struct Case {
        const char* name;
        ForeignStep step;
        std::string reason;
    };
    const Case cases[] = {
        {"noise gradient", step(gradientObject({{"GrdF", mapEnum("ClNs")}}), p0, p1), R::gradientForm("ClNs")},
        {"no gradient", step(V::integer(1), p0, p1), R::gradientWithoutStops()},
        {"no colour stops", step(V::object(ForeignObject("Grdn", {{"Clrs", V::list({})}})), p0, p1),
         R::gradientWithoutStops()},
        {"a stop that is no object", step(V::object(ForeignObject("Grdn", {{"Clrs", V::list({V::integer(1)})}})), p0, p1),
         R::gradientWithoutStops()},
        {"start in degrees", step(gradientObject(), mapPoint(V::measure({ForeignUnit("#Ang"), 1}), mapPx(0)), p1),
         missingValue("From")},
        {"end not a number", step(gradientObject(), p0, mapPoint(mapPx(nan), mapPx(0))), missingValue("T   ")},
        {"spiral", step(gradientObject(), p0, p1, "Sprl"), R::gradientKind("Sprl")},
        {"one end in percent, one in pixels", step(gradientObject(), p0, mapPoint(mapPx(40), mapPx(0))),
         R::gradientMixedPoints()},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = rig.translate(c.step);
        EXPECT_EQ(t.fidelity, ForeignStepFidelity::unsupported) << c.name;
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.name;
    }
    ForeignStep bare;
    bare.event = "gradientClassEvent";
    EXPECT_EQ(rig.translate(bare).reason, missingValue("Grad"));
    EXPECT_EQ(rig.translate(bare, false).reason, core::ForeignMappingReasons::notPlayable("paint.gradientFill"));
    // Stop locations that are no usable integer count as missing (location 0).
    const V odd = V::object(ForeignObject(
        "Grdn", {{"Clrs", V::list({V::object(ForeignObject("Clrt", {{"Clr ", mapRgb(0, 0, 0)}, {"Lctn", V::number(nan)},
                                                                     {"Mdpn", V::number(1e300)}}))})}}));
    const ForeignStepTranslation t = rig.translate(step(odd, p0, p1));
    ASSERT_EQ(t.fidelity, ForeignStepFidelity::adopted);
    EXPECT_EQ(commandOf(t).decode<RecordedGradientFill>()->stops[0].location, 0.0);
    EXPECT_EQ(commandOf(t).decode<RecordedGradientFill>()->stops[0].midpoint, 0.5);
}

TEST(PaintActionMappings, BrushAndToolChoicesAreRefused)
{
    MappingRig rig;
    struct Case {
        const char* event;
        const char* toolClass;
        std::string reason;
    };
    const Case cases[] = {
        {"select", "Brsh", PaintActionMappings::Reasons::brushPreset()},
        {"set", "Brsh", PaintActionMappings::Reasons::brushPreset()},
        {"select", "PbTl", PaintActionMappings::Reasons::toolChoice()},
        {"select", "ABTl", PaintActionMappings::Reasons::toolChoice()},
        {"select", "ErTl", PaintActionMappings::Reasons::toolChoice()},
        {"select", "BlTl", PaintActionMappings::Reasons::toolChoice()},
        {"select", "DdTl", PaintActionMappings::Reasons::toolChoice()},
    };
    for (const Case& c : cases) {
        const ForeignStep step = mapStep(c.event, {}, ForeignReference(c.toolClass, ForeignReference::Form::classOnly()));
        EXPECT_TRUE(rig.registry.foreignMapping(step)->isRefusal) << c.toolClass;
        EXPECT_EQ(rig.translate(step).reason, c.reason) << c.toolClass;
    }
}

TEST(PaintActionMappings, EachRegistrationAddsItsRows)
{
    struct Case {
        void (*registration)(core::FeatureRegistry&);
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {PaintActionMappings::registerFill, {"fill"}},
        {PaintActionMappings::registerStroke, {"stroke", "stroke [Path]"}},
        {PaintActionMappings::registerColors, {"exchange [Clr ]", "reset [Clr ]", "set [Clr ]"}},
        {PaintActionMappings::registerGradient, {"gradientClassEvent"}},
        {PaintActionMappings::registerRefused,
         {"select [ABTl]", "select [BlTl]", "select [Brsh]", "select [DdTl]", "select [ErTl]", "select [PbTl]",
          "set [Brsh]"}},
    };
    std::size_t total = 0;
    for (const Case& c : cases) {
        core::FeatureRegistry registry;
        c.registration(registry);
        std::vector<std::string> keys;
        for (const core::ForeignCommandMapping& m : registry.foreignCommandMappings()) keys.push_back(m.key.description());
        EXPECT_EQ(keys, c.keys);
        total += keys.size();
    }
    EXPECT_EQ(total, 14u);
    core::FeatureRegistry all;
    PaintActionMappings::registerAll(all);
    EXPECT_EQ(all.foreignMappings().size(), 14u);
    const ForeignStep fill = mapStep("fill", {});
    EXPECT_EQ(all.foreignMapping(fill)->commandID, "paint.fillDialog");
    EXPECT_EQ(all.foreignMapping(fill)->note->resolved(), "Fill area with color");
}

TEST(PaintActionMappings, ForeignColoursConvertByClass)
{
    struct Case {
        const char* name;
        ForeignObject object;
        std::optional<PSColor::ForeignColor> expected;
    };
    const Case cases[] = {
        {"rgb", ForeignObject("RGBC", {{"Rd  ", V::number(255)}, {"Grn ", V::text("x")}, {"Bl  ", V::integer(0)}}),
         PSColor::ForeignColor{{1, 0, 0, 1}, true}},
        {"grey", ForeignObject("Grsc", {{"Gry ", V::number(50)}}), PSColor::ForeignColor{{0.5f, 0.5f, 0.5f, 1}, true}},
        {"grey beyond", ForeignObject("Grsc", {{"Gry ", V::number(250)}}), PSColor::ForeignColor{{1, 1, 1, 1}, true}},
        {"cmyk", ForeignObject("CMYC", {{"Blck", V::number(100)}}), PSColor::ForeignColor{{0, 0, 0, 1}, false}},
        {"lab black", ForeignObject("LbCl", {{"Lmnc", V::number(std::nan(""))}}),
         PSColor::ForeignColor{{0, 0, 0, 1}, false}},
        {"book colour", ForeignObject("BkCl", {}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PSColor::foreign(c.object), c.expected) << c.name;
}

} // namespace
} // namespace tavrin::paint
