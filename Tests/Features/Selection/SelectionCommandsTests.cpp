// The basic selection commands: enabled tests, recording, announcements,
// menu placement and replay on a playing action's working copy.
#include "Features/Selection/Commands/SelectionCommands.h"

#include "Features/Selection/Editing/SelectionEditing.h"
#include "Features/Selection/Model/SelectionPayloads.h"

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
        {"selection.modify.border", "select/modify#main", 10},
        {"selection.modify.smooth", "select/modify#main", 20},
        {"selection.modify.expand", "select/modify#main", 30},
        {"selection.modify.contract", "select/modify#main", 40},
        {"selection.modify.feather", "select/modify#main", 50},
        {"selection.all", "select#basic", 10},
        {"selection.deselect", "select#basic", 20},
        {"selection.reselect", "select#basic", 30},
        {"selection.inverse", "select#basic", 40},
        {"selection.deselect", "context.canvas.selection#main", 10},
        {"selection.inverse", "context.canvas.selection#main", 20},
        {"selection.modify.feather", "context.canvas.selection#main", 30},
        {"selection.all", "context.canvas.default#main", 10},
        {"selection.colorRange", "select#subject", 20},
        {"selection.grow", "select#modify", 20},
        {"selection.similar", "select#modify", 30},
        {"selection.saveSelection", "select#save", 10},
        {"selection.loadSelection", "select#save", 20},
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


core::DocumentState replayRecorded(const core::DocumentState& state, const core::RecordedCommand& command,
                                   core::FeatureRegistry& registry, core::SettingsStore* settings = nullptr)
{
    core::DocumentState working = state;
    core::EditContext edit(working, {}, {}, {});
    core::ActionStepContext step(working, &edit, command.parameters, command.target, &registry, nullptr, settings,
                                 nullptr, nullptr, nullptr);
    core::runSync(registry.command(command.commandID)->replay(step));
    return step.state;
}

template <class Record>
core::RecordedCommand stepOf(const std::string& id, const Record& record)
{
    return core::RecordedCommand::encoding(id, 1, record, core::RecordedTarget::selection());
}

TEST(SelectionStepCommands, AreRecordableNeverEnabledAndInNoMenu)
{
    SelectionRig rig;
    const std::vector<std::string> recordable = rig.registry.recordableCommandIDs();
    for (const char* id : {"selection.fromShape", "selection.offset", "selection.wandClick", "selection.editTarget",
                           "selection.fromLayerMask", "selection.deleteSavedSelection"}) {
        EXPECT_NE(std::find(recordable.begin(), recordable.end(), id), recordable.end()) << id;
        EXPECT_FALSE(rig.enabled(id)) << id;
        for (const auto& placement : rig.registry.placements()) EXPECT_NE(placement.commandID, id);
    }
}

TEST(SelectionStepCommands, ShapeAndOffsetReplays)
{
    SelectionRig rig({1000, 600});
    RecordedShapeSelection rect{RecordedShapeSelection::Shape::rectangle, {{0.1, 0.1}, {0.2, 0.5}},
                                RecordedLengthFrame::fraction, false, SelectionModeOption::newSelection};
    core::DocumentState s = replayRecorded(rig.state(), stepOf("selection.fromShape", rect), rig.registry);
    ASSERT_TRUE(s.selection);
    EXPECT_EQ(s.selection->bounds, PixelRect(100, 60, 100, 240));
    s = replayRecorded(s, stepOf("selection.offset", RecordedSelectionOffset{12.5, -3.5, RecordedLengthFrame::pixels}),
                       rig.registry);
    EXPECT_EQ(s.selection->bounds, PixelRect(113, 56, 100, 240));
    // An absurd offset is limited to the coordinate bound: the selection leaves the canvas.
    s = replayRecorded(s, stepOf("selection.offset", RecordedSelectionOffset{1e300, 0, RecordedLengthFrame::pixels}),
                       rig.registry);
    EXPECT_FALSE(s.selection);

    rect.points[1].x = 0.1;
    try {
        replayRecorded(rig.state(), stepOf("selection.fromShape", rect), rig.registry);
        ADD_FAILURE() << "no error";
    } catch (const core::EditError& e) {
        EXPECT_NE(std::string(e.what()).find("no width or height"), std::string::npos) << e.what();
    }
    EXPECT_THROW(replayRecorded(rig.state(), core::RecordedCommand("selection.fromShape", core::RecordedTarget::selection()),
                                rig.registry),
                 core::EditError);
}

TEST(SelectionStepCommands, WandClicksOffTheCanvasChangeNothing)
{
    SelectionRig rig({1000, 600});
    RecordedWandClick click;
    click.x = 0.5;
    click.y = 0.25;
    click.frame = RecordedLengthFrame::fraction;
    click.tolerance = 300;
    core::DocumentState s = replayRecorded(rig.state(), stepOf("selection.wandClick", click), rig.registry);
    ASSERT_TRUE(s.selection); // one white layer: everything matches
    EXPECT_EQ(s.selection->bounds, PixelRect(0, 0, 1000, 600));
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{2500, 10}, {1000, 5}, {-0.5, 5}, {1e300, 1}}) {
        RecordedWandClick off = click;
        off.frame = RecordedLengthFrame::pixels;
        off.x = x;
        off.y = y;
        EXPECT_FALSE(replayRecorded(rig.state(), stepOf("selection.wandClick", off), rig.registry).selection) << x;
    }
    EXPECT_FALSE(SelectionEditing::liesOnCanvas({1000, 5}, {1000, 600}));
    EXPECT_TRUE(SelectionEditing::liesOnCanvas({999.9, 599.9}, {1000, 600}));
    EXPECT_EQ(SelectionEditing::wandFloodOptions({300, true, true, false, 1}).tolerance, 255.0f);
    EXPECT_EQ(SelectionEditing::wandFloodOptions({-5, true, true, false, 1}).tolerance, 0.0f);
}

TEST(SelectionStepCommands, EditTargetAndDeleteWorkOnTheStepState)
{
    SelectionRig rig;
    core::DocumentState state = rig.state();
    state.savedSelections.emplace_back(QUuid::createUuid(), "A", core::TileGrid::mask(1), PixelRect(0, 0, 1, 1));
    state.savedSelections.emplace_back(QUuid::createUuid(), "A", core::TileGrid::mask(1), PixelRect(0, 0, 2, 2));
    core::DocumentState s = replayRecorded(
        state,
        core::RecordedCommand::encoding("selection.deleteSavedSelection", 1, RecordedChannelName{"A"},
                                        core::RecordedTarget::document()),
        rig.registry);
    ASSERT_EQ(s.savedSelections.size(), 1u);
    EXPECT_EQ(s.savedSelections[0].bounds, PixelRect(0, 0, 1, 1));
    EXPECT_THROW(replayRecorded(state,
                                core::RecordedCommand::encoding("selection.editTarget", 1,
                                                                RecordedEditTarget{RecordedEditTarget::Kind::layerMask},
                                                                core::RecordedTarget::activeLayer()),
                                rig.registry),
                 core::EditError);
}

} // namespace
} // namespace tavrin::selection
