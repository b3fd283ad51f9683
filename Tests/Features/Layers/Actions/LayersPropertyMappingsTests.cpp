// Photoshop "set" steps of a layer, locks, label colours, hide and show, and
// the layer style steps with the reasons for style values.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/RecordedLayerDialog.h"
#include "Features/Layers/Commands/StepOnlyCommands.h"
#include "Features/Layers/Styles/LayerStyleClipboard.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

namespace tavrin::layers {
namespace lpmtest {

using core::ForeignObject;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignStepFidelity;
using core::ForeignStepTranslation;
using core::ForeignUnit;
using core::ForeignValue;
using core::RecordedTarget;
using Form = ForeignReference::Form;
using Entries = std::vector<std::pair<std::string, ForeignValue>>;
using Field = RecordedLayerDialog::Field;
namespace Mappings = LayersActionMappings;

const core::FeatureRegistry& propertyRegistry()
{
    static core::FeatureRegistry registry;
    static const bool once = (Mappings::registerIn(registry), true);
    (void)once;
    return registry;
}

core::ForeignTranslationContext propertyContext()
{
    return core::ForeignTranslationContext(
        core::ForeignMeasureContext::unknownDocument(),
        {"layers.properties.dialog", "layers.setLocks", "layers.setLabelColor", "layers.toggleHidden",
         "layers.style.copy", "layers.style.paste", "layers.style.disableAll"},
        std::nullopt, false, {}, false, {}, false);
}

ForeignValue percent(double value) { return ForeignValue::measure({ForeignUnit("#Prc"), value}); }
ForeignValue effect(const char* classID) { return ForeignValue::object(ForeignObject(classID, {})); }

ForeignStep setStep(Entries properties, ForeignReference ref = ForeignReference("Lyr ", Form::named("A")))
{
    ForeignStep step;
    step.event = "set";
    step.descriptor = ForeignObject("setd", {{"T   ", ForeignValue::object(ForeignObject("Lyr ", std::move(properties)))}});
    step.reference = std::move(ref);
    return step;
}

ForeignStepTranslation propertyTranslated(const ForeignStep& step)
{
    const auto mapping = propertyRegistry().foreignMapping(step);
    if (!mapping) {
        ADD_FAILURE() << "no mapping for " << step.event;
        return ForeignStepTranslation::unsupported("");
    }
    return mapping->translate(step, propertyContext());
}

const core::RecordedCommand* propertyCommand(const ForeignStepTranslation& t)
{
    return t.step ? t.step->asCommand() : nullptr;
}

} // namespace lpmtest

using namespace lpmtest;

TEST(LayersPropertyMappings, SetStepsNameTheFieldsTheyChange)
{
    struct Case {
        const char* label;
        Entries properties;
        ForeignStepFidelity fidelity;
        std::set<Field> fields;
        std::string reasonStart;
    };
    const Case cases[] = {
        {"name and opacity", {{"Nm  ", ForeignValue::text("Sky")}, {"Opct", percent(50)}}, ForeignStepFidelity::adopted,
         {Field::name, Field::opacity}, ""},
        {"fill opacity", {{"fillOpacity", percent(20)}}, ForeignStepFidelity::adopted, {Field::fillOpacity}, ""},
        {"dissolve", {{"Md  ", ForeignValue::enumeration("BlnM", "Dslv")}}, ForeignStepFidelity::approximated,
         {Field::blendMode}, "Tavrin composites “"},
        {"unknown mode", {{"Md  ", ForeignValue::enumeration("BlnM", "Mltp ")}}, ForeignStepFidelity::approximated,
         {Field::blendMode}, "Photoshop names blend mode “Mltp”"},
        {"style values drop the blend reason",
         {{"Md  ", ForeignValue::enumeration("BlnM", "Dslv")}, {"Lefx", ForeignValue::object(ForeignObject("Lefx", {{"DrSh", effect("DrSh")}}))}},
         ForeignStepFidelity::approximated, {Field::blendMode}, "This step sets the layer effects Drop Shadow."},
        {"opacity in pixels", {{"Nm  ", ForeignValue::text("Sky")}, {"Opct", ForeignValue::measure({ForeignUnit("#Pxl"), 5})}},
         ForeignStepFidelity::unsupported, {}, "Unit “#Pxl”"},
        {"empty name is no field", {{"Nm  ", ForeignValue::text("")}}, ForeignStepFidelity::unsupported, {},
         "This step sets the layer property “Nm”."},
        {"empty", {}, ForeignStepFidelity::unsupported, {}, "This step changes a layer but names no property at all"},
        {"mask property", {{"UsrM", ForeignValue::boolean(true)}}, ForeignStepFidelity::unsupported, {},
         "This step sets a mask property (UsrM)"},
        {"unknown key", {{"zz  ", ForeignValue::integer(1)}, {"aa", ForeignValue::integer(1)}},
         ForeignStepFidelity::unsupported, {}, "This step sets the layer property “aa, zz”."},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = propertyTranslated(setStep(c.properties));
        EXPECT_EQ(t.fidelity, c.fidelity) << c.label << " " << t.reason.value_or("");
        EXPECT_EQ(t.reason.value_or("").rfind(c.reasonStart, 0), 0u) << c.label << ": " << t.reason.value_or("");
        if (c.fidelity == ForeignStepFidelity::unsupported) continue;
        const core::RecordedCommand* command = propertyCommand(t);
        ASSERT_TRUE(command) << c.label;
        EXPECT_EQ(command->commandID, "layers.properties.dialog") << c.label;
        EXPECT_EQ(command->target, RecordedTarget::layerNamed("A")) << c.label;
        const auto record = command->parameters->decode<RecordedLayerDialog>();
        EXPECT_EQ(record.fields, c.fields) << c.label;
    }
    const auto named = propertyCommand(propertyTranslated(setStep({{"Nm  ", ForeignValue::text("Sky")}, {"Opct", percent(50)}})))
                           ->parameters->decode<RecordedLayerDialog>();
    EXPECT_EQ(named.name, "Sky");
    EXPECT_FLOAT_EQ(named.opacity, 0.5f);
}

TEST(LayersPropertyMappings, LockObjectsGiveExactlyTheirLockSet)
{
    const auto flag = [](const char* key, bool on) { return std::pair<std::string, ForeignValue>{key, ForeignValue::boolean(on)}; };
    struct Case {
        const char* label;
        Entries locking;
        std::optional<core::LayerLocks> locks;
        std::string reason;
    };
    const Case cases[] = {
        {"all", {flag("protectAll", true)}, core::LayerLocks::all, ""},
        {"none then position", {flag("protectNone", true), flag("protectPosition", true)}, core::LayerLocks::position, ""},
        {"position then none", {flag("protectPosition", true), flag("protectNone", true)}, core::LayerLocks(), ""},
        {"composite false alone", {flag("protectComposite", false)}, core::LayerLocks(), ""},
        {"integers", {{"protectTransparency", ForeignValue::integer(3)}, {"protectComposite", ForeignValue::integer(1)}},
         core::LayerLocks{core::LayerLocks::transparency, core::LayerLocks::pixels}, ""},
        {"text value skipped", {{"protectAll", ForeignValue::text("yes")}}, std::nullopt,
         "This step locks the layer, but names no lock that Tavrin knows (protectAll) – nothing is guessed here."},
        {"unknown key", {flag("protectArtboard", true)}, std::nullopt,
         "This step locks the layer, but names no lock that Tavrin knows (protectArtboard) – nothing is guessed here."},
        {"empty", {}, std::nullopt, "This step locks the layer, but names no lock that Tavrin knows (–) – nothing is guessed here."},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = propertyTranslated(
            setStep({{"layerLocking", ForeignValue::object(ForeignObject("layerLocking", c.locking))}}));
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.label;
        if (!c.locks) {
            EXPECT_EQ(t.fidelity, ForeignStepFidelity::unsupported) << c.label;
            continue;
        }
        EXPECT_EQ(t.fidelity, ForeignStepFidelity::adopted) << c.label;
        ASSERT_TRUE(propertyCommand(t)) << c.label;
        EXPECT_EQ(propertyCommand(t)->commandID, "layers.setLocks") << c.label;
        EXPECT_EQ(propertyCommand(t)->parameters->decode<LayerMetadataCommands::RecordedLayerLocks>().locks, *c.locks)
            << c.label;
    }
}

TEST(LayersPropertyMappings, LabelColoursAndVisibility)
{
    const ForeignStepTranslation red = propertyTranslated(setStep({{"Clr ", ForeignValue::enumeration("Clr ", "Rd  ")}}));
    ASSERT_EQ(red.fidelity, ForeignStepFidelity::adopted) << red.reason.value_or("");
    EXPECT_EQ(propertyCommand(red)->parameters->decode<LayerMetadataCommands::RecordedLabelColor>().color,
              LayerLabelColor::red);
    const ForeignStepTranslation pink = propertyTranslated(setStep({{"Clr ", ForeignValue::enumeration("Clr ", " Pink ")}}));
    EXPECT_EQ(pink.reason, Mappings::reasonUnknownLabelColor("Pink"));
    const ForeignStepTranslation rgb = propertyTranslated(setStep({{"Clr ", ForeignValue::text("Rd")}}));
    EXPECT_EQ(rgb.reason, Mappings::reasonValueFormNotRead("Clr "));

    const auto visibilityStep = [](const char* event, std::optional<ForeignValue> null) {
        ForeignStep step;
        step.event = event;
        if (null) step.descriptor = ForeignObject(event, {{"null", *null}});
        return step;
    };
    const auto layers = [](std::vector<ForeignReference> references) {
        std::vector<ForeignValue> values;
        for (auto& r : references) values.push_back(ForeignValue::reference(r));
        return ForeignValue::list(values);
    };
    const ForeignStepTranslation two =
        propertyTranslated(visibilityStep("hide", layers({ForeignReference("Lyr ", Form::named("A")),
                                                          ForeignReference("Lyr ", Form::named("B"))})));
    EXPECT_EQ(two.fidelity, ForeignStepFidelity::approximated);
    EXPECT_EQ(two.reason, "The step names 2 layers; only the first one is switched.");
    EXPECT_EQ(propertyCommand(two)->target, RecordedTarget::layerNamed("A"));
    EXPECT_FALSE(propertyCommand(two)->parameters->decode<RecordedVisibility>().isVisible);
    const ForeignStepTranslation shown =
        propertyTranslated(visibilityStep("show", layers({ForeignReference("Lyr ", Form::named("A"))})));
    EXPECT_EQ(shown.fidelity, ForeignStepFidelity::adopted);
    EXPECT_TRUE(propertyCommand(shown)->parameters->decode<RecordedVisibility>().isVisible);
    const ForeignStepTranslation bare =
        propertyTranslated(visibilityStep("show", ForeignValue::reference(ForeignReference("Lyr ", Form::named("A")))));
    EXPECT_EQ(bare.reason, core::ForeignMappingReasons::missingValue("null"));
    const ForeignStepTranslation unknown =
        propertyTranslated(visibilityStep("hide", layers({ForeignReference("Lyr ", Form::index(3))})));
    EXPECT_EQ(unknown.reason, core::ForeignMappingReasons::unsupportedReference("indx:Lyr  3"));
}

TEST(LayersPropertyMappings, StyleValuesAreExplainedByTheEffectsTheyName)
{
    const double inf = std::numeric_limits<double>::infinity();
    const auto scale = [](double v) { return std::pair<std::string, ForeignValue>{"Scl ", percent(v)}; };
    const std::string globalLight = "This step sets the global light (angle and altitude) that the layer effects follow. "
                                    "Tavrin does not import layer effects from Photoshop actions, so there are none here "
                                    "that it would change.";
    const ForeignValue unnamedPattern =
        ForeignValue::object(ForeignObject("patternFill", {{"Ptrn", ForeignValue::object(ForeignObject("Ptrn", {}))}}));
    struct Case {
        const char* label;
        Entries properties;
        std::string reason;
    };
    const Case cases[] = {
        {"two effects", {{"Lefx", ForeignValue::object(ForeignObject("Lefx", {{"FrFX", effect("FrFX")}, {"DrSh", effect("DrSh")}}))}},
         "This step sets the layer effects " + QLocale().createSeparatedList({"Drop Shadow", "Stroke"}).toStdString() +
             ". Tavrin does not import layer effects from Photoshop actions yet, so they are left out instead of being "
             "half applied."},
        {"unnamed pattern", {{"Lefx", ForeignValue::object(ForeignObject("Lefx", {{"patternFill", unnamedPattern}}))}},
         "This step sets the layer effects Pattern Overlay. Tavrin does not import layer effects from Photoshop actions "
         "yet, and the pattern overlay names no pattern that could be looked up."},
        {"blending options", {{"Blnd", effect("Blnd")}},
         "This step sets the advanced blending options of the layer (blend-if sliders, channel restrictions). Tavrin "
         "does not have that setting, so nothing is applied here."},
        {"scale", {scale(99.5)},
         "This step scales the layer effects of the layer to 100 %. Tavrin does not import layer effects from Photoshop "
         "actions, so there are none here to scale."},
        {"scale with global light", {scale(99.5), {"gagl", ForeignValue::number(30)}}, globalLight},
        {"scale NaN", {scale(std::nan(""))}, globalLight},
        {"scale infinite", {scale(inf)}, globalLight},
        {"scale minus infinite", {scale(-inf)}, globalLight},
        {"scale 1e300", {scale(1e300)}, globalLight},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = propertyTranslated(setStep(c.properties));
        EXPECT_EQ(t.fidelity, ForeignStepFidelity::unsupported) << c.label;
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.label;
    }
    core::PatternLibrary::Listing library;
    library.groups.push_back(core::PatternGroup(
        core::Uuid::random(), "Set", {core::PatternResource(core::Uuid::random(), "Linen", "lin-1", 4, 4, "l.png")}, 0, false));
    const ForeignObject texture(
        "Lyr ", {{"ebbl", ForeignValue::object(ForeignObject(
                              "ebbl", {{"Ptrn", ForeignValue::object(ForeignObject(
                                                    "Ptrn", {{"Nm  ", ForeignValue::text("x")}, {"Idnt", ForeignValue::text("lin-1")}}))}}))}});
    EXPECT_EQ(Mappings::reasonLayerStyleValue(texture, library),
              "This step sets the layer effects Bevel & Emboss. Tavrin does not import layer effects from Photoshop "
              "actions yet, so they are left out instead of being half applied. The pattern “Linen” is in the pattern "
              "library.");
}

TEST(LayersPropertyMappings, StyleClipboardStepsKeepTheirTargets)
{
    const auto styleStep = [](const char* event, std::optional<ForeignReference> ref) {
        ForeignStep step;
        step.event = event;
        step.reference = std::move(ref);
        return step;
    };
    const ForeignReference other("Lyr ", Form::named("Other"));
    const ForeignStepTranslation copy = propertyTranslated(styleStep("copyEffects", other));
    ASSERT_EQ(copy.fidelity, ForeignStepFidelity::adopted);
    EXPECT_EQ(propertyCommand(copy)->commandID, "layers.style.copy");
    EXPECT_EQ(propertyCommand(copy)->target, RecordedTarget::activeLayer());
    const ForeignStepTranslation paste = propertyTranslated(styleStep("pasteEffects", other));
    ASSERT_EQ(paste.fidelity, ForeignStepFidelity::adopted);
    EXPECT_EQ(propertyCommand(paste)->target, RecordedTarget::layerNamed("Other"));
    const auto styles = propertyCommand(paste)->parameters->decode<RecordedLayerStyles>();
    EXPECT_TRUE(styles.usesClipboard);
    EXPECT_TRUE(styles.styles.empty());
    const ForeignStepTranslation hide = propertyTranslated(styleStep("disableLayerStyle", std::nullopt));
    ASSERT_EQ(hide.fidelity, ForeignStepFidelity::adopted);
    EXPECT_EQ(propertyCommand(hide)->commandID, "layers.style.disableAll");
    EXPECT_EQ(propertyCommand(hide)->target, RecordedTarget::activeLayer());
    EXPECT_FALSE(propertyCommand(hide)->parameters->decode<RecordedVisibility>().isVisible);
}

} // namespace tavrin::layers
