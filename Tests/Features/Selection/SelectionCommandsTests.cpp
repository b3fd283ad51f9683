// The basic selection commands: enabled tests, recording, announcements,
// menu placement and replay on a playing action's working copy.
#include "Features/Selection/Commands/SelectionCommands.h"

#include "SelectionRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::selection {
namespace {

using core::PixelRect;
using testing::SelectionRig;

const std::vector<std::string> basicIDs = {"selection.all", "selection.deselect", "selection.reselect",
                                           "selection.inverse"};

TEST(SelectionCommands, AreRecordableAndDisabledWithoutADocument)
{
    SelectionRig rig;
    const std::vector<std::string> recordable = rig.registry.recordableCommandIDs();
    rig.context.session = nullptr;
    for (const std::string& id : basicIDs) {
        EXPECT_NE(std::find(recordable.begin(), recordable.end(), id), recordable.end()) << id;
        EXPECT_FALSE(rig.enabled(id)) << id;
        rig.run(id); // runs nothing and fails nothing
    }
    EXPECT_EQ(rig.registry.commandID("selectAll:"), "selection.all");
}

TEST(SelectionCommands, EnabledTestsFollowTheSelectionAndTheLastSelection)
{
    struct Case {
        const char* setup;
        bool all, deselect, reselect, inverse;
    };
    const Case cases[] = {
        {"none", true, false, false, false},
        {"selected", true, true, false, true},
        {"deselected", true, false, true, false},
    };
    for (const Case& c : cases) {
        SelectionRig rig;
        if (std::string(c.setup) != "none") rig.select(PixelRect(10, 10, 30, 30));
        if (std::string(c.setup) == "deselected") rig.run("selection.deselect");
        EXPECT_EQ(rig.enabled("selection.all"), c.all) << c.setup;
        EXPECT_EQ(rig.enabled("selection.deselect"), c.deselect) << c.setup;
        EXPECT_EQ(rig.enabled("selection.reselect"), c.reselect) << c.setup;
        EXPECT_EQ(rig.enabled("selection.inverse"), c.inverse) << c.setup;
    }
}

TEST(SelectionCommands, RecordAParameterlessStepOnTheSelectionAndAnnounce)
{
    SelectionRig rig;
    rig.run("selection.all");
    const auto& entry = rig.lastEntry();
    ASSERT_TRUE(entry.command);
    EXPECT_EQ(entry.command->commandID, "selection.all");
    EXPECT_FALSE(entry.command->parameters);
    EXPECT_EQ(entry.command->target, core::RecordedTarget::selection());
    rig.run("selection.deselect");
    EXPECT_EQ(rig.lastEntry().command->commandID, "selection.deselect");
    EXPECT_EQ(rig.context.announcements,
              (std::vector<std::string>{"Selection: 200 × 100 pixels at 0, 0", "No selection"}));
}

TEST(SelectionCommands, ACommandThatChangesNothingLeavesNoRecordingBehind)
{
    SelectionRig rig;
    rig.run("selection.all");
    const std::size_t entries = rig.entryCount();
    rig.run("selection.all");
    EXPECT_EQ(rig.entryCount(), entries);
    EXPECT_EQ(rig.context.announcements.size(), 1u);
    rig.select(PixelRect(5, 5, 10, 10));
    EXPECT_FALSE(rig.lastEntry().command);
}

TEST(SelectionCommands, MenuPlacements)
{
    SelectionRig rig;
    struct Placement {
        std::string command, section;
        std::int64_t order;
    };
    const Placement expected[] = {
        {"selection.all", "select#basic", 10},
        {"selection.deselect", "select#basic", 20},
        {"selection.reselect", "select#basic", 30},
        {"selection.inverse", "select#basic", 40},
        {"selection.deselect", "context.canvas.selection#main", 10},
        {"selection.inverse", "context.canvas.selection#main", 20},
        {"selection.all", "context.canvas.default#main", 10},
    };
    const auto& items = rig.registry.placements();
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].commandID, expected[i].command) << i;
        EXPECT_EQ(items[i].section.rawValue, expected[i].section) << i;
        EXPECT_EQ(items[i].order, expected[i].order) << i;
    }
    const core::CommandDescriptor* reselect = rig.registry.command("selection.reselect");
    ASSERT_TRUE(reselect && reselect->shortcut);
    EXPECT_EQ(reselect->shortcut->description(), "shift+cmd+d");
}

core::DocumentState replayStep(const core::DocumentState& state, const std::string& id, core::FeatureRegistry& registry)
{
    core::DocumentState working = state;
    core::EditContext edit(working, {}, {}, {});
    core::ActionStepContext step(working, &edit, std::nullopt, core::RecordedTarget::selection(), &registry, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
    core::runSync(registry.command(id)->replay(step));
    return step.state;
}

TEST(SelectionCommands, ReplaysChangeTheWorkingCopy)
{
    SelectionRig rig;
    core::DocumentState s = replayStep(rig.state(), "selection.all", rig.registry);
    ASSERT_TRUE(s.selection);
    EXPECT_EQ(s.selection->bounds, PixelRect(0, 0, 200, 100));
    s = replayStep(s, "selection.inverse", rig.registry);
    EXPECT_FALSE(s.selection);
    s = replayStep(s, "selection.reselect", rig.registry);
    ASSERT_TRUE(s.selection);
    s = replayStep(s, "selection.deselect", rig.registry);
    EXPECT_FALSE(s.selection);
    EXPECT_TRUE(s.lastSelection);
    EXPECT_FALSE(rig.state().selection); // the document itself is untouched
}

} // namespace
} // namespace tavrin::selection
