// Layer masks from their five sources, applying, inverting and copying them,
// their settings, the edit target, and selections made from layers.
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
using Source = LayerOps::MaskSource;

namespace {

float maskTestValue(const TileGrid& grid, std::int64_t x, std::int64_t y)
{
    return grid.readMask(PixelRect(x, y, 1, 1)).values[0];
}

std::string maskTestMessage(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

/// A 64² document with one pixel layer whose pixels are given.
struct MaskTestLayer : ::testing::Test {
    LayerNode layer = pixelLayer("layer");
    DocumentState state = document({64, 64}, {layer});

    void paint(const TileGrid& grid) { state.pixels[layer.id].color = grid; }
    std::exception_ptr run(Task<void> task) { return runCatching(std::move(task)); }
    std::exception_ptr add(Source source)
    {
        EditContext edit(state, {}, {}, {});
        return runCatching(LayerOps::addMask(source, layer.id, state, edit));
    }
};

} // namespace

TEST_F(MaskTestLayer, RevealAndHideAllAreEmptyGridsAndMoveTheActiveLayersTarget)
{
    for (const auto& [source, fill] : {std::pair{Source::revealAll, 1.0f}, std::pair{Source::hideAll, 0.0f}}) {
        state.activeLayerID = std::nullopt;
        state.activeEditTarget = LayerEditTarget::pixels;
        ASSERT_EQ(add(source), nullptr);
        const TileGrid& mask = *state.pixels.at(layer.id).mask;
        EXPECT_TRUE(mask.tiles().empty());
        EXPECT_EQ(maskTestValue(mask, 5, 5), fill);
        EXPECT_EQ(state.findNode(layer.id)->mask, (LayerMaskInfo{true, true, 1}));
        EXPECT_EQ(state.activeEditTarget, LayerEditTarget::pixels) << "not the active layer";
        state.setActiveLayer(layer.id);
        ASSERT_EQ(add(source), nullptr);
        EXPECT_EQ(state.activeEditTarget, LayerEditTarget::mask);
    }
}

TEST_F(MaskTestLayer, SelectionSourcesCopyOrInvertTheSelectionAndNeedOne)
{
    for (const Source source : {Source::revealSelection, Source::hideSelection}) {
        EXPECT_FALSE(LayerOps::canAddMask(source, layer.id, state));
        const std::exception_ptr error = add(source);
        EXPECT_TRUE(isEditError(error, EditError::Kind::emptySelection));
        EXPECT_EQ(maskTestMessage(error), "The selection is empty.");
        EXPECT_FALSE(state.pixels.at(layer.id).mask);
    }
    const TileGrid selected = maskGrid(PixelRect(8, 8, 16, 16), 0.75f);
    state.selection = Selection(selected, PixelRect(8, 8, 16, 16));
    ASSERT_EQ(add(Source::revealSelection), nullptr);
    EXPECT_TRUE(state.pixels.at(layer.id).mask->changedTiles(selected).empty());
    EXPECT_FALSE(LayerOps::canAddMask(Source::revealAll, layer.id, state)) << "the layer has a mask now";
    ASSERT_EQ(add(Source::hideSelection), nullptr) << "adding replaces a mask";
    EXPECT_NEAR(maskTestValue(*state.pixels.at(layer.id).mask, 10, 10), 0.25f, 1e-3f);
    EXPECT_EQ(maskTestValue(*state.pixels.at(layer.id).mask, 40, 40), 1);
}

TEST_F(MaskTestLayer, AMaskFromTransparencyHoldsTheAlphaAndTheLayerBecomesOpaqueWithStraightColours)
{
    // Half-transparent red at (0, 0, 16, 16) and a transparent pixel that
    // still carries colour, as half-float pixels may.
    TileGrid pixels = colorGrid(PixelRect(0, 0, 16, 16), {0.5f, 0, 0, 0.5f});
    pixels = pixels.writing(RGBABuffer{PixelRect(3, 3, 1, 1), {{0.25f, 0.25f, 0, 0}}});
    paint(pixels);
    state.setActiveLayer(layer.id);
    ASSERT_EQ(add(Source::fromTransparency), nullptr);

    const TileGrid& mask = *state.pixels.at(layer.id).mask;
    EXPECT_NEAR(maskTestValue(mask, 8, 8), 0.5f, 1e-3f);
    EXPECT_EQ(maskTestValue(mask, 3, 3), 0);
    EXPECT_EQ(maskTestValue(mask, 40, 40), 0);
    const TileGrid& color = *state.pixels.at(layer.id).color;
    expectPixel(color.pixel(8, 8), {1, 0, 0, 1});
    expectPixel(color.pixel(3, 3), {0, 0, 0, 1});
    // The bounds are those of the stored tiles, so the rest of the tile turns
    // opaque too, hidden by the mask; beyond it nothing changes.
    expectPixel(color.pixel(100, 3), {0, 0, 0, 1});
    EXPECT_EQ(maskTestValue(mask, 100, 3), 0);
    expectPixel(color.pixel(300, 3), {0, 0, 0, 0});
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::mask);
    for (const TileGrid* grid : {&mask, &color})
        for (const auto& [coord, ref] : grid->tiles()) {
            const RGBABuffer values = grid->readRGBA(coord.rect());
            for (const Float4& p : values.pixels)
                for (float v : p) ASSERT_TRUE(std::isfinite(v)) << "tile " << coord.x << ", " << coord.y;
        }
}

TEST_F(MaskTestLayer, AnEmptyLayerGetsAnEmptyMaskAndKeepsItsEmptyPixels)
{
    paint(TileGrid(TileFormat::rgba16Float));
    ASSERT_EQ(add(Source::fromTransparency), nullptr);
    EXPECT_EQ(maskTestValue(*state.pixels.at(layer.id).mask, 10, 10), 0);
    EXPECT_TRUE(state.pixels.at(layer.id).color->tiles().empty());

    DocumentState bare = document({8, 8}, {pixelLayer("bare")});
    const LayerID id = bare.layers[0].id;
    bare.pixels.erase(id);
    EditContext edit(bare, {}, {}, {});
    ASSERT_EQ(runCatching(LayerOps::addMask(Source::fromTransparency, id, bare, edit)), nullptr);
    EXPECT_FALSE(bare.pixels.at(id).color) << "a layer without pixels gets none";
    EXPECT_EQ(maskTestValue(*bare.pixels.at(id).mask, 1, 1), 0);
}

TEST(LayerMasks, TransparencyAndApplyingRefuseLayersTheyCannotChange)
{
    struct Case {
        LayerKind kind;
        LayerLocks locks;
        std::string message;
    };
    const std::vector<Case> cases{
        {LayerKind::content(OpaqueContent("text.layer", 1, "{}")), {}, "This layer must be rasterized first."},
        {LayerKind::group({}, true), {}, "This action needs a pixel layer."},
        {LayerKind::adjustment(OpaqueContent("x", 1, "{}")), {}, "This action needs a pixel layer."},
        {LayerKind::pixel(), LayerLocks::pixels, "The layer is locked."},
        {LayerKind::pixel(), LayerLocks::all, "The layer is locked."},
    };
    for (const Case& c : cases) {
        LayerNode node(LayerID::make(), "n", c.kind);
        node.locks = c.locks;
        DocumentState state = document({16, 16}, {node});
        EditContext edit(state, {}, {}, {});
        EXPECT_EQ(maskTestMessage(runCatching(LayerOps::addMask(Source::fromTransparency, node.id, state, edit))),
                  c.message);
        EXPECT_FALSE(state.findNode(node.id)->mask);
        EXPECT_FALSE(LayerOps::canAddMask(Source::fromTransparency, node.id, state));
        state.update(node.id, [](LayerNode& n) { n.mask = LayerMaskInfo{}; });
        state.pixels[node.id].mask = TileGrid::mask(0);
        EXPECT_FALSE(LayerOps::canApplyMask(node.id, state));
        EXPECT_EQ(maskTestMessage(runCatching(LayerOps::applyMask(node.id, state, edit))), c.message);
        EXPECT_TRUE(state.pixels.at(node.id).mask) << "the mask stays after a refusal";
    }
}

TEST_F(MaskTestLayer, ApplyingWeighsTheMaskByItsDensityEnabledOrNot)
{
    struct Case {
        float density;
        bool enabled;
        float alpha;
    };
    for (const Case& c : {Case{0.25f, true, 0.75f}, Case{0.25f, false, 0.75f}, Case{1, true, 0}, Case{0, true, 1}}) {
        paint(colorGrid(PixelRect(0, 0, 32, 32), {0, 0.5f, 0, 1}));
        state.pixels[layer.id].mask = TileGrid::mask(1).writing(solidMask(PixelRect(0, 0, 8, 8), 0));
        state.update(layer.id, [&](LayerNode& n) { n.mask = LayerMaskInfo{c.enabled, true, c.density}; });
        state.setActiveLayer(layer.id);
        state.activeEditTarget = LayerEditTarget::mask;
        EXPECT_TRUE(LayerOps::canApplyMask(layer.id, state));
        EditContext edit(state, {}, {}, {});
        ASSERT_EQ(runCatching(LayerOps::applyMask(layer.id, state, edit)), nullptr);
        expectPixel(state.pixels.at(layer.id).color->pixel(2, 2), {0, 0.5f * c.alpha, 0, c.alpha});
        expectPixel(state.pixels.at(layer.id).color->pixel(20, 20), {0, 0.5f, 0, 1});
        EXPECT_FALSE(state.pixels.at(layer.id).mask);
        EXPECT_FALSE(state.findNode(layer.id)->mask);
        EXPECT_EQ(state.activeEditTarget, LayerEditTarget::pixels);
    }
}

TEST_F(MaskTestLayer, InvertingAndApplyingWithoutAMaskGridReportTheMissingMask)
{
    state.update(layer.id, [](LayerNode& n) { n.mask = LayerMaskInfo{}; });
    EditContext edit(state, {}, {}, {});
    EXPECT_EQ(maskTestMessage(run(LayerOps::invertMask(layer.id, state, edit))), "The layer has no mask.");
    EXPECT_EQ(maskTestMessage(run(LayerOps::applyMask(layer.id, state, edit))), "The layer has no mask.");
    EXPECT_EQ(maskTestMessage(run(LayerOps::applyMask(LayerID::make(), state, edit))), "The layer has no mask.");

    state.pixels[layer.id].mask = TileGrid::mask(1).writing(solidMask(PixelRect(0, 0, 4, 4), 0.25f));
    ASSERT_EQ(run(LayerOps::invertMask(layer.id, state, edit)), nullptr);
    EXPECT_NEAR(maskTestValue(*state.pixels.at(layer.id).mask, 1, 1), 0.75f, 1e-3f);
    EXPECT_EQ(maskTestValue(*state.pixels.at(layer.id).mask, 30, 30), 0);
}

TEST(LayerMasks, DuplicatingAMaskCopiesItsSettingsUnlessTheTargetIsLockedEntirely)
{
    LayerNode source = pixelLayer("source"), target = pixelLayer("target");
    source.mask = LayerMaskInfo{false, false, 0.5f};
    DocumentState state = document({16, 16}, {source, target});
    const TileGrid mask = maskGrid(PixelRect(0, 0, 8, 8), 0.5f);
    state.pixels[source.id].mask = mask;

    state.update(target.id, [](LayerNode& n) { n.locks = LayerLocks::all; });
    EXPECT_THROW(LayerOps::duplicateMask(source.id, target.id, state), EditError);
    EXPECT_FALSE(state.findNode(target.id)->mask);
    EXPECT_THROW(LayerOps::duplicateMask(target.id, source.id, state), EditError) << "no mask to copy";
    EXPECT_THROW(LayerOps::duplicateMask(LayerID::make(), target.id, state), EditError);

    state.update(target.id, [](LayerNode& n) { n.locks = LayerLocks::pixels; });
    state.setActiveLayer(target.id);
    LayerOps::duplicateMask(source.id, target.id, state);
    EXPECT_EQ(state.findNode(target.id)->mask, (LayerMaskInfo{false, false, 0.5f}));
    EXPECT_TRUE(state.pixels.at(target.id).mask->changedTiles(mask).empty());
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::mask);
}

TEST(LayerMasks, DensityIsClampedAndSettingsNeedAMask)
{
    LayerNode masked = pixelLayer("masked"), plain = pixelLayer("plain");
    masked.mask = LayerMaskInfo{};
    DocumentState state = document({8, 8}, {masked, plain});
    for (const auto& [given, stored] :
         {std::pair{1.7f, 1.0f}, std::pair{-0.2f, 0.0f}, std::pair{std::nanf(""), 1.0f}, std::pair{0.4f, 0.4f}}) {
        LayerOps::setMaskDensity(given, masked.id, state);
        EXPECT_EQ(state.findNode(masked.id)->mask->density, stored) << given;
    }
    LayerOps::setMaskEnabled(false, masked.id, state);
    EXPECT_FALSE(state.findNode(masked.id)->mask->isEnabled);
    LayerOps::setMaskDensity(0.5f, plain.id, state);
    LayerOps::setMaskEnabled(true, plain.id, state);
    EXPECT_FALSE(state.findNode(plain.id)->mask);
}

TEST(LayerMasks, TheEditTargetIsTheMaskOnlyWhenThereIsAMaskGrid)
{
    LayerNode a = pixelLayer("a"), b = pixelLayer("b");
    DocumentState state = document({8, 8}, {a, b});
    state.setActiveLayer(b.id);
    LayerOps::setEditTarget(LayerEditTarget::mask, a.id, state);
    EXPECT_EQ(state.activeLayerID, a.id);
    EXPECT_EQ(state.selectedLayerIDs, std::vector<LayerID>{a.id});
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::pixels);
    state.pixels[a.id].mask = TileGrid::mask(1);
    LayerOps::setEditTarget(LayerEditTarget::mask, a.id, state);
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::mask);
    LayerOps::setEditTarget(LayerEditTarget::pixels, LayerID::make(), state);
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::mask);
    EXPECT_EQ(state.activeLayerID, a.id);
}

TEST(LayerMasks, DeletingRemovesBothPartsAndReturnsTheTargetToThePixels)
{
    LayerNode a = pixelLayer("a");
    a.mask = LayerMaskInfo{};
    DocumentState state = document({8, 8}, {a});
    state.pixels[a.id].mask = TileGrid::mask(1);
    state.setActiveLayer(a.id);
    state.activeEditTarget = LayerEditTarget::mask;
    EXPECT_TRUE(LayerOps::hasMask(a.id, state));
    LayerOps::deleteMask(a.id, state);
    EXPECT_FALSE(LayerOps::hasMask(a.id, state));
    EXPECT_FALSE(state.pixels.at(a.id).mask);
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::pixels);
    EXPECT_FALSE(LayerOps::hasMask(std::nullopt, state));
}

TEST(LayerMasks, SelectionsFromAdjustmentGroupAndEmptyLayers)
{
    LayerNode adjustment(LayerID::make(), "adj", LayerKind::adjustment(OpaqueContent("x", 1, "{}")));
    LayerNode inner = pixelLayer("inner");
    LayerNode group(LayerID::make(), "G", LayerKind::group({inner}, true));
    LayerNode empty = pixelLayer("empty");
    DocumentState state = document({40, 30}, {adjustment, group, empty});
    state.pixels[inner.id].color = colorGrid(PixelRect(4, 5, 10, 6), {0, 0, 0.5f, 0.5f});

    EditContext edit(state, {}, {}, {});
    ASSERT_EQ(runCatching(LayerOps::selectionFromLayer(adjustment.id, SelectionMode::replace, state, edit)), nullptr);
    ASSERT_TRUE(state.selection);
    EXPECT_EQ(state.selection->bounds, PixelRect(0, 0, 40, 30)) << "the whole canvas";

    ASSERT_EQ(runCatching(LayerOps::selectionFromLayer(group.id, SelectionMode::replace, state, edit)), nullptr);
    ASSERT_TRUE(state.selection);
    EXPECT_EQ(state.selection->bounds, PixelRect(4, 5, 10, 6));
    EXPECT_NEAR(maskTestValue(state.selection->mask, 6, 6), 0.5f, 1e-3f);

    ASSERT_EQ(runCatching(LayerOps::selectionFromLayer(empty.id, SelectionMode::replace, state, edit)), nullptr);
    EXPECT_FALSE(state.selection) << "an empty mask deselects";
    EXPECT_TRUE(isEditError(runCatching(LayerOps::selectionFromLayer(LayerID::make(), SelectionMode::add, state, edit)),
                            EditError::Kind::layerNotFound));
}
