// Alignment, duplication under copy names and rectangle subtraction.
#include "Features/Transform/TransformTestSupport.h"

namespace tavrin::transform::tests {
namespace {

using namespace TransformOps;

DocumentEditing::Body aligning(AlignEdge edge)
{
    return [edge](DocumentState& state, EditContext& edit) { return align(edge, state, edit); };
}

std::optional<PixelRect> boundsOf(const SessionDocument& doc, const LayerID& layer)
{
    return runSync(contentBounds(layer, doc.state()));
}

TEST(AlignEdge, RawValuesAndOrders)
{
    std::vector<std::string> raws;
    for (const AlignEdge edge : allAlignEdges) {
        raws.emplace_back(rawValue(edge));
        EXPECT_EQ(alignEdgeFromRawValue(rawValue(edge)), edge);
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"left", "horizontalCenter", "right", "top", "verticalCenter", "bottom"}));
    EXPECT_EQ(alignMenuOrder.front(), AlignEdge::top);
    EXPECT_EQ(alignMenuOrder.back(), AlignEdge::right);
    EXPECT_FALSE(alignEdgeFromRawValue("Left"));
    EXPECT_FALSE(alignEdgeFromRawValue(""));
}

TEST(AlignOffset, EdgesMeetAndHalfPixelCentresRoundDown)
{
    struct Case {
        PixelRect rect, reference;
        AlignEdge edge;
        std::pair<std::int64_t, std::int64_t> offset;
    };
    const std::vector<Case> cases{
        {{4, 6, 5, 3}, {0, 0, 20, 10}, AlignEdge::left, {-4, 0}},
        {{4, 6, 5, 3}, {0, 0, 20, 10}, AlignEdge::right, {11, 0}},
        {{4, 6, 5, 3}, {0, 0, 20, 10}, AlignEdge::top, {0, -6}},
        {{4, 6, 5, 3}, {0, 0, 20, 10}, AlignEdge::bottom, {0, 1}},
        {{0, 0, 5, 5}, {0, 0, 10, 10}, AlignEdge::horizontalCenter, {2, 0}},   // 2.5 → 2
        {{5, 0, 5, 5}, {0, 0, 10, 10}, AlignEdge::horizontalCenter, {-3, 0}},  // −2.5 → −3
        {{0, 3, 4, 4}, {0, 0, 10, 10}, AlignEdge::verticalCenter, {0, 0}},
        {{0, 0, 4, 3}, {0, 0, 10, 10}, AlignEdge::verticalCenter, {0, 3}},     // 3.5 → 3
    };
    for (const Case& c : cases) EXPECT_EQ(alignOffset(c.rect, c.reference, c.edge), c.offset) << rawValue(c.edge);
}

TEST(Align, ThreeLayersMeetTheRightEdgeOfTheirUnionAndTheRightmostStays)
{
    LayerNode a = pixelLayer("a"), b = pixelLayer("b"), c = pixelLayer("c"), empty = pixelLayer("empty");
    // The rightmost layer is position-locked: moving it would fail.
    c.locks = LayerLocks::position;
    DocumentState state = document({64, 32}, {a, b, c, empty},
                                   {colorGrid(PixelRect(0, 0, 4, 4), kRed), colorGrid(PixelRect(10, 8, 5, 4), kRed),
                                    colorGrid(PixelRect(20, 2, 10, 4), kRed), TileGrid(TileFormat::rgba16Float)});
    state.selectedLayerIDs = {a.id, b.id, c.id, empty.id};
    SessionDocument doc(state);
    EXPECT_FALSE(doc.edit(aligning(AlignEdge::right)));
    EXPECT_EQ(boundsOf(doc, a.id), PixelRect(26, 0, 4, 4));
    EXPECT_EQ(boundsOf(doc, b.id), PixelRect(25, 8, 5, 4));
    EXPECT_EQ(boundsOf(doc, c.id), PixelRect(20, 2, 10, 4));
    EXPECT_FALSE(boundsOf(doc, empty.id));
}

TEST(Align, OneLayerAlignsToTheSelectionOrTheCanvas)
{
    LayerNode layer = pixelLayer();
    DocumentState state = document({10, 10}, {layer}, {colorGrid(PixelRect(0, 2, 5, 3), kRed)});
    SessionDocument centred(state);
    EXPECT_FALSE(centred.edit(aligning(AlignEdge::horizontalCenter)));
    EXPECT_EQ(boundsOf(centred, layer.id), PixelRect(2, 2, 5, 3));
    EXPECT_FALSE(centred.edit(aligning(AlignEdge::bottom)));
    EXPECT_EQ(boundsOf(centred, layer.id), PixelRect(2, 7, 5, 3));

    state.selection = Selection(maskGrid(PixelRect(3, 1, 4, 4), 1), PixelRect(3, 1, 4, 4));
    SessionDocument selected(state);
    EXPECT_FALSE(selected.edit(aligning(AlignEdge::left)));
    EXPECT_EQ(boundsOf(selected, layer.id), PixelRect(3, 2, 5, 3));
}

TEST(Align, NothingToAlignAndMissingLayersAreRefusedBeforeAnythingMoves)
{
    LayerNode a = pixelLayer("a"), b = pixelLayer("b");
    DocumentState state = document({32, 32}, {a, b}, {colorGrid(PixelRect(4, 4, 4, 4), kRed),
                                                       colorGrid(PixelRect(10, 4, 4, 4), kRed)});
    state.setActiveLayer(std::nullopt);
    SessionDocument nothing(state);
    EXPECT_EQ(messageOf(nothing.edit(aligning(AlignEdge::left))), "No layer is selected.");

    state.selectedLayerIDs = {a.id, b.id, LayerID::make()};
    SessionDocument missing(state);
    EXPECT_EQ(messageOf(missing.edit(aligning(AlignEdge::left))), "The layer no longer exists.");
    EXPECT_EQ(boundsOf(missing, b.id), PixelRect(10, 4, 4, 4));

    // Selected layers that are all empty: nothing moves, and that is no failure.
    LayerNode e1 = pixelLayer("e1"), e2 = pixelLayer("e2");
    DocumentState empties = document({32, 32}, {e1, e2});
    empties.selectedLayerIDs = {e1.id, e2.id};
    SessionDocument allEmpty(empties);
    EXPECT_FALSE(allEmpty.edit(aligning(AlignEdge::left)));
}

TEST(Duplicate, CopyNamesTakeTheFirstFreeNumber)
{
    struct Case {
        std::vector<std::string> others;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{}, "Layer 1 copy"},
        {{"Layer 1 copy", "Layer 1 copy 2"}, "Layer 1 copy 3"},
        {{"Layer 1 copy 2"}, "Layer 1 copy"},
        {{"layer 1 copy"}, "Layer 1 copy"},
        {{"Layer 1 copy", "Layer 1 copy 3"}, "Layer 1 copy 2"},
    };
    for (const Case& c : cases) {
        std::vector<LayerNode> layers{pixelLayer("Layer 1")};
        std::vector<LayerNode> inside;
        for (const std::string& name : c.others) inside.push_back(pixelLayer(name));
        // Names inside groups count too.
        layers.emplace_back(LayerID::make(), "group", LayerKind::group(inside, true));
        const DocumentState state = document({8, 8}, layers);
        EXPECT_EQ(copyName("Layer 1", state), c.expected);
    }
}

TEST(Duplicate, AGroupCopySitsAboveItsSourceWithNewIdentifiersAndIsTheOnlySelectedLayer)
{
    LayerNode child = pixelLayer("child");
    LayerNode group(LayerID::make(), "Group", LayerKind::group({child}, true));
    LayerNode top = pixelLayer("top");
    DocumentState state = document({32, 32}, {group, top});
    state.pixels[child.id] = LayerPixels{colorGrid(PixelRect(0, 0, 4, 4), kRed), std::nullopt};
    state.selectedLayerIDs = {group.id, top.id};
    SessionDocument doc(state);

    std::optional<LayerID> copyID;
    EXPECT_FALSE(doc.edit([&copyID, id = group.id](DocumentState& s, EditContext&) -> Task<void> {
        copyID = duplicateLayer(id, s);
        return []() -> Task<void> { co_return; }();
    }));
    ASSERT_TRUE(copyID);
    const DocumentState& after = doc.state();
    ASSERT_EQ(after.layers.size(), 3u);
    EXPECT_EQ(after.layers[1].id, *copyID);
    EXPECT_EQ(after.layers[1].name, "Group copy");
    const LayerNode& copiedChild = after.layers[1].children().at(0);
    EXPECT_EQ(copiedChild.name, "child");
    EXPECT_NE(copiedChild.id, child.id);
    expectPixel(after.pixels.at(copiedChild.id).color->pixel(0, 0), kRed, 0);
    EXPECT_EQ(after.activeLayerID, copyID);
    EXPECT_EQ(after.selectedLayerIDs, std::vector<LayerID>{*copyID});

    DocumentState unchanged = after;
    EXPECT_FALSE(duplicateLayer(LayerID::make(), unchanged));
    EXPECT_EQ(unchanged.layers.size(), 3u);
}

TEST(Subtract, TheBaseLessTheRectangleInBands)
{
    const PixelRect base(0, 0, 10, 10);
    struct Case {
        PixelRect remove;
        std::vector<PixelRect> bands;
    };
    const std::vector<Case> cases{
        {{2, 3, 4, 5}, {{0, 0, 10, 3}, {0, 8, 10, 2}, {0, 3, 2, 5}, {6, 3, 4, 5}}},
        {{-5, -5, 30, 30}, {}},
        {{20, 20, 5, 5}, {base}},
        {{5, 0, 5, 10}, {{0, 0, 5, 10}}},
    };
    for (const Case& c : cases) EXPECT_EQ(subtract(c.remove, base), c.bands);
}

} // namespace
} // namespace tavrin::transform::tests
