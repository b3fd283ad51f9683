#include "Core/Actions/ForeignAutomaticLayerNames.h"
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/IO/FeatureRegistry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrin::core;
namespace Names = ForeignAutomaticLayerNames;

namespace {

using Form = ForeignReference::Form;

ForeignStep foreignStepOn(const std::string& event, std::optional<ForeignReference> reference,
                   std::optional<ForeignObject> descriptor = std::nullopt)
{
    return ForeignStep{event, event, true, false, std::move(descriptor), std::move(reference)};
}

ForeignStepTranslation foreignTranslate(const ForeignCommandMapping& mapping, const ForeignStep& step,
                                 const ForeignTranslationContext& context)
{
    return mapping.translate(step, context);
}

ForeignTranslationContext foreignContextPlaying(std::set<std::string> ids)
{
    return ForeignTranslationContext(ForeignMeasureContext::unknownDocument(), std::move(ids), std::nullopt, false, {},
                                     false, {}, false);
}

Task<void> foreignNoReplay(ActionStepContext&) { co_return; }

} // namespace

TEST(ForeignReferenceTarget, LastLinkDecidesTheRecordedTarget)
{
    struct Case {
        const char* what;
        std::vector<ForeignReference::Link> links;
        std::optional<RecordedTarget> expected;
    };
    const std::vector<Case> cases{
        {"layer backward", {{"Lyr ", Form::enumerated("Bckw")}}, RecordedTarget::layerRelativeToActive(-1)},
        {"layer forward", {{"Lyr ", Form::enumerated("Frwr")}}, RecordedTarget::layerRelativeToActive(1)},
        {"layer front", {{"AdjL", Form::enumerated("Frnt")}}, RecordedTarget::layerFromTop(0)},
        {"layer back", {{"Lyr ", Form::enumerated("Back")}}, RecordedTarget::background()},
        {"layer target", {{"TxLr", Form::enumerated("Trgt")}}, RecordedTarget::activeLayer()},
        {"layer other enumeration", {{"Lyr ", Form::enumerated("Xxxx")}}, std::nullopt},
        {"layer current", {{"Lyr ", Form::current()}}, RecordedTarget::activeLayer()},
        {"layer named", {{"layerSection", Form::named("Group 1")}}, RecordedTarget::layerNamed("Group 1")},
        {"layer background property", {{"Lyr ", Form::property("Bckg")}}, RecordedTarget::background()},
        {"layer other property", {{"Lyr ", Form::property("Nm  ")}}, std::nullopt},
        {"layer index", {{"Lyr ", Form::index(3)}}, std::nullopt},
        {"layer identifier", {{"Lyr ", Form::identifier(3)}}, std::nullopt},
        {"layer class only", {{"Lyr ", Form::classOnly()}}, std::nullopt},
        {"mask property", {{"Chnl", Form::property("Msk ")}}, RecordedTarget::maskOf(RecordedTarget::activeLayer())},
        {"mask enumeration", {{"Chnl", Form::enumerated("Msk ")}},
         RecordedTarget::maskOf(RecordedTarget::activeLayer())},
        {"selection", {{"Chnl", Form::property("fsel")}}, RecordedTarget::selection()},
        {"selection as enumeration", {{"Chnl", Form::enumerated("fsel")}}, std::nullopt},
        {"document current after a layer", {{"Lyr ", Form::current()}, {"Dcmn", Form::current()}},
         RecordedTarget::document()},
        {"document by name", {{"Dcmn", Form::named("Plakat")}}, std::nullopt},
        {"other class", {{"Path", Form::current()}}, std::nullopt},
        {"no links", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const ForeignReference reference(c.links);
        EXPECT_EQ(RecordedTarget::fromForeign(&reference), c.expected) << c.what;
    }
    EXPECT_EQ(RecordedTarget::fromForeign(nullptr), std::nullopt);
}

TEST(ForeignReferenceTarget, DescribesTheLastLinkForReasons)
{
    struct Case {
        ForeignReference::Link link;
        const char* expected;
    };
    for (const Case& c : {Case{{"Lyr ", Form::index(3)}, "indx:Lyr  3"},
                          Case{{"Lyr ", Form::named("A")}, "name:Lyr  \u201eA\u201c"},
                          Case{{"Lyr ", Form::enumerated("Bckw")}, "Enmr:Lyr .Bckw"},
                          Case{{"Lyr ", Form::current()}, "Enmr:Lyr .Trgt"},
                          Case{{"Lyr ", Form::identifier(7)}, "Idnt:Lyr  7"},
                          Case{{"Lyr ", Form::offset(-1)}, "rele:Lyr  -1"},
                          Case{{"Chnl", Form::property("fsel")}, "prop:Chnl.fsel"},
                          Case{{"Chnl", Form::classOnly()}, "Clss:Chnl"}}) {
        const ForeignReference reference({c.link});
        EXPECT_EQ(RecordedTarget::foreignDescription(&reference), c.expected);
    }
    const ForeignReference empty;
    EXPECT_EQ(RecordedTarget::foreignDescription(&empty), "\u2014");
    EXPECT_EQ(RecordedTarget::foreignDescription(nullptr), "\u2014");
}

TEST(ForeignMappingLookup, AClassSpecificMappingNeverServesAnotherClass)
{
    FeatureRegistry registry;
    registry.registerForeignCommand(ForeignCommandMapping::plain("set", std::string("Lyr "), "layers.props"));
    registry.registerForeignCommand(ForeignCommandMapping::plain("set", std::nullopt, "core.set"));
    registry.registerForeignCommand(ForeignCommandMapping::plain("hide", std::string("Lyr "), "layers.hide"));
    const ForeignReference layer("Lyr ", Form::current());
    const ForeignReference channel("Chnl", Form::property("fsel"));
    const ForeignObject layerDescriptor("setd", {{"null", ForeignValue::classID("Lyr ")}});
    struct Case {
        const char* what;
        ForeignStep step;
        std::optional<ForeignCommandKey> expected;
    };
    const std::vector<Case> cases{
        {"layer link", foreignStepOn("set", layer), ForeignCommandKey("set", "Lyr ")},
        {"channel link", foreignStepOn("set", channel), ForeignCommandKey("set")},
        {"no reference, descriptor class", foreignStepOn("set", std::nullopt, layerDescriptor), ForeignCommandKey("set", "Lyr ")},
        {"empty reference, descriptor class", foreignStepOn("set", ForeignReference(), layerDescriptor),
         ForeignCommandKey("set", "Lyr ")},
        {"no class at all", foreignStepOn("set", std::nullopt), ForeignCommandKey("set")},
        {"class-only event, other class", foreignStepOn("hide", channel), std::nullopt},
        {"class-only event, no class", foreignStepOn("hide", std::nullopt), std::nullopt},
        {"unknown event", foreignStepOn("open", std::nullopt), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto mapping = registry.foreignMapping(c.step);
        ASSERT_EQ(mapping.has_value(), c.expected.has_value()) << c.what;
        if (mapping) {
            EXPECT_EQ(mapping->key, *c.expected) << c.what;
        }
    }
}

TEST(ForeignMappingLookup, ListsEveryMappingOnceSortedByItsKey)
{
    FeatureRegistry registry;
    registry.registerForeignCommand(ForeignCommandMapping::plain("set", std::string("Lyr "), "first"));
    registry.registerForeignCommand(ForeignCommandMapping::plain("copyEvent", std::nullopt, "copy"));
    registry.registerForeignCommand(ForeignCommandMapping::plain("set", std::string("Lyr "), "second"));
    const auto mappings = registry.foreignCommandMappings();
    ASSERT_EQ(mappings.size(), 2u);
    EXPECT_EQ(mappings[0].key.description(), "copyEvent");
    EXPECT_EQ(mappings[1].key.description(), "set [Lyr ]");
    EXPECT_EQ(mappings[1].commandID, "second");
}

TEST(ForeignCommandMapping, PlainAdoptsPlayableCommandsAndSkipsOthers)
{
    const auto mapping = ForeignCommandMapping::plain("hide", std::string("Lyr "), "layers.hide");
    EXPECT_EQ(mapping.commandID, "layers.hide");
    EXPECT_FALSE(mapping.isRefusal);
    EXPECT_FALSE(mapping.isOpenGap);

    const auto unsupported = foreignTranslate(mapping, foreignStepOn("hide", std::nullopt), foreignContextPlaying({}));
    EXPECT_EQ(unsupported.fidelity, ForeignStepFidelity::unsupported);
    EXPECT_FALSE(unsupported.step);
    EXPECT_EQ(unsupported.reason,
              "\u201clayers.hide\u201d cannot be played back in this version \u2013 the step is skipped.");

    struct Case {
        const char* what;
        std::optional<ForeignReference> reference;
        RecordedTarget expected;
    };
    for (const Case& c :
         {Case{"no reference: active layer", std::nullopt, RecordedTarget::activeLayer()},
          Case{"unreadable reference: active layer", ForeignReference("Lyr ", Form::index(2)),
               RecordedTarget::activeLayer()},
          Case{"named layer", ForeignReference("Lyr ", Form::named("Sky")), RecordedTarget::layerNamed("Sky")}}) {
        const auto adopted = foreignTranslate(mapping, foreignStepOn("hide", c.reference), foreignContextPlaying({"layers.hide"}));
        ASSERT_EQ(adopted.fidelity, ForeignStepFidelity::adopted) << c.what;
        EXPECT_EQ(adopted.step, ActionStep::command(RecordedCommand("layers.hide", std::nullopt, c.expected)))
            << c.what;
        EXPECT_FALSE(adopted.reason);
    }
    const auto custom = ForeignCommandMapping::plain("hide", std::nullopt, "layers.hide",
                                                     [](const ForeignStep&) { return RecordedTarget::background(); });
    EXPECT_EQ(foreignTranslate(custom, foreignStepOn("hide", std::nullopt), foreignContextPlaying({"layers.hide"})).step,
              ActionStep::command(RecordedCommand("layers.hide", std::nullopt, RecordedTarget::background())));
}

TEST(ForeignCommandMapping, RefusalsAndOpenGapsAreAlwaysUnsupported)
{
    const auto refused = ForeignCommandMapping::refused("save", std::nullopt, LocalizedString("Core", "k", "No saving."));
    const auto gap = ForeignCommandMapping::openGap("wave", std::nullopt, LocalizedString("Core", "k", "Not yet."));
    EXPECT_TRUE(refused.isRefusal);
    EXPECT_FALSE(refused.isOpenGap);
    EXPECT_FALSE(refused.commandID);
    EXPECT_TRUE(gap.isOpenGap);
    EXPECT_FALSE(gap.isRefusal);
    const auto context = foreignContextPlaying({"save"});
    EXPECT_EQ(foreignTranslate(refused, foreignStepOn("save", std::nullopt), context), ForeignStepTranslation::unsupported("No saving."));
    EXPECT_EQ(foreignTranslate(gap, foreignStepOn("wave", std::nullopt), context), ForeignStepTranslation::unsupported("Not yet."));
}

TEST(ForeignStepTranslation, UnsupportedNeverCarriesAStep)
{
    const ActionStep step = ActionStep::selectLayer(RecordedTarget::activeLayer());
    const ForeignStepTranslation made(ForeignStepFidelity::unsupported, step, "why", "note");
    EXPECT_FALSE(made.step);
    EXPECT_EQ(made.note, "note");
    EXPECT_TRUE(ForeignStepTranslation(ForeignStepFidelity::approximated, step, "why", std::nullopt).step);

    const auto rewritten = ForeignStepTranslation::rewritten(foreignStepOn("make", std::nullopt),
                                                             ForeignStepTranslation::approximated(step, "why"));
    EXPECT_EQ(rewritten.rewrittenStep, foreignStepOn("make", std::nullopt));
    EXPECT_EQ(rewritten.reason, "why");
    EXPECT_EQ(rewritten.withNote("n").note, "n");
    EXPECT_FALSE(rewritten.withNote("n").withNote(std::nullopt).note);
    EXPECT_FALSE(ForeignStepTranslation::adopted(step).rewrittenStep);
}

TEST(ForeignStepFidelity, DecodesOnlyTheExactRawValues)
{
    EXPECT_EQ(nlohmann::json("unsupported").get<ForeignStepFidelity>(), ForeignStepFidelity::unsupported);
    EXPECT_EQ(nlohmann::json(ForeignStepFidelity::approximated), nlohmann::json("approximated"));
    EXPECT_THROW(nlohmann::json("Adopted").get<ForeignStepFidelity>(), DecodingError);
    EXPECT_THROW(nlohmann::json(1).get<ForeignStepFidelity>(), DecodingError);
    EXPECT_TRUE(runs(ForeignStepFidelity::approximated));
    EXPECT_FALSE(runs(ForeignStepFidelity::unsupported));
    EXPECT_EQ(title(ForeignStepFidelity::unsupported).resolved(), "not supported");
}

TEST(ForeignTranslationContext, ModifiersChangeOnlyTheirField)
{
    FeatureRegistry registry;
    registry.registerCommand(CommandDescriptor("a.replays", LocalizedString("Core", "a", "A"), std::nullopt,
                                               std::nullopt, {}, {}, {}, foreignNoReplay));
    registry.registerCommand(CommandDescriptor("a.menuOnly", LocalizedString("Core", "b", "B")));
    const auto base = foreignTranslationContext(registry, ForeignMeasureContext::unknownDocument());
    EXPECT_TRUE(base.isPlayable("a.replays"));
    EXPECT_FALSE(base.isPlayable("a.menuOnly"));
    EXPECT_FALSE(base.inferredObjectName);
    EXPECT_FALSE(base.actionNamesAnAutomaticLayer);
    EXPECT_TRUE(base.patterns.groups.empty());

    EXPECT_FALSE(base.naming(std::nullopt).inferredObjectName);
    EXPECT_FALSE(base.naming(std::string(" \n\t ")).inferredObjectName);
    EXPECT_EQ(base.naming(std::string("  Sky ")).inferredObjectName, "  Sky ");
    EXPECT_FALSE(base.naming(std::string("Sky")).naming(std::string(" ")).inferredObjectName);

    const auto named = base.inAnActionNaming(true, std::set<std::string>{"Levels 1"});
    const auto kept = named.inAnActionNaming(true);
    EXPECT_TRUE(kept.actionNamesAnAutomaticLayer);
    EXPECT_EQ(kept.openAutomaticLayerNames, std::set<std::string>{"Levels 1"});
    EXPECT_TRUE(base.starting(true).startsTheAction);
    EXPECT_TRUE(base.afterBackgroundConversion(true).backgroundLayerConvertedBefore);
}

TEST(ForeignTranslationContext, NamesAnAutomaticLayerByTheClassOfItsWord)
{
    const auto context = foreignContextPlaying({}).inAnActionNaming(
        true, std::set<std::string>{"Frobnicate 2", "Gruppe 1", "NoNumber", "Color Fill 3"});
    EXPECT_TRUE(context.namesAnAutomaticLayer("AdjL"));
    EXPECT_TRUE(context.namesAnAutomaticLayer("layerSection"));
    EXPECT_TRUE(context.namesAnAutomaticLayer("contentLayer"));
    EXPECT_FALSE(context.namesAnAutomaticLayer("Lyr "));
    EXPECT_FALSE(foreignContextPlaying({}).namesAnAutomaticLayer("AdjL"));
}

TEST(ForeignMappingReasons, QuoteTheirArgument)
{
    EXPECT_EQ(ForeignMappingReasons::assumedResolution(299.6),
              "Converted assuming 300 ppi \u2013 on a document with a different resolution the step is bigger or "
              "smaller.");
    EXPECT_EQ(ForeignMappingReasons::unknownUnit(ForeignUnit("#Rlt")),
              "Unit \u201c#Rlt\u201d cannot be converted \u2013 no number is invented for it.");
    EXPECT_EQ(ForeignMappingReasons::unknownCommand("wave"),
              "Photoshop step \u201cwave\u201d has no counterpart in Tavrin.");
    EXPECT_EQ(ForeignMappingReasons::missingValue("Clr "), "The step does not carry the value \u201cClr \u201d.");
}

TEST(ForeignAutomaticLayerNames, SplitsWordAndNumber)
{
    struct Case {
        const char* name;
        std::optional<Names::AutomaticName> expected;
    };
    for (const Case& c : {Case{"Layer 12", Names::AutomaticName{"Layer", 12}},
                          Case{"Layer 007", Names::AutomaticName{"Layer", 7}},
                          Case{"Layer 0", Names::AutomaticName{"Layer", 0}},
                          Case{"Color Fill 1", Names::AutomaticName{"Color Fill", 1}},
                          Case{"Layer 1 copy 2", Names::AutomaticName{"Layer 1 copy", 2}},
                          Case{"\tLayer  3", Names::AutomaticName{"Layer", 3}},
                          Case{"Layer1", std::nullopt},
                          Case{"Layer\t1", std::nullopt},
                          Case{"Layer 1 copy", std::nullopt},
                          Case{"  12", std::nullopt},
                          Case{"12", std::nullopt},
                          Case{"Layer 99999999999999999999", std::nullopt}}) {
        EXPECT_EQ(Names::splitAutomaticName(c.name), c.expected) << c.name;
        EXPECT_EQ(Names::looksLikeAnAutomaticName(c.name), c.expected.has_value()) << c.name;
    }
}

TEST(ForeignAutomaticLayerNames, ReadsCopyNames)
{
    struct Case {
        const char* name;
        bool isCopy;
        std::optional<Names::CopyName> split;
    };
    for (const Case& c : {Case{"Layer 1 copy", true, Names::CopyName{"Layer 1", 1}},
                          Case{"Layer 1 copy 3", true, Names::CopyName{"Layer 1", 3}},
                          Case{"Ebene 1 Kopie 2", true, Names::CopyName{"Ebene 1", 2}},
                          Case{"Layer 1 copy 1", true, std::nullopt},
                          Case{"Layer 1 copy \u0663", true, std::nullopt},
                          Case{" copy", true, std::nullopt},
                          Case{"Layer 1 Copy", false, std::nullopt},
                          Case{"Layer 1 copy x", false, std::nullopt},
                          Case{"Layer 1", false, std::nullopt}}) {
        EXPECT_EQ(Names::isAutomaticCopyName(c.name), c.isCopy) << c.name;
        EXPECT_EQ(Names::splitCopyName(c.name), c.split) << c.name;
    }
    EXPECT_EQ(Names::splitCopyName("  copy"), std::nullopt);
    EXPECT_EQ(Names::copyBaseName("Layer 1 Kopie"), "Layer 1");
    EXPECT_EQ(Names::copyBaseName(" copy"), std::nullopt);
}

TEST(ForeignAutomaticLayerNames, WordsNameTheirLayerClass)
{
    struct Case {
        const char* word;
        const char* layerClass;
    };
    for (const Case& c : {Case{"Gruppe", "layerSection"}, Case{"Group", "layerSection"}, Case{"Ebene", "Lyr "},
                          Case{"Color Fill", "contentLayer"}, Case{"Levels", "AdjL"}, Case{"Whatever", "AdjL"}})
        EXPECT_EQ(Names::bindableClass(c.word), c.layerClass) << c.word;
    EXPECT_EQ(Names::adjustmentContentTypeIDs().size(), 11u);
    for (const auto& [word, adjustmentClass] : Names::adjustmentNameKinds())
        EXPECT_TRUE(Names::adjustmentContentTypeIDs().count(adjustmentClass)) << word;
    EXPECT_EQ(Names::nameProducingEvents().size(), 11u);
}
