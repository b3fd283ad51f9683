#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/ForeignActionImporter.h"
#include "Core/IO/FeatureRegistry.h"
#include "ForeignStepBuilders.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavrin::core;
using namespace tavrin::core::foreignsteps;
using Fidelity = ForeignStepFidelity;

namespace {

Task<void> importerNoReplay(ActionStepContext&) { co_return; }

/// A registry whose commands "test.*" replay, with mappings added per test.
class ForeignImporterTest : public ::testing::Test {
protected:
    ForeignImporterTest()
    {
        for (const char* id : {"test.fill", "test.copy", "test.levels"})
            registry.registerCommand(CommandDescriptor(id, LocalizedString("Core", id, id), std::nullopt, std::nullopt,
                                                       {}, {}, {}, importerNoReplay));
    }

    /// Maps `event` to the command `commandID`, adopted, noting every context it sees.
    void mapToCommand(const std::string& event, const std::string& commandID)
    {
        registry.registerForeignCommand(ForeignCommandMapping(
            ForeignCommandKey(event), commandID, std::nullopt,
            [this, commandID](const ForeignStep&, const ForeignTranslationContext& context) {
                seen.push_back(context);
                return ForeignStepTranslation::adopted(RecordedCommand(commandID, RecordedTarget::activeLayer()));
            }));
    }

    ImportedActionPlan planOf(std::vector<ForeignStep> steps)
    {
        return ForeignActionImporter::plan(actionOf(std::move(steps)), registry,
                                           foreignTranslationContext(registry, ForeignMeasureContext::unknownDocument()));
    }

    FeatureRegistry registry;
    std::vector<ForeignTranslationContext> seen;
};

const RecordedTarget* selectedTarget(const ImportedActionPlan& plan, std::size_t index)
{
    return plan.action.steps.at(index).step.asSelectLayer();
}

} // namespace

TEST_F(ForeignImporterTest, AnEmptyActionRunsCompletely)
{
    const ImportedActionPlan plan = planOf({});
    EXPECT_TRUE(plan.steps.empty());
    EXPECT_TRUE(plan.action.steps.empty());
    EXPECT_EQ(plan.action.name, "Action");
    EXPECT_EQ(plan.headline(), "All 0 steps run unchanged.");
}

TEST_F(ForeignImporterTest, DisabledStepsKeepTheirNumbersAndAreNotCounted)
{
    mapToCommand("fill", "test.fill");
    const ImportedActionPlan plan = planOf({bare("fill"), disabled(bare("fill")), bare("fill")});
    ASSERT_EQ(plan.steps.size(), 3u);
    EXPECT_EQ(plan.steps[0].number, 1);
    EXPECT_EQ(plan.steps[1].number, 2);
    EXPECT_EQ(plan.steps[2].number, 3);
    const auto counted = plan.countedSteps();
    ASSERT_EQ(counted.size(), 2u);
    EXPECT_EQ(counted[0].number, 1);
    EXPECT_EQ(counted[1].number, 3);
    EXPECT_EQ(plan.disabledCount(), 1);
    EXPECT_FALSE(plan.action.steps[1].isEnabled);
    EXPECT_EQ(plan.headline(), "All 2 steps run unchanged.");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].startsTheAction);
    EXPECT_FALSE(seen[2].startsTheAction);

    seen.clear();
    const ImportedActionPlan allDisabled = planOf({disabled(bare("fill")), disabled(bare("fill"))});
    EXPECT_EQ(allDisabled.headline(), "All 0 steps run unchanged.");
    EXPECT_EQ(allDisabled.disabledCount(), 2);
    for (const auto& context : seen) {
        EXPECT_FALSE(context.startsTheAction);
    }
}

TEST_F(ForeignImporterTest, EveryFailureStaysWithItsOwnStep)
{
    mapToCommand("fill", "test.fill");
    registry.registerForeignCommand(ForeignCommandMapping(
        ForeignCommandKey("stroke"), std::string("test.fill"), std::nullopt,
        [](const ForeignStep&, const ForeignTranslationContext&) -> ForeignStepTranslation {
            throw std::runtime_error("The stroke has no width.");
        }));
    registry.registerForeignCommand(ForeignCommandMapping::plain("hide", std::nullopt, "test.unregistered"));

    ForeignStep named = bare("make");
    named.displayName = "Make";
    const ImportedActionPlan plan =
        planOf({bare("fill"), bare("stroke"), bare("hide"), named, bare("play"), bare("fill")});
    struct Expected {
        Fidelity fidelity;
        std::optional<std::string> reason;
        std::string title;
    };
    const std::string nested =
        "This step plays another action. Which one, and whether it is gap-free, is only known for the whole set.";
    const std::vector<Expected> expected{
        {Fidelity::adopted, std::nullopt, ""},
        {Fidelity::unsupported, "The stroke has no width.", "stroke – The stroke has no width."},
        {Fidelity::unsupported, "“test.unregistered” cannot be played back in this version – the step is skipped.",
         "hide – “test.unregistered” cannot be played back in this version – the step is skipped."},
        {Fidelity::unsupported, "Photoshop step “make” has no counterpart in Tavrin.",
         "Make – Photoshop step “make” has no counterpart in Tavrin."},
        {Fidelity::unsupported, nested, "play – " + nested},
        {Fidelity::adopted, std::nullopt, ""},
    };
    ASSERT_EQ(plan.steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plan.steps[i].fidelity, expected[i].fidelity) << i;
        EXPECT_EQ(plan.steps[i].reason, expected[i].reason) << i;
        if (const auto* notRecordable = plan.action.steps[i].step.asNotRecordable()) {
            EXPECT_EQ(notRecordable->title, expected[i].title) << i;
        } else {
            EXPECT_EQ(plan.steps[i].commandID, std::optional<std::string>("test.fill")) << i;
        }
    }
    EXPECT_EQ(plan.steps[3].sourceName, "Make");
    EXPECT_EQ(plan.headline(),
              "2 of 6 steps run unchanged. 0 are approximated, 4 are skipped. The result will differ from Photoshop.");
}

TEST_F(ForeignImporterTest, LayerSelectionsByModifier)
{
    const ForeignStep byIndex = withReference("select", ForeignReference("Lyr ", Form::index(3)),
                                              {{"selectionModifier", ForeignValue::enumeration("t", "addToSelection")}});
    const ForeignStep plain = withReference("select", ForeignReference("Lyr ", Form::named("Portrait")),
                                            {{"selectionModifier", ForeignValue::enumeration("t", "none")}});
    const ImportedActionPlan plan = planOf({plain, selectSeveral("Portrait"), byIndex});
    EXPECT_EQ(plan.steps[0].fidelity, Fidelity::adopted);
    EXPECT_EQ(plan.steps[1].fidelity, Fidelity::approximated);
    EXPECT_EQ(plan.steps[1].reason, "Photoshop selects several layers here; Tavrin switches to this one only – the "
                                    "next step affects fewer layers.");
    ASSERT_NE(selectedTarget(plan, 1), nullptr);
    EXPECT_EQ(*selectedTarget(plan, 1), RecordedTarget::layerNamed("Portrait"));
    EXPECT_EQ(plan.steps[2].fidelity, Fidelity::unsupported);
    EXPECT_EQ(plan.steps[2].reason, "Photoshop step “select” has no counterpart in Tavrin.");

    // A mapping for "select" is asked only where several layers are selected.
    mapToCommand("select", "test.fill");
    const ImportedActionPlan mapped = planOf({plain, selectSeveral("Portrait")});
    EXPECT_NE(selectedTarget(mapped, 0), nullptr);
    EXPECT_EQ(mapped.steps[1].commandID, std::optional<std::string>("test.fill"));
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ForeignImporterTest, AnUnboundAutomaticCopyNameAfterACopyIsApproximated)
{
    mapToCommand("duplicate", "test.copy");
    const ImportedActionPlan plan =
        planOf({selectLayer("Layer 1 copy"), onCurrent("duplicate"), selectLayer("Layer 1 copy")});
    EXPECT_EQ(plan.steps[0].fidelity, Fidelity::adopted);
    EXPECT_EQ(plan.steps[2].fidelity, Fidelity::approximated);
    EXPECT_EQ(plan.steps[2].reason,
              "This step looks for the layer “Layer 1 copy” – the name Photoshop gives a copy automatically. Tavrin "
              "names the copy differently, so the reference may find nothing.");
    ASSERT_NE(selectedTarget(plan, 2), nullptr);
    EXPECT_EQ(*selectedTarget(plan, 2), RecordedTarget::layerNamed("Layer 1 copy"));

    // Bound to the copying step, the name is known and the copy is made under it.
    seen.clear();
    const ImportedActionPlan bound =
        planOf({selectLayer("Layer 1"), onCurrent("duplicate"), selectLayer("Layer 1 copy")});
    EXPECT_EQ(bound.steps[2].fidelity, Fidelity::adopted);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().inferredObjectName, std::optional<std::string>("Layer 1 copy"));
}

TEST_F(ForeignImporterTest, NamesTheRunLogResolvesAreNotOpenInTheFinalPlan)
{
    mapToCommand("copyToLayer", "test.copy");
    const ImportedActionPlan plan = planOf({bare("copyToLayer"), selectLayer("Layer 1")});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].actionNamesAnAutomaticLayer);
    EXPECT_EQ(seen[0].openAutomaticLayerNames, std::set<std::string>{"Layer 1"});
    EXPECT_FALSE(seen[1].actionNamesAnAutomaticLayer);
    EXPECT_TRUE(seen[1].openAutomaticLayerNames.empty());
    EXPECT_TRUE(plan.isComplete());
}

TEST_F(ForeignImporterTest, AnAdjustmentLayerNeverCalledByNameAddsTheLabelHint)
{
    mapToCommand("make", "test.levels");
    const ImportedActionPlan plan = planOf({make("AdjL", "Crvs")});
    EXPECT_TRUE(plan.adjustmentLayerLabelsDiffer);
    EXPECT_EQ(plan.headline(), "All 1 steps run unchanged. One note: a new adjustment layer is labelled after its "
                               "adjustment in the Layers panel, where Photoshop would number it (“Curves 1”). This "
                               "action never calls the layer by that name, so only the label differs.");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].inferredObjectName);

    seen.clear();
    const ImportedActionPlan named = planOf({make("AdjL", "Crvs"), selectLayer("Curves 1")});
    EXPECT_FALSE(named.adjustmentLayerLabelsDiffer);
    EXPECT_EQ(seen[0].inferredObjectName, std::optional<std::string>("Curves 1"));
}

TEST_F(ForeignImporterTest, ARewrittenStepIsFollowedOneLevelOnly)
{
    mapToCommand("fill", "test.fill");
    const auto rewriteTo = [](std::string event) {
        return [event](const ForeignStep&, const ForeignTranslationContext&) {
            return ForeignStepTranslation::rewritten(bare(event), ForeignStepTranslation::unsupported("first"));
        };
    };
    registry.registerForeignCommand(ForeignCommandMapping(ForeignCommandKey("toFill"), std::nullopt, std::nullopt,
                                                          rewriteTo("fill")));
    registry.registerForeignCommand(ForeignCommandMapping(ForeignCommandKey("toUnknown"), std::nullopt, std::nullopt,
                                                          rewriteTo("unknownEvent")));
    registry.registerForeignCommand(ForeignCommandMapping(ForeignCommandKey("toChain"), std::nullopt, std::nullopt,
                                                          rewriteTo("toFill")));
    const ImportedActionPlan plan = planOf({bare("toFill"), bare("toUnknown"), bare("toChain")});
    EXPECT_EQ(plan.steps[0].fidelity, Fidelity::adopted);
    EXPECT_EQ(plan.steps[0].commandID, std::optional<std::string>("test.fill"));
    EXPECT_EQ(plan.steps[1].reason, std::optional<std::string>("first"));
    EXPECT_EQ(plan.steps[2].reason, std::optional<std::string>("first"));
}

TEST(ForeignBackgroundLayer, TracksConversionsOfEnabledSteps)
{
    const ForeignStep conversion = withReference("set", ForeignReference("Lyr ", Form::property("Bckg")));
    struct Case {
        const char* what;
        std::vector<ForeignStep> steps;
        std::vector<bool> expected;
    };
    const std::vector<Case> cases{
        {"a conversion counts from the next step", {bare("fill"), conversion, bare("fill")}, {false, false, true}},
        {"a disabled conversion sets nothing", {disabled(conversion), bare("fill")}, {false, false}},
        {"a flatten clears it", {conversion, bare("flattenImage"), bare("fill"), conversion, bare("fill")},
         {false, true, false, false, true}},
        {"a new document may bring a background", {conversion, make("Dcmn"), bare("fill")}, {false, true, false}},
        {"a disabled flatten leaves it", {conversion, disabled(bare("flattenImage")), bare("fill")},
         {false, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ForeignBackgroundLayer::convertedBefore(actionOf(c.steps)), c.expected) << c.what;
}

TEST_F(ForeignImporterTest, TheContextCarriesTheBackgroundFlag)
{
    mapToCommand("fill", "test.fill");
    const ForeignStep conversion = withReference("set", ForeignReference("Lyr ", Form::property("Bckg")));
    planOf({disabled(conversion), bare("fill"), conversion, bare("fill")});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].backgroundLayerConvertedBefore);
    EXPECT_TRUE(seen[1].backgroundLayerConvertedBefore);
}
