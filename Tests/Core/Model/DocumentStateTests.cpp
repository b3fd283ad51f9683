#include "Core/Model/DocumentState.h"
#include "Core/Model/FrameContent.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

using namespace tavrin::core;

namespace {

LayerNode pixelNode(const std::string& name) { return LayerNode(LayerID::make(), name, LayerKind::pixel()); }

LayerNode groupNode(const std::string& name, std::vector<LayerNode> children)
{
    LayerNode g(LayerID::make(), name, LayerKind::group(std::move(children), true));
    g.blendMode = LayerBlendMode::passThrough;
    return g;
}

CanvasInfo canvas() { return CanvasInfo{PixelSize{100, 100}, ColorProfile::sRGB(), 72}; }

std::unordered_map<LayerID, LayerPixels> pixelsFor(const std::vector<LayerNode>& nodes)
{
    std::unordered_map<LayerID, LayerPixels> map;
    std::function<void(const std::vector<LayerNode>&)> add = [&](const std::vector<LayerNode>& list) {
        for (const auto& n : list) {
            map[n.id] = n.kind.isGroup() ? LayerPixels{} : LayerPixels::emptyColor();
            add(n.children());
        }
    };
    add(nodes);
    return map;
}

std::vector<std::string> names(const std::vector<LayerNode>& list)
{
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n.name);
    return out;
}

// A small tree: [A, G(B, C)], bottom to top.
struct TreeFixture : ::testing::Test {
    LayerNode a = pixelNode("A"), b = pixelNode("B"), c = pixelNode("C");
    LayerNode g = groupNode("G", {b, c});
    DocumentState state{canvas(), {a, g}, pixelsFor({a, g})};
};

} // namespace

TEST(DocumentState, InitialActiveLayerIsTheTopmostRootNode)
{
    DocumentState empty(canvas(), {}, {});
    EXPECT_FALSE(empty.activeLayerID);
    EXPECT_TRUE(empty.selectedLayerIDs.empty());
    EXPECT_EQ(empty.activeEditTarget, LayerEditTarget::pixels);
}

TEST_F(TreeFixture, ReadsFollowTreeOrder)
{
    EXPECT_EQ(state.activeLayerID, g.id);
    EXPECT_EQ(state.selectedLayerIDs, std::vector<LayerID>{g.id});
    EXPECT_EQ(names(state.allNodes()), (std::vector<std::string>{"A", "G", "B", "C"}));

    EXPECT_FALSE(state.parent(a.id));
    EXPECT_FALSE(state.parent(LayerID::make()));
    EXPECT_EQ(state.parent(c.id), g.id);
    auto rootParent = DocumentState::findParent(a.id, state.layers);
    ASSERT_TRUE(rootParent);
    EXPECT_FALSE(*rootParent);
    EXPECT_FALSE(DocumentState::findParent(LayerID::make(), state.layers));

    auto s = state.siblings(c.id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->index, 1u);
    EXPECT_EQ(names(s->list), (std::vector<std::string>{"B", "C"}));
    EXPECT_FALSE(state.layerBelow(b.id));
    EXPECT_EQ(state.layerBelow(c.id)->id, b.id);
}

TEST_F(TreeFixture, VisibilityIncludesEveryEnclosingGroup)
{
    EXPECT_TRUE(state.isEffectivelyVisible(c.id));
    state.update(g.id, [](LayerNode& n) { n.isVisible = false; });
    EXPECT_FALSE(state.isEffectivelyVisible(c.id));
    EXPECT_TRUE(state.isEffectivelyVisible(a.id));
    EXPECT_FALSE(state.isEffectivelyVisible(LayerID::make()));
}

TEST(DocumentState, UsedSourcesComeFromDecodableFramePayloads)
{
    SourceID source(QUuid::createUuid());
    FrameContent frame;
    frame.rect = PixelRect(0, 0, 10, 10);
    frame.sourceID = source;
    LayerNode f1(LayerID::make(), "F1", LayerKind::content(frame.content()));
    LayerNode f2(LayerID::make(), "F2", LayerKind::content(frame.content()));
    LayerNode broken(LayerID::make(), "Broken", LayerKind::content(OpaqueContent("core.frame", 1, "not json")));
    LayerNode other(LayerID::make(), "Other", LayerKind::content(OpaqueContent("text.layer", 1, frame.content().payload)));
    DocumentState state(canvas(), {f1, groupNode("G", {f2, broken}), other}, {});
    auto used = state.usedSourceIDs();
    EXPECT_EQ(used.size(), 1u);
    EXPECT_TRUE(used.count(source));
}

TEST(DocumentState, SettingNoActiveLayerClearsSelection)
{
    auto a = pixelNode("A");
    DocumentState state(canvas(), {a}, pixelsFor({a}));
    state.activeEditTarget = LayerEditTarget::mask;
    state.setActiveLayer(std::nullopt);
    EXPECT_TRUE(state.selectedLayerIDs.empty());
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::pixels);
}

TEST(DocumentState, CopiesShareUntouchedSubtrees)
{
    auto b = pixelNode("B");
    auto g = groupNode("G", {b});
    auto h = groupNode("H", {pixelNode("D")});
    DocumentState state(canvas(), {g, h}, pixelsFor({g, h}));
    DocumentState copy = state;
    copy.update(b.id, [](LayerNode& n) { n.opacity = 0.5f; });
    EXPECT_EQ(state.node(b.id)->opacity, 1.0f);
    EXPECT_EQ(copy.node(b.id)->opacity, 0.5f);
    EXPECT_TRUE(copy.layers[1].kind.sharesStorage(state.layers[1].kind));
    EXPECT_FALSE(copy.layers[0].kind.sharesStorage(state.layers[0].kind));
}

// ------------------------------------------------------------------ tree edits

TEST(DocumentStateEdits, RemovingPicksTheNearestSurvivor)
{
    struct Case {
        int active;
        int removed;
        int expectedActive;  // -1: none
    };
    for (const Case& k : {Case{1, 1, 0}, Case{0, 0, 1}, Case{2, 0, 2}}) {
        std::vector<LayerNode> nodes{pixelNode("A"), pixelNode("B"), pixelNode("C")};
        DocumentState state(canvas(), nodes, pixelsFor(nodes), std::nullopt, nodes[std::size_t(k.active)].id);
        state.remove({nodes[std::size_t(k.removed)].id});
        EXPECT_EQ(state.activeLayerID, nodes[std::size_t(k.expectedActive)].id) << k.active << "/" << k.removed;
        EXPECT_FALSE(state.pixels.count(nodes[std::size_t(k.removed)].id));
    }
}

TEST(DocumentStateEdits, RemovingTheOnlyLayerEmptiesEverything)
{
    auto a = pixelNode("A");
    DocumentState state(canvas(), {a}, pixelsFor({a}));
    state.activeEditTarget = LayerEditTarget::mask;
    state.remove({a.id});
    EXPECT_TRUE(state.layers.empty());
    EXPECT_FALSE(state.activeLayerID);
    EXPECT_TRUE(state.selectedLayerIDs.empty());
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::pixels);
    EXPECT_TRUE(state.pixels.empty());
}

TEST_F(TreeFixture, RemovingAGroupDropsItsSubtree)
{
    state.setActiveLayer(c.id);
    state.remove({g.id});
    EXPECT_EQ(names(state.layers), std::vector<std::string>{"A"});
    EXPECT_EQ(state.pixels.size(), 1u);
    EXPECT_EQ(state.activeLayerID, a.id);

    DocumentState other{canvas(), {pixelNode("X"), groupNode("H", {pixelNode("Only")})}, {}};
    auto only = other.layers[1].children()[0].id;
    other.setActiveLayer(only);
    other.remove({only});
    EXPECT_EQ(other.activeLayerID, other.layers[1].id);
}

TEST_F(TreeFixture, RemovingAnInactiveLayerKeepsTheActiveOne)
{
    state.setActiveLayer(c.id);
    state.activeEditTarget = LayerEditTarget::mask;
    state.selectedLayerIDs = {b.id, c.id};
    state.remove({b.id});
    EXPECT_EQ(state.activeLayerID, c.id);
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::mask);
    EXPECT_EQ(state.selectedLayerIDs, std::vector<LayerID>{c.id});
}

TEST_F(TreeFixture, MovingIntoItsOwnSubtreeChangesNothing)
{
    const auto before = state.allLayerIDs();
    state.move({g.id}, LayerTreePosition::insideTop(g.id));
    state.move({g.id}, LayerTreePosition::above(c.id));
    state.move({g.id}, LayerTreePosition::insideTop(b.id));
    EXPECT_EQ(state.allLayerIDs(), before);
}

TEST_F(TreeFixture, MovingAGroupWithItsChildMovesOnlyTheGroup)
{
    state.move({g.id, b.id}, LayerTreePosition::below(a.id));
    EXPECT_EQ(names(state.allNodes()), (std::vector<std::string>{"G", "B", "C", "A"}));
}

TEST(DocumentStateEdits, MovedNodesKeepTheirOrderNextToTheReference)
{
    std::vector<LayerNode> nodes{pixelNode("X"), pixelNode("Y"), pixelNode("R"), pixelNode("Z")};
    DocumentState below(canvas(), nodes, pixelsFor(nodes));
    below.move({nodes[0].id, nodes[1].id}, LayerTreePosition::below(nodes[3].id));
    EXPECT_EQ(names(below.layers), (std::vector<std::string>{"R", "X", "Y", "Z"}));

    DocumentState above(canvas(), nodes, pixelsFor(nodes));
    above.move({nodes[0].id, nodes[1].id}, LayerTreePosition::above(nodes[2].id));
    EXPECT_EQ(names(above.layers), (std::vector<std::string>{"R", "X", "Y", "Z"}));

    DocumentState missing(canvas(), nodes, pixelsFor(nodes));
    missing.move({nodes[2].id}, LayerTreePosition::below(LayerID::make()));
    EXPECT_EQ(names(missing.layers), (std::vector<std::string>{"R", "X", "Y", "Z"}));
}

TEST(DocumentStateEdits, InsertFallsBackToTheTopOrBottom)
{
    auto a = pixelNode("A");
    DocumentState state(canvas(), {a}, pixelsFor({a}));
    auto n1 = pixelNode("N1"), n2 = pixelNode("N2"), n3 = pixelNode("N3");
    state.insert(n1, LayerPixels::emptyColor(), LayerTreePosition::insideTop(a.id));  // not a group
    state.insert(n2, LayerPixels::emptyColor(), LayerTreePosition::below(LayerID::make()));
    state.insert(n3, LayerPixels::emptyColor(), LayerTreePosition::above(a.id));
    EXPECT_EQ(names(state.layers), (std::vector<std::string>{"N2", "A", "N3", "N1"}));
    EXPECT_EQ(state.pixels.size(), 4u);
    EXPECT_EQ(state.activeLayerID, a.id);
}

TEST_F(TreeFixture, GroupingStandsWhereTheLastMemberStood)
{
    auto id = state.group({a.id, b.id}, "New");
    const auto* group = state.findNode(id);
    ASSERT_TRUE(group);
    EXPECT_EQ(state.parent(id), g.id);
    EXPECT_EQ(names(group->children()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(group->blendMode, LayerBlendMode::passThrough);
    EXPECT_TRUE(group->kind.isExpanded());
    EXPECT_EQ(state.activeLayerID, id);
    EXPECT_EQ(state.selectedLayerIDs, std::vector<LayerID>{id});
    EXPECT_EQ(names(state.allNodes()), (std::vector<std::string>{"G", "New", "A", "B", "C"}));
    ASSERT_TRUE(state.pixels.count(id));
    EXPECT_FALSE(state.pixels.at(id).color);
}

TEST_F(TreeFixture, GroupingNothingAppendsAnEmptyGroup)
{
    auto id = state.group({LayerID::make()}, "Empty");
    EXPECT_EQ(state.layers.back().id, id);
    EXPECT_TRUE(state.layers.back().children().empty());
    EXPECT_EQ(state.activeLayerID, g.id);
}

TEST_F(TreeFixture, UngroupingSelectsTheFormerChildren)
{
    state.setActiveLayer(a.id);
    state.ungroup(g.id);
    EXPECT_EQ(names(state.layers), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(state.selectedLayerIDs, (std::vector<LayerID>{b.id, c.id}));
    EXPECT_EQ(state.activeLayerID, a.id);
    EXPECT_FALSE(state.pixels.count(g.id));

    auto empty = state.group({}, "E");
    state.setActiveLayer(empty);
    state.ungroup(empty);
    EXPECT_FALSE(state.activeLayerID);
}

// ------------------------------------------------------------------ holdpoints

TEST_F(TreeFixture, HoldpointRestoreBringsBackTheSnapshotButKeepsTheList)
{
    auto first = state.addHoldpoint(std::string("Before"));
    EXPECT_TRUE(first.content->state.holdpoints.empty());
    EXPECT_EQ(first.layerCount(), 4u);
    EXPECT_EQ(first.canvas(), state.canvas);
    EXPECT_EQ(DocumentHoldpoint().layerCount(), 0u) << "a holdpoint without a snapshot is read safely";
    EXPECT_EQ(DocumentHoldpoint().canvas(), CanvasInfo());

    state.remove({a.id});
    state.canvas.dpi = 300;
    auto second = state.addHoldpoint(std::string());
    EXPECT_FALSE(second.name);
    EXPECT_EQ(second.number, 2);
    EXPECT_TRUE(second.content->state.holdpoints.empty());  // even though the document held one

    ASSERT_TRUE(state.restoreHoldpoint(first.id));
    EXPECT_EQ(names(state.layers), (std::vector<std::string>{"A", "G"}));
    EXPECT_EQ(state.canvas.dpi, 72);
    EXPECT_TRUE(state.pixels.count(a.id));
    EXPECT_EQ(state.holdpoints.size(), 2u);
    EXPECT_EQ(state.currentHoldpointID, first.id);
    EXPECT_FALSE(state.restoreHoldpoint(QUuid::createUuid()));

    EXPECT_TRUE(state.removeHoldpoint(second.id));
    EXPECT_EQ(state.currentHoldpointID, first.id);
    EXPECT_TRUE(state.removeHoldpoint(first.id));
    EXPECT_FALSE(state.currentHoldpointID);
}

TEST(DocumentStateHoldpoints, LimitRefusesTheHundredAndFirst)
{
    DocumentState state(canvas(), {}, {});
    for (int i = 0; i < 100; ++i) state.addHoldpoint(std::nullopt);
    EXPECT_THROW(state.addHoldpoint(std::nullopt), EditError);
    EXPECT_EQ(state.holdpoints.size(), 100u);
}
