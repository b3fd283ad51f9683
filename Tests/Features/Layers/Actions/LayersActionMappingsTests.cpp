// Photoshop layer steps carried into the layers library's commands: blend
// modes, the structure steps, fill layers with their colours and gradients,
// layer and transparency selection, channels, masks, guides and paths, and
// translations running on several threads at once.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/RecordedLayerDialog.h"
#include "Features/Layers/Actions/RecordedLayerSelection.h"
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/Styles/LayerStyleClipboard.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <thread>

namespace tavrin::layers {
namespace lamtest {

using core::ForeignObject;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignStepFidelity;
using core::ForeignStepTranslation;
using core::ForeignUnit;
using core::ForeignValue;
using core::RecordedTarget;
using Entries = std::vector<std::pair<std::string, ForeignValue>>;
using Form = ForeignReference::Form;
namespace Mappings = LayersActionMappings;
namespace Reasons = core::ForeignMappingReasons;

ForeignValue number(double value) { return ForeignValue::number(value); }
ForeignValue text(std::string value) { return ForeignValue::text(std::move(value)); }
ForeignValue enumeration(std::string type, std::string value)
{
    return ForeignValue::enumeration(std::move(type), std::move(value));
}
ForeignValue measure(const char* unit, double value) { return ForeignValue::measure({ForeignUnit(unit), value}); }
ForeignValue object(const char* classID, Entries entries)
{
    return ForeignValue::object(ForeignObject(classID, std::move(entries)));
}
ForeignValue reference(ForeignReference value) { return ForeignValue::reference(std::move(value)); }
ForeignReference layerNamed(const std::string& name) { return ForeignReference("Lyr ", Form::named(name)); }
ForeignReference maskOfLayer(const std::string& name)
{
    return ForeignReference({{"Chnl", Form::enumerated("Msk ")}, {"Lyr ", Form::named(name)}});
}
ForeignValue rgbColor(double r, double g, double b)
{
    return object("RGBC", {{"Rd  ", number(r)}, {"Grn ", number(g)}, {"Bl  ", number(b)}});
}

ForeignStep stepOf(std::string event, std::optional<ForeignObject> descriptor = std::nullopt,
                   std::optional<ForeignReference> ref = std::nullopt)
{
    ForeignStep step;
    step.event = std::move(event);
    step.descriptor = std::move(descriptor);
    step.reference = std::move(ref);
    return step;
}
/// A step on the class `targetClass` as Photoshop writes a "make": a class-only reference.
ForeignStep makeStep(const char* targetClass, Entries entries)
{
    return stepOf("make", ForeignObject("Mk  ", std::move(entries)), ForeignReference(targetClass, Form::classOnly()));
}

const std::set<std::string>& everyCommand()
{
    static const std::set<std::string> ids{
        "layers.viaCopy", "layers.viaCut", "layers.rasterize", "layers.mergeDown", "layers.mergeVisible",
        "layers.flatten", "layers.delete", "layers.duplicate", "layers.new", "layers.group",
        "layers.newGroupNoDialog", "layers.newFillSolid", "layers.newFillGradient", "layers.setFill",
        "layers.clippingMask", "layers.selectLayers", "layers.selectionFromTransparency", "layers.mask.delete",
        "layers.mask.duplicateFrom", "layers.mask.revealAll", "layers.mask.hideAll", "layers.mask.revealSelection",
        "layers.mask.hideSelection", "selection.deleteSavedSelection", "core.clearGuides"};
    return ids;
}

core::ForeignTranslationContext contextWith(std::set<std::string> playable = everyCommand(),
                                            std::optional<std::string> inferred = std::nullopt,
                                            std::set<std::string> openNames = {},
                                            core::PatternLibrary::Listing patterns = {})
{
    return core::ForeignTranslationContext(core::ForeignMeasureContext::unknownDocument(), std::move(playable),
                                           std::move(inferred), !openNames.empty(), std::move(openNames), false,
                                           std::move(patterns), false);
}

std::set<std::string> everyCommandBut(const std::string& commandID)
{
    std::set<std::string> ids = everyCommand();
    ids.erase(commandID);
    return ids;
}

const core::FeatureRegistry& registered()
{
    static core::FeatureRegistry registry;
    static const bool registeredOnce = (Mappings::registerIn(registry), true);
    (void)registeredOnce;
    return registry;
}

ForeignStepTranslation translated(const ForeignStep& step, const core::ForeignTranslationContext& context = contextWith())
{
    const auto mapping = registered().foreignMapping(step);
    if (!mapping) {
        ADD_FAILURE() << "no mapping for " << step.event;
        return ForeignStepTranslation::unsupported("no mapping");
    }
    return mapping->translate(step, context);
}

const core::RecordedCommand& commandOf(const ForeignStepTranslation& t)
{
    static const core::RecordedCommand none;
    if (!t.step || !t.step->asCommand()) {
        ADD_FAILURE() << "no command step; reason: " << t.reason.value_or("");
        return none;
    }
    return *t.step->asCommand();
}

template <typename T>
T parametersOf(const ForeignStepTranslation& t)
{
    const core::RecordedCommand& command = commandOf(t);
    if (!command.parameters) {
        ADD_FAILURE() << "no parameters";
        return T{};
    }
    return command.parameters->decode<T>();
}

/// What a table row expects of a translation.
struct Expected {
    Expected(ForeignStepFidelity fidelity, std::string command = {}, std::optional<RecordedTarget> target = {},
             std::optional<std::string> reason = {})
        : fidelity(fidelity), command(std::move(command)), target(std::move(target)), reason(std::move(reason))
    {
    }
    ForeignStepFidelity fidelity;
    std::string command;  ///< empty for unsupported
    std::optional<RecordedTarget> target;
    std::optional<std::string> reason;  ///< the exact reason, when given
};

void expectTranslation(const ForeignStepTranslation& t, const Expected& e, const std::string& label)
{
    EXPECT_EQ(t.fidelity, e.fidelity) << label << " — " << t.reason.value_or("(no reason)");
    if (e.fidelity == ForeignStepFidelity::unsupported) {
        EXPECT_FALSE(t.step) << label;
    } else {
        ASSERT_TRUE(t.step && t.step->asCommand()) << label;
        EXPECT_EQ(t.step->asCommand()->commandID, e.command) << label;
        if (e.target) {
            EXPECT_EQ(t.step->asCommand()->target, *e.target) << label;
        }
    }
    if (e.reason) {
        EXPECT_EQ(t.reason.value_or(""), *e.reason) << label;
    }
    if (e.fidelity == ForeignStepFidelity::adopted) {
        EXPECT_FALSE(t.reason) << label;
    }
}

} // namespace lamtest

using namespace lamtest;

// ------------------------------------------------------------ blend modes

TEST(LayersActionMappingsBlend, IdentifiersAreComparedExactly)
{
    using M = core::LayerBlendMode;
    struct Case {
        const char* identifier;
        M mode;
        bool exact;
        bool known;
    };
    const Case cases[] = {
        {"Nrml", M::normal, true, true},          {"Dslv", M::dissolve, false, true},
        {"darkerColor", M::darkerColor, false, true}, {"lighterColor", M::lighterColor, false, true},
        {"passThrough", M::passThrough, true, true}, {"H   ", M::hue, true, true},
        {"Clr ", M::color, true, true},           {"blendSubtraction", M::subtract, true, true},
        {"Nrml ", M::normal, false, false},       {"nrml", M::normal, false, false},
        {"Mltp ", M::normal, false, false},       {"H", M::normal, false, false},
        {"", M::normal, false, false},
    };
    for (const Case& c : cases) {
        const Mappings::BlendModeReading reading = Mappings::blendMode(c.identifier);
        EXPECT_EQ(reading, (Mappings::BlendModeReading{c.mode, c.exact, c.known})) << "'" << c.identifier << "'";
    }
}

TEST(LayersActionMappingsBlend, TheTableCoversEveryModeOnce)
{
    const char* identifiers[] = {"Nrml", "Dslv", "Drkn", "Mltp", "CBrn", "linearBurn", "darkerColor", "Lghn",
                                 "Scrn", "CDdg", "linearDodge", "lighterColor", "Ovrl", "SftL", "HrdL",
                                 "vividLight", "linearLight", "pinLight", "hardMix", "Dfrn", "Xclu",
                                 "blendSubtraction", "blendDivide", "H   ", "Strt", "Clr ", "Lmns", "passThrough"};
    std::set<core::LayerBlendMode> seen;
    std::size_t index = 0;
    for (const char* identifier : identifiers) {
        const auto reading = Mappings::blendMode(identifier);
        EXPECT_TRUE(reading.known) << identifier;
        EXPECT_EQ(reading.mode, core::allLayerBlendModes[index++]) << identifier;
        seen.insert(reading.mode);
    }
    EXPECT_EQ(seen.size(), core::layerBlendModeCount);
}

TEST(LayersActionMappingsBlend, AnUnknownIdentifierIsNamedTrimmedWithTheTitleOfNormal)
{
    const std::string reason = Mappings::reasonBlendMode("Nrml ", core::LayerBlendMode::normal);
    EXPECT_EQ(reason, "Photoshop names blend mode “Nrml” here. Tavrin does not know that identifier and composites the "
                      "layer as “" + core::title(core::LayerBlendMode::normal).resolved() + "”.");
}

// ------------------------------------------------------------ structure

TEST(LayersActionMappingsStructure, FixedStepsGiveTheirCommandAndTarget)
{
    const RecordedTarget active = RecordedTarget::activeLayer();
    const RecordedTarget document = RecordedTarget::document();
    const auto adopted = ForeignStepFidelity::adopted;
    struct Case {
        ForeignStep step;
        Expected expected;
    };
    const Case cases[] = {
        {stepOf("mergeLayers"), {adopted, "layers.mergeDown", active}},
        {stepOf("mergeLayersNew"), {adopted, "layers.mergeDown", active}},
        {stepOf("mergeLayersNew", std::nullopt, layerNamed("A")), {adopted, "layers.mergeDown", active}},
        {stepOf("mergeVisible"), {adopted, "layers.mergeVisible", document}},
        {stepOf("flattenImage"), {adopted, "layers.flatten", document}},
        {stepOf("cutToLayer", std::nullopt, layerNamed("A")), {adopted, "layers.viaCut", active}},
        {stepOf("rasterizeLayer", std::nullopt, layerNamed("A")),
         {adopted, "layers.rasterize", RecordedTarget::layerNamed("A")}},
        {stepOf("rasterizeLayer", std::nullopt, ForeignReference("Lyr ", Form::index(3))),
         {adopted, "layers.rasterize", active}},
        {stepOf("delete", std::nullopt, layerNamed("A")), {adopted, "layers.delete", RecordedTarget::layerNamed("A")}},
        {stepOf("delete", std::nullopt, ForeignReference("Lyr ", Form::index(2))),
         {ForeignStepFidelity::unsupported, "", std::nullopt, Reasons::unsupportedReference("indx:Lyr  2")}},
        {stepOf("groupEvent", std::nullopt, layerNamed("A")),
         {adopted, "layers.clippingMask", RecordedTarget::layerNamed("A")}},
    };
    for (const Case& c : cases) expectTranslation(translated(c.step), c.expected, c.step.event);
}

TEST(LayersActionMappingsStructure, ACommandThatCannotBePlayedIsReportedBeforeAnythingIsRead)
{
    // Steps without any descriptor: a mapping that read first would report a missing value instead.
    struct Case {
        ForeignStep step;
        std::string command;
    };
    const Case cases[] = {
        {stepOf("copyToLayer"), "layers.viaCopy"},
        {stepOf("cutToLayer"), "layers.viaCut"},
        {stepOf("rasterizeLayer"), "layers.rasterize"},
        {stepOf("rasterizeTypeLayer"), "layers.rasterize"},
        {stepOf("mergeLayers"), "layers.mergeDown"},
        {stepOf("mergeVisible"), "layers.mergeVisible"},
        {stepOf("mergeLayersNew"), "layers.mergeDown"},
        {stepOf("flattenImage"), "layers.flatten"},
        {stepOf("delete", std::nullopt, ForeignReference("Lyr ", Form::index(1))), "layers.delete"},
        {stepOf("duplicate", std::nullopt, ForeignReference("Lyr ", Form::classOnly())), "layers.duplicate"},
        {stepOf("make", std::nullopt, ForeignReference("Lyr ", Form::classOnly())), "layers.new"},
        {stepOf("make", std::nullopt, ForeignReference("layerSection", Form::classOnly())), "layers.newGroupNoDialog"},
        {stepOf("make", std::nullopt, ForeignReference("contentLayer", Form::classOnly())), "layers.newFillSolid"},
        {stepOf("set", std::nullopt, ForeignReference("contentLayer", Form::current())), "layers.setFill"},
        {stepOf("groupEvent", std::nullopt, ForeignReference("Lyr ", Form::current())), "layers.clippingMask"},
        {stepOf("selectAllLayers"), "layers.selectLayers"},
        {stepOf("selectNoLayers"), "layers.selectLayers"},
        {stepOf("add", std::nullopt, ForeignReference("Lyr ", Form::current())), "layers.selectionFromTransparency"},
        {stepOf("delete", std::nullopt, ForeignReference("Gd  ", Form::enumerated("Al  "))), "core.clearGuides"},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = translated(c.step, contextWith(everyCommandBut(c.command)));
        expectTranslation(t, {ForeignStepFidelity::unsupported, "", std::nullopt, Reasons::notPlayable(c.command)},
                          c.step.event + " → " + c.command);
    }
}

TEST(LayersActionMappingsStructure, LayerViaCopyTakesTheInferredNameOrWarnsOfAutomaticNames)
{
    const ForeignStep step = stepOf("copyToLayer");
    const ForeignStepTranslation named = translated(step, contextWith(everyCommand(), "Layer copy"));
    expectTranslation(named, {ForeignStepFidelity::adopted, "layers.viaCopy", RecordedTarget::activeLayer()}, "named");
    EXPECT_EQ(commandOf(named).parameters->typeID, "layers.copyName");
    EXPECT_EQ(parametersOf<RecordedCopyName>(named).name, "Layer copy");

    const ForeignStepTranslation plain = translated(step);
    expectTranslation(plain, {ForeignStepFidelity::adopted, "layers.viaCopy"}, "plain");
    EXPECT_FALSE(commandOf(plain).parameters);

    const ForeignStepTranslation automatic = translated(step, contextWith(everyCommand(), std::nullopt, {"Layer 1"}));
    EXPECT_EQ(automatic.fidelity, ForeignStepFidelity::approximated);
    EXPECT_NE(automatic.reason.value_or("").find("“Layer 1”"), std::string::npos);
}

TEST(LayersActionMappingsStructure, RasterizingATypeLayerIsAlwaysApproximatedAndDemandsText)
{
    const ForeignStepTranslation t = translated(stepOf("rasterizeTypeLayer", std::nullopt, layerNamed("A")));
    expectTranslation(t, {ForeignStepFidelity::approximated, "layers.rasterize", RecordedTarget::activeLayer()}, "");
    EXPECT_EQ(commandOf(t).parameters->typeID, "layers.rasterizeDemand");
    EXPECT_EQ(parametersOf<RecordedRasterizeDemand>(t).requiredContentType, "text.layer");
}

TEST(LayersActionMappingsStructure, NewAndDuplicatedLayersFillTheDialogRecord)
{
    using M = core::LayerBlendMode;
    struct Case {
        const char* label;
        ForeignStep step;
        core::ForeignTranslationContext context;
        ForeignStepFidelity fidelity;
        std::string command;
        std::string name;
        M mode;
        float opacity;
        std::string reasonPart;
    };
    const auto layer = [](Entries entries) { return Entries{{"Usng", object("Lyr ", std::move(entries))}}; };
    const auto automatic = contextWith(everyCommand(), std::nullopt, {"Layer 3"});
    const Case cases[] = {
        {"named exact mode", makeStep("Lyr ", layer({{"Nm  ", text("Ink")}, {"Md  ", enumeration("BlnM", "Mltp")},
                                                     {"Opct", measure("#Prc", 40)}})),
         contextWith(), ForeignStepFidelity::adopted, "layers.new", "Ink", M::multiply, 0.4f, ""},
        {"inferred name", makeStep("Lyr ", layer({})), contextWith(everyCommand(), "Layer 7"),
         ForeignStepFidelity::adopted, "layers.new", "Layer 7", M::normal, 1, ""},
        {"automatic name", makeStep("Lyr ", layer({})), automatic, ForeignStepFidelity::approximated, "layers.new", "",
         M::normal, 1, "“Layer 1”"},
        {"inexact mode wins over the automatic name", makeStep("Lyr ", layer({{"Md  ", enumeration("BlnM", "Dslv")}})),
         automatic, ForeignStepFidelity::approximated, "layers.new", "", M::dissolve, 1, "not been checked"},
        {"unknown mode", makeStep("Lyr ", layer({{"Md  ", enumeration("BlnM", "Nrml ")}})), contextWith(),
         ForeignStepFidelity::approximated, "layers.new", "", M::normal, 1, "“Nrml”"},
        {"mode as text is ignored", makeStep("Lyr ", layer({{"Md  ", text("Mltp")}, {"Opct", measure("#Pxl", 40)}})),
         contextWith(), ForeignStepFidelity::adopted, "layers.new", "", M::normal, 1, ""},
        {"Usng not an object", makeStep("Lyr ", {{"Usng", text("x")}}), contextWith(), ForeignStepFidelity::adopted,
         "layers.new", "", M::normal, 1, ""},
        {"duplicate with a name",
         stepOf("duplicate", ForeignObject("Dplc", {{"Nm  ", text("Copy")}}), layerNamed("A")), automatic,
         ForeignStepFidelity::adopted, "layers.duplicate", "Copy", M::normal, 1, ""},
        {"duplicate unnamed", stepOf("duplicate", std::nullopt, layerNamed("A")), automatic,
         ForeignStepFidelity::adopted, "layers.duplicate", "", M::normal, 1, ""},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = translated(c.step, c.context);
        EXPECT_EQ(t.fidelity, c.fidelity) << c.label << " " << t.reason.value_or("");
        ASSERT_EQ(commandOf(t).commandID, c.command) << c.label;
        EXPECT_EQ(commandOf(t).parameters->typeID, c.command) << c.label;
        EXPECT_EQ(commandOf(t).parameters->version, 1) << c.label;
        const auto record = parametersOf<RecordedLayerDialog>(t);
        EXPECT_EQ(record.name, c.name) << c.label;
        EXPECT_EQ(record.blendMode, c.mode) << c.label;
        EXPECT_FLOAT_EQ(record.opacity, c.opacity) << c.label;
        EXPECT_EQ(record.color, core::RGBAColor::white) << c.label;
        EXPECT_FALSE(record.clipped || record.fields || record.fillOpacity) << c.label;
        if (!c.reasonPart.empty()) {
            EXPECT_NE(t.reason.value_or("").find(c.reasonPart), std::string::npos) << c.label;
        }
    }
    const ForeignStepTranslation duplicate = translated(stepOf("duplicate", std::nullopt, layerNamed("A")));
    EXPECT_EQ(commandOf(duplicate).target, RecordedTarget::layerNamed("A"));
}

TEST(LayersActionMappingsStructure, NewGroupsChooseTheCommandByFromAndKeepOnlyCompleteMemberLists)
{
    const auto group = [](Entries entries) { return makeStep("layerSection", std::move(entries)); };
    const auto refs = [](std::vector<ForeignReference> references) {
        std::vector<ForeignValue> values;
        for (auto& r : references) values.push_back(reference(std::move(r)));
        return ForeignValue::list(std::move(values));
    };
    const auto named = [](const char* name) { return object("layerSection", {{"Nm  ", text(name)}}); };
    struct Case {
        const char* label;
        ForeignStep step;
        core::ForeignTranslationContext context;
        ForeignStepFidelity fidelity;
        std::string command;
        std::optional<RecordedGroupName> record;
        std::string reasonPart;
    };
    const Case cases[] = {
        {"no From", group({}), contextWith(), ForeignStepFidelity::adopted, "layers.newGroupNoDialog", std::nullopt, ""},
        {"bare From reference", group({{"From", reference(layerNamed("A"))}}), contextWith(),
         ForeignStepFidelity::adopted, "layers.group", std::nullopt, ""},
        {"three references, one without counterpart",
         group({{"From", refs({layerNamed("A"), ForeignReference("Lyr ", Form::index(4)), layerNamed("C")})}}),
         contextWith(), ForeignStepFidelity::approximated, "layers.group", std::nullopt,
         "The step names 3 layers for the group"},
        {"two references", group({{"From", refs({layerNamed("A"), layerNamed("B")})}}), contextWith(),
         ForeignStepFidelity::adopted, "layers.group",
         RecordedGroupName{"", std::vector{RecordedTarget::layerNamed("A"), RecordedTarget::layerNamed("B")}}, ""},
        {"one reference in a list", group({{"From", refs({layerNamed("A")})}, {"Usng", named("G")}}), contextWith(),
         ForeignStepFidelity::adopted, "layers.group", RecordedGroupName{"G", std::nullopt}, ""},
        {"blank name takes the inferred one", group({{"Usng", named(" \n")}}), contextWith(everyCommand(), "Group 5"),
         ForeignStepFidelity::adopted, "layers.newGroupNoDialog", RecordedGroupName{"Group 5", std::nullopt}, ""},
        {"blank name, automatic names", group({{"Usng", named("  ")}}),
         contextWith(everyCommand(), std::nullopt, {"Group 1"}), ForeignStepFidelity::approximated,
         "layers.newGroupNoDialog", std::nullopt, "“Group 1”"},
        {"dropped references win over the automatic name",
         group({{"From", refs({layerNamed("A"), ForeignReference("Lyr ", Form::offset(1))})}}),
         contextWith(everyCommand(), std::nullopt, {"Group 1"}), ForeignStepFidelity::approximated, "layers.group",
         std::nullopt, "names 2 layers"},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = translated(c.step, c.context);
        EXPECT_EQ(t.fidelity, c.fidelity) << c.label << " " << t.reason.value_or("");
        EXPECT_EQ(commandOf(t).commandID, c.command) << c.label;
        EXPECT_EQ(commandOf(t).target, RecordedTarget::activeLayer()) << c.label;
        if (c.record) {
            ASSERT_TRUE(commandOf(t).parameters) << c.label;
            EXPECT_EQ(commandOf(t).parameters->typeID, "layers.groupName") << c.label;
            EXPECT_EQ(commandOf(t).parameters->version, 2) << c.label;
            EXPECT_EQ(parametersOf<RecordedGroupName>(t), *c.record) << c.label;
        } else {
            EXPECT_FALSE(commandOf(t).parameters) << c.label;
        }
        if (!c.reasonPart.empty()) {
            EXPECT_NE(t.reason.value_or("").find(c.reasonPart), std::string::npos) << c.label;
        }
    }
    // The not-playable check follows the chosen command.
    const ForeignStepTranslation t = translated(group({{"From", reference(layerNamed("A"))}}),
                                                contextWith(everyCommandBut("layers.group")));
    EXPECT_EQ(t.reason, Reasons::notPlayable("layers.group"));
}

TEST(LayersActionMappingsStructure, TheClippingStepAlwaysClips)
{
    for (const auto& ref : {ForeignReference("Lyr ", Form::current()), layerNamed("A"),
                            ForeignReference("Lyr ", Form::index(9))}) {
        const ForeignStepTranslation t = translated(stepOf("groupEvent", std::nullopt, ref));
        EXPECT_EQ(t.fidelity, ForeignStepFidelity::adopted);
        EXPECT_EQ(commandOf(t).parameters->typeID, "layers.clippingMask");
        EXPECT_TRUE(parametersOf<RecordedClipping>(t).isClipped);
    }
}

// ------------------------------------------------------------ colours and gradients

TEST(LayersActionMappingsFill, ColoursAreScaledAndClamped)
{
    struct Case {
        const char* label;
        ForeignValue color;
        std::optional<core::RGBAColor> expected;
    };
    const Case cases[] = {
        {"rgb", rgbColor(255, 128, 0), core::RGBAColor(1, 128.0f / 255, 0, 1)},
        {"clamped", rgbColor(300, -5, 255.0 / 2), core::RGBAColor(1, 0, 0.5f, 1)},
        {"infinite", rgbColor(std::numeric_limits<double>::infinity(), 0, 0), core::RGBAColor(1, 0, 0, 1)},
        {"integers", object("RGBC", {{"Rd  ", ForeignValue::integer(51)}, {"Grn ", measure("#Prc", 102)},
                                     {"Bl  ", ForeignValue::boolean(true)}}),
         core::RGBAColor(0.2f, 0.4f, 1.0f / 255, 1)},
        {"grey", object("Grsc", {{"Gry ", number(25)}}), core::RGBAColor(0.75f, 0.75f, 0.75f, 1)},
        {"grey beyond black", object("Grsc", {{"Gry ", number(130)}}), core::RGBAColor(0, 0, 0, 1)},
        {"missing blue", object("RGBC", {{"Rd  ", number(1)}, {"Grn ", number(1)}}), std::nullopt},
        {"text component", object("RGBC", {{"Rd  ", number(1)}, {"Grn ", number(1)}, {"Bl  ", text("1")}}),
         std::nullopt},
        {"NaN component", rgbColor(std::nan(""), 0, 0), std::nullopt},
        {"cmyk", object("CMYC", {{"Cyn ", number(0)}}), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto color = Mappings::rgb(*c.color.objectValue());
        ASSERT_EQ(color.has_value(), c.expected.has_value()) << c.label;
        if (!color) continue;
        EXPECT_FLOAT_EQ(color->r, c.expected->r) << c.label;
        EXPECT_FLOAT_EQ(color->g, c.expected->g) << c.label;
        EXPECT_FLOAT_EQ(color->b, c.expected->b) << c.label;
        EXPECT_FLOAT_EQ(color->a, 1) << c.label;
    }
}

namespace lamtest {

ForeignValue colorStop(double location, ForeignValue color = rgbColor(255, 0, 0), const char* kind = "UsrS")
{
    return object("Clrt", {{"Clr ", std::move(color)}, {"Type", enumeration("Clry", kind)}, {"Lctn", number(location)},
                           {"Mdpn", number(50)}});
}

/// A linear gradient content object; `rampExtra` goes into "Grad", `extra` into the content.
ForeignObject gradientContent(Entries rampExtra = {}, Entries extra = {{"Angl", measure("#Ang", 30)}},
                              std::vector<ForeignValue> stops = {colorStop(0), colorStop(4096, rgbColor(0, 0, 255))})
{
    Entries ramp{{"GrdF", enumeration("GrdF", "CstS")}, {"Clrs", ForeignValue::list(std::move(stops))}};
    ramp.insert(ramp.end(), rampExtra.begin(), rampExtra.end());
    Entries entries{{"Type", enumeration("GrdT", "Lnr ")}, {"Grad", object("Grdn", std::move(ramp))}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return ForeignObject("gradientLayer", std::move(entries));
}

} // namespace lamtest

TEST(LayersActionMappingsFill, SmoothnessGivesAReasonAwayFrom4096AndNeverCastsAnUnusableNumber)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double smoothness;
        bool hasModel;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {4096, true, std::nullopt},
        {4095, true, std::nullopt},
        {4097, true, std::nullopt},
        {2048, true, Mappings::reasonGradientSmoothness(50)},
        {4098.1, true, Mappings::reasonGradientSmoothness(100)},
        {-2048, true, Mappings::reasonGradientSmoothness(-50)},
        {std::nan(""), false, Reasons::missingValue("Intr")},
        {inf, false, Reasons::missingValue("Intr")},
        {-inf, false, Reasons::missingValue("Intr")},
        {1e300, false, Reasons::missingValue("Intr")},
        {-1e300, false, Reasons::missingValue("Intr")},
    };
    for (const Case& c : cases) {
        const auto reading = Mappings::gradient(gradientContent({{"Intr", number(c.smoothness)}}));
        EXPECT_EQ(reading.model.has_value(), c.hasModel) << c.smoothness;
        EXPECT_EQ(reading.reason, c.reason) << c.smoothness;
    }
    EXPECT_EQ(Mappings::reasonGradientSmoothness(50),
              "The gradient is recorded with 50 % smoothness; Tavrin always calculates the ramp with 100 %.");
}

TEST(LayersActionMappingsFill, GradientsWithoutAModelSayWhy)
{
    struct Case {
        const char* label;
        ForeignObject content;
        std::string reason;
    };
    const auto withoutKey = [](ForeignObject content, const std::string& key) {
        std::erase_if(content.entries, [&](const ForeignObject::Entry& e) { return e.key == key; });
        return content;
    };
    const Case cases[] = {
        {"no type", withoutKey(gradientContent(), "Type"), Reasons::missingValue("Type")},
        {"angle type", ForeignObject("gradientLayer", {{"Type", enumeration("GrdT", "Angl")}}),
         Mappings::reasonGradientKind("Angl")},
        {"no ramp", withoutKey(gradientContent(), "Grad"), Reasons::missingValue("Grad")},
        {"no stops", gradientContent({}, {}, {}), Reasons::missingValue("Clrs")},
        {"foreground stop", gradientContent({}, {}, {colorStop(0), colorStop(2048, rgbColor(0, 0, 0), "FrgC")}),
         Mappings::reasonGradientStopKind("FrgC")},
        {"stop without colour", gradientContent({}, {}, {object("Clrt", {{"Lctn", number(0)}})}),
         Reasons::missingValue("Clr")},
        {"cmyk stop", gradientContent({}, {}, {colorStop(0, object("CMYC", {}))}), Mappings::reasonColorSpace("CMYC")},
        {"only non-objects", gradientContent({}, {}, {number(1), text("x")}), Reasons::missingValue("Clrs")},
    };
    for (const Case& c : cases) {
        const auto reading = Mappings::gradient(c.content);
        EXPECT_FALSE(reading.model) << c.label;
        EXPECT_EQ(reading.reason.value_or(""), c.reason) << c.label;
    }
    ForeignObject noise = gradientContent();
    noise.entries[1].value = object("Grdn", {{"GrdF", enumeration("GrdF", "ClNs")}});
    EXPECT_EQ(Mappings::gradient(noise).reason, Mappings::reasonGradientForm("ClNs"));
    EXPECT_EQ(Mappings::reasonGradientForm("ClNs"),
              "This gradient is a noise gradient (“ClNs”), which is built from a random seed Tavrin does not reproduce.");
}

TEST(LayersActionMappingsFill, GradientStopsAnglesAndFlagsAreRead)
{
    const auto reading = Mappings::gradient(gradientContent(
        {{"Trns", ForeignValue::list({object("TrnS", {{"Opct", measure("#Prc", 40)}, {"Lctn", number(1024)}}),
                                      object("TrnS", {{"Opct", measure("#Pxl", 40)}, {"Lctn", number(2048)},
                                                      {"Mdpn", number(30)}})})}},
        {{"Angl", measure("#Ang", -30)}, {"Scl ", measure("#Prc", 150)}, {"Rvrs", ForeignValue::integer(2)},
         {"Algn", ForeignValue::boolean(false)},
         {"Ofst", object("Pnt ", {{"Hrzn", measure("#Prc", 10)}, {"Vrtc", measure("#Pxl", 5)}})}},
        {colorStop(5000, rgbColor(0, 0, 255)), colorStop(2048), object("Clrt", {{"Clr ", rgbColor(0, 255, 0)}})}));
    ASSERT_TRUE(reading.model);
    EXPECT_FALSE(reading.reason);
    const GradientFillModel& m = *reading.model;
    ASSERT_EQ(m.stops.size(), 3u);
    // Sorted by location: the stop without location (0), 2048 → 0.5, 5000 → 1.0.
    EXPECT_FLOAT_EQ(m.stops[0].location, 0);
    EXPECT_FLOAT_EQ(m.stops[0].midpoint, 0.5f);
    EXPECT_EQ(m.stops[0].color, core::RGBAColor(0, 1, 0, 1));
    EXPECT_FLOAT_EQ(m.stops[1].location, 0.5f);
    EXPECT_FLOAT_EQ(m.stops[2].location, 1.0f);
    ASSERT_EQ(m.alphaStops.size(), 2u);
    EXPECT_FLOAT_EQ(m.alphaStops[0].opacity, 0.4f);
    EXPECT_FLOAT_EQ(m.alphaStops[0].location, 0.25f);
    EXPECT_FLOAT_EQ(m.alphaStops[1].opacity, 1);
    EXPECT_FLOAT_EQ(m.alphaStops[1].midpoint, 0.3f);
    EXPECT_DOUBLE_EQ(m.angle, -30);
    EXPECT_FLOAT_EQ(m.scale, 1.5f);
    EXPECT_TRUE(m.isReversed);
    EXPECT_FALSE(m.alignsWithLayer);
    EXPECT_FLOAT_EQ(m.offsetX, 0.1f);
    EXPECT_FLOAT_EQ(m.offsetY, 0);
}

TEST(LayersActionMappingsFill, AGradientCarriesOnlyItsFirstReason)
{
    struct Case {
        const char* label;
        Entries rampExtra;
        Entries extra;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"angle in pixels", {}, {{"Angl", measure("#Pxl", 45)}}, Mappings::reasonGradientAngleAssumed(90)},
        {"no angle", {}, {}, Mappings::reasonGradientAngleAssumed(90)},
        {"unitless angle", {}, {{"Angl", measure("#Nne", 45)}}, std::nullopt},
        {"smoothness before angle", {{"Intr", number(2048)}}, {}, Mappings::reasonGradientSmoothness(50)},
        {"dither", {}, {{"Angl", measure("#Ang", 0)}, {"Dthr", ForeignValue::boolean(true)}},
         "The gradient is recorded with dithering, which Tavrin does not add – over large areas fine steps can remain "
         "visible."},
        {"angle before dither", {}, {{"Dthr", ForeignValue::boolean(true)}}, Mappings::reasonGradientAngleAssumed(90)},
    };
    for (const Case& c : cases) {
        const auto reading = Mappings::gradient(gradientContent(c.rampExtra, c.extra));
        ASSERT_TRUE(reading.model) << c.label;
        EXPECT_EQ(reading.reason, c.reason) << c.label;
    }
    const auto pixels = Mappings::gradient(gradientContent({}, {{"Angl", measure("#Pxl", 45)}}));
    EXPECT_DOUBLE_EQ(pixels.model->angle, 90);
    const auto plain = Mappings::gradient(gradientContent());
    ASSERT_EQ(plain.model->alphaStops.size(), 1u);
    EXPECT_EQ(plain.model->alphaStops[0], (GradientFillModel::AlphaStop{0, 0.5f, 1}));
}

namespace lamtest {

ForeignStep newFillStep(ForeignObject content, Entries layerEntries = {})
{
    layerEntries.push_back({"Type", ForeignValue::object(std::move(content))});
    return makeStep("contentLayer", {{"Usng", object("contentLayer", std::move(layerEntries))}});
}
ForeignObject solidContent(ForeignValue color = rgbColor(255, 128, 0))
{
    return ForeignObject("solidColorLayer", {{"Clr ", std::move(color)}});
}
ForeignStep setFillStep(ForeignObject content, std::optional<ForeignReference> ref = std::nullopt)
{
    return stepOf("set", ForeignObject("setd", {{"T   ", ForeignValue::object(std::move(content))}}),
                  ref ? std::move(ref) : ForeignReference("contentLayer", Form::enumerated("Trgt")));
}

} // namespace lamtest

TEST(LayersActionMappingsFill, NewSolidFillLayersCarryTheirColourNameAndBlending)
{
    const ForeignStepTranslation t = translated(
        newFillStep(solidContent(), {{"Nm  ", text("Sky")}, {"Md  ", enumeration("BlnM", "Scrn")},
                                     {"Opct", measure("#Prc", 25)}}),
        contextWith(everyCommand(), std::nullopt, {"Color Fill 1"}));
    expectTranslation(t, {ForeignStepFidelity::adopted, "layers.newFillSolid", RecordedTarget::activeLayer()}, "");
    EXPECT_EQ(commandOf(t).parameters->typeID, "layers.newFillSolid");
    const auto record = parametersOf<RecordedLayerDialog>(t);
    EXPECT_EQ(record.name, "Sky");
    EXPECT_EQ(record.blendMode, core::LayerBlendMode::screen);
    EXPECT_FLOAT_EQ(record.opacity, 0.25f);
    EXPECT_FLOAT_EQ(record.color.r, 1);
    EXPECT_FLOAT_EQ(record.color.g, 128.0f / 255);

    struct Case {
        const char* label;
        ForeignStep step;
        core::ForeignTranslationContext context;
        ForeignStepFidelity fidelity;
        std::string reason;
    };
    const Case cases[] = {
        {"cmyk", newFillStep(solidContent(object("CMYC", {{"Cyn ", number(1)}}))), contextWith(),
         ForeignStepFidelity::unsupported, Mappings::reasonColorSpace("CMYC")},
        {"colour not an object", newFillStep(ForeignObject("solidColorLayer", {{"Clr ", text("red")}})), contextWith(),
         ForeignStepFidelity::unsupported, Reasons::missingValue("Clr")},
        {"no Usng", makeStep("contentLayer", {}), contextWith(), ForeignStepFidelity::unsupported,
         Reasons::missingValue("Usng")},
        {"Type not an object", makeStep("contentLayer", {{"Usng", object("contentLayer", {{"Type", text("x")}})}}),
         contextWith(), ForeignStepFidelity::unsupported, Reasons::missingValue("Usng")},
        {"other content", newFillStep(ForeignObject("videoLayer", {})), contextWith(), ForeignStepFidelity::unsupported,
         Mappings::reasonNotRebuilt("videoLayer")},
        {"automatic name before the blend reason", newFillStep(solidContent(), {{"Md  ", enumeration("BlnM", "Dslv")}}),
         contextWith(everyCommand(), std::nullopt, {"Color Fill 1"}), ForeignStepFidelity::approximated,
         "The step does not name the new layer, so it is called “Color fill” here instead of Photoshop’s automatic "
         "“Color Fill 1”, which is not in the file. This action refers to a layer by such an automatic name somewhere – "
         "if that reference means this layer, it will not find it."},
        {"blend reason", newFillStep(solidContent(), {{"Md  ", enumeration("BlnM", "Dslv")}}), contextWith(),
         ForeignStepFidelity::approximated, Mappings::reasonBlendModeUnverified(core::LayerBlendMode::dissolve)},
        {"gradient not playable although its own command is",
         newFillStep(gradientContent()), contextWith(everyCommandBut("layers.newFillSolid")),
         ForeignStepFidelity::unsupported, Reasons::notPlayable("layers.newFillSolid")},
        {"gradient command not playable", newFillStep(gradientContent()),
         contextWith(everyCommandBut("layers.newFillGradient")), ForeignStepFidelity::unsupported,
         Reasons::notPlayable("layers.newFillGradient")},
        {"gradient with a foreground stop",
         newFillStep(gradientContent({}, {}, {colorStop(0, rgbColor(0, 0, 0), "FrgC")})), contextWith(),
         ForeignStepFidelity::unsupported, Mappings::reasonGradientStopKind("FrgC")},
        {"gradient automatic name before its own reason", newFillStep(gradientContent({{"Intr", number(2048)}})),
         contextWith(everyCommand(), std::nullopt, {"Gradient Fill 2"}), ForeignStepFidelity::approximated,
         "The step does not name the new layer, so it is called “Gradient fill” here instead of Photoshop’s automatic "
         "“Gradient Fill 1”, which is not in the file. This action refers to a layer by such an automatic name "
         "somewhere – if that reference means this layer, it will not find it."},
        {"gradient reason before the blend reason",
         newFillStep(gradientContent({{"Intr", number(2048)}}), {{"Md  ", enumeration("BlnM", "Dslv")}}),
         contextWith(), ForeignStepFidelity::approximated, Mappings::reasonGradientSmoothness(50)},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation r = translated(c.step, c.context);
        EXPECT_EQ(r.fidelity, c.fidelity) << c.label << " " << r.reason.value_or("");
        EXPECT_EQ(r.reason.value_or(""), c.reason) << c.label;
    }
}

TEST(LayersActionMappingsFill, NewGradientFillLayersCarryModelNameAndBlending)
{
    const ForeignStepTranslation t = translated(
        newFillStep(gradientContent(), {{"Md  ", enumeration("BlnM", "Mltp")}, {"Opct", measure("#Prc", 60)}}),
        contextWith(everyCommand(), "Gradient Fill 4"));
    expectTranslation(t, {ForeignStepFidelity::adopted, "layers.newFillGradient", RecordedTarget::activeLayer()}, "");
    const auto record = parametersOf<RecordedGradientFill>(t);
    EXPECT_EQ(record.name, "Gradient Fill 4");
    EXPECT_EQ(record.blendMode, core::LayerBlendMode::multiply);
    EXPECT_FLOAT_EQ(record.opacity, 0.6f);
    EXPECT_EQ(record.gradient, *Mappings::gradient(gradientContent()).model);
}

TEST(LayersActionMappingsFill, ChangesOfFillCarryEitherAColourOrAGradient)
{
    const ForeignStepTranslation solid = translated(setFillStep(solidContent(), ForeignReference("contentLayer", Form::named("Fill"))));
    expectTranslation(solid, {ForeignStepFidelity::adopted, "layers.setFill", RecordedTarget::layerNamed("Fill")}, "");
    const auto colour = parametersOf<RecordedFillChange>(solid);
    ASSERT_TRUE(colour.color);
    EXPECT_FLOAT_EQ(colour.color->r, 1);
    EXPECT_FALSE(colour.gradient);

    const ForeignStepTranslation ramp =
        translated(setFillStep(gradientContent({}, {}), ForeignReference("contentLayer", Form::index(2))));
    expectTranslation(ramp, {ForeignStepFidelity::approximated, "layers.setFill", RecordedTarget::activeLayer(),
                             Mappings::reasonGradientAngleAssumed(90)}, "gradient");
    const auto change = parametersOf<RecordedFillChange>(ramp);
    EXPECT_FALSE(change.color);
    ASSERT_TRUE(change.gradient);

    struct Case {
        const char* label;
        ForeignStep step;
        std::string reason;
    };
    const Case cases[] = {
        {"no T", stepOf("set", ForeignObject("setd", {}), ForeignReference("contentLayer", Form::current())),
         Reasons::missingValue("T")},
        {"hsb", setFillStep(solidContent(object("HSBC", {}))), Mappings::reasonColorSpace("HSBC")},
        {"noise", setFillStep(ForeignObject("gradientLayer", {{"Type", enumeration("GrdT", "Lnr ")},
                                                               {"Grad", object("Grdn", {{"GrdF", enumeration("GrdF", "ClNs")}})}})),
         Mappings::reasonGradientForm("ClNs")},
        {"other", setFillStep(ForeignObject("shapeLayer", {})), Mappings::reasonNotRebuilt("shapeLayer")},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation r = translated(c.step);
        EXPECT_EQ(r.fidelity, ForeignStepFidelity::unsupported) << c.label;
        EXPECT_EQ(r.reason.value_or(""), c.reason) << c.label;
    }
}

TEST(LayersActionMappingsFill, PatternFillsAreRefusedNamingTheLibraryMatch)
{
    const std::string refusal =
        "Pattern fill layers do not exist in this version – only solid colour fill layers are imported.";
    const ForeignObject withPattern("patternLayer",
                                    {{"Ptrn", object("Ptrn", {{"Nm  ", text("Bricks")}, {"Idnt", text("id-1")}})}});
    core::PatternLibrary::Listing empty;
    const ForeignStepTranslation made = translated(newFillStep(withPattern));
    EXPECT_EQ(made.fidelity, ForeignStepFidelity::unsupported);
    EXPECT_EQ(made.reason.value_or(""),
              refusal + " The pattern “Bricks” is not in the pattern library – no pattern set has been imported yet.");
    const ForeignStepTranslation changed = translated(setFillStep(withPattern));
    EXPECT_EQ(changed.reason, made.reason);
    const ForeignStepTranslation unnamed = translated(newFillStep(ForeignObject("patternLayer", {})));
    EXPECT_EQ(unnamed.reason.value_or(""), refusal);
}

TEST(LayersActionMappingsFill, AnOpacityBeyondTheFloatRangeFailsToEncodeInsteadOfBeingCast)
{
    const ForeignStep step = newFillStep(solidContent(), {{"Opct", measure("#Prc", 1e300)}});
    EXPECT_ANY_THROW(translated(step));
}

// ------------------------------------------------------------ selection

TEST(LayersActionMappingsSelection, LayerSelectionStepsGiveTheirModeAndTargets)
{
    using Mode = RecordedLayerSelection::Mode;
    const auto selectStep = [](std::optional<ForeignValue> modifier, ForeignReference ref) {
        Entries entries{{"null", reference(ref)}};
        if (modifier) entries.push_back({"selectionModifier", *modifier});
        return stepOf("select", ForeignObject("slct", std::move(entries)), ref);
    };
    const auto mod = [](const char* value) { return enumeration("selectionModifierType", value); };
    struct Case {
        const char* label;
        ForeignStep step;
        ForeignStepFidelity fidelity;
        std::optional<Mode> mode;
        std::vector<RecordedTarget> targets;
        RecordedTarget target;
        std::string reason;
    };
    const RecordedTarget a = RecordedTarget::layerNamed("A");
    const std::string plain = "This step switches to a single layer; that is not a command but a layer change, and the "
                              "foundation handles it (“Select layer”).";
    const Case cases[] = {
        {"add", selectStep(mod("addToSelection"), layerNamed("A")), ForeignStepFidelity::adopted, Mode::add,
         {a}, a, ""},
        {"range", selectStep(mod("addToSelectionContinuous"), ForeignReference("TxLr", Form::named("A"))),
         ForeignStepFidelity::adopted, Mode::addRange, {a}, a, ""},
        {"modifier as text", selectStep(text("addToSelection"), ForeignReference("layerSection", Form::named("A"))),
         ForeignStepFidelity::adopted, Mode::add, {a}, a, ""},
        {"other modifier", selectStep(mod("removeFromSelection"), ForeignReference("AdjL", Form::named("A"))),
         ForeignStepFidelity::unsupported, std::nullopt, {}, a,
         "The step combines the layer selection with “removeFromSelection”; only adding (“addToSelection”, "
         "“addToSelectionContinuous”) is known here, and nothing is guessed."},
        {"no counterpart", selectStep(mod("addToSelection"), ForeignReference("Lyr ", Form::index(3))),
         ForeignStepFidelity::unsupported, std::nullopt, {}, a, Reasons::unsupportedReference("indx:Lyr  3")},
        {"no modifier", selectStep(std::nullopt, ForeignReference("contentLayer", Form::named("A"))),
         ForeignStepFidelity::unsupported, std::nullopt, {}, a, plain},
        {"modifier none", selectStep(mod("none"), layerNamed("A")), ForeignStepFidelity::unsupported,
         std::nullopt, {}, a, plain},
        {"select all", stepOf("selectAllLayers"), ForeignStepFidelity::adopted, Mode::all, {}, RecordedTarget::document(),
         ""},
        {"select none", stepOf("selectNoLayers", ForeignObject("selectNoLayers", {}),
                               ForeignReference("Lyr ", Form::enumerated("Trgt"))),
         ForeignStepFidelity::adopted, Mode::deselect, {}, RecordedTarget::document(), ""},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = translated(c.step);
        EXPECT_EQ(t.fidelity, c.fidelity) << c.label << " " << t.reason.value_or("");
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.label;
        if (!c.mode) continue;
        EXPECT_EQ(commandOf(t).commandID, "layers.selectLayers") << c.label;
        EXPECT_EQ(commandOf(t).target, c.target) << c.label;
        EXPECT_EQ(commandOf(t).parameters->typeID, "layers.layerSelection") << c.label;
        const auto record = parametersOf<RecordedLayerSelection>(t);
        EXPECT_EQ(record.mode, *c.mode) << c.label;
        EXPECT_EQ(record.targets, c.targets) << c.label;
    }
}

TEST(LayersActionMappingsSelection, TransparencyCombinesOnlyWithTheSelection)
{
    const ForeignReference transparencyOfA({{"Chnl", Form::enumerated("Trsp")}, {"Lyr ", Form::named("A")}});
    const ForeignReference selection("Chnl", Form::property("fsel"));
    const auto combine = [&](const char* event, const char* key, const ForeignReference& channel,
                             const ForeignReference& source) {
        return stepOf(event, ForeignObject(event, {{"null", reference(source)}, {key, reference(channel)}}), source);
    };
    struct Case {
        const char* label;
        ForeignStep step;
        ForeignStepFidelity fidelity;
        std::string mode;
        std::string reason;
    };
    const ForeignReference maskOfA({{"Chnl", Form::enumerated("Msk ")}, {"Lyr ", Form::named("A")}});
    const Case cases[] = {
        {"add", combine("add", "T   ", selection, transparencyOfA), ForeignStepFidelity::adopted, "add", ""},
        {"subtract", combine("subtract", "From", selection, transparencyOfA), ForeignStepFidelity::adopted, "subtract",
         ""},
        {"intersect", combine("interfaceIconFrameDimmed", "With", selection, transparencyOfA),
         ForeignStepFidelity::adopted, "intersect", ""},
        {"saved channel", combine("add", "T   ", ForeignReference("Chnl", Form::named("Alpha 1")), transparencyOfA),
         ForeignStepFidelity::unsupported, "",
         "This step does not combine the layer’s transparency with the selection but with “name:Chnl „Alpha 1“”; that "
         "is a channel calculation, which this version does not reproduce."},
        {"wrong key", combine("subtract", "T   ", selection, transparencyOfA), ForeignStepFidelity::unsupported, "",
         "This step does not combine the layer’s transparency with the selection but with “—”; that is a channel "
         "calculation, which this version does not reproduce."},
        {"mask instead of transparency", combine("subtract", "From", selection, maskOfA),
         ForeignStepFidelity::unsupported, "",
         "The source of this step is “name:Lyr  „A“” and not a layer’s transparency; loading a different mask would "
         "select other pixels."},
        {"layer without counterpart",
         combine("add", "T   ", selection,
                 ForeignReference({{"Chnl", Form::enumerated("Trsp")}, {"Lyr ", Form::identifier(7)}})),
         ForeignStepFidelity::unsupported, "", Reasons::unsupportedReference("Idnt:Lyr  7")},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = translated(c.step);
        EXPECT_EQ(t.fidelity, c.fidelity) << c.label << " " << t.reason.value_or("");
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.label;
        if (c.mode.empty()) continue;
        EXPECT_EQ(commandOf(t).commandID, "layers.selectionFromTransparency") << c.label;
        EXPECT_EQ(commandOf(t).target, RecordedTarget::layerNamed("A")) << c.label;
        EXPECT_EQ(parametersOf<RecordedTransparencySelection>(t).mode, c.mode) << c.label;
    }
    const auto mapping = registered().foreignMapping(combine("add", "T   ", selection, transparencyOfA));
    ASSERT_TRUE(mapping && mapping->note);
    EXPECT_EQ(mapping->note->resolved(), "Combines a layer’s transparency with the current selection.");
}

// ------------------------------------------------------------ channels, masks, guides, paths

TEST(LayersActionMappingsChannels, NewChannelsBecomeMasksOrAreExplained)
{
    const ForeignReference activeMask("Chnl", Form::enumerated("Msk "));
    const auto channel = [](Entries entries) {
        entries.insert(entries.begin(), {"Nw  ", ForeignValue::classID("Chnl")});
        return stepOf("make", ForeignObject("Mk  ", std::move(entries)));
    };
    const auto contents = [](const char* value) { return enumeration("UsrM", value); };
    struct Case {
        const char* label;
        ForeignStep step;
        ForeignStepFidelity fidelity;
        std::string command;
        std::string reason;
    };
    const std::string fromLayer = "This step builds a layer mask from a different layer. Tavrin can only add a mask to "
                                  "the active layer, so the step is skipped instead of adding an empty mask.";
    const std::string moved = "This step moves a layer mask to another layer instead of copying it. Tavrin can only "
                              "copy it, so the step is skipped – otherwise the mask would stay on the source layer as "
                              "well.";
    const Case cases[] = {
        {"hide selection", channel({{"At  ", reference(activeMask)}, {"Usng", contents("HdSl")}}),
         ForeignStepFidelity::adopted, "layers.mask.hideSelection", ""},
        {"reveal all", channel({{"At  ", reference(ForeignReference("Chnl", Form::property("Msk ")))},
                                {"Usng", contents("RvlA")}}),
         ForeignStepFidelity::adopted, "layers.mask.revealAll", ""},
        {"other contents", channel({{"At  ", reference(activeMask)}, {"Usng", contents("Gradient")}}),
         ForeignStepFidelity::unsupported, "", Mappings::reasonNotRebuilt("Gradient")},
        {"mask of a named layer", channel({{"At  ", reference(maskOfLayer("B"))}, {"Usng", contents("HdAl")}}),
         ForeignStepFidelity::unsupported, "", fromLayer},
        {"no At", channel({{"Usng", contents("HdAl")}}), ForeignStepFidelity::unsupported, "",
         Reasons::missingValue("At")},
        {"no Usng", channel({{"At  ", reference(activeMask)}}), ForeignStepFidelity::unsupported, "",
         Reasons::missingValue("Usng")},
        {"enumeration of another type", channel({{"At  ", reference(activeMask)}, {"Usng", enumeration("Ordn", "HdSl")}}),
         ForeignStepFidelity::unsupported, "", Mappings::reasonValueFormNotRead("Usng")},
        {"calculation", channel({{"Usng", object("Clcl", {})}}), ForeignStepFidelity::unsupported, "",
         "Channel calculations do not exist in this version – the step is skipped."},
        {"copied mask", channel({{"At  ", reference(maskOfLayer("B"))}, {"Usng", reference(maskOfLayer("A"))},
                                 {"Dplc", ForeignValue::boolean(true)}}),
         ForeignStepFidelity::adopted, "layers.mask.duplicateFrom", ""},
        {"copied mask, integer flag", channel({{"At  ", reference(maskOfLayer("B"))}, {"Usng", reference(maskOfLayer("A"))},
                                               {"Dplc", ForeignValue::integer(1)}}),
         ForeignStepFidelity::adopted, "layers.mask.duplicateFrom", ""},
        {"moved mask", channel({{"At  ", reference(maskOfLayer("B"))}, {"Usng", reference(maskOfLayer("A"))}}),
         ForeignStepFidelity::unsupported, "", moved},
        {"moved mask, flag false", channel({{"At  ", reference(maskOfLayer("B"))}, {"Usng", reference(maskOfLayer("A"))},
                                            {"Dplc", ForeignValue::boolean(false)}}),
         ForeignStepFidelity::unsupported, "", moved},
        {"mask of a path", channel({{"At  ", reference(maskOfLayer("B"))},
                                    {"Usng", reference(ForeignReference({{"Chnl", Form::enumerated("Msk ")},
                                                                         {"Path", Form::named("P")}}))},
                                    {"Dplc", ForeignValue::boolean(true)}}),
         ForeignStepFidelity::unsupported, "", Reasons::unsupportedReference("name:Path „P“")},
        {"destination not a mask", channel({{"At  ", reference(layerNamed("B"))}, {"Usng", reference(maskOfLayer("A"))},
                                            {"Dplc", ForeignValue::boolean(true)}}),
         ForeignStepFidelity::unsupported, "", Reasons::unsupportedReference("name:Lyr  „B“")},
        {"copy without At", channel({{"Usng", reference(maskOfLayer("A"))}, {"Dplc", ForeignValue::boolean(true)}}),
         ForeignStepFidelity::unsupported, "", Reasons::missingValue("At")},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = Mappings::channelLike(c.step, contextWith());
        EXPECT_EQ(t.fidelity, c.fidelity) << c.label << " " << t.reason.value_or("");
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.label;
        if (c.command.empty()) continue;
        EXPECT_EQ(commandOf(t).commandID, c.command) << c.label;
        if (c.command != "layers.mask.duplicateFrom") {
            EXPECT_EQ(commandOf(t).target, RecordedTarget::activeLayer()) << c.label;
            EXPECT_FALSE(commandOf(t).parameters) << c.label;
        } else {
            EXPECT_EQ(commandOf(t).target, RecordedTarget::layerNamed("B")) << c.label;
            EXPECT_EQ(parametersOf<RecordedMaskTransfer>(t).source, RecordedTarget::layerNamed("A")) << c.label;
        }
    }
    const ForeignStepTranslation blocked = Mappings::channelLike(
        channel({{"At  ", reference(activeMask)}, {"Usng", contents("HdSl")}}),
        contextWith(everyCommandBut("layers.mask.hideSelection")));
    EXPECT_EQ(blocked.reason, Reasons::notPlayable("layers.mask.hideSelection"));
}

TEST(LayersActionMappingsChannels, LayerMasksAreRecognisedByTheirChannelAndLayerClass)
{
    struct Case {
        ForeignReference reference;
        bool isMask;
    };
    const Case cases[] = {
        {maskOfLayer("A"), true},
        {ForeignReference({{"Chnl", Form::property("Msk ")}, {"layerSection", Form::enumerated("Trgt")}}), true},
        {ForeignReference({{"Chnl", Form::enumerated("Trsp")}, {"Lyr ", Form::named("A")}}), false},
        {ForeignReference({{"Chnl", Form::named("Msk ")}, {"Lyr ", Form::named("A")}}), false},
        {ForeignReference({{"Chnl", Form::enumerated("Msk ")}, {"Dcmn", Form::current()}}), false},
        {ForeignReference("Chnl", Form::enumerated("Msk ")), false},
        {ForeignReference(), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Mappings::isLayerMask(cases[i].reference), cases[i].isMask) << i;
}

TEST(LayersActionMappingsChannels, DeletingChannelsGuidesAndPaths)
{
    const auto deleting = [](ForeignReference ref) {
        return stepOf("delete", ForeignObject("Dlt ", {{"null", reference(ref)}}), ref);
    };
    struct Case {
        const char* label;
        ForeignStep step;
        ForeignStepFidelity fidelity;
        std::string command;
        RecordedTarget target;
        std::string reason;
    };
    const std::string channelReason =
        "Deleting a channel is not rebuilt – Tavrin has named masks instead of channels.";
    const std::string guideReason = "Removing one particular guide is not a recordable command – only “Clear Guides” "
                                    "(all of them) is. The step is skipped.";
    const std::string pathReason = "Deleting a path is not possible yet – Tavrin has no paths, neither in the document "
                                   "nor as a panel. The step is skipped.";
    const RecordedTarget none = RecordedTarget::activeLayer();
    const Case cases[] = {
        {"saved selection", deleting(ForeignReference("Chnl", Form::named("Alpha 1"))), ForeignStepFidelity::adopted,
         "selection.deleteSavedSelection", RecordedTarget::document(), ""},
        {"mask", deleting(ForeignReference("Chnl", Form::enumerated("Msk "))), ForeignStepFidelity::adopted,
         "layers.mask.delete", RecordedTarget::activeLayer(), ""},
        {"empty name", deleting(ForeignReference("Chnl", Form::named(""))), ForeignStepFidelity::unsupported, "", none,
         channelReason},
        {"by index", deleting(ForeignReference("Chnl", Form::index(4))), ForeignStepFidelity::unsupported, "", none,
         channelReason},
        {"other channel", deleting(ForeignReference("Chnl", Form::enumerated("Rd  "))), ForeignStepFidelity::unsupported,
         "", none, channelReason},
        {"all guides", deleting(ForeignReference("Gd  ", Form::enumerated("Al  "))), ForeignStepFidelity::adopted,
         "core.clearGuides", RecordedTarget::document(), ""},
        {"one guide", deleting(ForeignReference("Gd  ", Form::index(1))), ForeignStepFidelity::unsupported, "", none,
         guideReason},
        {"path", deleting(ForeignReference("Path", Form::named("Work Path"))), ForeignStepFidelity::unsupported, "",
         none, pathReason},
        {"path without reference", stepOf("delete", ForeignObject("Dlt ", {{"null", ForeignValue::classID("Path")}})),
         ForeignStepFidelity::unsupported, "", none, pathReason},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = translated(c.step);
        EXPECT_EQ(t.fidelity, c.fidelity) << c.label << " " << t.reason.value_or("");
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.label;
        if (c.command.empty()) continue;
        EXPECT_EQ(commandOf(t).commandID, c.command) << c.label;
        EXPECT_EQ(commandOf(t).target, c.target) << c.label;
    }
    const ForeignStepTranslation saved = translated(deleting(ForeignReference("Chnl", Form::named("Alpha 1"))));
    EXPECT_EQ(commandOf(saved).parameters->typeID, "selection.deleteSavedSelection");
    EXPECT_EQ(commandOf(saved).parameters->version, 1);
    EXPECT_EQ((commandOf(saved).parameters->decode<std::map<std::string, std::string>>()),
              (std::map<std::string, std::string>{{"name", "Alpha 1"}}));

    const auto guides = registered().foreignMapping(deleting(ForeignReference("Gd  ", Form::index(1))));
    const auto paths = registered().foreignMapping(deleting(ForeignReference("Path", Form::index(1))));
    ASSERT_TRUE(guides && paths);
    EXPECT_TRUE(guides->isOpenGap);
    EXPECT_EQ(guides->commandID, "core.clearGuides");
    EXPECT_TRUE(paths->isOpenGap);
    EXPECT_FALSE(paths->commandID);
}

// ------------------------------------------------------------ registration and threads

TEST(LayersActionMappingsRegistration, EveryMappingIsRegisteredUnderItsKey)
{
    core::FeatureRegistry registry;
    Mappings::registerIn(registry);
    struct Case {
        const char* event;
        std::optional<std::string> targetClass;
        std::optional<std::string> command;
    };
    const Case cases[] = {
        {"copyToLayer", std::nullopt, "layers.viaCopy"},
        {"cutToLayer", std::nullopt, "layers.viaCut"},
        {"rasterizeLayer", std::nullopt, "layers.rasterize"},
        {"rasterizeTypeLayer", std::nullopt, "layers.rasterize"},
        {"mergeLayers", std::nullopt, "layers.mergeDown"},
        {"mergeVisible", std::nullopt, "layers.mergeVisible"},
        {"mergeLayersNew", std::nullopt, "layers.mergeDown"},
        {"flattenImage", std::nullopt, "layers.flatten"},
        {"delete", "Lyr ", "layers.delete"},
        {"duplicate", "Lyr ", "layers.duplicate"},
        {"make", "Lyr ", "layers.new"},
        {"make", "layerSection", "layers.group"},
        {"make", "contentLayer", "layers.newFillSolid"},
        {"set", "contentLayer", "layers.setFill"},
        {"groupEvent", "Lyr ", "layers.clippingMask"},
        {"add", "Lyr ", "layers.selectionFromTransparency"},
        {"subtract", "Lyr ", "layers.selectionFromTransparency"},
        {"interfaceIconFrameDimmed", "Lyr ", "layers.selectionFromTransparency"},
        {"select", "Lyr ", "layers.selectLayers"},
        {"select", "AdjL", "layers.selectLayers"},
        {"select", "contentLayer", "layers.selectLayers"},
        {"select", "TxLr", "layers.selectLayers"},
        {"select", "layerSection", "layers.selectLayers"},
        {"selectAllLayers", std::nullopt, "layers.selectLayers"},
        {"selectNoLayers", std::nullopt, "layers.selectLayers"},
        {"delete", "Chnl", "layers.mask.delete"},
        {"delete", "Gd  ", "core.clearGuides"},
        {"delete", "Path", std::nullopt},
        {"make", std::nullopt, std::nullopt},
        {"set", "Lyr ", "layers.properties.dialog"},
        {"hide", std::nullopt, "layers.toggleHidden"},
        {"show", std::nullopt, "layers.toggleHidden"},
        {"copyEffects", std::nullopt, "layers.style.copy"},
        {"pasteEffects", std::nullopt, "layers.style.paste"},
        {"disableLayerStyle", std::nullopt, "layers.style.disableAll"},
        {"make", "SnpS", "core.addHoldpoint"},
        {"select", "SnpS", "core.restoreHoldpoint"},
        {"delete", "SnpS", "core.deleteHoldpoint"},
        {"set", "HstS", "core.renameHoldpoint"},
        {"link", std::nullopt, std::nullopt},
        {"unlink", std::nullopt, std::nullopt},
        {"delete", std::nullopt, std::nullopt},
        {"ungroup", std::nullopt, std::nullopt},
        {"ungroupLayersEvent", "Lyr ", "layers.ungroup"},
    };
    EXPECT_EQ(registry.foreignMappings().size(), std::size(cases));
    for (const Case& c : cases) {
        const auto found = registry.foreignMappings().find(core::ForeignCommandKey(c.event, c.targetClass));
        ASSERT_NE(found, registry.foreignMappings().end()) << c.event;
        EXPECT_EQ(found->second.commandID, c.command) << c.event;
        EXPECT_EQ(found->second.isRefusal, std::string(c.event).ends_with("link")) << c.event;
        EXPECT_TRUE(found->second.translate) << c.event;
    }
    // A second registration replaces every mapping by an equal one.
    Mappings::registerIn(registry);
    EXPECT_EQ(registry.foreignMappings().size(), std::size(cases));
    const ForeignStep bareDelete = stepOf("delete");
    EXPECT_EQ(registry.foreignMapping(bareDelete)->translate(bareDelete, contextWith()).reason,
              "“Delete” without a target: the file does not say whether the layer or the selected pixels are meant – "
              "nothing is guessed here.");
    EXPECT_TRUE(registry.foreignMapping(stepOf("make"))->isOpenGap);
}

TEST(LayersActionMappingsThreads, TheSameStepsGiveTheSameResultsOnSeveralThreadsAtOnce)
{
    const std::vector<ForeignStep> steps{
        newFillStep(gradientContent({{"Intr", number(2048)}})),
        newFillStep(solidContent(), {{"Md  ", enumeration("BlnM", "Dslv")}}),
        makeStep("Lyr ", {{"Usng", object("Lyr ", {{"Md  ", enumeration("BlnM", "Nrml ")}})}}),
        stepOf("copyToLayer"),
        stepOf("delete", std::nullopt, ForeignReference("Chnl", Form::named("Alpha 1"))),
        setFillStep(ForeignObject("patternLayer", {{"Ptrn", object("Ptrn", {{"Nm  ", text("Bricks")}})}})),
    };
    const core::ForeignTranslationContext context = contextWith(everyCommand(), std::nullopt, {"Layer 1"});
    std::vector<ForeignStepTranslation> expected;
    for (const ForeignStep& step : steps) expected.push_back(translated(step, context));
    constexpr int threadCount = 6;
    std::vector<std::vector<ForeignStepTranslation>> results(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                for (const ForeignStep& step : steps) {
                    const auto mapping = registered().foreignMapping(step);
                    if (round == 0) results[i].push_back(mapping->translate(step, context));
                    else (void)mapping->translate(step, context);
                }
        });
    for (std::thread& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

} // namespace tavrin::layers
