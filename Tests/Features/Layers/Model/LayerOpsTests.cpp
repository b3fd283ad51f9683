// Which layers a command acts on, where a new layer goes, the background
// layer, and how selecting changes the active and selected layers.
#include "Features/Layers/Actions/RecordedLayerSelection.h"
#include "Features/Layers/Model/LayerOps.h"

#include "Core/Actions/RecordedTarget.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using core::DocumentState;
using core::LayerEditTarget;
using core::LayerID;
using core::LayerKind;
using core::LayerNode;
using core::LayerTreePosition;
using core::RecordedTarget;
using core::tests::pixelLayer;
using IDs = std::vector<LayerID>;

namespace {

LayerNode layerOpsGroup(std::string name, std::vector<LayerNode> children, bool expanded = true)
{
    return LayerNode(LayerID::make(), std::move(name), LayerKind::group(std::move(children), expanded));
}

/// Bottom to top: "Background", a group "G" holding "Inner" (bottom) and
/// "Top inner", then "Upper".
struct LayerOpsTree : ::testing::Test {
    LayerNode background = pixelLayer("Background");
    LayerNode inner = pixelLayer("Inner");
    LayerNode topInner = pixelLayer("Top inner");
    LayerNode group = layerOpsGroup("G", {inner, topInner});
    LayerNode upper = pixelLayer("Upper");
    DocumentState state = core::tests::document({16, 16}, {background, group, upper});

    void selectOnly(IDs ids, std::optional<LayerID> active)
    {
        state.selectedLayerIDs = std::move(ids);
        state.activeLayerID = std::move(active);
    }
};

} // namespace

// ---------------------------------------------------------------- targets

TEST_F(LayerOpsTree, AGroupAndItsChildAreBothTargetsButOnlyTheGroupIsATopLevelTarget)
{
    selectOnly({inner.id, group.id}, group.id);
    EXPECT_EQ(LayerOps::targets(state), (IDs{inner.id, group.id}));
    EXPECT_EQ(LayerOps::topLevelTargets(state), (IDs{group.id}));
    EXPECT_TRUE(LayerOps::canDelete({inner.id, group.id}, state));
    EXPECT_FALSE(LayerOps::canDelete({background.id, group.id, upper.id}, state));
    EXPECT_FALSE(LayerOps::canDelete({}, state));
}

TEST_F(LayerOpsTree, RemovedSelectedLayersFallBackToTheActiveLayer)
{
    selectOnly({LayerID::make(), LayerID::make()}, upper.id);
    EXPECT_EQ(LayerOps::targets(state), (IDs{upper.id}));
    selectOnly({LayerID::make()}, LayerID::make());
    EXPECT_TRUE(LayerOps::targets(state).empty());
}

TEST_F(LayerOpsTree, TopLevelTargetsComeInTreeOrderGroupedByParent)
{
    selectOnly({upper.id, topInner.id, inner.id}, upper.id);
    EXPECT_EQ(LayerOps::topLevelTargets(state), (IDs{inner.id, topInner.id, upper.id}));
    const auto byParent = LayerOps::targetsByParent(state);
    ASSERT_EQ(byParent.size(), 2u);
    EXPECT_EQ(byParent[0], (LayerOps::ParentTargets{group.id, {inner.id, topInner.id}}));
    EXPECT_EQ(byParent[1], (LayerOps::ParentTargets{std::nullopt, {upper.id}}));
}

TEST_F(LayerOpsTree, StepTargetsOfTheActiveLayerAreTheTopLevelTargetsAndASelectionTargetFails)
{
    selectOnly({upper.id, inner.id}, upper.id);
    EXPECT_EQ(LayerOps::stepTargets(RecordedTarget::activeLayer(), state), (IDs{inner.id, upper.id}));
    EXPECT_EQ(LayerOps::stepTargets(RecordedTarget::layerNamed("Top inner"), state), (IDs{topInner.id}));
    try {
        LayerOps::stepTargets(RecordedTarget::selection(), state);
        FAIL() << "a selection target named a layer";
    } catch (const core::EditError& error) {
        EXPECT_EQ(error.kind(), core::EditError::Kind::layerNotFound);
    }
}

TEST_F(LayerOpsTree, HiddenLayersAreThoseWhoseOwnFlagIsOff)
{
    state.update(group.id, [](LayerNode& n) { n.isVisible = false; });
    state.update(topInner.id, [](LayerNode& n) { n.isVisible = false; });
    EXPECT_EQ(LayerOps::hiddenLayerIDs(state), (IDs{group.id, topInner.id}));
}

// ---------------------------------------------------------------- orders and places

TEST_F(LayerOpsTree, DisplayOrderRunsFromTheTopIntoEveryGroup)
{
    state.update(group.id, [](LayerNode& n) { n.kind.setExpanded(false); });
    EXPECT_EQ(LayerOps::displayOrder(state), (IDs{upper.id, group.id, topInner.id, inner.id, background.id}));
}

TEST_F(LayerOpsTree, ANewLayerGoesInsideAnExpandedActiveGroupAndAboveACollapsedOne)
{
    selectOnly({group.id}, group.id);
    EXPECT_EQ(LayerOps::insertionPosition(state), LayerTreePosition::insideTop(group.id));
    state.update(group.id, [](LayerNode& n) { n.kind.setExpanded(false); });
    EXPECT_EQ(LayerOps::insertionPosition(state), LayerTreePosition::above(group.id));
    selectOnly({inner.id}, inner.id);
    EXPECT_EQ(LayerOps::insertionPosition(state), LayerTreePosition::above(inner.id));
    selectOnly({}, LayerID::make());
    EXPECT_EQ(LayerOps::insertionPosition(state), LayerTreePosition::top());
}

TEST(LayerOps, TheBackgroundLayerIsABottomPixelLayerWithExactlyABackgroundName)
{
    struct Case {
        std::string name;
        LayerKind kind;
        bool isBackground;
    };
    const std::vector<Case> cases{
        {"Background", LayerKind::pixel(), true},
        {"Hintergrund", LayerKind::pixel(), true},
        {"Background ", LayerKind::pixel(), false},
        {"background", LayerKind::pixel(), false},
        {"Background", LayerKind::group({}, true), false},
    };
    for (const Case& c : cases) {
        const LayerNode bottom(LayerID::make(), c.name, c.kind);
        const DocumentState state = core::tests::document({8, 8}, {bottom, pixelLayer("Layer 1")});
        EXPECT_EQ(LayerOps::backgroundLayerID(state).has_value(), c.isBackground) << "\"" << c.name << "\"";
    }
    // Only the bottom layer counts.
    const DocumentState above = core::tests::document({8, 8}, {pixelLayer("Layer 1"), pixelLayer("Background")});
    EXPECT_FALSE(LayerOps::backgroundLayerID(above));
}

TEST(LayerOps, AnEmptyDocumentHasNoTargetsRowsOrBackground)
{
    DocumentState state = core::tests::document({8, 8});
    EXPECT_TRUE(LayerOps::targets(state).empty());
    EXPECT_TRUE(LayerOps::topLevelTargets(state).empty());
    EXPECT_TRUE(LayerOps::displayOrder(state).empty());
    EXPECT_TRUE(LayerOps::hiddenLayerIDs(state).empty());
    EXPECT_EQ(LayerOps::insertionPosition(state), LayerTreePosition::top());
    EXPECT_FALSE(LayerOps::backgroundLayerID(state));
    EXPECT_FALSE(LayerOps::canSelectAdjacent(true, state));
    EXPECT_FALSE(LayerOps::canSelectAdjacent(false, state));
    const DocumentState before = state;
    LayerOps::selectAll(state);
    LayerOps::selectAdjacent(true, state);
    EXPECT_EQ(state.selectedLayerIDs, before.selectedLayerIDs);
    EXPECT_EQ(state.activeLayerID, before.activeLayerID);
}

// ---------------------------------------------------------------- selecting

TEST_F(LayerOpsTree, SelectKeepsExistingIdsAndAlwaysSelectsTheActiveLayer)
{
    selectOnly({upper.id}, upper.id);
    state.activeEditTarget = LayerEditTarget::mask;
    LayerOps::select({inner.id, LayerID::make(), topInner.id}, background.id, state);
    EXPECT_EQ(state.selectedLayerIDs, (IDs{inner.id, topInner.id, background.id}));
    EXPECT_EQ(state.activeLayerID, background.id);
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::pixels);

    // The same active layer keeps its edit target; without an active id the last one is active.
    state.activeEditTarget = LayerEditTarget::mask;
    LayerOps::select({upper.id, background.id}, std::nullopt, state);
    EXPECT_EQ(state.activeLayerID, background.id);
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::mask);

    LayerOps::select({}, std::nullopt, state);
    EXPECT_TRUE(state.selectedLayerIDs.empty());
    EXPECT_FALSE(state.activeLayerID);
}

TEST_F(LayerOpsTree, SelectAllLeavesOutTheBackgroundAndMakesTheUpperLayerActive)
{
    selectOnly({background.id}, background.id);
    LayerOps::selectAll(state);
    EXPECT_EQ(state.selectedLayerIDs, (IDs{group.id, inner.id, topInner.id, upper.id}));
    EXPECT_EQ(state.activeLayerID, upper.id);
}

TEST(LayerOps, SelectAllOnABackgroundPlusTwoLayersSelectsTheTwo)
{
    const LayerNode background = pixelLayer("Background"), one = pixelLayer("Layer 1"), two = pixelLayer("Layer 2");
    DocumentState state = core::tests::document({8, 8}, {background, one, two});
    state.setActiveLayer(background.id);
    LayerOps::selectAll(state);
    EXPECT_EQ(state.selectedLayerIDs, (IDs{one.id, two.id}));
    EXPECT_EQ(state.activeLayerID, two.id);

    DocumentState alone = core::tests::document({8, 8}, {background});
    alone.setActiveLayer(background.id);
    LayerOps::selectAll(alone);
    EXPECT_EQ(alone.selectedLayerIDs, (IDs{background.id}));
}

TEST_F(LayerOpsTree, RecordedSelectionsReplaceAddRangeSelectAllAndDeselect)
{
    using Mode = RecordedLayerSelection::Mode;
    selectOnly({upper.id}, upper.id);
    LayerOps::applyRecordedSelection({Mode::replace, {RecordedTarget::layerNamed("Inner")}}, state);
    EXPECT_EQ(state.selectedLayerIDs, (IDs{inner.id}));
    EXPECT_EQ(state.activeLayerID, inner.id);

    LayerOps::applyRecordedSelection({Mode::add, {RecordedTarget::layerNamed("Upper")}}, state);
    EXPECT_EQ(state.selectedLayerIDs, (IDs{inner.id, upper.id}));
    EXPECT_EQ(state.activeLayerID, upper.id);

    // From the active "Upper" down to "Top inner" in display order: Upper, G, Top inner.
    LayerOps::applyRecordedSelection({Mode::addRange, {RecordedTarget::layerNamed("Top inner")}}, state);
    EXPECT_EQ(state.selectedLayerIDs, (IDs{inner.id, upper.id, group.id, topInner.id}));
    EXPECT_EQ(state.activeLayerID, topInner.id);

    LayerOps::applyRecordedSelection({Mode::deselect, {}}, state);
    EXPECT_TRUE(state.selectedLayerIDs.empty());
    EXPECT_FALSE(state.activeLayerID);

    LayerOps::applyRecordedSelection({Mode::all, {}}, state);
    EXPECT_EQ(state.selectedLayerIDs, LayerOps::allSelectableLayerIDs(state));
}

TEST_F(LayerOpsTree, ARecordedSelectionOfDeletedLayersFailsAndChangesNothing)
{
    using Mode = RecordedLayerSelection::Mode;
    selectOnly({inner.id, upper.id}, upper.id);
    state.activeEditTarget = LayerEditTarget::mask;
    state.remove({topInner.id});
    const DocumentState before = state;
    for (Mode mode : {Mode::replace, Mode::add, Mode::addRange}) {
        EXPECT_THROW(LayerOps::applyRecordedSelection({mode, {RecordedTarget::layerNamed("Top inner")}}, state),
                     core::EditError)
            << rawValue(mode);
        EXPECT_THROW(LayerOps::applyRecordedSelection({mode, {}}, state), core::EditError) << rawValue(mode);
        EXPECT_EQ(state.selectedLayerIDs, before.selectedLayerIDs);
        EXPECT_EQ(state.activeLayerID, before.activeLayerID);
        EXPECT_EQ(state.activeEditTarget, before.activeEditTarget);
    }
}

TEST_F(LayerOpsTree, AdjacentRowsStopAtEitherEndAndStartAtTheTop)
{
    selectOnly({upper.id}, upper.id);
    EXPECT_FALSE(LayerOps::canSelectAdjacent(true, state));
    EXPECT_TRUE(LayerOps::canSelectAdjacent(false, state));
    LayerOps::selectAdjacent(true, state);
    EXPECT_EQ(state.activeLayerID, upper.id);

    // Down through the group's children, collapsed or not.
    state.update(group.id, [](LayerNode& n) { n.kind.setExpanded(false); });
    state.activeEditTarget = LayerEditTarget::mask;
    LayerOps::selectAdjacent(false, state);
    LayerOps::selectAdjacent(false, state);
    EXPECT_EQ(state.activeLayerID, topInner.id);
    EXPECT_EQ(state.selectedLayerIDs, (IDs{topInner.id}));
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::pixels);

    selectOnly({background.id}, background.id);
    EXPECT_FALSE(LayerOps::canSelectAdjacent(false, state));
    LayerOps::selectAdjacent(false, state);
    EXPECT_EQ(state.activeLayerID, background.id);

    selectOnly({}, std::nullopt);
    EXPECT_TRUE(LayerOps::canSelectAdjacent(true, state));
    LayerOps::selectAdjacent(false, state);
    EXPECT_EQ(state.activeLayerID, upper.id);
}
