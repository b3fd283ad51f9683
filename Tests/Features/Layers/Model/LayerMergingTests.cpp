// Merging layers: which merge the command does, the region reaching past the
// canvas, names of merged and stamped layers, and what a merged group keeps.
#include "Features/Layers/Model/LayerOps.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

LayerNode mergingGroup(std::string name, std::vector<LayerNode> children)
{
    return LayerNode(LayerID::make(), std::move(name), LayerKind::group(std::move(children), true));
}

std::string mergingMessage(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

/// Bottom "base" red over the canvas, "wide" blue reaching 300 px past the
/// right edge, "top" empty.
struct LayerMergingDocument : ::testing::Test {
    LayerNode base = pixelLayer("base");
    LayerNode wide = pixelLayer("wide");
    LayerNode top = pixelLayer("top");
    DocumentState state = document({100, 100}, {base, wide, top},
                                   {colorGrid(PixelRect(0, 0, 100, 100), {1, 0, 0, 1}),
                                    colorGrid(PixelRect(50, 0, 350, 10), {0, 0, 1, 1}),
                                    TileGrid(TileFormat::rgba16Float)});

    std::exception_ptr run(core::Task<void> (*op)(DocumentState&, EditContext&))
    {
        EditContext edit(state, {}, {}, {});
        return runCatching(op(state, edit));
    }
};

} // namespace

TEST_F(LayerMergingDocument, EveryMergeKeepsPixelsBeyondTheCanvas)
{
    using Op = core::Task<void> (*)(DocumentState&, EditContext&);
    for (const Op op : std::vector<Op>{&LayerOps::mergeVisible, &LayerOps::mergeVisibleToNew, &LayerOps::mergeSelected,
                                       &LayerOps::mergeSelectedToNew}) {
        DocumentState saved = state;
        state.selectedLayerIDs = {base.id, wide.id};
        state.activeLayerID = wide.id;
        ASSERT_EQ(run(op), nullptr);
        const TileGrid& merged = *state.pixels.at(*state.activeLayerID).color;
        expectPixel(merged.pixel(349, 5), {0, 0, 1, 1});
        expectPixel(merged.pixel(20, 50), {1, 0, 0, 1});
        state = saved;
    }
}

TEST_F(LayerMergingDocument, StampsAreNumberedAndMergeVisibleWithNothingVisibleChangesNothing)
{
    ASSERT_EQ(run(&LayerOps::mergeVisibleToNew), nullptr);
    ASSERT_EQ(run(&LayerOps::mergeVisibleToNew), nullptr);
    ASSERT_EQ(state.layers.size(), 5u);
    EXPECT_EQ(state.layers[3].name, "Merged");
    EXPECT_EQ(state.layers[4].name, "Merged 2");

    LayerOps::setVisible(false, state.allLayerIDs(), state);
    const std::vector<LayerNode> before = state.layers;
    ASSERT_EQ(run(&LayerOps::mergeVisible), nullptr);
    EXPECT_EQ(state.layers, before);
    const std::exception_ptr error = run(&LayerOps::mergeVisibleToNew);
    EXPECT_TRUE(isEditError(error, EditError::Kind::noActiveLayer));
    EXPECT_EQ(mergingMessage(error), "No layer is selected.");
}

TEST_F(LayerMergingDocument, MergeVisibleRefusesALockedLayerAndKeepsHiddenOnes)
{
    state.update(top.id, [](LayerNode& n) { n.isVisible = false; });
    state.update(base.id, [](LayerNode& n) { n.locks = LayerLocks::pixels; });
    EXPECT_TRUE(isEditError(run(&LayerOps::mergeVisible), EditError::Kind::layerLocked));
    EXPECT_EQ(state.layers.size(), 3u);
    state.update(base.id, [](LayerNode& n) { n.locks = LayerLocks(); });
    state.activeLayerID = base.id;
    ASSERT_EQ(run(&LayerOps::mergeVisible), nullptr);
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_EQ(state.layers[0].name, "base") << "named after the active layer";
    EXPECT_EQ(state.layers[1].id, top.id);
}

TEST(LayerMerging, MergingAGroupKeepsItsOpacityAndMaskAndDropsPassThrough)
{
    LayerNode inner = pixelLayer("inner");
    LayerNode group = mergingGroup("G", {inner});
    group.opacity = 0.5f;
    group.blendMode = LayerBlendMode::passThrough;
    group.mask = LayerMaskInfo{true, false, 0.75f};
    DocumentState state = document({16, 16}, {group});
    state.pixels[inner.id] = LayerPixels{colorGrid(PixelRect(0, 0, 16, 16), {0, 1, 0, 1}), std::nullopt};
    const TileGrid mask = maskGrid(PixelRect(0, 0, 8, 16), 1);
    state.pixels[group.id] = LayerPixels{std::nullopt, mask};
    state.activeLayerID = group.id;
    ASSERT_EQ(LayerOps::mergeKind(state), LayerOps::MergeKind::group);
    EditContext edit(state, {}, {}, {});
    ASSERT_EQ(runCatching(LayerOps::mergeDown(state, edit)), nullptr);
    ASSERT_EQ(state.layers.size(), 1u);
    const LayerNode& merged = state.layers[0];
    EXPECT_EQ(merged.kind.kind(), LayerKind::Case::pixel);
    EXPECT_EQ(merged.name, "G");
    EXPECT_FLOAT_EQ(merged.opacity, 0.5f);
    EXPECT_EQ(merged.blendMode, LayerBlendMode::normal);
    EXPECT_EQ(merged.mask, group.mask);
    EXPECT_TRUE(state.pixels.at(merged.id).mask->changedTiles(mask).empty());
    expectPixel(state.pixels.at(merged.id).color->pixel(12, 3), {0, 1, 0, 1});  // without the group's own opacity
}

TEST(LayerMerging, MergeKindFollowsTheLayerBelow)
{
    LayerNode below = pixelLayer("below");
    LayerNode active = pixelLayer("active");
    DocumentState state = document({8, 8}, {below, active});
    state.activeLayerID = active.id;
    state.selectedLayerIDs = {active.id};
    EXPECT_EQ(LayerOps::mergeKind(state), LayerOps::MergeKind::down);
    state.update(below.id, [](LayerNode& n) { n.locks = LayerLocks::pixels; });
    EXPECT_EQ(LayerOps::mergeKind(state), LayerOps::MergeKind::none);
    EditContext edit(state, {}, {}, {});
    EXPECT_TRUE(isEditError(runCatching(LayerOps::mergeDown(state, edit)), EditError::Kind::notPixelLayer));
    state.selectedLayerIDs = {below.id, active.id};
    EXPECT_EQ(LayerOps::mergeKind(state), LayerOps::MergeKind::layers);
}
