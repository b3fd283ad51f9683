// The selection edits: one history entry or none, Reselect's exchange, Modify
// at the canvas edge, Border's band, Move, the quick mask and the announcement.
#include "Features/Selection/Editing/SelectionEditing.h"

#include "SelectionRig.h"

#include <gtest/gtest.h>

namespace tavrin::selection {
namespace {

using core::PixelRect;
using testing::SelectionRig;

SelectionChange runEdit(core::Task<SelectionChange> task) { return core::runSync(std::move(task)); }

TEST(SelectionEditing, OperationsThatCannotChangeAnythingCommitNothing)
{
    struct Case {
        const char* name;
        std::function<core::Task<SelectionChange>(core::DocumentEditing&)> operation;
    };
    const Case cases[] = {
        {"deselect", SelectionEditing::deselect},
        {"inverse", SelectionEditing::inverse},
        {"reselect", SelectionEditing::reselect},
        {"expand", [](core::DocumentEditing& d) { return SelectionEditing::modify(SelectionModification::expand(3), d); }},
        {"border", [](core::DocumentEditing& d) { return SelectionEditing::modify(SelectionModification::border(3), d); }},
        {"move", [](core::DocumentEditing& d) { return SelectionEditing::translate(5, 5, d); }},
    };
    for (const Case& c : cases) {
        SelectionRig rig;
        const std::size_t before = rig.entryCount();
        EXPECT_EQ(runEdit(c.operation(*rig.session)), SelectionChange::unchanged()) << c.name;
        EXPECT_EQ(rig.entryCount(), before) << c.name;
    }
}

TEST(SelectionEditing, SelectAllTwiceAndMoveByNothingLeaveOneEntry)
{
    SelectionRig rig;
    const SelectionChange first = runEdit(SelectionEditing::selectAll(*rig.session));
    EXPECT_EQ(first, SelectionChange::changed(PixelRect(0, 0, 200, 100)));
    EXPECT_EQ(rig.lastEntry().title, "Select All");
    EXPECT_EQ(rig.lastEntry().symbol, "checkmark.rectangle");
    const std::size_t after = rig.entryCount();
    EXPECT_EQ(runEdit(SelectionEditing::selectAll(*rig.session)), SelectionChange::unchanged());
    EXPECT_EQ(runEdit(SelectionEditing::translate(0, 0, *rig.session)), SelectionChange::unchanged());
    EXPECT_EQ(rig.entryCount(), after);
}

TEST(SelectionEditing, ReselectExchangesTheCurrentAndTheLastSelection)
{
    SelectionRig rig;
    const PixelRect a(10, 10, 20, 20);
    const PixelRect b(50, 30, 40, 10);
    rig.select(b);
    runEdit(SelectionEditing::deselect(*rig.session));
    ASSERT_FALSE(rig.bounds());
    EXPECT_EQ(runEdit(SelectionEditing::reselect(*rig.session)), SelectionChange::changed(b));
    EXPECT_EQ(rig.state().lastSelection->bounds, b);
    rig.select(a);
    EXPECT_EQ(runEdit(SelectionEditing::reselect(*rig.session)), SelectionChange::changed(b));
    EXPECT_EQ(rig.state().lastSelection->bounds, a);
    EXPECT_EQ(runEdit(SelectionEditing::reselect(*rig.session)), SelectionChange::changed(a));
    EXPECT_EQ(rig.state().lastSelection->bounds, b);
    EXPECT_EQ(rig.lastEntry().title, "Reselect");
}

TEST(SelectionEditing, InverseOfSelectAllLeavesNoSelectionAndKeepsItAsLast)
{
    SelectionRig rig;
    runEdit(SelectionEditing::selectAll(*rig.session));
    EXPECT_EQ(runEdit(SelectionEditing::inverse(*rig.session)), SelectionChange::changed(std::nullopt));
    EXPECT_FALSE(rig.state().selection);
    ASSERT_TRUE(rig.state().lastSelection);
    EXPECT_EQ(rig.state().lastSelection->mask.fill()[0], 1.0f);
}

TEST(SelectionEditing, ModifyOfSelectAll)
{
    struct Case {
        SelectionModification modification;
        bool changes;
    };
    const Case cases[] = {
        {SelectionModification::expand(4), false},   {SelectionModification::contract(4), false},
        {SelectionModification::feather(4), false},  {SelectionModification::smooth(4), false},
        {SelectionModification::border(0), true},    {SelectionModification::border(1), true},
    };
    for (const Case& c : cases) {
        SelectionRig rig;
        runEdit(SelectionEditing::selectAll(*rig.session));
        const std::size_t before = rig.entryCount();
        const SelectionChange result = runEdit(SelectionEditing::modify(c.modification, *rig.session));
        EXPECT_EQ(result.isChanged(), c.changes) << int(c.modification.kind);
        if (c.changes) {
            // A band of ⌊w / 2⌋ = 0 pixels inside the canvas: nothing is left.
            EXPECT_FALSE(result.bounds);
            EXPECT_FALSE(rig.state().selection);
            EXPECT_EQ(rig.state().lastSelection->mask.fill()[0], 1.0f);
            EXPECT_EQ(rig.lastEntry().title, "Border");
        } else {
            EXPECT_EQ(rig.entryCount(), before);
        }
    }
}

TEST(SelectionEditing, ModifyKeepsAnEdgeOnTheCanvasBorderInPlace)
{
    // The left half of the canvas: its left, top and bottom edges lie on the
    // canvas border, its right edge inside at x = 100.
    struct Case {
        SelectionModification modification;
        float rightEdgeBelow; // coverage at (99, 50) is below this
    };
    const Case cases[] = {
        {SelectionModification::contract(5), 0.01f},
        {SelectionModification::feather(6), 0.9f},
        {SelectionModification::smooth(3), 1.01f},
    };
    for (const Case& c : cases) {
        SelectionRig rig;
        rig.select(PixelRect(0, 0, 100, 100));
        ASSERT_TRUE(runEdit(SelectionEditing::modify(c.modification, *rig.session)).isChanged() ||
                    c.modification.kind == SelectionModification::Kind::smooth);
        const int kind = int(c.modification.kind);
        EXPECT_NEAR(rig.coverage(0, 0), 1.0f, 0.002f) << kind;
        EXPECT_NEAR(rig.coverage(0, 99), 1.0f, 0.002f) << kind;
        EXPECT_NEAR(rig.coverage(50, 0), 1.0f, 0.002f) << kind;
        EXPECT_LT(rig.coverage(99, 50), c.rightEdgeBelow) << kind;
        EXPECT_EQ(rig.bounds()->x, 0) << kind;
        EXPECT_EQ(rig.bounds()->y, 0) << kind;
    }
}

TEST(SelectionEditing, BorderMakesABandAcrossAnInnerEdge)
{
    // Left edge of the selection between columns 49 and 50.
    struct Case {
        std::int64_t width;
        std::int64_t firstColumn;
        std::int64_t lastColumn;
    };
    const Case cases[] = {{4, 48, 51}, {5, 47, 51}, {1, 49, 49}, {0, 49, 49}};
    for (const Case& c : cases) {
        SelectionRig rig;
        rig.select(PixelRect(50, 20, 100, 60));
        runEdit(SelectionEditing::modify(SelectionModification::border(c.width), *rig.session));
        for (std::int64_t x = 44; x <= 56; ++x) {
            const bool inBand = x >= c.firstColumn && x <= c.lastColumn;
            EXPECT_EQ(rig.coverage(x, 50) > 0.5f, inBand) << "width " << c.width << " column " << x;
        }
    }
}

TEST(SelectionEditing, ExpandStopsAtTheCanvasAndFeatherOfNothingOnlyLimitsToTheCanvas)
{
    SelectionRig rig;
    rig.select(PixelRect(150, 20, 50, 50));
    runEdit(SelectionEditing::modify(SelectionModification::expand(10), *rig.session));
    EXPECT_EQ(*rig.bounds(), PixelRect(140, 10, 60, 70));
    EXPECT_FLOAT_EQ(rig.state().selection->mask.value(205, 30), 0.0f);
    // A negative radius counts as 0: no blur, the edge stays hard.
    EXPECT_EQ(runEdit(SelectionEditing::modify(SelectionModification::feather(-3), *rig.session)).bounds,
              PixelRect(140, 10, 60, 70));
    EXPECT_FLOAT_EQ(rig.coverage(140, 40), 1.0f);
    EXPECT_FLOAT_EQ(rig.coverage(139, 40), 0.0f);
}

TEST(SelectionEditing, MovingOffTheCanvasClearsAndMovingAnInverseBringsNothingIn)
{
    SelectionRig rig;
    rig.select(PixelRect(10, 10, 20, 20));
    EXPECT_EQ(runEdit(SelectionEditing::translate(500, 0, *rig.session)), SelectionChange::changed(std::nullopt));
    EXPECT_EQ(rig.state().lastSelection->bounds, PixelRect(10, 10, 20, 20));

    SelectionRig inverted;
    inverted.select(PixelRect(0, 0, 100, 100));
    runEdit(SelectionEditing::inverse(*inverted.session));
    EXPECT_EQ(runEdit(SelectionEditing::translate(-50, 0, *inverted.session)),
              SelectionChange::changed(PixelRect(50, 0, 100, 100)));
    EXPECT_FLOAT_EQ(inverted.coverage(160, 50), 0.0f);
    EXPECT_EQ(inverted.lastEntry().title, "Move Selection");
}

TEST(SelectionEditing, WithTheQuickMaskOnEditsOfTheClipAreCommitted)
{
    SelectionRig rig;
    rig.edit([](core::DocumentState& s, core::EditContext&) -> core::Task<void> {
        s.isQuickMaskActive = true;
        co_return;
    });
    const std::size_t before = rig.entryCount();
    EXPECT_EQ(runEdit(SelectionEditing::selectAll(*rig.session)), SelectionChange::changed(PixelRect(0, 0, 200, 100)));
    EXPECT_EQ(rig.entryCount(), before + 1);
    ASSERT_TRUE(rig.state().quickMaskClip);
    EXPECT_EQ(runEdit(SelectionEditing::inverse(*rig.session)), SelectionChange::changed(std::nullopt));
    EXPECT_FALSE(rig.state().quickMaskClip);
}

TEST(SelectionEditing, EditTargetAndLayerMaskRefuseWhatIsNotThere)
{
    SelectionRig rig;
    core::DocumentState state = rig.state();
    EXPECT_THROW(SelectionEditing::applyEditTarget(core::LayerEditTarget::pixels, core::LayerID::make(), state),
                 core::EditError);
    try {
        SelectionEditing::applyEditTarget(core::LayerEditTarget::mask, rig.layer, state);
        ADD_FAILURE() << "no error";
    } catch (const core::EditError& e) {
        EXPECT_NE(std::string(e.what()).find("this layer has no mask"), std::string::npos) << e.what();
    }
    EXPECT_EQ(state.activeEditTarget, core::LayerEditTarget::pixels);
}

TEST(SelectionEditing, FeatherReach)
{
    const std::pair<double, std::int64_t> cases[] = {{0, 0}, {-2, 0}, {0.5, 2}, {10, 13}, {1e300, 1171875001}};
    for (const auto& [radius, reach] : cases) EXPECT_EQ(SelectionEditing::featherReach(radius), reach) << radius;
    EXPECT_EQ(SelectionEditing::featherReach(std::nan("")), 0);
}

TEST(SelectionEditing, SameLooksAtFillBoundsAndTileIdentity)
{
    const core::Selection all(core::TileGrid::mask(1), PixelRect(0, 0, 10, 10));
    core::MaskBuffer ones{PixelRect(0, 0, 4, 4), std::vector<float>(16, 1.0f)};
    const core::Selection a(core::TileGrid::mask(0).writing(ones), PixelRect(0, 0, 4, 4));
    const core::Selection aAgain(core::TileGrid::mask(0).writing(ones), PixelRect(0, 0, 4, 4));
    EXPECT_TRUE(SelectionEditing::same(std::nullopt, std::nullopt));
    EXPECT_FALSE(SelectionEditing::same(all, std::nullopt));
    EXPECT_TRUE(SelectionEditing::same(all, core::Selection(core::TileGrid::mask(1), PixelRect(0, 0, 10, 10))));
    EXPECT_FALSE(SelectionEditing::same(all, core::Selection(core::TileGrid::mask(1), PixelRect(0, 0, 10, 9))));
    EXPECT_TRUE(SelectionEditing::same(a, a));
    // Equal pixels in another tile count as a change: pixels are never compared.
    EXPECT_FALSE(SelectionEditing::same(a, aAgain));
}

TEST(SelectionEditing, CanvasFrameIsOneOnTheCanvasOnly)
{
    const core::TileGrid frame = SelectionEditing::canvasFrame(core::CanvasInfo({300, 260}, {}, 72));
    EXPECT_FLOAT_EQ(frame.value(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(frame.value(299, 259), 1.0f);
    EXPECT_FLOAT_EQ(frame.value(300, 100), 0.0f);
    EXPECT_FLOAT_EQ(frame.value(100, 260), 0.0f);
    EXPECT_FLOAT_EQ(frame.value(-1, 0), 0.0f);
}

TEST(SelectionAnnouncer, Texts)
{
    EXPECT_EQ(SelectionAnnouncer::text(PixelRect(10, 20, 300, 200)), "Selection: 300 × 200 pixels at 10, 20");
    EXPECT_EQ(SelectionAnnouncer::text(std::nullopt), "No selection");
}

} // namespace
} // namespace tavrin::selection
