#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/ForeignNestedActions.h"
#include "Core/IO/FeatureRegistry.h"
#include "ForeignStepBuilders.h"

#include <gtest/gtest.h>

using namespace tavrin::core;
using namespace tavrin::core::foreignsteps;
using Fidelity = ForeignStepFidelity;

namespace {

Task<void> nestedNoReplay(ActionStepContext&) { co_return; }

ForeignActionSet nestedSet(std::vector<ForeignAction> actions, std::string name = "Set")
{
    ForeignActionSet set;
    set.id = Uuid::random();
    set.name = std::move(name);
    set.actions = std::move(actions);
    return set;
}

/// Plans a set with "fill" adopted, "blur" approximated and everything else unknown.
class ForeignNestedTest : public ::testing::Test {
protected:
    ForeignNestedTest()
    {
        registry.registerCommand(CommandDescriptor("test.fill", LocalizedString("Core", "f", "F"), std::nullopt,
                                                   std::nullopt, {}, {}, {}, nestedNoReplay));
        registry.registerForeignCommand(ForeignCommandMapping::plain("fill", std::nullopt, "test.fill"));
        registry.registerForeignCommand(ForeignCommandMapping(
            ForeignCommandKey("blur"), std::string("test.fill"), std::nullopt,
            [](const ForeignStep&, const ForeignTranslationContext&) {
                return ForeignStepTranslation::approximated(
                    RecordedCommand("test.fill", RecordedTarget::activeLayer()), "softer");
            }));
    }

    ImportedActionSetPlan planOf(const ForeignActionSet& set)
    {
        return ForeignActionImporter::plan(set, registry, ForeignMeasureContext::unknownDocument(), {});
    }

    FeatureRegistry registry;
};

std::string cycleReason(const std::string& name)
{
    return "This step plays the action “" + name + "”, which leads back to this one – a loop. It is skipped.";
}

std::string missingReason(const std::string& name)
{
    return "This step plays the action “" + name + "”, which is not in this set – it is skipped.";
}

} // namespace

TEST_F(ForeignNestedTest, ASetWithoutCallsComesBackUnchanged)
{
    const ForeignActionSet set = nestedSet({actionOf({bare("fill")}, "A"), actionOf({bare("blur")}, "B")});
    const ImportedActionSetPlan plan = planOf(set);
    EXPECT_EQ(ForeignNestedActions::resolve(plan.actions, set), plan.actions);
    EXPECT_EQ(plan.headline(), "1 of 2 actions run completely.");
    EXPECT_EQ(plan.name, "Set");
}

TEST_F(ForeignNestedTest, SettlesEveryCallAgainstTheSet)
{
    struct Case {
        const char* what;
        std::vector<ForeignAction> actions;
        Fidelity fidelity;
        std::optional<std::string> reason;
        std::optional<ActionStep> recorded;
    };
    const std::string setName = "Set";
    const std::vector<Case> cases{
        {"a call of itself", {actionOf({play("A")}, "A")}, Fidelity::unsupported, cycleReason("A"), std::nullopt},
        {"two actions calling each other", {actionOf({play("B")}, "A"), actionOf({play("A")}, "B")},
         Fidelity::unsupported, cycleReason("B"), std::nullopt},
        {"a chain that reaches a loop",
         {actionOf({play("B")}, "A"), actionOf({play("C")}, "B"), actionOf({play("B")}, "C")}, Fidelity::unsupported,
         cycleReason("B"), std::nullopt},
        {"a complete action", {actionOf({play("B")}, "A"), actionOf({bare("fill")}, "B")}, Fidelity::adopted,
         std::nullopt, ActionStep::playAction("B", setName)},
        {"an empty action", {actionOf({play("B")}, "A"), actionOf({}, "B")}, Fidelity::adopted, std::nullopt,
         ActionStep::playAction("B", setName)},
        {"an action with gaps",
         {actionOf({play("B")}, "A"),
          actionOf({bare("fill"), bare("blur"), bare("fill"), disabled(bare("unknownEvent"))}, "B")},
         Fidelity::approximated,
         "This step plays the action “B”, and that action is not gap-free itself (2 of 3 steps adopted) – it runs, "
         "but skips those steps.",
         ActionStep::playAction("B", setName)},
        {"the callee's own call counts as not adopted",
         {actionOf({play("B")}, "A"), actionOf({bare("unknownEvent"), play("C")}, "B"), actionOf({bare("fill")}, "C")},
         Fidelity::approximated,
         "This step plays the action “B”, and that action is not gap-free itself (0 of 2 steps adopted) – it runs, "
         "but skips those steps.",
         ActionStep::playAction("B", setName)},
        {"a callee whose only gap is a complete call", {actionOf({play("B")}, "A"),
                                                        actionOf({bare("fill"), play("C")}, "B"),
                                                        actionOf({bare("fill")}, "C")},
         Fidelity::adopted, std::nullopt, ActionStep::playAction("B", setName)},
        {"a call into another set", {actionOf({play("B", "Other")}, "A"), actionOf({bare("fill")}, "B")},
         Fidelity::unsupported, missingReason("B"), std::nullopt},
        {"a call naming this set", {actionOf({play("B", "Set")}, "A"), actionOf({bare("fill")}, "B")},
         Fidelity::adopted, std::nullopt, ActionStep::playAction("B", setName)},
        {"a missing action", {actionOf({play("Z")}, "A")}, Fidelity::unsupported, missingReason("Z"), std::nullopt},
        {"a call without an action name", {actionOf({bare("play")}, "A")}, Fidelity::unsupported, missingReason(""),
         std::nullopt},
        {"a resource name", {actionOf({play("$$$/Actions/Vignette=Vignette")}, "A"), actionOf({bare("fill")}, "Vignette")},
         Fidelity::adopted, std::nullopt, ActionStep::playAction("Vignette", setName)},
        {"resource names compare by case", {actionOf({play("$$$/Actions/Vignette=vignette")}, "A"),
                                            actionOf({bare("fill")}, "Vignette")},
         Fidelity::unsupported, missingReason("vignette"), std::nullopt},
        {"the first of two equal names", {actionOf({play("B")}, "A"), actionOf({bare("fill")}, "B"),
                                          actionOf({bare("blur")}, "$$$/x=B")},
         Fidelity::adopted, std::nullopt, ActionStep::playAction("B", setName)},
        {"a disabled call", {actionOf({disabled(play("A"))}, "A")}, Fidelity::unsupported, cycleReason("A"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const ImportedActionSetPlan plan = planOf(nestedSet(c.actions));
        const ImportedStepPlan& stepPlan = plan.actions.at(0).steps.at(0);
        EXPECT_EQ(stepPlan.fidelity, c.fidelity) << c.what;
        EXPECT_EQ(stepPlan.reason, c.reason) << c.what;
        EXPECT_EQ(stepPlan.commandID, std::nullopt) << c.what;
        const ActionStep& recorded = plan.actions[0].action.steps.at(0).step;
        if (c.recorded) {
            EXPECT_EQ(recorded, *c.recorded) << c.what;
        } else {
            EXPECT_EQ(recorded, ActionStep::notRecordable(stepPlan.sourceName + " – " + *c.reason)) << c.what;
        }
    }
}

TEST_F(ForeignNestedTest, BothSidesOfALoopGetTheLoopReason)
{
    const ImportedActionSetPlan plan =
        planOf(nestedSet({actionOf({play("B")}, "A"), actionOf({bare("fill"), play("A")}, "B")}));
    EXPECT_EQ(plan.actions[0].steps[0].reason, cycleReason("B"));
    EXPECT_EQ(plan.actions[1].steps[1].reason, cycleReason("A"));
    EXPECT_EQ(plan.actions[1].steps[0].fidelity, Fidelity::adopted);
}

TEST(ForeignResourceName, TakesTheTextAfterTheFirstEquals)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"$$$/Actions/Name=Vignette", "Vignette"}, {"$$$/a=b=c", "b=c"}, {"$$$/NoEquals", "$$$/NoEquals"},
        {"Plain=Name", "Plain=Name"},              {"$$$/x= padded ", " padded "}, {"$$/x=y", "$$/x=y"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(ForeignResourceName::resolved(name), expected) << name;
}

namespace {

/// Plans of a set whose action i plays action i+1 by hand, without the importer.
std::pair<ForeignActionSet, std::vector<ImportedActionPlan>> nestedChain(std::size_t length, bool closed)
{
    ForeignActionSet set = nestedSet({});
    std::vector<ImportedActionPlan> plans;
    set.actions.reserve(length);
    plans.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const bool last = i + 1 == length;
        const std::string callee = last ? (closed ? "0" : "") : std::to_string(i + 1);
        ForeignAction action = actionOf({callee.empty() ? bare("fill") : play(callee)}, std::to_string(i));
        ImportedStepPlan stepPlan;
        stepPlan.number = 1;
        stepPlan.sourceName = action.steps[0].event;
        stepPlan.event = action.steps[0].event;
        stepPlan.fidelity = callee.empty() ? Fidelity::adopted : Fidelity::unsupported;
        ImportedActionPlan plan;
        plan.name = action.name;
        plan.steps = {stepPlan};
        plan.action = RecordedAction(RecordedActionID::make(), action.name,
                                     {ActionStepEntry(ActionStepEntryID::make(), ActionStep(), true, false)});
        plans.push_back(std::move(plan));
        set.actions.push_back(std::move(action));
    }
    return {std::move(set), std::move(plans)};
}

} // namespace

TEST(ForeignNestedActions, AChainOfAHundredThousandCallsResolves)
{
    for (const bool closed : {false, true}) {
        auto [set, plans] = nestedChain(100000, closed);
        const auto resolved = ForeignNestedActions::resolve(std::move(plans), set);
        const Fidelity expected = closed ? Fidelity::unsupported : Fidelity::adopted;
        EXPECT_EQ(resolved.front().steps[0].fidelity, expected) << closed;
        EXPECT_EQ(resolved[99998].steps[0].fidelity, expected) << closed;
        if (!closed) {
            EXPECT_EQ(resolved.front().action.steps[0].step, ActionStep::playAction("1", "Set"));
        }
    }
}
