#include "Core/Editing/EditContext.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Extensibility/TestEffects.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

namespace tavrin::core {
namespace {

using namespace tests;

const PixelRect kCanvas(0, 0, 32, 32);

struct TwoLayers {
    LayerNode lower = pixelLayer("lower");
    LayerNode upper = pixelLayer("upper");
    DocumentState state;
    TwoLayers(const Float4& lowerColor, const Float4& upperColor)
        : state(document(kCanvas.size(), {lower, upper}, {colorGrid(kCanvas, lowerColor), colorGrid(kCanvas, upperColor)}))
    {
    }
};

template <class E>
void expectError(Task<void> task, const E& expected)
{
    try {
        runSync(std::move(task));
        ADD_FAILURE() << "no error";
    } catch (const E& e) {
        EXPECT_EQ(e, expected) << e.message();
    }
}

TEST(MergeDown, MultiplyAtHalfOntoALayerAtThirtyPercentKeepsThirtyPercent)
{
    TwoLayers doc({0.8f, 0.6f, 0.4f, 1}, {0.5f, 0.5f, 1, 1});
    doc.state.update(doc.lower.id, [](LayerNode& n) { n.opacity = 0.3f; });
    doc.state.update(doc.upper.id, [](LayerNode& n) {
        n.blendMode = LayerBlendMode::multiply;
        n.opacity = 0.5f;
    });
    RecordingContext ctx(doc.state);
    runSync(ctx->mergeDown(doc.upper.id, doc.state));
    ASSERT_EQ(doc.state.layers.size(), 1u);
    const LayerNode& merged = doc.state.layers[0];
    EXPECT_EQ(merged.id, doc.lower.id);
    EXPECT_FLOAT_EQ(merged.opacity, 0.3f);
    EXPECT_FALSE(doc.state.pixels.contains(doc.upper.id));
    // Multiply at 50 % over the lower layer at full opacity: lower × (1 − 0.5 + 0.5 × upper).
    expectPixel(doc.state.pixels.at(doc.lower.id).color->pixel(3, 3), {0.6f, 0.45f, 0.4f, 1});
    EXPECT_EQ(doc.state.activeLayerID, doc.lower.id);
    EXPECT_EQ(doc.state.selectedLayerIDs, std::vector<LayerID>{doc.lower.id});
    // The occupied tile of either layer counts whole.
    EXPECT_EQ(*ctx.asked, std::vector<std::int64_t>{256 * 256 * 8});
}

TEST(MergeDown, LockedContentLayerBelowFailsAndStaysContent)
{
    TwoLayers doc({1, 0, 0, 1}, {0, 1, 0, 1});
    doc.state.update(doc.lower.id, [](LayerNode& n) {
        n.kind = LayerKind::content(OpaqueContent("text.layer", 1, "{}"));
        n.locks = LayerLocks::pixels;
    });
    const DocumentState document = doc.state;
    DocumentState working = document;
    RecordingContext ctx(document);
    expectError(ctx->mergeDown(doc.upper.id, working), EditError::layerLocked());
    EXPECT_EQ(document.layers[0].kind.kind(), LayerKind::Case::content);
    EXPECT_EQ(document.layers.size(), 2u);
}

TEST(MergeDown, ContentLayerBelowIsRasterizedFirst)
{
    TwoLayers doc({1, 0, 0, 1}, {0, 0, 0, 0});
    doc.state.update(doc.lower.id, [](LayerNode& n) { n.kind = LayerKind::content(OpaqueContent("t", 1, "{}")); });
    RecordingContext ctx(doc.state);
    runSync(ctx->mergeDown(doc.upper.id, doc.state));
    EXPECT_EQ(doc.state.layers[0].kind.kind(), LayerKind::Case::pixel);
    expectPixel(doc.state.pixels.at(doc.lower.id).color->pixel(1, 1), {1, 0, 0, 1});
}

TEST(MergeDown, RefusesWhatItCannotMerge)
{
    TwoLayers doc({1, 0, 0, 1}, {0, 1, 0, 1});
    RecordingContext ctx(doc.state);
    expectError(ctx->mergeDown(doc.lower.id, doc.state), EditError::layerNotFound());
    expectError(ctx->mergeDown(LayerID::make(), doc.state), EditError::layerNotFound());

    DocumentState group = doc.state;
    group.update(doc.lower.id, [](LayerNode& n) { n.kind = LayerKind::group({}, true); });
    expectError(ctx->mergeDown(doc.upper.id, group), EditError::notPixelLayer());

    // A hidden lower layer would lose its own content: refused.
    DocumentState hidden = doc.state;
    hidden.update(doc.lower.id, [](LayerNode& n) { n.isVisible = false; });
    expectError(ctx->mergeDown(doc.upper.id, hidden), EditError::hiddenLayer());
}

TEST(MergeDown, MaskOfTheLowerLayerIsAppliedAndDropped)
{
    TwoLayers doc({1, 0, 0, 1}, {0, 0, 0, 0});
    doc.state.update(doc.lower.id, [](LayerNode& n) { n.mask = LayerMaskInfo{}; });
    doc.state.pixels[doc.lower.id].mask = maskGrid(kCanvas, 0).writing(solidMask(PixelRect(0, 0, 16, 32), 1));
    doc.state.update(doc.upper.id, [](LayerNode& n) { n.isClipped = true; });
    RecordingContext ctx(doc.state);
    runSync(ctx->mergeDown(doc.upper.id, doc.state));
    EXPECT_FALSE(doc.state.layers[0].mask);
    EXPECT_FALSE(doc.state.pixels.at(doc.lower.id).mask);
    expectPixel(doc.state.pixels.at(doc.lower.id).color->pixel(3, 3), {1, 0, 0, 1});
    expectPixel(doc.state.pixels.at(doc.lower.id).color->pixel(20, 3), {0, 0, 0, 0});
}

TEST(MergeDown, RegionCoversContentOutsideTheCanvasAndTheEffectMargin)
{
    TwoLayers doc({0, 0, 0, 0}, {0, 0, 0, 0});
    doc.state.pixels[doc.upper.id].color = colorGrid(PixelRect(300, 0, 4, 4), {0, 0, 1, 1});
    auto effect = std::make_shared<TestEffect>("test.shadow", LayerEffectPlacement::below, 0);
    LayerEffectResolver effects;
    effects.types["test.shadow"] = effect;
    GainParameters p;
    p.margin = 5;
    doc.state.update(doc.lower.id, [&](LayerNode& n) { n.effects.mutate().push_back(effect->content(p)); });
    auto asked = std::make_shared<std::vector<std::int64_t>>();
    EditContext ctx(doc.state, {}, {}, effects, [asked](std::int64_t b) { asked->push_back(b); });
    runSync(ctx.mergeDown(doc.upper.id, doc.state));
    // Canvas ∪ the upper layer's tile (256 … 512) grown by 5 on every side.
    EXPECT_EQ(*asked, std::vector<std::int64_t>{(512 + 10) * (256 + 10) * 8});
    expectPixel(doc.state.pixels.at(doc.lower.id).color->pixel(301, 1), {0, 0, 1, 1});
    EXPECT_TRUE(doc.state.layers[0].effects->empty());
}

TEST(Flatten, OneBackgroundLayerKeepingSelectionMetadataAndHoldpoints)
{
    TwoLayers doc({1, 0, 0, 1}, {0, 0, 1, 1});
    doc.state.update(doc.upper.id, [](LayerNode& n) { n.isVisible = false; });
    doc.state.pixels[doc.lower.id].color = colorGrid(PixelRect(0, 0, 64, 64), {1, 0, 0, 1});
    doc.state.selection = Selection(maskGrid(PixelRect(0, 0, 4, 4), 1), PixelRect(0, 0, 4, 4));
    doc.state.metadata["exif"] = OpaqueContent("exif", 1, "{}");
    doc.state.guides.push_back(Guide{});
    doc.state.addHoldpoint(std::string("before"));
    RecordingContext ctx(doc.state);
    runSync(ctx->flatten(doc.state));
    ASSERT_EQ(doc.state.layers.size(), 1u);
    const LayerNode& background = doc.state.layers[0];
    EXPECT_EQ(background.name, "Background");
    EXPECT_EQ(background.kind.kind(), LayerKind::Case::pixel);
    EXPECT_EQ(doc.state.activeLayerID, background.id);
    const TileGrid& color = *doc.state.pixels.at(background.id).color;
    expectPixel(color.pixel(10, 10), {1, 0, 0, 1});      // the hidden layer is gone
    expectPixel(color.pixel(40, 40), {0, 0, 0, 0});      // cut at the canvas
    ASSERT_TRUE(doc.state.selection);
    EXPECT_EQ(doc.state.selection->bounds, PixelRect(0, 0, 4, 4));
    EXPECT_TRUE(doc.state.metadata.contains("exif"));
    EXPECT_TRUE(doc.state.guides.empty());
    EXPECT_EQ(doc.state.holdpoints.size(), 1u);
    EXPECT_TRUE(doc.state.currentHoldpointID);
}

TEST(Rasterize, OnlyContentLayersChange)
{
    TwoLayers doc({1, 0, 0, 1}, {0, 1, 0, 1});
    const DocumentState before = doc.state;
    RecordingContext ctx(doc.state);
    runSync(ctx->rasterizeContentLayer(doc.lower.id, doc.state));
    EXPECT_EQ(doc.state.layers, before.layers);
    expectError(ctx->rasterizeContentLayer(LayerID::make(), doc.state), EditError::layerNotFound());

    LayerNode text(LayerID::make(), "text", LayerKind::content(OpaqueContent("text.layer", 1, "{}")));
    text.mask = LayerMaskInfo{};
    doc.state.insert(text, LayerPixels{std::nullopt, maskGrid(kCanvas, 1)}, LayerTreePosition::top());
    runSync(ctx->rasterizeContentLayer(text.id, doc.state));
    const LayerNode rasterized = *doc.state.node(text.id);
    EXPECT_EQ(rasterized.kind.kind(), LayerKind::Case::pixel);
    EXPECT_TRUE(rasterized.mask);
    EXPECT_TRUE(doc.state.pixels.at(text.id).color);
    EXPECT_TRUE(doc.state.pixels.at(text.id).mask);
}

TEST(OccupiedBounds, GroupsUnionTheirChildrenAtTileGranularity)
{
    LayerNode a = pixelLayer(), b = pixelLayer();
    LayerNode group(LayerID::make(), "g", LayerKind::group({a, b}, true));
    DocumentState doc = document({1000, 1000}, {group});
    doc.pixels[a.id] = LayerPixels{colorGrid(PixelRect(0, 0, 1, 1), {1, 1, 1, 1}), std::nullopt};
    doc.pixels[b.id] = LayerPixels{colorGrid(PixelRect(600, 600, 1, 1), {1, 1, 1, 1}), std::nullopt};
    EditContext ctx(doc, {}, {}, {});
    EXPECT_EQ(ctx.occupiedBounds(group, doc), PixelRect(0, 0, 768, 768));
    EXPECT_FALSE(ctx.occupiedBounds(pixelLayer(), doc));
}

} // namespace
} // namespace tavrin::core
