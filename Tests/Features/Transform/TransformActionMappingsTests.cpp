// Photoshop transform, move, flip, rotate, align, canvas size and "Fit Image"
// steps carried into the transform library's recorded commands: the records
// they carry, the reasons they are refused with, and their registration.
#include "Features/Transform/Actions/TransformActionMappings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Json.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace tavrin::transform {
namespace tamtest {

using core::ForeignObject;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignStepFidelity;
using core::ForeignStepTranslation;
using core::ForeignUnit;
using core::ForeignValue;
using Entries = std::vector<std::pair<std::string, ForeignValue>>;
using Form = ForeignReference::Form;
namespace Mappings = TransformActionMappings;
namespace Reasons = core::ForeignMappingReasons;
using Fidelity = ForeignStepFidelity;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
const char* const fitImageEvent = "3caa3434-cb67-11d1-bc43-0060b0a13dc4";

ForeignValue measure(const char* unit, double value) { return ForeignValue::measure({ForeignUnit(unit), value}); }
ForeignValue percent(double value) { return measure("#Prc", value); }
ForeignValue pixels(double value) { return measure("#Pxl", value); }
ForeignValue angle(double value) { return measure("#Ang", value); }
ForeignValue enumeration(std::string type, std::string value)
{
    return ForeignValue::enumeration(std::move(type), std::move(value));
}
ForeignValue point(Entries entries) { return ForeignValue::object(ForeignObject("Ofst", std::move(entries))); }
ForeignValue pixelPoint(double dx, double dy) { return point({{"Hrzn", pixels(dx)}, {"Vrtc", pixels(dy)}}); }
ForeignValue centre() { return enumeration("QCSt", "Qcsa"); }

ForeignReference activeLayer() { return ForeignReference("Lyr ", Form::enumerated("Trgt")); }
ForeignReference runningDocument() { return ForeignReference("Dcmn", Form::enumerated("Frst")); }

ForeignStep stepOf(std::string event, std::optional<Entries> entries, std::optional<ForeignReference> reference)
{
    ForeignStep step;
    step.event = std::move(event);
    if (entries) step.descriptor = ForeignObject("", std::move(*entries));
    step.reference = std::move(reference);
    return step;
}
ForeignStep layerStep(std::string event, Entries entries)
{
    return stepOf(std::move(event), std::move(entries), activeLayer());
}

const std::set<std::string>& everyTransformCommand()
{
    static const std::set<std::string> ids{
        "transform.free", "transform.offsetLayer", "transform.flipHorizontal", "transform.flipVertical",
        "transform.rotate90CW", "transform.rotate90CCW", "transform.rotate180", "transform.imageFlipHorizontal",
        "transform.imageFlipVertical", "transform.imageRotate90CW", "transform.imageRotate90CCW",
        "transform.imageRotate180", "transform.imageRotateArbitrary", "transform.alignLeft",
        "transform.alignHorizontalCenter", "transform.alignRight", "transform.alignTop",
        "transform.alignVerticalCenter", "transform.alignBottom", "transform.canvasSize", "transform.imageSize",
        "layers.bringToFront", "layers.sendToBack", "layers.bringForward", "layers.sendBackward",
        "layers.moveToIndex"};
    return ids;
}

core::ForeignTranslationContext contextOf(std::set<std::string> playable = everyTransformCommand(),
                                          bool backgroundConverted = false)
{
    return core::ForeignTranslationContext(core::ForeignMeasureContext::unknownDocument(), std::move(playable),
                                           std::nullopt, false, {}, false, {}, backgroundConverted);
}

const core::FeatureRegistry& registeredMappings()
{
    static core::FeatureRegistry registry;
    static const bool once = (Mappings::registerIn(registry), true);
    (void)once;
    return registry;
}

ForeignStepTranslation translationOf(const ForeignStep& step, const core::ForeignTranslationContext& context = contextOf())
{
    const auto mapping = registeredMappings().foreignMapping(step);
    if (!mapping || !mapping->translate) {
        ADD_FAILURE() << "no mapping for " << step.event;
        return ForeignStepTranslation::unsupported("no mapping");
    }
    return mapping->translate(step, context);
}

/// What a translation must give: its fidelity, its command and target, a
/// part of the reason, and the parameter keys to check (null: the key must be
/// absent).
struct Expected {
    Expected(Fidelity fidelity, std::optional<std::string> command = std::nullopt,
             std::optional<std::string> reason = std::nullopt, std::optional<core::Json> parameters = std::nullopt)
        : fidelity(fidelity), command(std::move(command)), reason(std::move(reason)), parameters(std::move(parameters))
    {
    }
    Fidelity fidelity;
    std::optional<std::string> command;
    std::optional<std::string> reason;
    std::optional<core::Json> parameters;
    bool onDocument = false;
};

void expectTranslation(const ForeignStepTranslation& got, const Expected& expected, const std::string& name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(got.fidelity, expected.fidelity) << got.reason.value_or("");
    if (expected.reason) {
        EXPECT_TRUE(got.reason) << *expected.reason;
        if (got.reason) {
            EXPECT_NE(got.reason->find(*expected.reason), std::string::npos) << *got.reason;
        }
    }
    if (expected.fidelity == Fidelity::unsupported) {
        EXPECT_FALSE(got.step);
        return;
    }
    if (expected.fidelity == Fidelity::adopted) {
        EXPECT_FALSE(got.reason);
    }
    ASSERT_TRUE(got.step);
    const core::RecordedCommand* command = got.step->asCommand();
    ASSERT_TRUE(command);
    if (expected.command) {
        EXPECT_EQ(command->commandID, *expected.command);
    }
    EXPECT_EQ(command->target, expected.onDocument ? core::RecordedTarget::document() : core::RecordedTarget::activeLayer());
    if (!expected.parameters) {
        EXPECT_FALSE(command->parameters);
        return;
    }
    ASSERT_TRUE(command->parameters);
    EXPECT_EQ(command->parameters->typeID, command->commandID);
    EXPECT_EQ(command->parameters->version, 1);
    const core::Json recorded = command->parameters->decode<core::Json>();
    for (const auto& [key, value] : expected.parameters->items()) {
        if (value.is_null()) {
            EXPECT_FALSE(recorded.contains(key)) << key;
        } else {
            EXPECT_EQ(recorded.value(key, core::Json()), value) << key << " in " << recorded.dump();
        }
    }
}

class TransformActionMappingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

struct TranslationCase {
    const char* name;
    ForeignStep step;
    Expected expected;
};

void expectCases(const std::vector<TranslationCase>& cases,
                 const core::ForeignTranslationContext& context = contextOf())
{
    for (const TranslationCase& c : cases) expectTranslation(translationOf(c.step, context), c.expected, c.name);
}

std::string describe(const ForeignReference& reference) { return core::RecordedTarget::foreignDescription(&reference); }

core::Json params(const char* text) { return core::Json::parse(text); }

// Entries of a "transform" step without scale, angle or offset.
Entries withEntries(std::initializer_list<std::pair<std::string, ForeignValue>> entries)
{
    return Entries(entries);
}

TEST_F(TransformActionMappingsTest, LayerTransformsBecomeOffsetsOrthogonalCommandsOrFreeTransforms)
{
    const auto missingRule = Reasons::missingValue("Trnf");
    const std::vector<TranslationCase> cases{
        {"pure offset", layerStep("transform", {{"Ofst", pixelPoint(10, -5)}, {"Wdth", percent(100)}, {"Hght", percent(100)}, {"Angl", angle(0)}}),
         {Fidelity::adopted, "transform.offsetLayer", std::nullopt, params(R"({"dx":10,"dy":-5,"unit":"pixels"})")}},
        {"pure offset ignores another pivot", layerStep("transform", {{"Ofst", pixelPoint(10, -5)}, {"FTcs", enumeration("QCSt", "Qcs0")}}),
         {Fidelity::adopted, "transform.offsetLayer", std::nullopt, params(R"({"dx":10,"dy":-5,"unit":"pixels"})")}},
        {"offset of a copy", layerStep("transform", {{"Ofst", pixelPoint(10, -5)}, {"Cpy ", ForeignValue::boolean(true)}}),
         {Fidelity::adopted, "transform.free", std::nullopt,
          params(R"({"scaleX":1,"scaleY":1,"degrees":0,"offsetX":10,"offsetY":-5,"offsetUnit":"pixels","pivotX":0.5,"pivotY":0.5,
                     "interpolation":"bicubic","duplicatesLayer":true,"skewHorizontal":null,"skewVertical":null})")}},
        {"offset in millimetres, one axis", layerStep("transform", {{"Ofst", point({{"Vrtc", measure("#Mlm", 3)}})}}),
         {Fidelity::adopted, "transform.offsetLayer", std::nullopt, params(R"({"dx":0,"dy":3,"unit":"millimeters"})")}},
        {"identity", layerStep("transform", {{"Wdth", percent(100)}, {"Angl", angle(0)}}),
         {Fidelity::unsupported, std::nullopt, "changes nothing: no angle, no offset"}},
        {"identity by a whole turn", layerStep("transform", {{"Angl", angle(360)}}),
         {Fidelity::unsupported, std::nullopt, "changes nothing"}},
        {"identity of a copy only duplicates", layerStep("transform", {{"Cpy ", ForeignValue::integer(1)}}),
         {Fidelity::adopted, "transform.free", std::nullopt,
          params(R"({"offsetX":0,"offsetY":0,"offsetUnit":"pixels","duplicatesLayer":true,"interpolation":"bicubic"})")}},
        {"horizontal mirror about the centre", layerStep("transform", {{"Wdth", percent(-100)}, {"Hght", percent(100)}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.flipHorizontal"}},
        {"horizontal mirror without a pivot", layerStep("transform", {{"Wdth", percent(-100)}, {"Hght", percent(100)}}),
         {Fidelity::approximated, "transform.flipHorizontal", "does not say which point it scales or rotates around"}},
        {"mirror about another pivot", layerStep("transform", {{"Wdth", percent(-100)}, {"FTcs", enumeration("QCSt", "QcsI")}}),
         {Fidelity::unsupported, std::nullopt, "around a point other than the middle"}},
        {"vertical mirror", layerStep("transform", {{"Hght", percent(-100)}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.flipVertical"}},
        {"both mirrors", layerStep("transform", {{"Wdth", percent(-100)}, {"Hght", percent(-100)}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.rotate180"}},
        {"minus 90", layerStep("transform", {{"Angl", angle(-90)}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.rotate90CCW"}},
        {"450", layerStep("transform", {{"Angl", angle(450)}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.rotate90CW"}},
        {"90 within the tolerance", layerStep("transform", {{"Angl", angle(90.0000005)}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.rotate90CW"}},
        {"90 beyond the tolerance", layerStep("transform", {{"Angl", angle(90.00001)}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.free", std::nullopt, params(R"({"degrees":90.00001,"interpolation":"bicubic","duplicatesLayer":null})")}},
        {"quarter turn of a copy", layerStep("transform", {{"Angl", angle(90)}, {"Cpy ", ForeignValue::boolean(true)}, {"FTcs", centre()}}),
         {Fidelity::approximated, "transform.free", "turns a copy of the layer by 90°",
          params(R"({"degrees":90,"interpolation":"nearest","duplicatesLayer":true})")}},
        {"half turn of a copy", layerStep("transform", {{"Angl", angle(180)}, {"Cpy ", ForeignValue::boolean(true)}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.free", std::nullopt, params(R"({"degrees":180,"interpolation":"nearest","duplicatesLayer":true})")}},
        {"mirrored quarter turn", layerStep("transform", {{"Wdth", percent(-100)}, {"Angl", angle(90)}, {"Intr", enumeration("Intp", "Blnr")}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.free", std::nullopt, params(R"({"scaleX":-1,"scaleY":1,"degrees":90,"interpolation":"bilinear"})")}},
        {"scale too small", layerStep("transform", {{"Wdth", percent(0.05)}}),
         {Fidelity::unsupported, std::nullopt, "scales the layer to 0.05 %. Tavrin scales between 0.1 % and 100,000 %"}},
        {"scale too large", layerStep("transform", {{"Wdth", percent(150'000)}}),
         {Fidelity::unsupported, std::nullopt, "scales the layer to 150,000 %."}},
        {"scale not finite", layerStep("transform", {{"Hght", percent(nan)}}),
         {Fidelity::unsupported, std::nullopt, "scales the layer to"}},
        {"smallest mirrored scale", layerStep("transform", {{"Wdth", percent(-0.1)}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.free", std::nullopt, params(R"({"scaleX":-0.001,"scaleY":1})")}},
        {"largest scale", layerStep("transform", {{"Hght", percent(100'000)}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.free", std::nullopt, params(R"({"scaleX":1,"scaleY":1000})")}},
        {"scale in pixels", layerStep("transform", {{"Wdth", pixels(50)}}),
         {Fidelity::unsupported, std::nullopt, Reasons::unknownUnit(ForeignUnit("#Pxl"))}},
        {"scale not a measure", layerStep("transform", {{"Hght", ForeignValue::number(50)}}),
         {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Hght")}},
        {"largest shear", layerStep("transform", {{"Skew", point({{"Hrzn", angle(89)}})}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.free", std::nullopt, params(R"({"skewHorizontal":89,"skewVertical":null})")}},
        {"shear too steep", layerStep("transform", {{"Skew", point({{"Vrtc", angle(-89.5)}})}}),
         {Fidelity::unsupported, std::nullopt, "shears the layer by -89.5°"}},
        {"shear not finite", layerStep("transform", {{"Skew", point({{"Hrzn", angle(infinity)}})}}),
         {Fidelity::unsupported, std::nullopt, "shears the layer by"}},
        {"shear in pixels", layerStep("transform", {{"Skew", point({{"Hrzn", pixels(3)}})}}),
         {Fidelity::unsupported, std::nullopt, Reasons::unknownUnit(ForeignUnit("#Pxl"))}},
        {"shear not an object", layerStep("transform", {{"Skew", angle(3)}}),
         {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Skew")}},
        {"negligible shear is no shear", layerStep("transform", {{"Skew", point({{"Hrzn", angle(1e-12)}})}}),
         {Fidelity::unsupported, std::nullopt, "changes nothing"}},
        {"negligible shear is still recorded", layerStep("transform", {{"Skew", point({{"Hrzn", angle(1e-12)}})}, {"Wdth", percent(50)}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.free", std::nullopt, params(R"({"skewHorizontal":1e-12,"scaleX":0.5})")}},
        {"nearest", layerStep("transform", {{"Wdth", percent(50)}, {"Intr", enumeration("Intp", "Nrst")}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.free", std::nullopt, params(R"({"interpolation":"nearest"})")}},
        {"bilinear written with a blank", layerStep("transform", {{"Wdth", percent(50)}, {"Intr", enumeration("Intp", "Bln ")}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.free", std::nullopt, params(R"({"interpolation":"bilinear"})")}},
        {"other interpolation", layerStep("transform", {{"Wdth", percent(50)}, {"Intr", enumeration("Intp", "Bcbs")}, {"FTcs", centre()}}),
         {Fidelity::adopted, "transform.free", std::nullopt, params(R"({"interpolation":"bicubic"})")}},
        {"linked layers", layerStep("transform", {{"Wdth", percent(50)}, {"FTcs", centre()}, {"Lnkd", ForeignValue::boolean(true)}}),
         {Fidelity::approximated, "transform.free", "Photoshop transforms the linked layers as well", params(R"({"scaleX":0.5})")}},
        {"linked layers keep the pivot reason", layerStep("transform", {{"Wdth", percent(50)}, {"Lnkd", ForeignValue::boolean(true)}}),
         {Fidelity::approximated, "transform.free", "does not say which point", params(R"({"scaleX":0.5})")}},
        {"relative placement", layerStep("transform", {{"Pstn", point({{"Hrzn", pixels(5)}, {"Vrtc", pixels(0)}})}, {"Rltv", ForeignValue::boolean(true)}}),
         {Fidelity::adopted, "transform.offsetLayer", std::nullopt, params(R"({"dx":5,"dy":0,"unit":"pixels"})")}},
        {"relative placement of a sheared copy", layerStep("transform", {{"Pstn", pixelPoint(5, 1)}, {"Rltv", ForeignValue::boolean(true)}, {"Skew", point({{"Hrzn", angle(10)}})}, {"Cpy ", ForeignValue::boolean(true)}}),
         {Fidelity::adopted, "transform.free", std::nullopt, params(R"({"skewHorizontal":10,"offsetX":5,"offsetY":1,"duplicatesLayer":true})")}},
        {"relative placement with a scale", layerStep("transform", {{"Pstn", pixelPoint(5, 0)}, {"Rltv", ForeignValue::boolean(true)}, {"Wdth", percent(50)}}),
         {Fidelity::unsupported, std::nullopt, "at a fixed place in the document"}},
        {"absolute placement", layerStep("transform", {{"Pstn", pixelPoint(5, 0)}}),
         {Fidelity::unsupported, std::nullopt, "at a fixed place in the document"}},
        {"placement not an object", layerStep("transform", {{"Pstn", pixels(5)}, {"Rltv", ForeignValue::boolean(true)}}),
         {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Pstn")}},
        {"offset in mixed units", layerStep("transform", {{"Ofst", point({{"Hrzn", pixels(5)}, {"Vrtc", percent(5)}})}}),
         {Fidelity::unsupported, std::nullopt, Reasons::unknownUnit(ForeignUnit("#Prc"))}},
        {"offset without components", layerStep("transform", {{"Ofst", point({})}}),
         {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Hrzn")}},
        {"offset not finite", layerStep("transform", {{"Ofst", point({{"Hrzn", pixels(infinity)}})}}),
         {Fidelity::unsupported, std::nullopt, Reasons::unknownUnit(ForeignUnit("#Pxl"))}},
        {"corner quad", layerStep("transform", {{"Usng", ForeignValue::boolean(false)}, {"Wdth", percent(50)}}),
         {Fidelity::unsupported, std::nullopt, "perspective"}},
        {"angle in pixels", layerStep("transform", {{"Angl", pixels(90)}}),
         {Fidelity::unsupported, std::nullopt, Reasons::unknownUnit(ForeignUnit("#Pxl"))}},
        {"angle not a number", layerStep("transform", {{"Angl", ForeignValue::text("ninety")}}),
         {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Angl")}},
        {"angle not finite cannot be recorded", layerStep("transform", {{"Angl", ForeignValue::number(nan)}, {"FTcs", centre()}}),
         {Fidelity::unsupported, std::nullopt, missingRule}},
        {"without descriptor", stepOf("transform", std::nullopt, activeLayer()),
         {Fidelity::unsupported, std::nullopt, missingRule}},
        {"layer named", stepOf("transform", withEntries({{"Ofst", pixelPoint(1, 1)}}), ForeignReference("Lyr ", Form::named("Title"))),
         {Fidelity::unsupported, std::nullopt, Reasons::unsupportedReference(describe(ForeignReference("Lyr ", Form::named("Title"))))}},
    };
    expectCases(cases);

    std::set<std::string> withoutOffset = everyTransformCommand();
    withoutOffset.erase("transform.offsetLayer");
    expectTranslation(translationOf(layerStep("transform", {{"Ofst", pixelPoint(10, -5)}}), contextOf(withoutOffset)),
                      {Fidelity::unsupported, std::nullopt, Reasons::notPlayable("transform.offsetLayer")}, "not playable");
}

TEST_F(TransformActionMappingsTest, ATransformWithoutTargetRunsOnTheActiveLayerAndSaysSo)
{
    const std::vector<TranslationCase> cases{
        {"selection", stepOf("transform", withEntries({{"Wdth", percent(50)}}), ForeignReference("Chnl", Form::property("fsel"))),
         {Fidelity::unsupported, std::nullopt, "Select ▸ Transform Selection"}},
        {"another object", stepOf("transform", withEntries({{"Wdth", percent(50)}}), runningDocument()),
         {Fidelity::unsupported, std::nullopt, Reasons::unsupportedReference("Enmr:Dcmn.Frst")}},
        {"no target, adopted alone", stepOf("transform", withEntries({{"Ofst", pixelPoint(10, -5)}}), std::nullopt),
         {Fidelity::approximated, "transform.offsetLayer", "This step does not name a layer",
          params(R"({"dx":10,"dy":-5,"unit":"pixels"})")}},
        {"no target, pivot assumed", stepOf("transform", withEntries({{"Wdth", percent(50)}}), std::nullopt),
         {Fidelity::approximated, "transform.free", "This step does not name a layer", params(R"({"scaleX":0.5})")}},
        {"no target, nothing to do", stepOf("transform", withEntries({}), std::nullopt),
         {Fidelity::unsupported, std::nullopt, "changes nothing"}},
    };
    expectCases(cases);

    const ForeignStep step = stepOf("transform", withEntries({{"Wdth", percent(50)}}), std::nullopt);
    const ForeignStepTranslation translated = translationOf(step);
    EXPECT_FALSE(translated.note);
    EXPECT_EQ(translated.reason->find("does not say which point"), std::string::npos);
}

TEST_F(TransformActionMappingsTest, MoveStepsReorderOrOffsetTheLayer)
{
    const auto to = [](Form form) {
        return layerStep("move", {{"T   ", ForeignValue::reference(ForeignReference("Lyr ", std::move(form)))}});
    };
    const ForeignReference document = runningDocument();
    const std::vector<TranslationCase> cases{
        {"next", to(Form::enumerated("Nxt")), {Fidelity::adopted, "layers.bringForward"}},
        {"next with blanks", to(Form::enumerated(" Nxt ")), {Fidelity::adopted, "layers.bringForward"}},
        {"forward", to(Form::enumerated("Frwr")), {Fidelity::adopted, "layers.bringForward"}},
        {"previous", to(Form::enumerated("Prvs")), {Fidelity::adopted, "layers.sendBackward"}},
        {"backward", to(Form::enumerated("Bckw")), {Fidelity::adopted, "layers.sendBackward"}},
        {"front", to(Form::enumerated("Frnt")), {Fidelity::adopted, "layers.bringToFront"}},
        {"back", to(Form::enumerated("Back")), {Fidelity::adopted, "layers.sendToBack"}},
        {"index", to(Form::index(3)), {Fidelity::adopted, "layers.moveToIndex", std::nullopt, params(R"({"index":3})")}},
        {"negative index", to(Form::index(-1)), {Fidelity::unsupported, std::nullopt, "moves the layer to position -1 of the layer list"}},
        {"unknown order", to(Form::enumerated("Sdwy")), {Fidelity::unsupported, std::nullopt, "“Move” with the destination “Enmr:Lyr .Sdwy”"}},
        {"offset", layerStep("move", {{"T   ", pixelPoint(3, 4)}}),
         {Fidelity::adopted, "transform.offsetLayer", std::nullopt, params(R"({"dx":3,"dy":4,"unit":"pixels"})")}},
        {"offset in mixed units", layerStep("move", {{"T   ", point({{"Hrzn", pixels(3)}, {"Vrtc", measure("#Inc", 4)}})}}),
         {Fidelity::unsupported, std::nullopt, Reasons::unknownUnit(ForeignUnit("#Inc"))}},
        {"duplicates", layerStep("move", {{"T   ", pixelPoint(3, 4)}, {"Dplc", ForeignValue::boolean(true)}}),
         {Fidelity::unsupported, std::nullopt, "duplicates the layer and moves the copy"}},
        {"document", layerStep("move", {{"T   ", ForeignValue::reference(document)}}),
         {Fidelity::unsupported, std::nullopt, "“Move” with the destination “" + core::RecordedTarget::foreignDescription(&document) + "”"}},
        {"object of another class", layerStep("move", {{"T   ", ForeignValue::object(ForeignObject("Pnt ", {}))}}),
         {Fidelity::unsupported, std::nullopt, "destination “Pnt”"}},
        {"text", layerStep("move", {{"T   ", ForeignValue::text("there")}}),
         {Fidelity::unsupported, std::nullopt, "destination “—”"}},
        {"no destination", layerStep("move", {}), {Fidelity::unsupported, std::nullopt, Reasons::missingValue("T   ")}},
    };
    expectCases(cases);
}

TEST_F(TransformActionMappingsTest, LayerFlipsRotationsAndAlignments)
{
    const auto flip = [](const char* axis) { return layerStep("flip", {{"Axis", enumeration("Ornt", axis)}}); };
    const auto rotate = [](ForeignValue value) { return layerStep("rotateEventEnum", {{"Angl", std::move(value)}}); };
    const auto align = [](const char* edge) { return layerStep("align", {{"Usng", enumeration("ADSt", edge)}}); };
    const std::vector<TranslationCase> cases{
        {"flip vertical", flip("Vrtc"), {Fidelity::adopted, "transform.flipVertical"}},
        {"flip horizontal", flip("Hrzn "), {Fidelity::adopted, "transform.flipHorizontal"}},
        {"flip without axis", layerStep("flip", {}), {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Axis")}},
        {"flip by index", stepOf("flip", withEntries({{"Axis", enumeration("Ornt", "Vrtc")}}), ForeignReference("Lyr ", Form::index(2))),
         {Fidelity::unsupported, std::nullopt, Reasons::unsupportedReference(describe(ForeignReference("Lyr ", Form::index(2))))}},
        {"rotate 90", rotate(angle(90)), {Fidelity::adopted, "transform.rotate90CW"}},
        {"rotate plain 90", rotate(ForeignValue::number(90)), {Fidelity::adopted, "transform.rotate90CW"}},
        {"rotate minus 90", rotate(angle(-90)), {Fidelity::adopted, "transform.rotate90CCW"}},
        {"rotate minus 180", rotate(angle(-180)), {Fidelity::adopted, "transform.rotate180"}},
        {"rotate 360", rotate(angle(360)), {Fidelity::unsupported, std::nullopt, "rotates by 0° and changes nothing"}},
        {"rotate 45", rotate(angle(45)),
         {Fidelity::adopted, "transform.free", std::nullopt,
          params(R"({"scaleX":1,"scaleY":1,"degrees":45,"offsetX":0,"offsetY":0,"offsetUnit":"pixels","pivotX":0.5,
                     "pivotY":0.5,"interpolation":"bicubic","duplicatesLayer":null,"skewHorizontal":null})")}},
        {"rotate in pixels", rotate(pixels(90)), {Fidelity::unsupported, std::nullopt, Reasons::unknownUnit(ForeignUnit("#Pxl"))}},
        {"rotate without angle", layerStep("rotateEventEnum", {}), {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Angl")}},
        {"rotate by no number", rotate(ForeignValue::number(nan)), {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Trnf")}},
        {"align vertical centre", align("AdCV"), {Fidelity::adopted, "transform.alignVerticalCenter"}},
        {"align left", align("AdLf"), {Fidelity::adopted, "transform.alignLeft"}},
        {"align horizontal centre", align("AdCH"), {Fidelity::adopted, "transform.alignHorizontalCenter"}},
        {"align right", align("AdRg"), {Fidelity::adopted, "transform.alignRight"}},
        {"align top", align(" AdTp"), {Fidelity::adopted, "transform.alignTop"}},
        {"align bottom", align("AdBt"), {Fidelity::adopted, "transform.alignBottom"}},
        {"align to an unknown edge", align("AdXx "), {Fidelity::unsupported, std::nullopt, "The step aligns to “AdXx”"}},
        {"align without edge", layerStep("align", {{"Usng", ForeignValue::text("AdLf")}}), {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Usng")}},
        {"align linked layers", stepOf("align", withEntries({{"Usng", enumeration("ADSt", "AdLf")}}), ForeignReference("Lyr ", Form::enumerated("Lnkd"))),
         {Fidelity::unsupported, std::nullopt, "aligns the linked layers to one another"}},
    };
    expectCases(cases);
}

TEST_F(TransformActionMappingsTest, CanvasFlipsAndRotationsTargetTheRunningDocument)
{
    const auto onDocument = [](std::string event, Entries entries) {
        return stepOf(std::move(event), std::move(entries), ForeignReference("Dcmn", Form::current()));
    };
    Expected rotateArbitrary{Fidelity::adopted, "transform.imageRotateArbitrary", std::nullopt, params(R"({"degrees":30})")};
    rotateArbitrary.onDocument = true;
    Expected flipVertical{Fidelity::adopted, "transform.imageFlipVertical"};
    flipVertical.onDocument = true;
    Expected flipHorizontal{Fidelity::adopted, "transform.imageFlipHorizontal"};
    flipHorizontal.onDocument = true;
    Expected quarterBack{Fidelity::adopted, "transform.imageRotate90CCW"};
    quarterBack.onDocument = true;
    Entries namesTheDocument{{"null", ForeignValue::classID("Dcmn")}, {"Axis", enumeration("Ornt", "Vrtc")}};
    const std::vector<TranslationCase> cases{
        {"flip vertical", onDocument("flip", {{"Axis", enumeration("Ornt", "Vrtc")}}), flipVertical},
        {"flip horizontal of the first document", stepOf("flip", withEntries({{"Axis", enumeration("Ornt", "Hrzn")}}), runningDocument()), flipHorizontal},
        {"flip without reference", stepOf("flip", namesTheDocument, std::nullopt),
         {Fidelity::unsupported, std::nullopt, Reasons::unsupportedReference("—")}},
        {"flip of a document by name", stepOf("flip", withEntries({{"Axis", enumeration("Ornt", "Vrtc")}}), ForeignReference("Dcmn", Form::named("Other"))),
         {Fidelity::unsupported, std::nullopt, "Other"}},
        {"rotate 30", onDocument("rotateEventEnum", {{"Angl", angle(30)}}), rotateArbitrary},
        {"rotate 270", onDocument("rotateEventEnum", {{"Angl", angle(270)}}), quarterBack},
        {"rotate 0", onDocument("rotateEventEnum", {{"Angl", angle(0)}}), {Fidelity::unsupported, std::nullopt, "rotates by 0°"}},
        {"rotate by no number", onDocument("rotateEventEnum", {{"Angl", ForeignValue::number(infinity)}}),
         {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Angl")}},
    };
    expectCases(cases);
    std::set<std::string> playable = everyTransformCommand();
    playable.erase("transform.imageRotateArbitrary");
    expectTranslation(translationOf(onDocument("rotateEventEnum", {{"Angl", angle(30)}}), contextOf(playable)),
                      {Fidelity::unsupported, std::nullopt, Reasons::notPlayable("transform.imageRotateArbitrary")},
                      "not playable");
}

TEST_F(TransformActionMappingsTest, CanvasSizeStepsCarryAxesAnchorsAndFill)
{
    const auto canvas = [](Entries entries) { return stepOf("canvasSize", std::move(entries), std::nullopt); };
    const auto onDocument = [](Expected expected) {
        expected.onDocument = true;
        return expected;
    };
    const Entries widthLeft{{"Wdth", pixels(200)}, {"Hrzn", enumeration("HrzL", "Left")}};
    Entries background = widthLeft;
    background.emplace_back("canvasExtensionColorType", enumeration("canvasExtensionColorType", "BckC"));
    background.emplace_back("Rltv", ForeignValue::boolean(true));
    Entries white = widthLeft;
    white.emplace_back("canvasExtensionColorType", enumeration("canvasExtensionColorType", "Wht "));
    Entries textFill = widthLeft;
    textFill.emplace_back("canvasExtensionColorType", ForeignValue::text("BckC"));
    const std::vector<TranslationCase> cases{
        {"width to the left", canvas(widthLeft),
         onDocument({Fidelity::approximated, "transform.canvasSize", "does not say which colour a newly added border gets",
                     params(R"({"width":200,"widthUnit":"pixels","height":null,"heightUnit":null,"anchorX":0,"anchorY":0.5,
                                "fill":"transparent","isRelative":false,"scaleX":1,"scaleY":1,"fillColor":null})")})},
        {"height in points to the bottom", canvas({{"Hght", measure("#Rlt", 30)}, {"Vrtc", enumeration("VrtL", "Bttm")}}),
         onDocument({Fidelity::approximated, "transform.canvasSize", std::nullopt,
                     params(R"({"width":null,"height":30,"heightUnit":"points","anchorX":0.5,"anchorY":1})")})},
        {"background fill, relative", canvas(background),
         onDocument({Fidelity::adopted, "transform.canvasSize", std::nullopt, params(R"({"fill":"background","isRelative":true})")})},
        {"unknown fill colour", canvas(white), {Fidelity::unsupported, std::nullopt, "fills the new border with “Wht”"}},
        {"fill that is no enumeration", canvas(textFill), {Fidelity::unsupported, std::nullopt, "fills the new border with “—”"}},
        {"width without anchor", canvas({{"Wdth", pixels(200)}}), {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Hrzn")}},
        {"no axis", canvas({{"Hrzn", enumeration("HrzL", "Left")}}), {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Wdth")}},
        {"width in degrees", canvas({{"Wdth", angle(200)}, {"Hrzn", enumeration("HrzL", "Left")}}),
         {Fidelity::unsupported, std::nullopt, Reasons::unknownUnit(ForeignUnit("#Ang"))}},
        {"width not finite", canvas({{"Wdth", pixels(nan)}, {"Hrzn", enumeration("HrzL", "Left")}}),
         {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Wdth")}},
        {"no descriptor", stepOf("canvasSize", std::nullopt, std::nullopt), {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Wdth")}},
        {"another document", stepOf("canvasSize", widthLeft, ForeignReference("Dcmn", Form::index(2))),
         {Fidelity::unsupported, std::nullopt, Reasons::unsupportedReference(describe(ForeignReference("Dcmn", Form::index(2))))}},
        {"the running document", stepOf("canvasSize", background, runningDocument()),
         onDocument({Fidelity::adopted, "transform.canvasSize", std::nullopt, params(R"({"width":200,"fill":"background"})")})},
    };
    expectCases(cases);

    // After the background became a layer the border is transparent whatever the step says.
    const std::vector<TranslationCase> afterConversion{
        {"without colour", canvas(widthLeft), onDocument({Fidelity::adopted, "transform.canvasSize", std::nullopt, params(R"({"fill":"transparent"})")})},
        {"background colour", canvas(background), onDocument({Fidelity::adopted, "transform.canvasSize", std::nullopt, params(R"({"fill":"transparent"})")})},
        {"unknown colour", canvas(white), {Fidelity::unsupported, std::nullopt, "“Wht”"}},
    };
    expectCases(afterConversion, contextOf(everyTransformCommand(), true));
}

TEST_F(TransformActionMappingsTest, FitImageRoundsItsBoxAndRefusesEdgesBeyondTheLimits)
{
    const auto fit = [](ForeignValue width, ForeignValue height = pixels(1080), Entries more = {}) {
        Entries entries{{"Wdth", std::move(width)}, {"Hght", std::move(height)}};
        entries.insert(entries.end(), more.begin(), more.end());
        return stepOf(fitImageEvent, std::move(entries), std::nullopt);
    };
    const auto box = [](const char* parameters) {
        Expected expected{Fidelity::adopted, "transform.imageSize", std::nullopt, params(parameters)};
        expected.onDocument = true;
        return expected;
    };
    Expected extra = box(R"({"fitWidth":1920})");
    extra.fidelity = Fidelity::approximated;
    extra.reason = "also carries Cnst, scaleStyles here";
    const std::vector<TranslationCase> cases{
        {"fractional width", fit(pixels(1920.4)),
         box(R"({"fitWidth":1920,"fitHeight":1080,"scaleX":1,"scaleY":1,"dpi":0,"interpolation":"bicubic"})")},
        {"half pixel rounds up", fit(pixels(0.5)), box(R"({"fitWidth":1})")},
        {"largest edge", fit(pixels(65536.4)), box(R"({"fitWidth":65536})")},
        {"too small", fit(pixels(0.4)), {Fidelity::unsupported, std::nullopt, "names the edge length 0.4 pixels. Tavrin works up to 65536 pixels"}},
        {"too large", fit(pixels(65536.5)), {Fidelity::unsupported, std::nullopt, "edge length 65,536.5 pixels"}},
        {"height too large", fit(pixels(100), pixels(1e300)), {Fidelity::unsupported, std::nullopt, "names the edge length"}},
        {"not a number", fit(pixels(nan)), {Fidelity::unsupported, std::nullopt, "names the edge length"}},
        {"infinite", fit(pixels(infinity)), {Fidelity::unsupported, std::nullopt, "names the edge length"}},
        {"minus infinite", fit(pixels(-infinity)), {Fidelity::unsupported, std::nullopt, "names the edge length"}},
        {"in percent", fit(percent(50)), {Fidelity::unsupported, std::nullopt, Reasons::unknownUnit(ForeignUnit("#Prc"))}},
        {"height not a measure", fit(pixels(100), ForeignValue::integer(100)), {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Hght")}},
        {"further entries", fit(pixels(1920), pixels(1080), {{"null", ForeignValue::classID("Dcmn")}, {"Cnst", ForeignValue::boolean(true)}, {"scaleStyles", ForeignValue::boolean(true)}}),
         extra},
        {"no descriptor", stepOf(fitImageEvent, std::nullopt, std::nullopt), {Fidelity::unsupported, std::nullopt, Reasons::missingValue("Wdth")}},
    };
    expectCases(cases);
    std::set<std::string> playable = everyTransformCommand();
    playable.erase("transform.imageSize");
    expectTranslation(translationOf(fit(pixels(100)), contextOf(playable)),
                      {Fidelity::unsupported, std::nullopt, Reasons::notPlayable("transform.imageSize")}, "not playable");
}

TEST_F(TransformActionMappingsTest, TenMappingsAreRegisteredWithTheirCommandsAndNotes)
{
    struct Registered {
        core::ForeignCommandKey key;
        std::optional<std::string> command;
        const char* note;
        bool isOpenGap;
    };
    const Registered expected[] = {
        {core::ForeignCommandKey("flip", "Lyr "), "transform.flipHorizontal", "transform.foreign.note.flipLayer", false},
        {core::ForeignCommandKey("rotateEventEnum", "Lyr "), "transform.rotate90CW", "transform.foreign.note.rotateLayer", false},
        {core::ForeignCommandKey("flip", "Dcmn"), "transform.imageFlipHorizontal", "transform.foreign.note.flipCanvas", false},
        {core::ForeignCommandKey("rotateEventEnum", "Dcmn"), "transform.imageRotate90CW", "transform.foreign.note.rotateCanvas", false},
        {core::ForeignCommandKey("move", "Lyr "), "layers.bringToFront", "transform.foreign.note.move", false},
        {core::ForeignCommandKey("transform", "Lyr "), "transform.free", "transform.foreign.note.transformLayer", false},
        {core::ForeignCommandKey("transform"), std::nullopt, "transform.foreign.note.transformFallback", true},
        {core::ForeignCommandKey("align", "Lyr "), "transform.alignHorizontalCenter", "transform.foreign.note.align", false},
        {core::ForeignCommandKey("canvasSize"), "transform.canvasSize", "transform.foreign.note.canvasSize", false},
        {core::ForeignCommandKey(fitImageEvent), "transform.imageSize", "transform.foreign.note.fitImage", false},
    };
    core::FeatureRegistry registry;
    Mappings::registerIn(registry);
    EXPECT_EQ(registry.foreignMappings().size(), std::size(expected));
    for (const Registered& r : expected) {
        SCOPED_TRACE(r.key.description());
        const auto it = registry.foreignMappings().find(r.key);
        ASSERT_NE(it, registry.foreignMappings().end());
        const core::ForeignCommandMapping& mapping = it->second;
        EXPECT_EQ(mapping.commandID, r.command);
        ASSERT_TRUE(mapping.note);
        EXPECT_EQ(mapping.note->table(), "Transform");
        EXPECT_EQ(mapping.note->key(), r.note);
        EXPECT_FALSE(mapping.note->resolved().empty());
        EXPECT_EQ(mapping.isOpenGap, r.isOpenGap);
        EXPECT_FALSE(mapping.isRefusal);
        EXPECT_TRUE(mapping.translate);
    }
    EXPECT_EQ(Mappings::fitImageMapping().key, core::ForeignCommandKey(fitImageEvent));
}

TEST_F(TransformActionMappingsTest, TranslationsGiveTheSameResultsOnSeveralThreads)
{
    const std::vector<ForeignStep> steps{
        layerStep("transform", {{"Wdth", percent(50)}, {"Angl", angle(30)}, {"FTcs", centre()}}),
        layerStep("move", {{"T   ", pixelPoint(3, 4)}}),
        stepOf("canvasSize", Entries{{"Wdth", pixels(200)}, {"Hrzn", enumeration("HrzL", "Left")}}, std::nullopt),
        stepOf(fitImageEvent, Entries{{"Wdth", pixels(100)}, {"Hght", pixels(50)}}, std::nullopt),
    };
    std::vector<ForeignStepTranslation> reference;
    for (const ForeignStep& step : steps) reference.push_back(translationOf(step));
    std::vector<core::ForeignCommandMapping> mappings;
    for (const ForeignStep& step : steps) mappings.push_back(*registeredMappings().foreignMapping(step));
    const core::ForeignTranslationContext context = contextOf();
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (std::size_t i = 0; i < steps.size(); ++i)
                    if (!(mappings[i].translate(steps[i], context) == reference[i])) ++mismatches[t];
        });
    for (std::thread& thread : threads) thread.join();
    for (int count : mismatches) EXPECT_EQ(count, 0);
}

} // namespace tamtest
} // namespace tavrin::transform
