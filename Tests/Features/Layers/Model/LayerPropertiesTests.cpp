// Layer properties, solo, locks, clipping with its invariant, rasterizing,
// and the contents of fill layers.
#include "Features/Layers/Content/GradientFillHandler.h"
#include "Features/Layers/Content/SolidFillModel.h"
#include "Features/Layers/Model/LayerOps.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;
using IDs = std::vector<LayerID>;

namespace {

LayerNode propertiesGroup(std::string name, std::vector<LayerNode> children)
{
    return LayerNode(LayerID::make(), std::move(name), LayerKind::group(std::move(children), true));
}

LayerNode propertiesSolid(const RGBAColor& color)
{
    return LayerNode(LayerID::make(), "Fill", LayerKind::content(*SolidFillModel{color}.content()));
}

std::string propertiesMessage(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

std::vector<bool> propertiesVisibility(const DocumentState& state)
{
    std::vector<bool> result;
    for (const LayerNode& node : state.allNodes()) result.push_back(node.isVisible);
    return result;
}

} // namespace

TEST(LayerProperties, OpacitiesAreSanitizedAndPassThroughIsKeptOnlyByGroups)
{
    LayerNode pixel = pixelLayer("p");
    LayerNode group = propertiesGroup("G", {});
    DocumentState state = document({8, 8}, {pixel, group});
    const std::vector<std::pair<float, float>> cases{{1.5f, 1}, {-3, 0}, {NAN, 1}, {0.25f, 0.25f}};
    for (const auto& [given, stored] : cases) {
        LayerOps::setOpacity(given, {pixel.id}, state);
        LayerOps::setFillOpacity(given, {pixel.id}, state);
        EXPECT_FLOAT_EQ(state.findNode(pixel.id)->opacity, stored);
        EXPECT_FLOAT_EQ(state.findNode(pixel.id)->fillOpacity, stored);
    }
    LayerOps::setBlendMode(LayerBlendMode::passThrough, {pixel.id, group.id}, state);
    EXPECT_EQ(state.findNode(pixel.id)->blendMode, LayerBlendMode::normal);
    EXPECT_EQ(state.findNode(group.id)->blendMode, LayerBlendMode::passThrough);

    LayerOps::rename(pixel.id, "   ", state);
    EXPECT_EQ(state.findNode(pixel.id)->name, "p");
    LayerOps::rename(pixel.id, "Sky\n", state);
    EXPECT_EQ(state.findNode(pixel.id)->name, "Sky");
}

TEST(LayerProperties, ToggleLockAddsUntilAllCarryThenRemoves)
{
    LayerNode a = pixelLayer("a");
    LayerNode b = pixelLayer("b");
    b.locks = LayerLocks::position;
    DocumentState state = document({8, 8}, {a, b});
    LayerOps::toggleLock(LayerLocks::position, {a.id, b.id}, state);
    EXPECT_TRUE(state.findNode(a.id)->locks.contains(LayerLocks::position));
    LayerOps::toggleLock(LayerLocks::position, {a.id, b.id}, state);
    EXPECT_TRUE(state.findNode(a.id)->locks.isEmpty());
    EXPECT_TRUE(state.findNode(b.id)->locks.isEmpty());

    state.selectedLayerIDs = {};
    state.activeLayerID.reset();
    EXPECT_FALSE(LayerOps::isFullyLocked(state));
    LayerOps::setLocks(LayerLocks{LayerLocks::all}, {a.id}, state);
    LayerOps::setLocks(LayerLocks{LayerLocks::transparency, LayerLocks::pixels, LayerLocks::position}, {b.id}, state);
    state.selectedLayerIDs = {a.id, b.id};
    EXPECT_FALSE(LayerOps::isFullyLocked(state));
}

TEST(LayerProperties, SoloKeepsTheLayersAncestorsAndRestoresTheRememberedVisibility)
{
    LayerNode inner = pixelLayer("inner");
    LayerNode sibling = pixelLayer("sibling");
    LayerNode group = propertiesGroup("G", {inner, sibling});
    LayerNode below = pixelLayer("below");
    LayerNode hidden = pixelLayer("hidden");
    hidden.isVisible = false;
    DocumentState state = document({8, 8}, {below, group, hidden});
    const std::vector<bool> before = propertiesVisibility(state);

    const auto memory = LayerOps::toggleSolo(inner.id, std::nullopt, state);
    ASSERT_TRUE(memory);
    EXPECT_TRUE(state.findNode(group.id)->isVisible);
    EXPECT_TRUE(state.findNode(inner.id)->isVisible);
    EXPECT_FALSE(state.findNode(sibling.id)->isVisible);
    EXPECT_FALSE(state.findNode(below.id)->isVisible);
    EXPECT_FALSE(state.findNode(hidden.id)->isVisible);

    EXPECT_FALSE(LayerOps::toggleSolo(inner.id, memory, state));
    EXPECT_EQ(propertiesVisibility(state), before);

    DocumentState single = document({8, 8}, {pixelLayer("only")});
    EXPECT_TRUE(LayerOps::toggleSolo(single.layers[0].id, std::nullopt, single));
    EXPECT_TRUE(LayerOps::toggleSolo(single.layers[0].id, std::nullopt, single)) << "nothing outside: solo again";
}

TEST(LayerProperties, ReleasingAClippedLayerReleasesTheClippedRunAboveIt)
{
    std::vector<LayerNode> layers{pixelLayer("base"), pixelLayer("c1"), pixelLayer("c2"), pixelLayer("c3"),
                                  pixelLayer("free"), pixelLayer("c4")};
    for (const int i : {1, 2, 3, 5}) layers[std::size_t(i)].isClipped = true;
    DocumentState state = document({8, 8}, layers);
    state.activeLayerID = layers[1].id;
    state.selectedLayerIDs = {layers[1].id};
    EXPECT_TRUE(LayerOps::canToggleClipping(state));
    LayerOps::toggleClipping(state);
    for (const int i : {1, 2, 3}) EXPECT_FALSE(state.layers[std::size_t(i)].isClipped) << i;
    EXPECT_TRUE(state.layers[5].isClipped);

    state.selectedLayerIDs = {layers[0].id, layers[1].id};
    LayerOps::toggleClipping(state);
    EXPECT_FALSE(state.layers[0].isClipped) << "the bottom layer has nothing to clip to";
    EXPECT_TRUE(state.layers[1].isClipped);

    state.update(layers[0].id, [](LayerNode& n) { n.isClipped = true; });
    LayerOps::normalizeClipping(state);
    EXPECT_FALSE(state.layers[0].isClipped);
    EXPECT_TRUE(state.layers[1].isClipped);
}

TEST(LayerProperties, RasterizingDemandsItsTypeAndASolidFillEndsAtTheCanvasEdges)
{
    LayerNode pixel = pixelLayer("p");
    LayerNode fill = propertiesSolid({1, 0, 0, 1});
    DocumentState state = document({300, 200}, {pixel, fill});
    state.selectedLayerIDs = {pixel.id, fill.id};
    state.activeLayerID = fill.id;
    EditContext edit(state, {}, {}, {});

    const DocumentState before = state;
    const std::exception_ptr error = runCatching(LayerOps::rasterize(state, edit, std::string("text.layer")));
    EXPECT_TRUE(isEditError(error, EditError::Kind::unsupported));
    EXPECT_EQ(propertiesMessage(error), "Not supported: the active layer is not a type layer");
    EXPECT_EQ(state.layers, before.layers);

    ASSERT_EQ(runCatching(LayerOps::rasterize(state, edit, std::nullopt)), nullptr);
    EXPECT_EQ(state.findNode(fill.id)->kind.kind(), LayerKind::Case::pixel);
    const TileGrid& grid = *state.pixels.at(fill.id).color;
    EXPECT_EQ(grid.tightBounds(), PixelRect(0, 0, 300, 200));
    expectPixel(grid.pixel(299, 199), {1, 0, 0, 1});
}

TEST(LayerProperties, FillContentsReplaceTheLayersColourOrGradientOnlyOnTheirOwnKind)
{
    LayerNode solid = propertiesSolid({0, 0, 1, 1});
    LayerNode gradient(LayerID::make(), "Gradient", LayerKind::content(GradientFillModel::defaultModel().content()));
    DocumentState state = document({16, 16}, {solid, gradient});
    LayerOps::setSolidFillColor({1, 0, 0, 0.5f}, solid.id, state);
    const TileGrid& grid = *state.pixels.at(solid.id).color;
    EXPECT_EQ(grid.tiles().size(), 0u);
    expectPixel(grid.fill(), {0.5f, 0, 0, 0.5f});
    LayerOps::setSolidFillColor({1, 0, 0, 1}, gradient.id, state);
    EXPECT_EQ(state.findNode(gradient.id)->kind.payload()->typeID, "layers.fillGradient");

    EditContext edit(state, {}, {}, {});
    const std::exception_ptr error =
        runCatching(LayerOps::setGradientFill(GradientFillModel::defaultModel(), solid.id, state, edit));
    EXPECT_EQ(propertiesMessage(error), "Not supported: this step needs a gradient fill layer");

    GradientFillModel model = GradientFillModel::defaultModel();
    model.angle = 720;
    ASSERT_EQ(runCatching(LayerOps::setGradientFill(model, gradient.id, state, edit)), nullptr);
    EXPECT_EQ(state.findNode(gradient.id)->kind.payload()->decode<GradientFillModel>().angle, 0);
    expectPixel(state.pixels.at(gradient.id).color->pixel(0, 8), {0, 0, 0, 1}, 0.05f);
    expectPixel(state.pixels.at(gradient.id).color->pixel(15, 8), {1, 1, 1, 1}, 0.05f);
}

TEST(LayerProperties, AdjustmentContentChangesOnlyWhatIsGiven)
{
    LayerNode adjustment(LayerID::make(), "Levels", LayerKind::adjustment(OpaqueContent("test.adj", 1, "{}")));
    adjustment.opacity = 0.5f;
    DocumentState state = document({8, 8}, {adjustment});
    LayerOps::setAdjustmentContent(OpaqueContent("test.adj", 1, R"({"x":1})"), std::nullopt, {}, adjustment.id,
                                   state);
    EXPECT_EQ(state.layers[0].kind.payload()->payload, R"({"x":1})");
    EXPECT_EQ(state.layers[0].name, "Levels");
    EXPECT_FLOAT_EQ(state.layers[0].opacity, 0.5f);
    LayerOps::setAdjustmentContent(OpaqueContent("test.adj", 1, "{}"), " Mine ",
                                   {LayerBlendMode::passThrough, 7.0f, true, LayerLabelColor::red}, adjustment.id,
                                   state);
    EXPECT_EQ(state.layers[0].name, " Mine ");
    EXPECT_EQ(state.layers[0].blendMode, LayerBlendMode::normal);
    EXPECT_FLOAT_EQ(state.layers[0].opacity, 1);
    EXPECT_TRUE(state.layers[0].isClipped);
    EXPECT_EQ(LayerMetadata::labelColor(&state.layers[0]), LayerLabelColor::red);
}
