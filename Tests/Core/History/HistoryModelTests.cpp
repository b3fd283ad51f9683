#include "Core/History/DocumentModel.h"
#include "Core/History/HistoryModel.h"
#include "Core/History/HistoryStack.h"

#include <gtest/gtest.h>

using namespace tavrin::core;

namespace {

DocumentState blank() { return DocumentState(CanvasInfo{PixelSize{16, 16}, ColorProfile::sRGB(), 72}, {}, {}); }

struct Titles {
    bool canUndo, canRedo;
    std::optional<std::string> undo, redo;
};

Titles titlesOf(const HistoryModel& model)
{
    return {model.canUndo(), model.canRedo(), model.undoTitle(), model.redoTitle()};
}

} // namespace

TEST(HistoryModel, UndoAndRedoStateFollowTheCurrentIndex)
{
    HistoryModel model;
    Titles fresh = titlesOf(model);
    EXPECT_FALSE(fresh.canUndo);
    EXPECT_FALSE(fresh.canRedo);
    EXPECT_EQ(fresh.undo, std::nullopt);
    EXPECT_EQ(fresh.redo, std::nullopt);

    model.setEntries({HistoryEntry::make("Open", "photo"), HistoryEntry::make("Fill")});
    model.setCurrentIndex(1);
    Titles atEnd = titlesOf(model);
    EXPECT_TRUE(atEnd.canUndo);
    EXPECT_FALSE(atEnd.canRedo);
    EXPECT_EQ(atEnd.undo, "Fill");
    EXPECT_EQ(atEnd.redo, std::nullopt);

    model.setCurrentIndex(0);
    Titles afterUndo = titlesOf(model);
    EXPECT_FALSE(afterUndo.canUndo);
    EXPECT_TRUE(afterUndo.canRedo);
    EXPECT_EQ(afterUndo.undo, std::nullopt);
    EXPECT_EQ(afterUndo.redo, "Fill");

    // An index the session never produces answers no titles rather than crash.
    model.setCurrentIndex(7);
    EXPECT_EQ(model.undoTitle(), std::nullopt);
    EXPECT_EQ(model.redoTitle(), std::nullopt);
}

TEST(HistoryModel, AssigningTheSameEntriesNotifiesNothing)
{
    HistoryModel model;
    const std::vector<HistoryEntry> entries = {HistoryEntry::make("Open"), HistoryEntry::make("Crop")};
    model.setEntries(entries);
    int notified = 0;
    auto a = model.entriesProperty().observe([&] { ++notified; });
    auto b = model.currentIndexProperty().observe([&] { ++notified; });
    model.setEntries(entries);
    model.setCurrentIndex(0);
    EXPECT_EQ(notified, 0);
}

TEST(HistoryModel, HoldpointDisplayNames)
{
    struct Case {
        std::optional<std::string> name;
        std::string shown;
    };
    const Case cases[] = {{std::nullopt, "Snapshot 3"}, {"", "Snapshot 3"}, {"  ", "  "}, {"Sky", "Sky"}};
    for (const Case& c : cases)
        EXPECT_EQ((HoldpointSummary{QUuid::createUuid(), c.name, 3}).displayName(), c.shown);
}

TEST(HistoryModel, RowsFollowUndoRedoAndJumpsWithHoldpointSummaries)
{
    HistoryStack stack(blank(), "Open", 50);
    DocumentModel document(stack.states()[0]);
    HistoryModel& history = document.history();
    history.sync(stack);

    int entryChanges = 0, indexChanges = 0;
    auto a = history.entriesProperty().observe([&] { ++entryChanges; });
    auto b = history.currentIndexProperty().observe([&] { ++indexChanges; });

    DocumentState state = stack.states()[0];
    for (const char* title : {"Fill", "Stroke", "Crop"}) {
        const DocumentState previous = state;
        state.guides.push_back(Guide(QUuid::createUuid(), GuideAxis::horizontal, 1));
        if (std::string(title) == "Stroke") state.addHoldpoint("Half way");
        stack.push(state, HistoryEntry::make(title));
        document.apply(state, previous);
        history.sync(stack);
    }
    EXPECT_EQ(entryChanges, 3);
    EXPECT_EQ(indexChanges, 3);
    ASSERT_EQ(history.entries().size(), 4u);
    EXPECT_EQ(history.entries()[2].title, "Stroke");
    ASSERT_EQ(history.holdpoints().size(), 1u);
    EXPECT_EQ(history.holdpoints()[0].displayName(), "Half way");

    // Undo moves only the index.
    document.apply(*stack.undo(), document.state());
    history.sync(stack);
    EXPECT_EQ(history.currentIndex(), 2);
    EXPECT_EQ(history.redoTitle(), "Crop");
    EXPECT_EQ(entryChanges, 3);
    EXPECT_EQ(indexChanges, 4);

    document.apply(*stack.jump(0), document.state());
    history.sync(stack);
    EXPECT_EQ(history.currentIndex(), 0);
    EXPECT_FALSE(history.canUndo());
    // The holdpoint lives outside the undo timeline and stays listed.
    EXPECT_EQ(history.holdpoints().size(), 1u);

    document.apply(*stack.redo(), document.state());
    history.sync(stack);
    EXPECT_EQ(history.currentIndex(), 1);
    EXPECT_EQ(history.undoTitle(), "Fill");

    // A new step drops the redo branch.
    DocumentState branch = document.state();
    branch.guides.clear();
    stack.push(branch, HistoryEntry::make("Clear Guides"));
    history.sync(stack);
    ASSERT_EQ(history.entries().size(), 3u);
    EXPECT_EQ(history.entries().back().title, "Clear Guides");
    EXPECT_FALSE(history.canRedo());
}
