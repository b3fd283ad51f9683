#include "Core/History/HistoryStack.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

using namespace tavrin::core;
using namespace tavrin::core::testing;

namespace {

HistoryEntry step(const std::string& title) { return HistoryEntry::make(title); }

} // namespace

TEST(HistoryStack, NewStackCountsDistinctTilesAndNotSolids)
{
    DocumentState state = documentWithLayers(2, 2);
    state.pixels[state.layers.front().id].color->setEntry(TileCoord(5, 5), TileRef::solid({1, 0, 0, 1}));
    HistoryStack stack(state, "Open", 50);
    EXPECT_EQ(stack.tileBytes(), 2 * colourTileBytes) << "one tile object per layer, four places each";
    ASSERT_EQ(stack.entries().size(), 1u);
    EXPECT_EQ(stack.entries()[0].title, "Open");
    EXPECT_EQ(stack.entries()[0].symbol, std::optional<std::string>("photo"));
    EXPECT_EQ(stack.current(), 0u);
}

TEST(HistoryStack, TileSharedByLayersAndStatesCountsOnce)
{
    const auto shared = colourTile();
    DocumentState state = documentWithLayers(2, 1, shared);
    HistoryStack stack(state, "Open", 50);
    EXPECT_EQ(stack.tileBytes(), colourTileBytes) << "two layers, one tile object";
    EXPECT_EQ(stack.referenceCount(*shared), 2);

    DocumentState next = state;
    next.pixels.erase(next.layers.back().id);
    stack.push(next, step("Delete"));
    EXPECT_EQ(stack.tileBytes(), colourTileBytes) << "still held by both states";
    for (int i = 0; i < 5; ++i) stack.push(next, step("Again"));
    EXPECT_EQ(stack.tileBytes(), colourTileBytes);
}

TEST(HistoryStack, PushAfterUndoDropsRedoStatesAndTheirBytes)
{
    DocumentState state = documentWithLayers(1, 1);
    HistoryStack stack(state, "Open", 50);
    DocumentState a = state;
    setTile(a, TileCoord(1, 0), colourTile());
    stack.push(a, step("A"));
    DocumentState b = a;
    setTile(b, TileCoord(2, 0), colourTile());
    stack.push(b, step("B"));
    EXPECT_EQ(stack.tileBytes(), 3 * colourTileBytes);
    ASSERT_TRUE(stack.undo());
    ASSERT_TRUE(stack.undo());
    DocumentState c = state;
    setTile(c, TileCoord(3, 0), colourTile());
    stack.push(c, step("C"));
    ASSERT_EQ(stack.states().size(), 2u);
    EXPECT_EQ(stack.entries()[1].title, "C");
    EXPECT_EQ(stack.tileBytes(), 2 * colourTileBytes) << "the tiles only A and B held are gone";
}

TEST(HistoryStack, StepLimitKeepsOpeningPlusSteps)
{
    struct Case {
        std::int64_t maxSteps;
        int pushes;
        std::size_t states;
        bool openingKept;
    };
    for (const Case c : {Case{50, 50, 51, true}, Case{50, 51, 51, false}, Case{0, 1, 2, true}, Case{0, 5, 2, false},
                         Case{-3, 4, 2, false}}) {
        DocumentState state = documentWithLayers(1, 1);
        HistoryStack stack(state, "Open", c.maxSteps);
        for (int i = 0; i < c.pushes; ++i) {
            DocumentState next = state;
            setTile(next, TileCoord(i + 1, 0), colourTile());
            stack.push(next, step("Step " + std::to_string(i + 1)));
        }
        EXPECT_EQ(stack.states().size(), c.states) << c.maxSteps << " / " << c.pushes;
        EXPECT_EQ(stack.entries().size(), c.states);
        EXPECT_EQ(stack.entries().front().title == "Open", c.openingKept);
        EXPECT_EQ(stack.current(), c.states - 1);
        if (c.maxSteps == 50 && c.pushes == 51) {
            EXPECT_EQ(stack.entries().front().title, "Step 1");
        }
    }
}

TEST(HistoryStack, UndoRedoAndJumpBounds)
{
    DocumentState state = documentWithLayers(1, 1);
    HistoryStack stack(state, "Open", 50);
    EXPECT_FALSE(stack.undo());
    EXPECT_FALSE(stack.redo());
    stack.push(state, step("A"));
    stack.push(state, step("B"));
    EXPECT_FALSE(stack.jump(2)) << "the current index";
    EXPECT_FALSE(stack.jump(-1));
    EXPECT_FALSE(stack.jump(3));
    EXPECT_TRUE(stack.jump(0));
    EXPECT_EQ(stack.current(), 0u);
    EXPECT_TRUE(stack.redo());
    EXPECT_EQ(stack.current(), 1u);
}

TEST(HistoryStack, HoldpointsAreMirroredAndTheirSnapshotTilesCounted)
{
    DocumentState state = documentWithLayers(1, 1);
    HistoryStack stack(state, "Open", 50);
    DocumentState a = state;
    setTile(a, TileCoord(1, 0), colourTile());
    stack.push(a, step("A"));

    // The holdpoint's snapshot holds a tile no stored state holds.
    DocumentState withHoldpoint = a;
    setTile(withHoldpoint, TileCoord(2, 0), colourTile());
    withHoldpoint.addHoldpoint(std::string("One"));
    withHoldpoint.pixels = a.pixels;
    stack.mirrorHoldpoints(withHoldpoint);
    for (const DocumentState& s : stack.states()) ASSERT_EQ(s.holdpoints.size(), 1u);
    EXPECT_EQ(stack.tileBytes(), 3 * colourTileBytes);
    EXPECT_EQ(HistoryStack::holdpointSignature(stack.states()[0]), HistoryStack::holdpointSignature(withHoldpoint));

    DocumentState without = a;
    without.holdpoints.clear();
    without.currentHoldpointID.reset();
    stack.mirrorHoldpoints(without);
    EXPECT_EQ(stack.tileBytes(), 2 * colourTileBytes);
    EXPECT_EQ(HistoryStack::holdpointSignature(without), std::vector<std::string>{"\u2013"});
}

TEST(HistoryStack, QuickMaskClipAndSavedSelectionsAreNotCounted)
{
    DocumentState state = documentWithLayers(1, 0);
    TileGrid mask = TileGrid::mask(0);
    mask.setEntry(TileCoord(0, 0), TileRef::tile(maskTile()));
    state.quickMaskClip = Selection(mask, PixelRect(0, 0, 10, 10));
    state.savedSelections.push_back(SavedSelection(QUuid::createUuid(), "Saved", mask, PixelRect(0, 0, 10, 10)));
    HistoryStack stack(state, "Open", 50);
    EXPECT_EQ(stack.tileBytes(), 0);
    state.selection = Selection(mask, PixelRect(0, 0, 10, 10));
    stack.push(state, step("Select"));
    EXPECT_EQ(stack.tileBytes(), maskTileBytes);
}

TEST(HistoryStack, DropOperationsStopAtTheirBounds)
{
    DocumentState state = documentWithLayers(1, 1);
    HistoryStack stack(state, "Open", 50);
    stack.push(state, step("A"));
    stack.dropOldest();
    EXPECT_EQ(stack.states().size(), 2u) << "never below two states";
    stack.push(state, step("B"));
    stack.undo();
    stack.undo();
    stack.dropOldest();
    EXPECT_EQ(stack.states().size(), 3u) << "the current state is the first";
    stack.dropNewestRedo();
    stack.dropNewestRedo();
    stack.dropNewestRedo();
    EXPECT_EQ(stack.states().size(), 1u);
    EXPECT_EQ(stack.current(), 0u);
}

TEST(HistoryStack, ReplaceCurrentViewStateTouchesOnlyTheCurrentState)
{
    DocumentState state = documentWithLayers(2, 1);
    HistoryStack stack(state, "Open", 50);
    stack.push(state, step("A"));
    DocumentState view = state;
    view.setActiveLayer(view.layers.front().id);
    stack.replaceCurrentViewState(view);
    EXPECT_EQ(stack.states()[1].activeLayerID, view.layers.front().id);
    EXPECT_EQ(stack.states()[0].activeLayerID, state.activeLayerID);
    EXPECT_EQ(stack.tileBytes(), 2 * colourTileBytes);
}

TEST(DocumentValueSharing, CopySharesMapsAndOneTileChangeSharesTheRest)
{
    DocumentState state = documentWithLayers(3, 20);
    DocumentState copy = state;
    EXPECT_TRUE(copy.pixels.sharesStorage(state.pixels));
    const LayerID first = state.layers.front().id, second = state.layers[1].id;

    const auto fresh = colourTile();
    setTile(copy, TileCoord(7, 7), fresh);
    EXPECT_FALSE(copy.pixels.sharesStorage(state.pixels));
    const TileGrid& before = *state.pixels.at(first).color;
    const TileGrid& after = *copy.pixels.at(first).color;
    EXPECT_TRUE(copy.pixels.at(second).color->tiles().sharesStorage(state.pixels.at(second).color->tiles()));
    EXPECT_NE(before[TileCoord(7, 7)]->sharedTile(), fresh) << "the old value keeps its tile";
    EXPECT_EQ(after[TileCoord(7, 7)]->sharedTile(), fresh);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (x != 7 || y != 7) {
                EXPECT_TRUE(before[TileCoord(x, y)]->sameRef(*after[TileCoord(x, y)])) << x << "," << y;
            }
    EXPECT_EQ(after.tiles().size(), 400u);
}
