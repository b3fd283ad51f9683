// Grouping, ungrouping, arranging, moving to an index, drop positions of the
// layers panel and group expansion.
#include "Features/Layers/Model/LayerOps.h"

#include "Core/Actions/RecordedTarget.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;
using IDs = std::vector<LayerID>;

namespace {

LayerNode arrangementGroupNode(std::string name, std::vector<LayerNode> children)
{
    return LayerNode(LayerID::make(), std::move(name), LayerKind::group(std::move(children), true));
}

/// The names of a list, bottom first.
std::vector<std::string> arrangementNames(const std::vector<LayerNode>& list)
{
    std::vector<std::string> names;
    for (const LayerNode& node : list) names.push_back(node.name);
    return names;
}

using Names = std::vector<std::string>;

/// Siblings X, A, B (bottom first) as the document's top level.
struct ArrangementSiblings : ::testing::Test {
    LayerNode x = pixelLayer("X");
    LayerNode a = pixelLayer("A");
    LayerNode b = pixelLayer("B");

    DocumentState documentOf(std::vector<LayerNode> order) { return document({16, 16}, std::move(order)); }
};

} // namespace

TEST_F(ArrangementSiblings, StepsMoveBlocksOfSelectedLayersAndKeepSelectionActiveAndTarget)
{
    struct Case {
        std::vector<LayerNode> order;
        LayerOps::ArrangeOp op;
        Names expected;
        bool can;
    };
    using Op = LayerOps::ArrangeOp;
    const std::vector<Case> cases{
        {{x, a, b}, Op::sendBackward, {"A", "B", "X"}, true},
        {{a, x, b}, Op::bringForward, {"X", "A", "B"}, true},
        {{x, a, b}, Op::bringForward, {"X", "A", "B"}, false},
        {{x, a, b}, Op::bringToFront, {"X", "A", "B"}, false},
        {{a, b, x}, Op::bringToFront, {"X", "A", "B"}, true},
        {{x, a, b}, Op::sendToBack, {"A", "B", "X"}, true},
        {{a, b, x}, Op::sendBackward, {"A", "B", "X"}, false},
    };
    for (const Case& c : cases) {
        DocumentState state = documentOf(c.order);
        state.selectedLayerIDs = {b.id, a.id};
        state.activeLayerID = a.id;
        state.activeEditTarget = LayerEditTarget::mask;
        EXPECT_EQ(LayerOps::canArrange(c.op, state), c.can) << int(c.op);
        LayerOps::arrange(c.op, state);
        EXPECT_EQ(arrangementNames(state.layers), c.expected) << int(c.op);
        EXPECT_EQ(state.selectedLayerIDs, (IDs{b.id, a.id}));
        EXPECT_EQ(state.activeLayerID, a.id);
        EXPECT_EQ(state.activeEditTarget, LayerEditTarget::mask);
    }
}

TEST_F(ArrangementSiblings, AClippedLayerEndingAtTheBottomIsUnclipped)
{
    a.isClipped = true;
    DocumentState state = documentOf({x, a, b});
    state.setActiveLayer(a.id);
    LayerOps::arrange(LayerOps::ArrangeOp::sendToBack, state);
    EXPECT_EQ(arrangementNames(state.layers), (Names{"A", "X", "B"}));
    EXPECT_FALSE(state.layers[0].isClipped);
}

TEST(LayerArrangement, BringToFrontStaysInsideEachTargetsOwnGroup)
{
    LayerNode a1 = pixelLayer("a1"), a2 = pixelLayer("a2"), b1 = pixelLayer("b1"), b2 = pixelLayer("b2");
    LayerNode ga = arrangementGroupNode("GA", {a1, a2});
    LayerNode gb = arrangementGroupNode("GB", {b1, b2});
    DocumentState state = document({8, 8}, {ga, gb});
    LayerOps::select({a1.id, b1.id}, b1.id, state);
    LayerOps::arrange(LayerOps::ArrangeOp::bringToFront, state);
    EXPECT_EQ(arrangementNames(state.layers[0].children()), (Names{"a2", "a1"}));
    EXPECT_EQ(arrangementNames(state.layers[1].children()), (Names{"b2", "b1"}));
}

TEST(LayerArrangement, MoveToIndexClampsAndAnswersWhetherItMoved)
{
    struct Case {
        std::int64_t from;
        std::int64_t index;
        bool moved;
        Names expected;
    };
    const std::vector<Case> cases{
        {1, 1, false, {"A", "B", "C", "D"}},  {1, 1000, true, {"A", "C", "D", "B"}},
        {1, -1, true, {"B", "A", "C", "D"}},  {0, -1, false, {"A", "B", "C", "D"}},
        {3, 0, true, {"D", "A", "B", "C"}},   {0, 2, true, {"B", "C", "A", "D"}},
    };
    for (const Case& c : cases) {
        std::vector<LayerNode> layers{pixelLayer("A"), pixelLayer("B"), pixelLayer("C"), pixelLayer("D")};
        const LayerID moving = layers[std::size_t(c.from)].id;
        DocumentState state = document({8, 8}, layers);
        EXPECT_EQ(LayerOps::moveToIndex(moving, c.index, state), c.moved) << c.from << " to " << c.index;
        EXPECT_EQ(arrangementNames(state.layers), c.expected) << c.from << " to " << c.index;
    }
    LayerNode only = pixelLayer("only");
    DocumentState single = document({8, 8}, {arrangementGroupNode("G", {only})});
    EXPECT_FALSE(LayerOps::moveToIndex(only.id, 5, single));
    EXPECT_FALSE(LayerOps::moveToIndex(LayerID::make(), 0, single));
}

TEST(LayerArrangement, DropPositionsFollowTheRowsThatStay)
{
    LayerNode a = pixelLayer("A"), b = pixelLayer("B"), c = pixelLayer("C"), d = pixelLayer("D");
    const DocumentState state = document({8, 8}, {a, b, c, d});  // shown D, C, B, A
    using P = LayerTreePosition;
    const std::vector<std::pair<std::int64_t, P>> cases{
        {1, P::above(c.id)}, {0, P::above(d.id)}, {4, P::below(a.id)}, {9, P::below(a.id)}, {-3, P::above(d.id)}};
    for (const auto& [index, expected] : cases)
        EXPECT_EQ(LayerOps::dropPosition({b.id}, std::nullopt, index, state), expected) << index;
    for (const std::int64_t index : {0, 2, 4})
        EXPECT_EQ(LayerOps::dropPosition({a.id, b.id, c.id, d.id}, std::nullopt, index, state), P::top());
    EXPECT_EQ(LayerOps::dropPosition({b.id}, std::nullopt, std::nullopt, state), std::nullopt);

    DocumentState moved = state;
    moved.move({b.id}, *LayerOps::dropPosition({b.id}, std::nullopt, 1, state));
    EXPECT_EQ(arrangementNames(moved.layers), (Names{"A", "C", "B", "D"})) << "shown D, B, C, A";
}

TEST(LayerArrangement, DroppingAGroupIntoItselfOrItsDescendantsIsRefused)
{
    LayerNode leaf = pixelLayer("leaf");
    LayerNode inner = arrangementGroupNode("inner", {leaf});
    LayerNode outer = arrangementGroupNode("outer", {inner});
    LayerNode other = pixelLayer("other");
    LayerNode target = arrangementGroupNode("target", {});
    const DocumentState state = document({8, 8}, {outer, other, target});
    EXPECT_EQ(LayerOps::dropPosition({outer.id}, outer.id, 0, state), std::nullopt);
    EXPECT_EQ(LayerOps::dropPosition({outer.id}, inner.id, std::nullopt, state), std::nullopt);
    EXPECT_EQ(LayerOps::dropPosition({other.id}, leaf.id, std::nullopt, state), std::nullopt) << "not a group";
    EXPECT_EQ(LayerOps::dropPosition({other.id}, target.id, std::nullopt, state), LayerTreePosition::insideTop(target.id));
    EXPECT_EQ(LayerOps::dropPosition({other.id}, target.id, 0, state), LayerTreePosition::insideTop(target.id));
    EXPECT_EQ(LayerOps::dropPosition({other.id}, outer.id, 1, state), LayerTreePosition::below(inner.id));
}

TEST(LayerArrangement, GroupingNamesPlacesAndSelectsTheNewGroup)
{
    LayerNode g1 = arrangementGroupNode("Group 1", {});
    LayerNode g2 = arrangementGroupNode("Group 2", {});
    LayerNode child = pixelLayer("child");
    LayerNode host = arrangementGroupNode("host", {child});
    LayerNode top = pixelLayer("top");
    top.isClipped = true;
    DocumentState state = document({8, 8}, {g1, g2, host, top});

    DocumentState empty = document({8, 8}, {});
    EXPECT_EQ(LayerOps::groupTargets(std::nullopt, empty), std::nullopt);
    EXPECT_TRUE(empty.layers.empty());

    LayerOps::select({host.id, child.id, g1.id}, g1.id, state);
    const std::optional<LayerID> group = LayerOps::groupTargets(std::nullopt, state);
    ASSERT_TRUE(group);
    const LayerNode* node = state.findNode(*group);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name, "Group 3");
    EXPECT_EQ(node->blendMode, LayerBlendMode::passThrough);
    EXPECT_EQ(arrangementNames(node->children()), (Names{"Group 1", "host"}));
    EXPECT_EQ(node->children()[1].children().size(), 1u) << "the child stays in its group";
    EXPECT_EQ(arrangementNames(state.layers), (Names{"Group 2", "Group 3", "top"}));
    EXPECT_EQ(state.activeLayerID, *group);
    EXPECT_EQ(state.selectedLayerIDs, IDs{*group});

    LayerOps::select({top.id}, top.id, state);
    LayerOps::groupTargets(std::string(), state);
    EXPECT_EQ(state.findNode(*state.activeLayerID)->name, "") << "an empty name is used as given";
    EXPECT_FALSE(state.findNode(top.id)->isClipped) << "the bottom of the new group is unclipped";
}

TEST(LayerArrangement, GroupingRecordedTargetsResolvesThemOrChangesNothing)
{
    LayerNode a = pixelLayer("A"), b = pixelLayer("B");
    DocumentState state = document({8, 8}, {a, b});
    const std::vector<RecordedTarget> missing{RecordedTarget::layerNamed("A"), RecordedTarget::layerNamed("gone")};
    EXPECT_THROW(LayerOps::groupLayers(missing, std::nullopt, state), EditError);
    EXPECT_EQ(arrangementNames(state.layers), (Names{"A", "B"}));
    const std::optional<LayerID> group =
        LayerOps::groupLayers({RecordedTarget::layerNamed("B"), RecordedTarget::layerNamed("A")}, "Both", state);
    ASSERT_TRUE(group);
    EXPECT_EQ(arrangementNames(state.findNode(*group)->children()), (Names{"A", "B"}));
}

TEST(LayerArrangement, UngroupingSelectsTheReleasedLayersWithTheLastGroupsTopChildActive)
{
    LayerNode a1 = pixelLayer("a1"), a2 = pixelLayer("a2"), b1 = pixelLayer("b1"), b2 = pixelLayer("b2");
    LayerNode ga = arrangementGroupNode("GA", {a1, a2});
    LayerNode gb = arrangementGroupNode("GB", {b1, b2});
    LayerNode plain = pixelLayer("plain");
    DocumentState state = document({8, 8}, {ga, gb, plain});
    LayerOps::select({gb.id, plain.id, ga.id}, ga.id, state);
    EXPECT_EQ(LayerOps::groupsAmongTargets(state), (IDs{ga.id, gb.id}));
    LayerOps::ungroupTargets(state);
    EXPECT_EQ(arrangementNames(state.layers), (Names{"a1", "a2", "b1", "b2", "plain"}));
    EXPECT_EQ(state.selectedLayerIDs, (IDs{a1.id, a2.id, b1.id, b2.id}));
    EXPECT_EQ(state.activeLayerID, b2.id);

    LayerOps::select({plain.id}, plain.id, state);
    const std::vector<LayerNode> before = state.layers;
    LayerOps::ungroupTargets(state);
    EXPECT_EQ(state.layers, before);
    EXPECT_EQ(state.selectedLayerIDs, IDs{plain.id});
}

TEST(LayerArrangement, ExpandingChangesOnlyAGroupWhoseFlagDiffers)
{
    LayerNode group = arrangementGroupNode("G", {pixelLayer("c")});
    LayerNode plain = pixelLayer("p");
    DocumentState state = document({8, 8}, {group, plain});
    const DocumentState before = state;
    LayerOps::setExpanded(true, group.id, state);
    LayerOps::setExpanded(false, plain.id, state);
    EXPECT_TRUE(state.layers[0].kind.sharesStorage(before.layers[0].kind)) << "no change, not even a copy";
    LayerOps::setExpanded(false, group.id, state);
    EXPECT_FALSE(state.layers[0].kind.isExpanded());
    EXPECT_EQ(state.layers[0].children().size(), 1u);
}
