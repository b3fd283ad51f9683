#include "Core/Actions/ForeignRuntimeLayerNames.h"
#include "Core/Actions/RecordedAction.h"
#include "ForeignStepBuilders.h"

#include <gtest/gtest.h>

using namespace tavrin::core;
using namespace tavrin::core::foreignsteps;
namespace Names = ForeignAutomaticLayerNames;

namespace {

ActionStepEntry runtimeEntry(ActionStep step) { return ActionStepEntry(ActionStepEntryID::make(), std::move(step), true, false); }

ActionStepEntry runtimeCommand(const std::string& id, std::optional<std::string> parametersType = std::nullopt)
{
    std::optional<OpaqueContent> parameters;
    if (parametersType) parameters = OpaqueContent(*parametersType, 1, "{}");
    return runtimeEntry(ActionStep::command(RecordedCommand(id, parameters, RecordedTarget::activeLayer())));
}

ActionStepEntry runtimeLevels() { return runtimeCommand("effects.newAdjustmentLayer", "effects.levels"); }
ActionStepEntry runtimeSelect() { return runtimeEntry(ActionStep::selectLayer(RecordedTarget::activeLayer())); }
ActionStepEntry runtimeSkipped() { return runtimeEntry(ActionStep::notRecordable("skipped")); }

} // namespace

TEST(ForeignRuntimeLayerNames, PredictsWhatTheRunLogResolves)
{
    const ForeignStep levels = make("AdjL", "Lvls");
    struct Case {
        const char* what;
        std::vector<ForeignStep> steps;
        std::vector<ActionStepEntry> translated;
        std::set<std::string> open;
        std::set<std::string> expected;
        std::map<int, std::string> copyNameAt = {};
        std::set<std::string> boundCopyNames = {};
    };
    const std::vector<Case> cases{
        {"two Levels layers", {levels, levels, selectLayer("Levels 1"), selectLayer("Levels 2")},
         {runtimeLevels(), runtimeLevels(), runtimeSelect(), runtimeSelect()}, {"Levels 1", "Levels 2"},
         {"Levels 1", "Levels 2"}},
        {"Levels 2 alone has a gap below it", {levels, levels, selectLayer("Levels 2")},
         {runtimeLevels(), runtimeLevels(), runtimeSelect()}, {"Levels 2"}, {}},
        {"a delete before the first use", {levels, onCurrent("delete"), levels, selectLayer("Levels 1"),
                                           selectLayer("Levels 2")},
         {runtimeLevels(), runtimeCommand("layers.delete"), runtimeLevels(), runtimeSelect(), runtimeSelect()},
         {"Levels 1", "Levels 2"}, {}},
        {"a disabled delete does not block", {levels, disabled(onCurrent("delete")), levels, selectLayer("Levels 1"),
                                              selectLayer("Levels 2")},
         {runtimeLevels(), runtimeCommand("layers.delete"), runtimeLevels(), runtimeSelect(), runtimeSelect()},
         {"Levels 1", "Levels 2"}, {"Levels 1", "Levels 2"}},
        {"a step that did not translate before the use", {levels, bare("fill"), selectLayer("Levels 1")},
         {runtimeLevels(), runtimeSkipped(), runtimeSelect()}, {"Levels 1"}, {}},
        {"a play step before the use", {levels, bare("play"), selectLayer("Levels 1")},
         {runtimeLevels(), runtimeCommand("x"), runtimeSelect()}, {"Levels 1"}, {}},
        {"renamed after its make", {levels, rename("Mine"), selectLayer("Levels 1")},
         {runtimeLevels(), runtimeCommand("layers.rename"), runtimeSelect()}, {"Levels 1"}, {}},
        {"layer via copy of the background", {bare("copyToLayer"), selectLayer("Layer 1")},
         {runtimeCommand("layers.viaCopy"), runtimeSelect()}, {"Layer 1"}, {"Layer 1"}},
        {"a new pixel layer counts as an unknown slot", {make("Lyr "), selectLayer("Layer 1")},
         {runtimeCommand("layers.new"), runtimeSelect()}, {"Layer 1"}, {}},
        {"duplicate of a layer selected by name",
         {selectLayer("Layer 1"), onCurrent("duplicate"), selectLayer("Layer 1 copy")},
         {runtimeSelect(), runtimeCommand("layers.duplicate"), runtimeSelect()}, {}, {"Layer 1 copy"}},
        {"duplicate of the first layer, whose root is unknown", {onCurrent("duplicate"), selectLayer("Layer 1 copy")},
         {runtimeCommand("layers.duplicate"), runtimeSelect()}, {}, {}},
        {"a bound copy name is no candidate",
         {selectLayer("Layer 1"), onCurrent("duplicate"), selectLayer("Layer 1 copy")},
         {runtimeSelect(), runtimeCommand("layers.duplicate"), runtimeSelect()}, {}, {}, {{1, "Layer 1 copy"}},
         {"Layer 1 copy"}},
        {"copy of the background by property", {selectBackground(), onCurrent("duplicate"),
                                                selectLayer("Background copy"), selectLayer("Hintergrund Kopie")},
         {runtimeSelect(), runtimeCommand("layers.duplicate"), runtimeSelect(), runtimeSelect()}, {},
         {"Background copy", "Hintergrund Kopie"}},
        {"group names never", {make("layerSection"), selectLayer("Group 1"), selectLayer("Gruppe 1")},
         {runtimeCommand("layers.group"), runtimeSelect(), runtimeSelect()}, {"Group 1", "Gruppe 1"}, {}},
        {"an assigned name is never returned", {levels, selectLayer("Levels 1"), rename("Levels 1")},
         {runtimeLevels(), runtimeSelect(), runtimeCommand("layers.rename")}, {"Levels 1"}, {}},
        {"fewer translated entries than steps", {levels, selectLayer("Levels 1")}, {runtimeLevels()}, {"Levels 1"},
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names::runtimeResolvableNames(actionOf(c.steps), c.translated, c.open, c.boundCopyNames, c.copyNameAt),
                  c.expected)
            << c.what;
}

TEST(ForeignRuntimeLayerNames, ARenameMakesThePendingProducerUnknown)
{
    const auto producers = Names::simulateProducers(
        actionOf({make("AdjL", "Lvls"), rename("Mine"), rename("Again")}),
        {runtimeLevels(), runtimeCommand("layers.rename"), runtimeCommand("layers.rename")}, {});
    ASSERT_EQ(producers.size(), 1u);
    EXPECT_EQ(producers[0].producer,
              Names::SimulatedProducer::adjustment("Lvls", AutomaticLayerNameRunLog::Naming::unknown));
}
