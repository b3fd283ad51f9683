// Photoshop's selection steps, built by hand, carried over into the selection
// commands, with the reasons of every refusal and approximation.
#include "Features/Selection/Model/SelectionForeignMappings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/Selection/Model/SelectionPayloads.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin::selection {
namespace {

using core::ForeignObject;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignStepFidelity;
using core::ForeignStepTranslation;
using core::ForeignUnit;
using core::RecordedTarget;
using V = core::ForeignValue;
using Form = core::ForeignReference::Form;
using core::ForeignMappingReasons::missingValue;
using core::ForeignMappingReasons::notPlayable;
using core::ForeignMappingReasons::unsupportedReference;

V selPx(double v) { return V::measure({ForeignUnit("#Pxl"), v}); }
V selPct(double v) { return V::measure({ForeignUnit("#Prc"), v}); }
ForeignReference selectionRef() { return ForeignReference("Chnl", Form::property("fsel")); }
ForeignReference channelNamed(const char* name) { return ForeignReference("Chnl", Form::named(name)); }
ForeignReference channelEnum(const char* value) { return ForeignReference("Chnl", Form::enumerated(value)); }

ForeignStep selStep(const char* event, std::optional<ForeignReference> reference,
                    std::vector<std::pair<std::string, V>> entries = {})
{
    ForeignStep step;
    step.event = event;
    step.reference = std::move(reference);
    step.descriptor = ForeignObject("null", std::move(entries));
    return step;
}

V rectangle()
{
    return V::object(
        ForeignObject("Rctn", {{"Left", selPx(10)}, {"Top ", selPx(20)}, {"Rght", selPx(110)}, {"Btom", selPx(70)}}));
}

const std::set<std::string> kSelPlayable = {
    "selection.all", "selection.deselect", "selection.reselect", "selection.inverse", "selection.saveSelection",
    "selection.loadSelection", "selection.fromLayerMask", "selection.fromShape", "selection.wandClick",
    "selection.offset", "selection.editTarget", "selection.modify.expand", "selection.modify.contract",
    "selection.modify.feather", "selection.modify.border", "selection.modify.smooth", "selection.grow",
    "selection.similar", "layers.selectionFromTransparency", "core.copy"};

core::ForeignTranslationContext selContext(bool playable = true,
                                           core::ForeignMeasureContext measures = core::ForeignMeasureContext(72, true,
                                                                                                              1000))
{
    return core::ForeignTranslationContext(measures, playable ? kSelPlayable : std::set<std::string>{}, std::nullopt,
                                           false, {}, false, {}, false);
}

struct SelRig {
    core::FeatureRegistry registry;
    SelRig()
    {
        // The program maps a copy of any other target to the plain copy command.
        registry.registerForeignCommand(core::ForeignCommandMapping::plain("copyEvent", std::nullopt, "core.copy"));
        SelectionForeignMappings::registerAll(registry);
    }
    ForeignStepTranslation translate(const ForeignStep& step,
                                     const core::ForeignTranslationContext& context = selContext()) const
    {
        const std::optional<core::ForeignCommandMapping> mapping = registry.foreignMapping(step);
        if (!mapping) throw std::runtime_error("no mapping for " + step.event);
        return mapping->translate(step, context);
    }
};

const core::RecordedCommand& selCommandOf(const ForeignStepTranslation& t)
{
    if (!t.step || !t.step->asCommand()) throw std::runtime_error("no command step");
    return *t.step->asCommand();
}

struct Expectation {
    const char* name;
    ForeignStep step;
    ForeignStepFidelity fidelity;
    std::string commandOrReason;  ///< the command when a step is made, else the reason
};

void expectAll(const SelRig& rig, const std::vector<Expectation>& cases)
{
    for (const Expectation& c : cases) {
        const ForeignStepTranslation t = rig.translate(c.step);
        EXPECT_EQ(t.fidelity, c.fidelity) << c.name << ": " << t.reason.value_or("");
        if (c.fidelity == ForeignStepFidelity::unsupported) {
            EXPECT_EQ(t.reason.value_or(""), c.commandOrReason) << c.name;
        } else if (t.step) {
            EXPECT_EQ(selCommandOf(t).commandID, c.commandOrReason) << c.name;
        }
    }
}

TEST(SelectionForeignMappings, SetStepsChooseOrderChannelMaskOrTransparency)
{
    SelRig rig;
    const V en = V::enumeration("Ordn", "Al  ");
    const std::vector<Expectation> cases = {
        {"all", selStep("set", selectionRef(), {{"T   ", V::enumeration("Ordn", "Al  ")}}),
         ForeignStepFidelity::adopted, "selection.all"},
        {"none", selStep("set", selectionRef(), {{"T   ", V::enumeration("Ordn", "None")}}),
         ForeignStepFidelity::adopted, "selection.deselect"},
        {"previous", selStep("set", selectionRef(), {{"T   ", V::enumeration("Ordn", "Prvs")}}),
         ForeignStepFidelity::adopted, "selection.reselect"},
        {"unknown order", selStep("set", selectionRef(), {{"T   ", V::enumeration("Ordn", "Frst")}}),
         ForeignStepFidelity::unsupported,
         "Unknown selection order \u201CFrst\u201D \u2013 no selection is invented for it."},
        {"another channel", selStep("set", channelNamed("Alpha 1"), {{"T   ", en}}), ForeignStepFidelity::unsupported,
         unsupportedReference("name:Chnl \u201EAlpha 1\u201C")},
        {"no reference", selStep("set", std::nullopt, {{"null", V::classID("Chnl")}, {"T   ", en}}),
         ForeignStepFidelity::unsupported, unsupportedReference("\u2014")},
        {"nothing to set", selStep("set", selectionRef(), {{"T   ", V::integer(1)}}), ForeignStepFidelity::unsupported,
         missingValue("T   ")},
        {"a rectangle", selStep("set", selectionRef(), {{"T   ", rectangle()}}), ForeignStepFidelity::adopted,
         "selection.fromShape"},
        {"a named channel", selStep("set", selectionRef(), {{"T   ", V::reference(channelNamed("Alpha 1"))}}),
         ForeignStepFidelity::adopted, "selection.loadSelection"},
        {"a path", selStep("set", selectionRef(), {{"T   ", V::reference(ForeignReference("Path", Form::current()))}}),
         ForeignStepFidelity::unsupported,
         "Photoshop loads this selection from a path. Tavrin has no paths yet \u2013 the step is skipped."},
        {"the composite", selStep("set", selectionRef(), {{"T   ", V::reference(channelEnum("RGB "))}}),
         ForeignStepFidelity::unsupported,
         "The step loads the composite channel as a selection \u2013 the brightness of the image becomes the "
         "selection. There is no command for that yet, and selecting everything instead would look right and be "
         "wrong."},
        {"a channel by index", selStep("set", selectionRef(), {{"T   ", V::reference(ForeignReference("Chnl", Form::index(2)))}}),
         ForeignStepFidelity::unsupported,
         "Selection from channel \u201Cindx:Chnl 2\u201D \u2013 which channel that is depends on the state while "
         "recording, so it is not reproduced."},
        {"transparency of the active layer",
         selStep("set", selectionRef(),
                 {{"T   ", V::reference(ForeignReference({{"Chnl", Form::enumerated("Trsp")},
                                                         {"Lyr ", Form::enumerated("Trgt")}}))}}),
         ForeignStepFidelity::adopted, "layers.selectionFromTransparency"},
        {"transparency of a named layer",
         selStep("set", selectionRef(),
                 {{"T   ", V::reference(ForeignReference({{"Chnl", Form::enumerated("Trsp")},
                                                         {"Lyr ", Form::named("Sky")}}))}}),
         ForeignStepFidelity::unsupported,
         "The step loads the transparency of layer \u201Cname:Lyr  \u201ESky\u201C\u201D as a selection without "
         "making that layer active. \u201CLoad Selection from Layer\u201D only works on the active layer, so the step "
         "is skipped instead of running on a different one."},
    };
    expectAll(rig, cases);

    // The loaded channel keeps its name; the mask of a named layer targets that layer.
    ForeignStepTranslation t = rig.translate(selStep("set", selectionRef(), {{"T   ", V::reference(channelNamed(""))}}));
    EXPECT_EQ(selCommandOf(t).decode<RecordedLoadSelection>(),
              (RecordedLoadSelection{"", SelectionModeOption::newSelection}));
    t = rig.translate(selStep(
        "set", selectionRef(),
        {{"T   ", V::reference(ForeignReference({{"Chnl", Form::enumerated("Msk ")}, {"Lyr ", Form::named("Sky")}}))}}));
    ASSERT_EQ(t.fidelity, ForeignStepFidelity::adopted);
    EXPECT_EQ(selCommandOf(t).commandID, "selection.fromLayerMask");
    EXPECT_EQ(selCommandOf(t).target, RecordedTarget::layerNamed("Sky"));
    t = rig.translate(selStep("set", selectionRef(), {{"T   ", en}}), selContext(false));
    EXPECT_EQ(t.reason, notPlayable("selection.all"));
    EXPECT_EQ(selCommandOf(rig.translate(selStep("set", selectionRef(), {{"T   ", en}}))).target,
              RecordedTarget::selection());
}

TEST(SelectionForeignMappings, ModifyStepsAreLimitedToTheirRanges)
{
    SelRig rig;
    struct Case {
        const char* event;
        const char* key;
        V amount;
        std::vector<std::pair<std::string, V>> extra;
        core::ForeignMeasureContext measures;
        ForeignStepFidelity fidelity;
        double value;
        std::string reason;
    };
    const core::ForeignMeasureContext known(72, true, 1000), assumed(72, false, 1000);
    const std::vector<Case> cases = {
        {"expand", "By  ", selPx(600), {}, known, ForeignStepFidelity::approximated, 500,
         "The value 600 px is outside our range and was limited to 500 px."},
        {"border", "Wdth", selPx(250), {}, known, ForeignStepFidelity::approximated, 200,
         "The value 250 px is outside our range and was limited to 200 px."},
        {"feather", "Rds ", selPx(0.05), {}, known, ForeignStepFidelity::approximated, 0.1,
         SelectionForeignMappings::reasonClamped(0.05, 0.1)},
        {"smooth", "Rds ", selPx(4), {}, known, ForeignStepFidelity::adopted, 4, ""},
        {"contract", "By  ", selPx(4), {{"selectionModifyEffectAtCanvasBounds", V::boolean(true)}}, known,
         ForeignStepFidelity::approximated, 4,
         "Photoshop\u2019s \u201Capply effect at canvas bounds\u201D is not reproduced \u2013 the result differs at "
         "the edge."},
        {"contract", "By  ", V::measure({ForeignUnit("#Pnt"), 4}), {{"selectionModifyEffectAtCanvasBounds", V::boolean(true)}},
         assumed, ForeignStepFidelity::approximated, 4, core::ForeignMappingReasons::assumedResolution(72)},
        {"expand", "By  ", V::measure({ForeignUnit("#Ang"), 4}), {}, known, ForeignStepFidelity::unsupported, 0,
         core::ForeignMappingReasons::unknownUnit(ForeignUnit("#Ang"))},
        {"expand", "By  ", selPx(std::numeric_limits<double>::quiet_NaN()), {}, known,
         ForeignStepFidelity::unsupported, 0, core::ForeignMappingReasons::unknownUnit(ForeignUnit("#Pxl"))},
        {"expand", "By  ", V::integer(4), {}, known, ForeignStepFidelity::unsupported, 0, missingValue("By  ")},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, V>> entries = {{c.key, c.amount}};
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        const ForeignStepTranslation t =
            rig.translate(selStep(c.event, selectionRef(), entries), selContext(true, c.measures));
        ASSERT_EQ(t.fidelity, c.fidelity) << c.event << " " << t.reason.value_or("");
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.event;
        if (t.step) {
            EXPECT_EQ(selCommandOf(t).commandID, std::string("selection.modify.") + c.event);
            EXPECT_DOUBLE_EQ(selCommandOf(t).decode<RecordedModification>()->value, c.value) << c.event;
        }
    }
    EXPECT_EQ(rig.translate(selStep("expand", selectionRef(), {{"By  ", selPx(4)}}), selContext(false)).reason,
              notPlayable("selection.modify.expand"));
}

TEST(SelectionForeignMappings, GrowAndSimilarKeepAUsableTolerance)
{
    SelRig rig;
    struct Case {
        const char* event;
        std::optional<V> tolerance;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"grow", V::integer(40), 40},
        {"similar", V::number(12.5), 13},
        {"grow", std::nullopt, std::nullopt},
        {"grow", V::number(std::numeric_limits<double>::infinity()), std::nullopt},
        {"similar", V::number(1e300), std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, V>> entries;
        if (c.tolerance) entries.push_back({"Tlrn", *c.tolerance});
        const ForeignStepTranslation t = rig.translate(selStep(c.event, std::nullopt, entries));
        ASSERT_EQ(t.fidelity, ForeignStepFidelity::adopted) << c.event;
        EXPECT_EQ(selCommandOf(t).commandID, std::string("selection.") + c.event);
        EXPECT_EQ(selCommandOf(t).decode<RecordedGrow>()->tolerance, c.expected) << c.event;
    }
}

TEST(SelectionForeignMappings, ShapesAndWandClicks)
{
    SelRig rig;
    const V wandPoint = V::object(ForeignObject("Pnt ", {{"Hrzn", selPx(30)}, {"Vrtc", selPx(40)}}));
    const V mixedPoint = V::object(ForeignObject("Pnt ", {{"Hrzn", selPx(30)}, {"Vrtc", selPct(40)}}));
    const std::string wandReason =
        "The step clicks the magic wand at a recorded point but names no tolerance. With a different tolerance the "
        "same click selects different pixels, so the step is skipped instead of guessing.";
    const std::vector<Expectation> cases = {
        {"wand without tolerance", selStep("addTo", selectionRef(), {{"T   ", mixedPoint}}),
         ForeignStepFidelity::unsupported, wandReason},
        {"wand with an unusable tolerance",
         selStep("addTo", selectionRef(), {{"T   ", wandPoint}, {"Tlrn", V::number(std::nan(""))}}),
         ForeignStepFidelity::unsupported, wandReason},
        {"wand in two frames", selStep("addTo", selectionRef(), {{"T   ", mixedPoint}, {"Tlrn", V::integer(32)}}),
         ForeignStepFidelity::unsupported, missingValue("Hrzn")},
        {"a channel instead of a shape",
         selStep("subtractFrom", selectionRef(), {{"T   ", V::reference(channelNamed("A"))}}),
         ForeignStepFidelity::unsupported, missingValue("T   ")},
        {"not the selection", selStep("intersectWith", channelNamed("A"), {{"T   ", rectangle()}}),
         ForeignStepFidelity::unsupported, unsupportedReference("name:Chnl \u201EA\u201C")},
        {"a circle class", selStep("interfaceWhite", selectionRef(), {{"T   ", V::object(ForeignObject("Crcl", {}))}}),
         ForeignStepFidelity::unsupported, SelectionForeignMappings::reasonGeometry("Crcl")},
        {"a wand click whose coordinates cannot be stored",
         selStep("addTo", selectionRef(),
                 {{"T   ", V::object(ForeignObject("Pnt ", {{"Hrzn", selPx(std::numeric_limits<double>::infinity())},
                                                            {"Vrtc", selPx(1)}}))},
                  {"Tlrn", V::integer(3)}}),
         ForeignStepFidelity::unsupported, missingValue("T   ")},
    };
    expectAll(rig, cases);

    ForeignStepTranslation t = rig.translate(selStep("addTo", selectionRef(), {{"T   ", wandPoint}, {"Tlrn", V::integer(32)}}));
    ASSERT_EQ(t.fidelity, ForeignStepFidelity::adopted);
    EXPECT_EQ(selCommandOf(t).commandID, "selection.wandClick");
    RecordedWandClick click = *selCommandOf(t).decode<RecordedWandClick>();
    EXPECT_TRUE(click.antiAlias);
    EXPECT_EQ(click.tolerance, 32);
    EXPECT_EQ(click.mode, SelectionModeOption::add);
    EXPECT_EQ(click.x, 30);
    EXPECT_FALSE(click.contiguous);

    t = rig.translate(selStep("interfaceWhite", selectionRef(), {{"T   ", rectangle()}}));
    ASSERT_EQ(t.fidelity, ForeignStepFidelity::adopted);
    RecordedShapeSelection shape = *selCommandOf(t).decode<RecordedShapeSelection>();
    EXPECT_FALSE(shape.antiAlias);
    EXPECT_EQ(shape.mode, SelectionModeOption::intersect);
    t = rig.translate(selStep("set", selectionRef(), {{"T   ", rectangle()}, {"AntA", V::integer(1)}}));
    EXPECT_TRUE(selCommandOf(t).decode<RecordedShapeSelection>()->antiAlias);
    EXPECT_EQ(selCommandOf(t).decode<RecordedShapeSelection>()->mode, SelectionModeOption::newSelection);
}

TEST(SelectionForeignMappings, ChannelStepsSaveMoveSelectAndCombine)
{
    SelRig rig;
    const V offset = V::object(ForeignObject("Ofst", {{"Hrzn", selPx(5)}, {"Vrtc", selPx(-3)}}));
    // The layer holds the channel, so the channel is the last link and the step's target class.
    const ForeignReference layerTransparency({{"Lyr ", Form::named("Sky")}, {"Chnl", Form::enumerated("Trsp")}});
    const std::string transparencyCombine =
        "Photoshop combines the layer transparency with the existing selection here. \u201CLoad Selection from "
        "Layer\u201D can only replace the selection, not add, subtract or intersect \u2013 the step is skipped instead "
        "of replacing the selection and hitting other pixels.";
    const std::vector<Expectation> cases = {
        {"save", selStep("duplicate", selectionRef(), {{"Nm  ", V::text("Keep")}}), ForeignStepFidelity::adopted,
         "selection.saveSelection"},
        {"save without a name", selStep("duplicate", selectionRef(), {{"Nm  ", V::text("")}}),
         ForeignStepFidelity::unsupported, missingValue("Nm  ")},
        {"duplicate a channel", selStep("duplicate", channelEnum("Grn "), {}), ForeignStepFidelity::unsupported,
         "The step duplicates channel \u201CEnmr:Chnl.Grn \u201D, not the selection \u2013 single colour channels "
         "are not reproduced."},
        {"move", selStep("move", selectionRef(), {{"T   ", offset}}), ForeignStepFidelity::adopted, "selection.offset"},
        {"move without offset", selStep("move", selectionRef(), {}), ForeignStepFidelity::unsupported,
         missingValue("T   ")},
        {"move in two frames",
         selStep("move", selectionRef(),
                 {{"T   ", V::object(ForeignObject("Ofst", {{"Hrzn", selPx(5)}, {"Vrtc", selPct(3)}}))}}),
         ForeignStepFidelity::unsupported, missingValue("Hrzn")},
        {"select a colour channel", selStep("select", channelEnum("Rd  "), {}), ForeignStepFidelity::unsupported,
         "The step switches to channel \u201CEnmr:Chnl.Rd  \u201D for editing. Tavrin can edit the layer pixels and "
         "the layer mask, but it has no single colour channels \u2013 so there is nothing to switch to and the step "
         "is skipped."},
        {"select the composite", selStep("select", channelEnum("RGB "), {}), ForeignStepFidelity::adopted,
         "selection.editTarget"},
        {"add a named channel", selStep("add", channelNamed("Alpha 1"), {{"T   ", V::reference(selectionRef())}}),
         ForeignStepFidelity::adopted, "selection.loadSelection"},
        {"subtract reads From",
         selStep("subtract", channelNamed("Alpha 1"), {{"From", V::reference(selectionRef())}}),
         ForeignStepFidelity::adopted, "selection.loadSelection"},
        {"subtract without From", selStep("subtract", channelNamed("Alpha 1"), {{"T   ", V::reference(selectionRef())}}),
         ForeignStepFidelity::unsupported,
         "The step combines two channels (\u201C\u2014\u201D), not a channel with the selection \u2013 channel "
         "arithmetic is not reproduced."},
        {"add a layer's transparency", selStep("add", layerTransparency, {{"T   ", V::reference(selectionRef())}}),
         ForeignStepFidelity::unsupported, transparencyCombine},
        {"transparency with a channel target", selStep("interfaceIconFrameDimmed", channelEnum("Trsp"), {}),
         ForeignStepFidelity::unsupported, transparencyCombine},
        {"copy with an offset", selStep("copyEvent", selectionRef(), {{"T   ", offset}}),
         ForeignStepFidelity::unsupported,
         "Photoshop records \u201CCopy\u201D here for the selection together with a horizontal and vertical offset. "
         "Our \u201CCopy\u201D knows no offset, so copying anyway would drop a recorded value \u2013 the step is "
         "skipped instead."},
        {"copy", selStep("copyEvent", selectionRef(), {}), ForeignStepFidelity::adopted, "core.copy"},
        {"colour range", selStep("colorRange", std::nullopt, {}), ForeignStepFidelity::unsupported,
         "Photoshop selects a brightness or colour family here; our Color Range works from sampled colours. "
         "Converting would mean inventing colours."},
    };
    expectAll(rig, cases);

    ForeignStepTranslation t = rig.translate(selStep("select", channelEnum("Msk "), {{"MkVs", V::boolean(true)}}));
    ASSERT_EQ(t.fidelity, ForeignStepFidelity::approximated);
    EXPECT_EQ(selCommandOf(t).commandID, "selection.editTarget");
    EXPECT_EQ(selCommandOf(t).target, RecordedTarget::activeLayer());
    EXPECT_EQ(selCommandOf(t).decode<RecordedEditTarget>()->kind, RecordedEditTarget::Kind::layerMask);
    EXPECT_EQ(t.reason, "Photoshop also makes this channel visible here. Tavrin has no channel visibility, so only the "
                        "editing target is switched \u2013 the image stays the same, the screen shows the layer as "
                        "before.");

    t = rig.translate(selStep("add", channelNamed("Alpha 1"), {{"T   ", V::reference(selectionRef())}}));
    EXPECT_EQ(selCommandOf(t).decode<RecordedLoadSelection>(), (RecordedLoadSelection{"Alpha 1", SelectionModeOption::add}));
    t = rig.translate(selStep("move", selectionRef(), {{"T   ", offset}}));
    EXPECT_EQ(selCommandOf(t).decode<RecordedSelectionOffset>(),
              (RecordedSelectionOffset{5, -3, RecordedLengthFrame::pixels}));
    t = rig.translate(selStep("duplicate", selectionRef(), {{"Nm  ", V::text("Keep")}}));
    EXPECT_EQ(selCommandOf(t).decode<RecordedSavedSelection>(),
              (RecordedSavedSelection{"Keep", false, SelectionModeOption::newSelection}));

    // The copy of the selection is this library's; a copy of anything else is the program's plain copy.
    EXPECT_EQ(selCommandOf(rig.translate(selStep("copyEvent", selectionRef(), {}))).target, RecordedTarget::selection());
    const ForeignStep layerCopy = selStep("copyEvent", ForeignReference("Lyr ", Form::enumerated("Trgt")), {});
    EXPECT_FALSE(rig.registry.foreignMapping(layerCopy)->key.targetClass);
    EXPECT_EQ(selCommandOf(rig.translate(layerCopy)).commandID, "core.copy");
}

TEST(SelectionForeignMappings, EveryCommandThatCannotBePlayedBackIsSkipped)
{
    SelRig rig;
    const std::vector<std::pair<ForeignStep, const char*>> cases = {
        {selStep("move", selectionRef(), {}), "selection.offset"},
        {selStep("inverse", selectionRef(), {}), "selection.inverse"},
        {selStep("grow", std::nullopt, {}), "selection.grow"},
        {selStep("duplicate", selectionRef(), {{"Nm  ", V::text("Keep")}}), "selection.saveSelection"},
        {selStep("set", selectionRef(), {{"T   ", rectangle()}}), "selection.fromShape"},
        {selStep("select", channelEnum("Msk "), {}), "selection.editTarget"},
        {selStep("copyEvent", selectionRef(), {}), "core.copy"},
    };
    for (const auto& [step, command] : cases)
        EXPECT_EQ(rig.translate(step, selContext(false)).reason.value_or(""),
                  "\u201C" + std::string(command) +
                      "\u201D cannot be played back in this version \u2013 the step is skipped.")
            << command;
    const ForeignStepTranslation inverse = rig.translate(selStep("inverse", std::nullopt, {}));
    EXPECT_EQ(selCommandOf(inverse).target, RecordedTarget::selection());
}

TEST(SelectionForeignMappings, RegistrationAddsTwentyThreeMappingsInGroups)
{
    struct Case {
        void (*registration)(core::FeatureRegistry&);
        std::size_t count;
    };
    const Case cases[] = {
        {SelectionForeignMappings::registerSetSelection, 1}, {SelectionForeignMappings::registerChannels, 2},
        {SelectionForeignMappings::registerModify, 7},       {SelectionForeignMappings::registerColor, 1},
        {SelectionForeignMappings::registerShapes, 4},       {SelectionForeignMappings::registerOffset, 1},
        {SelectionForeignMappings::registerRefusals, 2},     {SelectionForeignMappings::registerEditTarget, 1},
        {SelectionForeignMappings::registerCombine, 3},      {SelectionForeignMappings::registerCopyOffset, 1},
    };
    for (const Case& c : cases) {
        core::FeatureRegistry registry;
        c.registration(registry);
        EXPECT_EQ(registry.foreignMappings().size(), c.count);
    }
    core::FeatureRegistry all;
    SelectionForeignMappings::registerAll(all);
    EXPECT_EQ(all.foreignMappings().size(), 23u);
    struct Flags {
        const char* event;
        std::optional<std::string> targetClass;
        bool gap, refusal;
        std::optional<std::string> command;
    };
    const Flags flags[] = {
        {"set", "Chnl", false, false, std::nullopt},
        {"inverse", std::nullopt, false, false, "selection.inverse"},
        {"colorRange", std::nullopt, false, true, std::nullopt},
        {"transform", "Chnl", false, true, std::nullopt},
        {"refineSelectionEdge", std::nullopt, false, true, std::nullopt},
        {"select", "Chnl", true, false, "selection.editTarget"},
        {"interfaceIconFrameDimmed", "Chnl", true, false, std::nullopt},
        {"copyEvent", "Chnl", true, false, "core.copy"},
        {"interfaceWhite", "Chnl", false, false, "selection.fromShape"},
    };
    for (const Flags& f : flags) {
        const auto it = all.foreignMappings().find(core::ForeignCommandKey(f.event, f.targetClass));
        ASSERT_NE(it, all.foreignMappings().end()) << f.event;
        EXPECT_EQ(it->second.isOpenGap, f.gap) << f.event;
        EXPECT_EQ(it->second.isRefusal, f.refusal) << f.event;
        EXPECT_EQ(it->second.commandID, f.command) << f.event;
    }
}

} // namespace
} // namespace tavrin::selection
