#include "Core/Actions/ForeignCopyNames.h"
#include "ForeignStepBuilders.h"

#include <gtest/gtest.h>

using namespace tavrin::core;
using namespace tavrin::core::foreignsteps;

TEST(ForeignCopyNames, BindsACopyNameOnlyWhenItsCopyIsUnambiguous)
{
    const ForeignStep duplicateLayer1 = onNamed("duplicate", "Layer 1");
    struct Case {
        const char* what;
        std::vector<ForeignStep> steps;
        std::map<int, std::string> expected;
    };
    const std::vector<Case> cases{
        {"no copying step", {selectLayer("Layer 1"), selectLayer("Layer 1 copy")}, {}},
        {"a disabled duplicate", {disabled(duplicateLayer1), selectLayer("Layer 1 copy")}, {}},
        {"English copy name", {make("Lyr "), bare("fill"), duplicateLayer1, bare("fill"), selectLayer("Layer 1 copy")},
         {{2, "Layer 1 copy"}}},
        {"German copy name",
         {make("Lyr "), bare("fill"), duplicateLayer1, bare("fill"), selectLayer("Layer 1 Kopie")},
         {{2, "Layer 1 Kopie"}}},
        {"name mentioned before the copy", {selectLayer("Layer 1 copy"), duplicateLayer1, selectLayer("Layer 1 copy")},
         {}},
        {"source from the select just before", {selectLayer("Layer 1"), onCurrent("duplicate"),
                                                selectLayer("Layer 1 copy")},
         {{1, "Layer 1 copy"}}},
        {"a disabled step between select and duplicate",
         {selectLayer("Layer 1"), disabled(bare("fill")), onCurrent("duplicate"), selectLayer("Layer 1 copy")},
         {{2, "Layer 1 copy"}}},
        {"an enabled step between select and duplicate",
         {selectLayer("Layer 1"), bare("fill"), onCurrent("duplicate"), selectLayer("Layer 1 copy")}, {}},
        {"the copy names itself",
         {withReference("duplicate", ForeignReference("Lyr ", Form::named("Layer 1")),
                        {{"Nm  ", ForeignValue::text("Mine")}}),
          selectLayer("Layer 1 copy")},
         {}},
        {"some step assigns the candidate", {duplicateLayer1, rename("Layer 1 copy"), selectLayer("Layer 1 copy")}, {}},
        {"two duplicates of the same layer", {duplicateLayer1, duplicateLayer1, selectLayer("Layer 1 copy")}, {}},
        {"the reference between two duplicates",
         {duplicateLayer1, selectLayer("Layer 1 copy"), duplicateLayer1}, {{0, "Layer 1 copy"}}},
        {"both languages referred to", {duplicateLayer1, selectLayer("Layer 1 copy"), selectLayer("Layer 1 Kopie")},
         {}},
        {"copy of a channel", {withReference("duplicate", ForeignReference("Chnl", Form::named("Layer 1"))),
                               selectLayer("Layer 1 copy")},
         {}},
        {"copy without target class", {bare("duplicate"), selectLayer("Layer 1 copy")}, {}},
        {"disabled steps before shift the index",
         {disabled(bare("fill")), disabled(bare("fill")), duplicateLayer1, selectLayer("Layer 1 copy")},
         {{2, "Layer 1 copy"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ForeignCopyNames::bindings(actionOf(c.steps)), c.expected) << c.what;
}

TEST(ForeignCopyNames, ACopyWithoutTargetClassTakesItsSourceFromTheSelect)
{
    const auto bindings = ForeignCopyNames::bindings(
        actionOf({selectLayer("Shadow "), bare("copyToLayer"), selectLayer("Shadow  copy")}));
    EXPECT_EQ(bindings, (std::map<int, std::string>{{1, "Shadow  copy"}}));
}
