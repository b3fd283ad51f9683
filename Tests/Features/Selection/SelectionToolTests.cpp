// The selection tool base: click or drag inside the selection, the move it
// commits, the arrow-key nudge and its merging, the inside test and the
// order of edits.
#include "Features/Selection/Tools/MagicWandTool.h"
#include "Features/Selection/Tools/MarqueeTool.h"
#include "Features/Selection/Tools/SelectionCursors.h"
#include "Features/Selection/Tools/SelectionMoveDrag.h"

#include "SelectionToolRig.h"

#include <gtest/gtest.h>

namespace tavrin::selection {
namespace {

namespace Modifier = core::Modifier;
using core::PixelRect;
using core::PointF;
using testing::SelectionToolRig;

std::unique_ptr<SelectionTool> rectangleTool()
{
    return std::make_unique<MarqueeTool>(MarqueeTool::Shape::rectangle);
}

TEST(SelectionToolBase, ReleaseInsideTheSelectionIsAClickBelowThreeViewPointsAndAMoveFromThem)
{
    struct Case {
        double zoom;
        double travel; // document pixels, to the right
        bool moves;
    };
    const Case cases[] = {{1, 2.9, false}, {1, 3.0, true}, {4, 0.7, false}, {4, 0.75, true}, {0.5, 5.9, false}};
    for (const Case& c : cases) {
        SelectionToolRig rig(rectangleTool());
        rig.setZoom(c.zoom);
        rig.doc.select(PixelRect(20, 20, 40, 30));
        rig.drag({30, 30}, {30 + c.travel, 30});
        rig.settle();
        const std::string last = rig.titles().back();
        if (c.moves) {
            EXPECT_EQ(last, "Move Selection") << c.zoom << " " << c.travel;
            ASSERT_TRUE(rig.doc.bounds()) << c.zoom;
        } else {
            EXPECT_EQ(last, "Deselect") << c.zoom << " " << c.travel;
            EXPECT_FALSE(rig.doc.bounds());
        }
    }
}

TEST(SelectionToolBase, MoveCommitsTheRawOffsetRoundedHalfAwayFromZero)
{
    SelectionToolRig rig(rectangleTool());
    rig.doc.select(PixelRect(20, 20, 40, 30));
    rig.drag({30, 30}, {32.5, 27.5});
    rig.settle();
    EXPECT_EQ(rig.titles().back(), "Move Selection");
    EXPECT_EQ(rig.doc.bounds(), PixelRect(23, 17, 40, 30));
    ASSERT_FALSE(rig.context.announcements.empty());
    EXPECT_EQ(rig.context.announcements.back(), SelectionAnnouncer::text(PixelRect(23, 17, 40, 30)));
}

TEST(SelectionToolBase, PressesThatDrawANewShapeInsteadOfMovingTheSelection)
{
    struct Case {
        const char* name;
        core::ModifierFlags modifiers;
        SelectionModeOption optionsMode;
    };
    const Case cases[] = {{"shift", Modifier::shift | Modifier::control, SelectionModeOption::newSelection},
                          {"alt", Modifier::option | Modifier::control, SelectionModeOption::newSelection},
                          {"options add", Modifier::control, SelectionModeOption::add},
                          {"options intersect", Modifier::control, SelectionModeOption::intersect}};
    for (const Case& c : cases) {
        SelectionToolRig rig(rectangleTool());
        MarqueeOptions options;
        options.mode = c.optionsMode;
        rig.doc.settings.set(SelectionSettings::marquee, options);
        rig.doc.select(PixelRect(20, 20, 40, 30));
        rig.tool->pointerDown(SelectionToolRig::at({30, 30}, c.modifiers), rig.context);
        EXPECT_FALSE(rig.tool->moveDrag()) << c.name;
        EXPECT_TRUE(rig.tool->isShaping()) << c.name;
        rig.tool->cancel(rig.context);
    }
}

TEST(SelectionToolBase, InsideTestReadsThePixelUnderThePointRoundedDown)
{
    SelectionToolRig rig(rectangleTool());
    core::MaskBuffer buffer{PixelRect(10, 10, 2, 1), {0.5f, 0.49f}};
    const core::TileGrid mask = core::TileGrid::mask(0).writing(buffer);
    rig.doc.edit([mask](core::DocumentState& s, core::EditContext& e) -> core::Task<void> {
        co_await e.setSelection(mask, core::SelectionMode::replace, s);
    });
    ASSERT_TRUE(rig.doc.bounds());
    struct Case {
        PointF at;
        bool inside;
    };
    const Case cases[] = {{{10.0, 10.5}, true}, {{10.99, 10.99}, true}, {{11.0, 10.5}, false},
                          {{9.99, 10.5}, false}, {{10.5, 9.999}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(rig.tool->isInsideSelection(c.at, rig.context), c.inside) << c.at.x << "," << c.at.y;
}

TEST(SelectionToolBase, ArrowKeysNudgeTheSelectionAndLeaveChordsAlone)
{
    struct Case {
        std::uint16_t key;
        core::ModifierFlags modifiers;
        bool used;
        PixelRect after;
    };
    const Case cases[] = {
        {SelectionKeys::right, 0, true, PixelRect(21, 20, 10, 10)},
        {SelectionKeys::left, 0, true, PixelRect(19, 20, 10, 10)},
        {SelectionKeys::down, 0, true, PixelRect(20, 21, 10, 10)},
        {SelectionKeys::up, Modifier::shift, true, PixelRect(20, 10, 10, 10)},
        {SelectionKeys::left, Modifier::command, false, PixelRect(20, 20, 10, 10)},
        {SelectionKeys::left, Modifier::option, false, PixelRect(20, 20, 10, 10)},
        {SelectionKeys::left, Modifier::control, false, PixelRect(20, 20, 10, 10)},
        {38 /* a */, 0, false, PixelRect(20, 20, 10, 10)},
    };
    for (const Case& c : cases) {
        SelectionToolRig rig(rectangleTool());
        rig.doc.select(PixelRect(20, 20, 10, 10));
        EXPECT_EQ(rig.key(c.key, c.modifiers), c.used) << c.key;
        rig.settle();
        EXPECT_EQ(rig.doc.bounds(), c.after) << c.key;
        if (c.used) {
            EXPECT_EQ(rig.titles().back(), "Move Selection");
        }
    }
}

TEST(SelectionToolBase, ArrowKeysWithoutASelectionAreNotUsed)
{
    SelectionToolRig rig(rectangleTool());
    EXPECT_FALSE(rig.key(SelectionKeys::right));
    EXPECT_FALSE(rig.tool->hasPendingEdit());
}

TEST(SelectionToolBase, RightsQueuedBehindARunningEditBecomeOneStep)
{
    SelectionToolRig rig(rectangleTool());
    rig.doc.select(PixelRect(20, 20, 10, 10));
    const std::size_t before = rig.doc.entryCount();
    // A slow edit first: the nudge waits behind it and gathers the keys.
    rig.tool->run(rig.context, []() -> core::Task<SelectionChange> {
        QTest::qWait(50);
        co_return SelectionChange::unchanged();
    });
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(rig.key(SelectionKeys::right));
    EXPECT_EQ(rig.tool->queuedNudge(), (std::pair<std::int64_t, std::int64_t>(5, 0)));
    rig.settle();
    EXPECT_EQ(rig.doc.entryCount(), before + 1);
    EXPECT_EQ(rig.doc.bounds(), PixelRect(25, 20, 10, 10));
    // A key after the edit took the queue starts the next one.
    EXPECT_TRUE(rig.key(SelectionKeys::right));
    rig.settle();
    EXPECT_EQ(rig.doc.entryCount(), before + 2);
}

TEST(SelectionToolBase, EditsRunInTheOrderStartedAndFailuresAreReported)
{
    SelectionToolRig rig(rectangleTool());
    std::vector<int> order;
    rig.tool->run(rig.context, [&order]() -> core::Task<SelectionChange> {
        QTest::qWait(30);
        order.push_back(1);
        co_return SelectionChange::unchanged();
    });
    rig.tool->run(rig.context, [&order]() -> core::Task<SelectionChange> {
        order.push_back(2);
        throw core::EditError::unsupported("nothing");
        co_return SelectionChange::unchanged();
    });
    rig.tool->run(rig.context, [&order]() -> core::Task<SelectionChange> {
        order.push_back(3);
        throw core::CancellationError();
        co_return SelectionChange::unchanged();
    });
    rig.settle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rig.context.reports.size(), 1u);
}

TEST(SelectionToolBase, EscapeWithoutAShapeDropsTheWaitingEditSilently)
{
    SelectionToolRig rig(rectangleTool());
    rig.doc.select(PixelRect(20, 20, 10, 10));
    rig.tool->run(rig.context, []() -> core::Task<SelectionChange> {
        QTest::qWait(30);
        co_return SelectionChange::unchanged();
    });
    EXPECT_TRUE(rig.key(SelectionKeys::right));
    rig.tool->cancel(rig.context);
    rig.settle();
    EXPECT_EQ(rig.doc.bounds(), PixelRect(20, 20, 10, 10));
    EXPECT_TRUE(rig.context.reports.empty());
    EXPECT_FALSE(rig.tool->queuedNudge());
}

TEST(SelectionToolBase, ModeFromModifiersAndCursorFollowsThemAtOnce)
{
    SelectionToolRig rig(std::make_unique<MagicWandTool>());
    struct Case {
        core::ModifierFlags modifiers;
        SelectionModeOption mode;
    };
    const Case cases[] = {{0, SelectionModeOption::newSelection},
                          {Modifier::shift, SelectionModeOption::add},
                          {Modifier::option, SelectionModeOption::subtract},
                          {Modifier::shift | Modifier::option, SelectionModeOption::intersect},
                          {Modifier::command | Modifier::control, SelectionModeOption::newSelection}};
    for (const Case& c : cases) {
        EXPECT_EQ(rig.tool->effectiveMode(c.modifiers, rig.context), c.mode);
        rig.tool->flagsChanged(c.modifiers, rig.context);
        EXPECT_EQ(rig.tool->cursor(rig.context).pixmap().cacheKey(),
                  SelectionCursors::cursor(c.mode).pixmap().cacheKey());
    }
    EXPECT_EQ(&SelectionCursors::cursor(SelectionModeOption::add), &SelectionCursors::cursor(SelectionModeOption::add));
    EXPECT_EQ(SelectionCursors::cursor(SelectionModeOption::add).hotSpot(), QPoint(8, 8));
}

TEST(SelectionToolBase, HoverOverTheSelectionShowsTheArrowUnlessAltIsHeld)
{
    SelectionToolRig rig(rectangleTool());
    rig.doc.select(PixelRect(20, 20, 10, 10));
    rig.tool->pointerMoved(SelectionToolRig::at({25, 25}), rig.context);
    EXPECT_TRUE(rig.tool->isHoveringSelection());
    EXPECT_EQ(rig.tool->cursor(rig.context).shape(), Qt::ArrowCursor);
    rig.tool->pointerMoved(SelectionToolRig::at({25, 25}, Modifier::option), rig.context);
    EXPECT_FALSE(rig.tool->isHoveringSelection());
    EXPECT_EQ(rig.tool->cursor(rig.context).pixmap().cacheKey(),
              SelectionCursors::cursor(SelectionModeOption::subtract).pixmap().cacheKey());
}

TEST(SelectionMoveDrag, LargeDocumentsTraceAtTheCappedScale)
{
    EXPECT_DOUBLE_EQ(SelectionMoveDrag::outlineScale({10000, 3000}), 0.4096);
    EXPECT_DOUBLE_EQ(SelectionMoveDrag::outlineScale({4096, 100}), 1);
    EXPECT_DOUBLE_EQ(SelectionMoveDrag::outlineScale({0, 0}), 1);
}

TEST(SelectionMoveDrag, PreviewShowsTheTracedOutlineMovedByTheCommittedOffset)
{
    SelectionToolRig rig(rectangleTool());
    rig.doc.select(PixelRect(20, 20, 40, 30));
    rig.tool->pointerDown(SelectionToolRig::at({30, 30}, Modifier::control), rig.context);
    rig.tool->pointerDragged(SelectionToolRig::at({40.4, 30}, Modifier::control), rig.context);
    const auto drag = rig.tool->moveDrag();
    ASSERT_TRUE(drag);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drag->outline().has_value(); }, 20000));
    const auto items = rig.tool->overlay(rig.context);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(30, 20, 40, 30));
    rig.tool->cancel(rig.context);
    rig.settle();
    EXPECT_EQ(rig.doc.bounds(), PixelRect(20, 20, 40, 30));
}

} // namespace
} // namespace tavrin::selection
