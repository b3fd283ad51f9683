#include "Core/Editing/EditContext.h"

#include "Core/Editing/EditTestSupport.h"

#include <gtest/gtest.h>

namespace tavrin::core {
namespace {

using namespace tests;

const PixelRect kLeft(0, 0, 20, 40);
const PixelRect kRight(20, 0, 20, 40);

struct SelectionDoc {
    DocumentState state = document({40, 40});
    RecordingContext ctx{state};
    void set(std::optional<TileGrid> mask, SelectionMode mode) { runSync(ctx->setSelection(std::move(mask), mode, state)); }
};

TEST(SetSelection, DeselectFillsTheLastSelection)
{
    SelectionDoc d;
    d.set(std::nullopt, SelectionMode::replace);
    EXPECT_FALSE(d.state.selection);
    EXPECT_FALSE(d.state.lastSelection);
    d.set(maskGrid(kLeft, 1), SelectionMode::replace);
    ASSERT_TRUE(d.state.selection);
    EXPECT_EQ(d.state.selection->bounds, kLeft);
    d.set(std::nullopt, SelectionMode::replace);
    EXPECT_FALSE(d.state.selection);
    ASSERT_TRUE(d.state.lastSelection);
    EXPECT_EQ(d.state.lastSelection->bounds, kLeft);
}

TEST(SetSelection, SubtractOrIntersectWithoutASelectionDoesNothing)
{
    SelectionDoc d;
    d.state.lastSelection = Selection(maskGrid(kRight, 1), kRight);
    for (SelectionMode mode : {SelectionMode::subtract, SelectionMode::intersect}) {
        d.set(maskGrid(kLeft, 1), mode);
        EXPECT_FALSE(d.state.selection);
        ASSERT_TRUE(d.state.lastSelection);
        EXPECT_EQ(d.state.lastSelection->bounds, kRight);
    }
}

TEST(SetSelection, CombinesWithExactBounds)
{
    SelectionDoc d;
    d.set(maskGrid(PixelRect(5, 5, 10, 10), 1), SelectionMode::add);  // add with none = replace
    EXPECT_EQ(d.state.selection->bounds, PixelRect(5, 5, 10, 10));
    d.set(maskGrid(PixelRect(20, 20, 3, 3), 0.5f), SelectionMode::add);
    EXPECT_EQ(d.state.selection->bounds, PixelRect(5, 5, 18, 18));
    EXPECT_FLOAT_EQ(d.state.selection->mask.value(21, 21), 0.5f);
    d.set(maskGrid(PixelRect(0, 0, 40, 10), 1), SelectionMode::subtract);
    EXPECT_EQ(d.state.selection->bounds, PixelRect(5, 10, 18, 13));
    d.set(maskGrid(PixelRect(0, 0, 10, 40), 1), SelectionMode::intersect);
    EXPECT_EQ(d.state.selection->bounds, PixelRect(5, 10, 5, 5));
    EXPECT_FALSE(d.state.lastSelection);
    // An intersection that leaves nothing deselects and keeps the last selection.
    d.set(maskGrid(PixelRect(30, 30, 5, 5), 1), SelectionMode::intersect);
    EXPECT_FALSE(d.state.selection);
    EXPECT_EQ(d.state.lastSelection->bounds, PixelRect(5, 10, 5, 5));
}

TEST(SetSelection, MaskOutsideTheCanvasDeselectsAndMaskBeyondItIsKeptWhole)
{
    SelectionDoc d;
    d.set(maskGrid(kLeft, 1), SelectionMode::replace);
    d.set(maskGrid(PixelRect(50, 50, 5, 5), 1), SelectionMode::replace);
    EXPECT_FALSE(d.state.selection);
    EXPECT_EQ(d.state.lastSelection->bounds, kLeft);

    d.set(maskGrid(PixelRect(30, -10, 30, 20), 1), SelectionMode::replace);
    ASSERT_TRUE(d.state.selection);
    EXPECT_EQ(d.state.selection->bounds, PixelRect(30, 0, 10, 10));
    EXPECT_FLOAT_EQ(d.state.selection->mask.value(55, -5), 1);
}

TEST(SetSelection, QuickMaskChangesOnlyTheClip)
{
    SelectionDoc d;
    d.state.isQuickMaskActive = true;
    d.state.selection = Selection(maskGrid(kRight, 1), kRight);
    d.set(maskGrid(kLeft, 1), SelectionMode::replace);
    ASSERT_TRUE(d.state.quickMaskClip);
    EXPECT_EQ(d.state.quickMaskClip->bounds, kLeft);
    EXPECT_EQ(d.state.selection->bounds, kRight);
    d.set(std::nullopt, SelectionMode::replace);
    EXPECT_FALSE(d.state.quickMaskClip);
    EXPECT_FALSE(d.state.lastSelection);
    EXPECT_EQ(d.state.selection->bounds, kRight);
}

} // namespace
} // namespace tavrin::core
