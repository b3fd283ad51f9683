// Photoshop text steps carried into the editor's text layer commands: make and
// set steps adopted, approximated with their reasons, or refused where a value
// would have to be invented; the paragraph box; the style readers.
#include "Features/Text/Actions/TextActionMappings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin::text {
namespace {

using core::ForeignObject;
using core::ForeignUnit;
using core::ForeignValue;
using Entries = std::vector<std::pair<std::string, ForeignValue>>;
using Length = RecordedTextLayer::Length;
namespace Mappings = TextActionMappings;

ForeignValue mappingMeasure(const char* unit, double value) { return ForeignValue::measure({ForeignUnit(unit), value}); }
ForeignValue mappingObject(const char* classID, Entries entries)
{
    return ForeignValue::object(ForeignObject(classID, std::move(entries)));
}
ForeignValue rgb(double r, double g, double b)
{
    return mappingObject("RGBC", {{"Rd  ", ForeignValue::number(r)}, {"Grn ", ForeignValue::number(g)}, {"Bl  ", ForeignValue::number(b)}});
}
Entries plainCharacterStyle()
{
    return {{"Sz  ", mappingMeasure("#Pnt", 36)}, {"Clr ", rgb(255, 0, 0)}};
}
ForeignValue styleRanges(Entries characterStyle, int count = 1)
{
    std::vector<ForeignValue> ranges;
    for (int i = 0; i < count; ++i)
        ranges.push_back(mappingObject("Txtr", {{"TxtS", mappingObject("TxtS", characterStyle)}}));
    return ForeignValue::list(std::move(ranges));
}

/// The text layer object of a make step; `extra` entries go last.
ForeignObject makeLayer(Entries extra = {}, Entries click = {{"Hrzn", mappingMeasure("#Prc", 50)}, {"Vrtc", mappingMeasure("#Prc", 25)}})
{
    Entries entries{{"Txt ", ForeignValue::text("Hallo")},
                    {"TxtC", mappingObject("Pnt ", std::move(click))},
                    {"Txtt", styleRanges(plainCharacterStyle())}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return ForeignObject("TxLr", std::move(entries));
}

core::ForeignStep makeStep(const ForeignObject& layer)
{
    core::ForeignStep step;
    step.event = "make";
    step.descriptor = ForeignObject("Mk  ", {{"null", ForeignValue::classID("TxLr")}, {"Usng", ForeignValue::object(layer)}});
    return step;
}

core::ForeignStep setStep(const ForeignObject& what, bool withReference = true)
{
    core::ForeignStep step;
    step.event = "set";
    step.descriptor = ForeignObject("setd", {{"T   ", ForeignValue::object(what)}});
    if (withReference) step.reference = core::ForeignReference("TxLr", core::ForeignReference::Form::current());
    return step;
}

core::ForeignTranslationContext playing(std::set<std::string> ids = {TextLayerCommands::newTextLayer, TextLayerCommands::setTextLayer})
{
    return core::ForeignTranslationContext(core::ForeignMeasureContext::unknownDocument(), std::move(ids), std::nullopt,
                                           false, {}, false, {}, false);
}

core::ForeignStepTranslation translated(const core::ForeignStep& step, const core::ForeignTranslationContext& context = playing())
{
    const auto mapping = step.event == "make" ? Mappings::newTextLayer() : Mappings::changeTextLayer();
    return mapping.translate(step, context);
}

RecordedTextLayer recordOf(const core::ForeignStepTranslation& t)
{
    const core::RecordedCommand* command = t.step ? t.step->asCommand() : nullptr;
    EXPECT_TRUE(command);
    return command ? RecordedTextLayer::decode(command->parameters) : RecordedTextLayer{};
}

std::string reasonOf(const core::ForeignStepTranslation& t) { return t.reason.value_or(""); }

TEST(TextActionMappings, TwoMappingsForTextLayers)
{
    core::FeatureRegistry registry;
    Mappings::registerIn(registry);
    const auto mappings = registry.foreignCommandMappings();
    ASSERT_EQ(mappings.size(), 2u);
    const auto make = Mappings::newTextLayer(), set = Mappings::changeTextLayer();
    EXPECT_EQ(make.key, core::ForeignCommandKey("make", std::string("TxLr")));
    EXPECT_EQ(make.commandID, "text.newTextLayer");
    EXPECT_EQ(make.note->resolved(), "Creates a text layer");
    EXPECT_EQ(set.key, core::ForeignCommandKey("set", std::string("TxLr")));
    EXPECT_EQ(set.commandID, "text.setTextLayer");
    EXPECT_FALSE(make.isOpenGap || make.isRefusal || set.isOpenGap || set.isRefusal);
}

TEST(TextActionMappings, AMakeStepIsAdoptedWithItsClickPointAndStyle)
{
    const auto t = translated(makeStep(makeLayer({{"Ornt", ForeignValue::enumeration("Ornt", "Hrzn")}})));
    ASSERT_EQ(t.fidelity, core::ForeignStepFidelity::adopted) << reasonOf(t);
    EXPECT_EQ(t.step->asCommand()->commandID, "text.newTextLayer");
    EXPECT_EQ(t.step->asCommand()->target, core::RecordedTarget::activeLayer());
    const RecordedTextLayer record = recordOf(t);
    EXPECT_EQ(record.text, "Hallo");
    EXPECT_EQ(record.isParagraph, false);
    EXPECT_EQ(record.positionFractionX, 0.5);
    EXPECT_EQ(record.positionFractionY, 0.25);
    EXPECT_EQ(record.size, (Length{36, true}));
    EXPECT_EQ(record.red, 1.0);
}

TEST(TextActionMappings, MakeStepsThatWouldNeedAnInventedValueAreRefused)
{
    const auto box = [](const char* unit, double left, double top, double right, double bottom, const char* otherUnit = nullptr) {
        Entries bounds{{"Left", mappingMeasure(unit, left)}, {"Top ", mappingMeasure(unit, top)},
                       {"Rght", mappingMeasure(otherUnit ? otherUnit : unit, right)}, {"Btom", mappingMeasure(unit, bottom)}};
        return Entries{{"textShape", ForeignValue::list({mappingObject("textShape", {{"TEXT", ForeignValue::enumeration("TEXT", "box ")},
                                                                                    {"bounds", mappingObject("Rctn", bounds)}})})}};
    };
    struct Case {
        const char* name;
        core::ForeignStep step;
        std::string reasonPart;
    };
    ForeignObject noStyle = makeLayer();
    noStyle.entries.erase(noStyle.entries.begin() + 2);
    const Case cases[] = {
        {"vertical", makeStep(makeLayer({{"Ornt", ForeignValue::enumeration("Ornt", "Vrtc")}})), "vertical type"},
        {"warp", makeStep(makeLayer({{"warp", mappingObject("warp", {{"warpStyle", ForeignValue::enumeration("warpStyle", "warpArc")}})}})),
         "(\u201CwarpArc\u201D)"},
        {"millimetres", makeStep(makeLayer(box("#Mlm", 10, 20, 110, 70))), "no measurement unit"},
        {"mixed units", makeStep(makeLayer(box("#Pxl", 10, 20, 110, 70, "#Pnt"))), "no measurement unit"},
        {"zero width", makeStep(makeLayer(box("#Pxl", 10, 20, 10, 70))), "no measurement unit"},
        {"click in pixels", makeStep(makeLayer({}, {{"Hrzn", mappingMeasure("#Pxl", 5)}, {"Vrtc", mappingMeasure("#Prc", 5)}})),
         core::ForeignMappingReasons::unknownUnit(ForeignUnit("#Pxl"))},
        {"click without Vrtc", makeStep(makeLayer({}, {{"Hrzn", mappingMeasure("#Prc", 5)}})),
         core::ForeignMappingReasons::missingValue("TxtC")},
        {"no character style", makeStep(noStyle), core::ForeignMappingReasons::missingValue("TxtS")},
        {"no Usng", core::ForeignStep{"make", "", true, false, ForeignObject("Mk  ", {}), std::nullopt},
         core::ForeignMappingReasons::missingValue("Usng")},
    };
    for (const Case& c : cases) {
        const auto t = translated(c.step);
        EXPECT_EQ(t.fidelity, core::ForeignStepFidelity::unsupported) << c.name;
        EXPECT_NE(reasonOf(t).find(c.reasonPart), std::string::npos) << c.name << ": " << reasonOf(t);
    }
    EXPECT_EQ(reasonOf(translated(makeStep(makeLayer()), playing({}))),
              core::ForeignMappingReasons::notPlayable("text.newTextLayer"));
}

TEST(TextActionMappings, ParagraphBoxes)
{
    const auto bounds = [](const char* unit) {
        return ForeignObject("Rctn", {{"Left", mappingMeasure(unit, 10)}, {"Top ", mappingMeasure(unit, 20)},
                                      {"Rght", mappingMeasure(unit, 110)}, {"Btom", mappingMeasure(unit, 70)}});
    };
    const ForeignObject pixels = bounds("#Pxl"), distance = bounds("#Rlt"), percent = bounds("#Prc");
    EXPECT_EQ(Mappings::readBox(&pixels), std::pair(Length{100, false}, Length{50, false}));
    EXPECT_EQ(Mappings::readBox(&distance), std::pair(Length{100, true}, Length{50, true}));
    EXPECT_EQ(Mappings::readBox(&percent), std::nullopt);
    EXPECT_EQ(Mappings::readBox(nullptr), std::nullopt);
}

TEST(TextActionMappings, SetSteps)
{
    const auto paragraph = translated(setStep(ForeignObject("paragraphStyle", {{"Algn", ForeignValue::enumeration("Alg ", "Cntr")}})));
    ASSERT_EQ(paragraph.fidelity, core::ForeignStepFidelity::adopted) << reasonOf(paragraph);
    RecordedTextLayer centred;
    centred.alignment = "center";
    EXPECT_EQ(recordOf(paragraph), centred);
    EXPECT_EQ(paragraph.step->asCommand()->commandID, "text.setTextLayer");

    struct Case {
        const char* name;
        core::ForeignStep step;
        std::string reason;
    };
    const Case cases[] = {
        {"underline only", setStep(ForeignObject("TxtS", {{"Undl", ForeignValue::enumeration("Undl", "underlineOn")}, {" Sz ", ForeignValue::integer(1)}})),
         "This step only changes properties Tavrin does not have (Undl, Sz) \u2013 it is skipped instead of being reported as done."},
        {"smoothing only", setStep(ForeignObject("TxLr", {{"AntA", ForeignValue::enumeration("Annt", "antiAliasCrisp")}})),
         "This step only changes properties Tavrin does not have (AntA) \u2013 it is skipped instead of being reported as done."},
        {"justified", setStep(ForeignObject("paragraphStyle", {{"Algn", ForeignValue::enumeration("Alg ", "JstA")}})),
         "This step only changes properties Tavrin does not have (Algn) \u2013 it is skipped instead of being reported as done."},
        {"warp none", setStep(ForeignObject("warp", {{"warpStyle", ForeignValue::enumeration("warpStyle", "warpNone")}})),
         "This step warps the text (\u201CwarpNone\u201D); Tavrin has no text warp \u2013 the step is skipped instead of setting unwarped text."},
        {"other class", setStep(ForeignObject("Lefx", {})),
         "This step changes \u201CLefx\u201D of a text layer; this version does not read that."},
        {"no reference", setStep(ForeignObject("paragraphStyle", {{"Algn", ForeignValue::enumeration("Alg ", "Cntr")}}), false),
         core::ForeignMappingReasons::unsupportedReference(core::RecordedTarget::foreignDescription(nullptr))},
    };
    for (const Case& c : cases) {
        const auto t = translated(c.step);
        EXPECT_EQ(t.fidelity, core::ForeignStepFidelity::unsupported) << c.name;
        EXPECT_EQ(reasonOf(t), c.reason) << c.name;
    }
    EXPECT_EQ(reasonOf(translated(setStep(ForeignObject("paragraphStyle", {})), playing({TextLayerCommands::newTextLayer}))),
              core::ForeignMappingReasons::notPlayable("text.setTextLayer"));
}

/// The record and deviations a character style gives (a set step's reading, or a make step's when `required`).
std::pair<RecordedTextLayer, Mappings::Deviations> readCharacter(Entries style, bool required = false,
                                                                const ForeignObject* paragraph = nullptr,
                                                                std::string* refusal = nullptr)
{
    RecordedTextLayer record;
    Mappings::Deviations deviations;
    const auto result = Mappings::readCharacterStyle(ForeignObject("TxtS", std::move(style)), record, deviations, required, paragraph);
    if (refusal) *refusal = result.refusal.value_or("");
    return {record, deviations};
}

TEST(TextStyleReading, SizesColoursAndLineSpacing)
{
    EXPECT_EQ(readCharacter({{"Sz  ", mappingMeasure("#Pxl", 36)}}).first.size, (Length{36, false}));
    for (const auto& [name, size, start] : {std::tuple{"percent", mappingMeasure("#Prc", 36), "The font size in this step carries a unit"},
                                            std::tuple{"infinite", mappingMeasure("#Pnt", std::numeric_limits<double>::infinity()),
                                                       "The font size in this step carries a unit"},
                                            std::tuple{"bare", ForeignValue::number(36), "The font size in this step is a bare number"}}) {
        std::string refusal;
        readCharacter({{"Sz  ", size}}, false, nullptr, &refusal);
        EXPECT_TRUE(refusal.starts_with(start)) << name << ": " << refusal;
    }

    const auto colour = readCharacter({{"Clr ", rgb(255, 127.5, 300)}}).first;
    EXPECT_EQ(colour.red, 1.0);
    EXPECT_EQ(colour.green, 0.5);
    EXPECT_EQ(colour.blue, 1.0);
    std::string refusal;
    readCharacter({{"Clr ", mappingObject("Grsc", {{"Gry ", ForeignValue::number(50)}})}}, false, nullptr, &refusal);
    EXPECT_EQ(refusal, "The text colour in this step is given as \u201CGrsc\u201D; this version reads RGB only.");
    EXPECT_EQ(readCharacter({{"baseParentStyle", mappingObject("TxtS", {{"Clr ", rgb(0, 255, 0)}})}}).first.green, 1.0);
    readCharacter({{"Sz  ", mappingMeasure("#Pnt", 12)}}, true, nullptr, &refusal);
    EXPECT_EQ(refusal, core::ForeignMappingReasons::missingValue("Clr "));
    EXPECT_FALSE(readCharacter({}).first.red) << "a set step leaves the colour unset";

    const ForeignObject paragraph15("paragraphStyle", {{"autoLeadingPercentage", ForeignValue::number(1.5)}});
    const ForeignObject paragraphNear("paragraphStyle", {{"autoLeadingPercentage", ForeignValue::number(1.2005)}});
    const ForeignObject paragraphThird("paragraphStyle", {{"autoLeadingPercentage", ForeignValue::number(1.3333)}});
    const auto automatic = readCharacter({{"autoLeading", ForeignValue::boolean(true)}}, false, &paragraph15);
    EXPECT_EQ(automatic.first.automaticLeading, true);
    EXPECT_EQ(automatic.second, std::vector<std::string>{"Automatic line spacing is 150 % in this step; Tavrin uses 120 %."});
    EXPECT_TRUE(readCharacter({{"autoLeading", ForeignValue::boolean(true)}}, false, &paragraphNear).second.empty());
    EXPECT_EQ(readCharacter({{"autoLeading", ForeignValue::boolean(true)}}, false, &paragraphThird).second,
              std::vector<std::string>{"Automatic line spacing is 133.3 % in this step; Tavrin uses 120 %."});
    const auto fixed = readCharacter({{"autoLeading", ForeignValue::boolean(false)}, {"Ldng", mappingMeasure("#Pnt", 18)}});
    EXPECT_EQ(fixed.first.leading, (Length{18, true}));
    EXPECT_FALSE(fixed.first.automaticLeading);
    const auto off = readCharacter({{"autoLeading", ForeignValue::integer(0)}});
    EXPECT_EQ(off.first.automaticLeading, true);
    EXPECT_EQ(off.second, std::vector<std::string>{"This step switches automatic line spacing off without giving a value; "
                                                   "automatic spacing (120 %) is used."});
    EXPECT_EQ(readCharacter({}).first, RecordedTextLayer{});
    readCharacter({{"Ldng", mappingMeasure("#Mlm", 5)}}, false, nullptr, &refusal);
    EXPECT_TRUE(refusal.starts_with("The line spacing in this step carries a unit")) << refusal;
}

TEST(TextStyleReading, WhatATextLayerCannotShowIsReported)
{
    const auto deviations = readCharacter({{"HrzS", ForeignValue::number(79.6)},
                                           {"VrtS", ForeignValue::integer(100)},
                                           {"baseline", ForeignValue::enumeration("Bsln", "superScript")},
                                           {"fontCaps", ForeignValue::enumeration("fontCaps", "Nrml")},
                                           {"syntheticBold", ForeignValue::integer(1)},
                                           {"Undl", ForeignValue::enumeration("Undl", "underlineOff")},
                                           {"strikethrough", ForeignValue::boolean(true)},
                                           {"Strk", ForeignValue::boolean(false)}})
                                .second;
    ASSERT_EQ(deviations.size(), 4u);
    EXPECT_EQ(deviations[0], "The characters in this step are scaled to 80 % horizontally; Tavrin sets them unscaled.");
    EXPECT_NE(deviations[1].find("superScript"), std::string::npos);
    EXPECT_NE(deviations[2].find("faux bold"), std::string::npos);
    EXPECT_NE(deviations[3].find("strikes the text through"), std::string::npos);
    EXPECT_NE(readCharacter({{"Undl", ForeignValue::boolean(true)}}).second.at(0).find("underlines"), std::string::npos);

    // A font that is not installed keeps its names and names its stand-in.
    const auto missing = readCharacter({{"fontPostScriptName", ForeignValue::text("NoSuchFace-Bold")},
                                        {"FntN", ForeignValue::text("No Such Face")},
                                        {"FntS", ForeignValue::text("Bold")}});
    EXPECT_EQ(missing.first.fontPostScriptName, "NoSuchFace-Bold");
    EXPECT_EQ(missing.first.fontFamily, "No Such Face");
    ASSERT_EQ(missing.second.size(), 1u);
    EXPECT_TRUE(missing.second[0].starts_with("The font \u201CNoSuchFace-Bold\u201D is not installed on this computer."))
        << missing.second[0];
}

TEST(TextStyleReading, TheFirstOfSeveralStylesAndTheSmoothing)
{
    RecordedTextLayer record;
    Mappings::Deviations deviations;
    const ForeignObject layer("TxLr", {{"Txtt", styleRanges(plainCharacterStyle(), 2)},
                                       {"AntA", ForeignValue::enumeration("Annt", "antiAliasSharp")}});
    EXPECT_FALSE(Mappings::readStyle(layer, record, deviations, true).refused());
    ASSERT_EQ(deviations.size(), 2u);
    EXPECT_TRUE(deviations[0].starts_with("This step uses 2 different character styles")) << deviations[0];
    EXPECT_NE(deviations[1].find("antiAliasSharp"), std::string::npos);
    EXPECT_EQ(record.antiAlias, true);

    RecordedTextLayer plain;
    Mappings::Deviations none;
    EXPECT_FALSE(Mappings::readStyle(ForeignObject("TxLr", {{"Txtt", styleRanges(plainCharacterStyle())},
                                                             {"AntA", ForeignValue::enumeration("Annt", "antiAliasNone")}}),
                                     plain, none, true)
                     .refused());
    EXPECT_EQ(plain.antiAlias, false);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace tavrin::text
