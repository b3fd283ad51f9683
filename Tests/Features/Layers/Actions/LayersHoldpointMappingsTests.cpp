// Photoshop snapshot steps as holdpoint commands, and the steps answered with
// a reason: linking, a bare delete or ungroup, and ungrouping a layer's group.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/HistoryHoldpoint.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

namespace tavrin::layers {
namespace lhmtest {

using core::ForeignObject;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignStepFidelity;
using core::ForeignStepTranslation;
using core::ForeignValue;
using Form = ForeignReference::Form;
using Entries = std::vector<std::pair<std::string, ForeignValue>>;

const core::FeatureRegistry& holdpointRegistry()
{
    static core::FeatureRegistry registry;
    static const bool once = (LayersActionMappings::registerIn(registry), true);
    (void)once;
    return registry;
}

core::ForeignTranslationContext holdpointContext(std::set<std::string> playable = {
                                                     "core.addHoldpoint", "core.restoreHoldpoint",
                                                     "core.deleteHoldpoint", "core.renameHoldpoint", "layers.ungroup"})
{
    return core::ForeignTranslationContext(core::ForeignMeasureContext::unknownDocument(), std::move(playable),
                                           std::nullopt, false, {}, false, {}, false);
}

ForeignStep holdpointStep(const char* event, std::optional<Entries> entries, std::optional<ForeignReference> ref)
{
    ForeignStep step;
    step.event = event;
    if (entries) step.descriptor = ForeignObject("x", std::move(*entries));
    step.reference = std::move(ref);
    return step;
}

ForeignStepTranslation holdpointTranslated(const ForeignStep& step,
                                           const core::ForeignTranslationContext& context = holdpointContext())
{
    const auto mapping = holdpointRegistry().foreignMapping(step);
    if (!mapping) {
        ADD_FAILURE() << "no mapping for " << step.event;
        return ForeignStepTranslation::unsupported("");
    }
    return mapping->translate(step, context);
}

} // namespace lhmtest

using namespace lhmtest;

TEST(LayersHoldpointMappings, SnapshotStepsBecomeHoldpointCommands)
{
    const ForeignReference snapshotClass("SnpS", Form::classOnly());
    const ForeignValue current = ForeignValue::reference(ForeignReference("HstS", Form::property("CrnH")));
    const auto usingValue = [](const char* value) { return ForeignValue::enumeration("HstS", value); };
    const std::string source = "This step takes the snapshot from something other than the current state of the "
                               "document. Tavrin can only hold the current state, so the step is skipped instead of "
                               "holding the wrong one.";
    const std::string jump = "Going back to the snapshot puts the document in exactly that state. The difference is in "
                             "the History panel: Photoshop moves the pointer to the snapshot and dims the later states, "
                             "while here the jump is a new history step – the steps in between stay in the list and "
                             "Undo (⌘Z) returns to the point before the jump.";
    const std::string withoutName = "This step does not say which snapshot it means. Tavrin finds a snapshot by its "
                                    "name, so the step is skipped instead of guessing one.";
    const std::string historyState = "This step changes the history state in a way that is not imported yet. The step "
                                     "is skipped; the snapshots of the action stay usable.";
    struct Case {
        const char* label;
        ForeignStep step;
        ForeignStepFidelity fidelity;
        std::string command;
        std::optional<std::string> name;  ///< the recorded name
        std::string reasonStart;
    };
    const Case cases[] = {
        {"make full", holdpointStep("make", Entries{{"From", current}, {"Nm  ", ForeignValue::text("Before")},
                                                    {"Usng", usingValue("FllD")}}, snapshotClass),
         ForeignStepFidelity::adopted, "core.addHoldpoint", "Before", ""},
        {"make merged", holdpointStep("make", Entries{{"Nm  ", ForeignValue::text("M")}, {"Usng", usingValue("Mrg2")}},
                                      snapshotClass),
         ForeignStepFidelity::approximated, "core.addHoldpoint", "M", "In Photoshop this snapshot holds the merged image"},
        {"make other using", holdpointStep("make", Entries{{"Usng", usingValue("CrnL")}}, snapshotClass),
         ForeignStepFidelity::unsupported, "", std::nullopt,
         "This snapshot holds something we cannot interpret (Photoshop code “CrnL”)."},
        {"make using of another form", holdpointStep("make", Entries{{"Usng", ForeignValue::text("FllD")}}, snapshotClass),
         ForeignStepFidelity::unsupported, "", std::nullopt,
         "This snapshot holds something we cannot interpret (Photoshop code “Usng”)."},
        {"make without descriptor", holdpointStep("make", std::nullopt, snapshotClass), ForeignStepFidelity::adopted,
         "core.addHoldpoint", std::nullopt, ""},
        {"make from a snapshot",
         holdpointStep("make", Entries{{"From", ForeignValue::reference(ForeignReference("SnpS", Form::named("A")))}},
                       snapshotClass),
         ForeignStepFidelity::unsupported, "", std::nullopt, source},
        {"make from an empty reference", holdpointStep("make", Entries{{"From", ForeignValue::reference({})}}, snapshotClass),
         ForeignStepFidelity::unsupported, "", std::nullopt, source},
        {"select by name", holdpointStep("select", std::nullopt, ForeignReference("SnpS", Form::named("Before"))),
         ForeignStepFidelity::approximated, "core.restoreHoldpoint", "Before", jump},
        {"select by index", holdpointStep("select", std::nullopt, ForeignReference("SnpS", Form::index(2))),
         ForeignStepFidelity::unsupported, "", std::nullopt, withoutName},
        {"delete by name", holdpointStep("delete", std::nullopt, ForeignReference("SnpS", Form::named("Before"))),
         ForeignStepFidelity::adopted, "core.deleteHoldpoint", "Before", ""},
        {"rename current",
         holdpointStep("set", Entries{{"T   ", ForeignValue::object(ForeignObject("SnpS", {{"Nm  ", ForeignValue::text("New")}}))}},
                       ForeignReference("HstS", Form::property("CrnH"))),
         ForeignStepFidelity::adopted, "core.renameHoldpoint", "New", ""},
        {"rename to empty",
         holdpointStep("set", Entries{{"T   ", ForeignValue::object(ForeignObject("SnpS", {{"Nm  ", ForeignValue::text("")}}))}},
                       ForeignReference("HstS", Form::property("CrnH"))),
         ForeignStepFidelity::unsupported, "", std::nullopt, historyState},
        {"history brush", holdpointStep("set", Entries{}, ForeignReference("HstS", Form::property("HstB"))),
         ForeignStepFidelity::unsupported, "", std::nullopt, "This step picks a snapshot as the source for the history brush."},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = holdpointTranslated(c.step);
        EXPECT_EQ(t.fidelity, c.fidelity) << c.label << " " << t.reason.value_or("");
        EXPECT_EQ(t.reason.value_or("").rfind(c.reasonStart, 0), 0u) << c.label << ": " << t.reason.value_or("");
        if (c.command.empty()) continue;
        ASSERT_TRUE(t.step && t.step->asCommand()) << c.label;
        const core::RecordedCommand& command = *t.step->asCommand();
        EXPECT_EQ(command.commandID, c.command) << c.label;
        EXPECT_EQ(command.target, core::RecordedTarget::document()) << c.label;
        EXPECT_EQ(command.parameters->version, 1) << c.label;
        EXPECT_EQ(command.parameters->decode<core::Json>().value("name", core::Json()),
                  c.name ? core::Json(*c.name) : core::Json())
            << c.label;
    }
    const ForeignStepTranslation blocked = holdpointTranslated(
        holdpointStep("make", Entries{{"From", ForeignValue::reference(ForeignReference("SnpS", Form::named("A")))}},
                      snapshotClass),
        holdpointContext({}));
    EXPECT_EQ(blocked.reason, core::ForeignMappingReasons::notPlayable("core.addHoldpoint"));
}

TEST(LayersHoldpointMappings, RefusedAndBareStepsAreExplained)
{
    const std::string bareDelete = "“Delete” without a target: the file does not say whether the layer or the selected "
                                   "pixels are meant – nothing is guessed here.";
    struct Case {
        const char* label;
        ForeignStep step;
        ForeignStepFidelity fidelity;
        std::string reason;
    };
    const Case cases[] = {
        {"link", holdpointStep("link", std::nullopt, ForeignReference("Lyr ", Form::named("A"))),
         ForeignStepFidelity::unsupported,
         "Linked layers do not exist in Tavrin – moving one layer would not move the others, so the link is not faked."},
        {"bare delete", holdpointStep("delete", std::nullopt, std::nullopt), ForeignStepFidelity::unsupported,
         bareDelete},
        {"delete of a class without mapping", holdpointStep("delete", std::nullopt, ForeignReference("Embs", Form::index(1))),
         ForeignStepFidelity::unsupported,
         "“delete” on a “Embs” is not imported yet – this step has no mapping in any package so far."},
        {"delete of a class named by null",
         holdpointStep("delete", Entries{{"null", ForeignValue::classID("Hst ")}}, std::nullopt),
         ForeignStepFidelity::unsupported,
         "“delete” on a “Hst” is not imported yet – this step has no mapping in any package so far."},
        {"delete of a class with its own mapping", holdpointStep("delete", std::nullopt, ForeignReference("Path", Form::index(1))),
         ForeignStepFidelity::unsupported,
         "Deleting a path is not possible yet – Tavrin has no paths, neither in the document nor as a panel. The step "
         "is skipped."},
        {"bare ungroup", holdpointStep("ungroup", std::nullopt, std::nullopt), ForeignStepFidelity::unsupported,
         "“Ungroup” without a target: this can mean releasing a clipping mask or dissolving a group – nothing is "
         "guessed here."},
        {"ungroup layers", holdpointStep("ungroupLayersEvent", std::nullopt, ForeignReference("Lyr ", Form::named("A"))),
         ForeignStepFidelity::approximated,
         "Photoshop dissolves the group the target layer sits in; here the step only works when the target is the "
         "group itself – otherwise the group stays."},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = holdpointTranslated(c.step);
        EXPECT_EQ(t.fidelity, c.fidelity) << c.label;
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.label;
    }
    const ForeignStepTranslation ungroup =
        holdpointTranslated(holdpointStep("ungroupLayersEvent", std::nullopt, ForeignReference("Lyr ", Form::index(4))));
    ASSERT_TRUE(ungroup.step && ungroup.step->asCommand());
    EXPECT_EQ(ungroup.step->asCommand()->commandID, "layers.ungroup");
    EXPECT_EQ(ungroup.step->asCommand()->target, core::RecordedTarget::activeLayer());
    EXPECT_FALSE(ungroup.step->asCommand()->parameters);

    const auto link = holdpointRegistry().foreignMapping(holdpointStep("unlink", std::nullopt, std::nullopt));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isRefusal);
    const auto history = holdpointRegistry().foreignMapping(
        holdpointStep("set", std::nullopt, ForeignReference("HstS", Form::property("CrnH"))));
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->isOpenGap);
}

} // namespace tavrin::layers
