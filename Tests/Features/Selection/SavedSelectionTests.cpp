// Saved selections: default names, name cleaning, combining into an entry,
// and the replay forms that find the last entry of a name.
#include "Features/Selection/Editing/SavedSelectionEditing.h"

#include "SelectionRig.h"

#include "Core/Imaging/MaskOps.h"

#include <gtest/gtest.h>

namespace tavrin::selection {
namespace {

using core::PixelRect;
using testing::SelectionRig;

core::SavedSelection savedEntry(const std::string& name, const PixelRect& rect)
{
    core::MaskBuffer ones{rect, std::vector<float>(std::size_t(rect.width * rect.height), 1.0f)};
    return core::SavedSelection(QUuid::createUuid(), name, core::TileGrid::mask(0).writing(ones), rect);
}

TEST(SavedSelections, DefaultNameCountsFromTheNumberOfEntries)
{
    struct Case {
        std::vector<std::string> names;
        const char* expected;
    };
    const Case cases[] = {{{}, "Selection 1"},
                          {{"Selection 1", "Selection 3"}, "Selection 4"},
                          {{"Selection 2"}, "Selection 3"},
                          {{"Selection 3", "x"}, "Selection 4"}};
    SelectionRig rig;
    for (const Case& c : cases) {
        core::DocumentState state = rig.state();
        for (const std::string& n : c.names) state.savedSelections.push_back(savedEntry(n, PixelRect(0, 0, 1, 1)));
        EXPECT_EQ(SavedSelectionEditing::defaultName(state), c.expected);
    }
}

TEST(SavedSelections, SavingCleansTheNameAndNeedsASelection)
{
    SelectionRig rig;
    EXPECT_FALSE(core::runSync(SavedSelectionEditing::save("A", std::nullopt, core::SelectionMode::replace,
                                                           *rig.session)));
    rig.select(PixelRect(10, 10, 20, 20));
    const std::size_t entries = rig.entryCount();
    EXPECT_TRUE(core::runSync(SavedSelectionEditing::save("   ", std::nullopt, core::SelectionMode::replace,
                                                          *rig.session)));
    EXPECT_TRUE(core::runSync(SavedSelectionEditing::save(std::string(300, 'n'), std::nullopt,
                                                          core::SelectionMode::replace, *rig.session)));
    ASSERT_EQ(rig.state().savedSelections.size(), 2u);
    EXPECT_EQ(rig.state().savedSelections[0].name, "Selection 1");
    EXPECT_EQ(rig.state().savedSelections[0].bounds, PixelRect(10, 10, 20, 20));
    EXPECT_EQ(rig.state().savedSelections[1].name.size(), 255u);
    EXPECT_EQ(rig.entryCount(), entries + 2);
    EXPECT_EQ(rig.lastEntry().title, "Save Selection");
}

TEST(SavedSelections, SubtractingEverythingLeavesAnEmptyEntryUnderItsName)
{
    SelectionRig rig;
    rig.select(PixelRect(10, 10, 20, 20));
    core::runSync(SavedSelectionEditing::save("Kept", std::nullopt, core::SelectionMode::replace, *rig.session));
    const QUuid id = rig.state().savedSelections[0].id;
    rig.select(PixelRect(0, 0, 100, 100));
    EXPECT_TRUE(core::runSync(SavedSelectionEditing::save("Other", id, core::SelectionMode::subtract, *rig.session)));
    ASSERT_EQ(rig.state().savedSelections.size(), 1u);
    EXPECT_EQ(rig.state().savedSelections[0].name, "Kept");
    EXPECT_EQ(rig.state().savedSelections[0].bounds, PixelRect(0, 0, 0, 0));
    EXPECT_FALSE(core::runSync(
        SavedSelectionEditing::save("x", QUuid::createUuid(), core::SelectionMode::add, *rig.session)));
}

TEST(SavedSelections, LoadRenameAndDelete)
{
    SelectionRig rig;
    rig.select(PixelRect(10, 10, 20, 20));
    core::runSync(SavedSelectionEditing::save("A", std::nullopt, core::SelectionMode::replace, *rig.session));
    const QUuid id = rig.state().savedSelections[0].id;
    core::runSync(SelectionEditing::deselect(*rig.session));
    EXPECT_EQ(core::runSync(SavedSelectionEditing::load(id, core::SelectionMode::replace, *rig.session)),
              SelectionChange::changed(PixelRect(10, 10, 20, 20)));
    EXPECT_EQ(core::runSync(SavedSelectionEditing::load(QUuid::createUuid(), core::SelectionMode::add, *rig.session)),
              SelectionChange::unchanged());
    EXPECT_FALSE(core::runSync(SavedSelectionEditing::rename(id, " A ", *rig.session)));
    EXPECT_TRUE(core::runSync(SavedSelectionEditing::rename(id, "B", *rig.session)));
    EXPECT_EQ(rig.lastEntry().title, "Rename Channel");
    EXPECT_TRUE(core::runSync(SavedSelectionEditing::remove(id, *rig.session)));
    EXPECT_TRUE(rig.state().savedSelections.empty());
    EXPECT_FALSE(core::runSync(SavedSelectionEditing::remove(id, *rig.session)));
}

TEST(SavedSelections, ReplaysUseTheLaterOfTwoEntriesOfOneName)
{
    SelectionRig rig;
    core::DocumentState state = rig.state();
    state.savedSelections = {savedEntry("A", PixelRect(0, 0, 10, 10)), savedEntry("A", PixelRect(50, 50, 10, 10)),
                             savedEntry("a", PixelRect(5, 5, 5, 5))};
    core::EditContext edit(state, {}, {}, {});
    core::runSync(SavedSelectionEditing::applyLoad("A", core::SelectionMode::replace, state, edit));
    ASSERT_TRUE(state.selection);
    EXPECT_EQ(state.selection->bounds, PixelRect(50, 50, 10, 10));
    EXPECT_THROW(core::runSync(SavedSelectionEditing::applyLoad("b", core::SelectionMode::replace, state, edit)),
                 core::EditError);
    SavedSelectionEditing::applyDelete("A", state);
    ASSERT_EQ(state.savedSelections.size(), 2u);
    EXPECT_EQ(state.savedSelections[0].bounds, PixelRect(0, 0, 10, 10));
    EXPECT_THROW(core::runSync(SavedSelectionEditing::applySave("Z", true, core::SelectionMode::add, state, edit)),
                 core::EditError);
    state.selection.reset();
    EXPECT_THROW(core::runSync(SavedSelectionEditing::applySave("A", false, core::SelectionMode::add, state, edit)),
                 core::EditError);
}

} // namespace
} // namespace tavrin::selection
