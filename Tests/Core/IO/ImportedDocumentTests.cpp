#include "Core/IO/ImportedDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;

namespace {

ImportedLayer pixelLayer(const std::string& name, const RGBAColor& color)
{
    return ImportedLayer(LayerNode(LayerID::make(), name, LayerKind::pixel()),
                         LayerPixels{TileGrid::filled(color, PixelRect(0, 0, 4, 4)), std::nullopt});
}

ImportedDocument document(std::vector<ImportedLayer> layers, double dpi = 72, std::vector<Guide> guides = {})
{
    return ImportedDocument(CanvasInfo(PixelSize{4, 4}, ColorProfile::displayP3(), dpi), std::move(layers), {"note"},
                            {}, {}, std::move(guides), true);
}

std::vector<double> positions(const std::vector<Guide>& guides)
{
    std::vector<double> out;
    for (const Guide& guide : guides)
        out.push_back(guide.position);
    return out;
}

} // namespace

TEST(ImportedDocument, KeepsOnlyGuidesWithinTheCoordinateLimits)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Guide> guides;
    for (double p : {1200000.0, -1200000.0, 1200000.5, 1200001.0, inf, -inf, nan, 12.5})
        guides.emplace_back(QUuid::createUuid(), GuideAxis::vertical, p);
    const std::vector<double> kept = {1200000.0, -1200000.0, 12.5};

    ImportedDocument imported = document({}, 72, guides);
    EXPECT_EQ(positions(imported.guides), kept);

    // The document value repairs guides a caller put in after construction too.
    imported.guides = guides;
    const DocumentState state = documentState(imported);
    EXPECT_EQ(positions(state.guides), kept);
    EXPECT_TRUE(state.guidesLocked);
}

TEST(ImportedDocument, DocumentStateMakesTheResolutionValid)
{
    const struct {
        double dpi, expected;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 72}, {std::numeric_limits<double>::infinity(), 72},
        {0.5, 1}, {-3, 1}, {5'000'000, 1'000'000}, {300, 300},
    };
    for (const auto& c : cases) {
        const DocumentState state = documentState(document({}, c.dpi));
        EXPECT_EQ(state.canvas.dpi, c.expected) << c.dpi;
        EXPECT_EQ(state.canvas.profile, ColorProfile::displayP3());
        EXPECT_EQ(state.canvas.size, (PixelSize{4, 4}));
    }
}

TEST(ImportedDocument, LayersStackBottomFirstWithTheTopmostActive)
{
    ImportedLayer a = pixelLayer("A", RGBAColor(1, 0, 0, 1)), b = pixelLayer("B", RGBAColor(0, 0, 1, 1));
    const LayerID idA = a.node.id, idB = b.node.id;
    const DocumentState state = documentState(document({a, b}));
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_EQ(state.layers[0].id, idA);
    EXPECT_EQ(state.layers[1].id, idB);
    EXPECT_EQ(state.activeLayerID, idB);
    EXPECT_EQ(state.selectedLayerIDs, std::vector<LayerID>{idB});
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::pixels);
    EXPECT_EQ(state.pixels.at(idA).color->pixel(1, 1), (Float4{1, 0, 0, 1}));
    EXPECT_EQ(state.pixels.at(idB).color->pixel(1, 1), (Float4{0, 0, 1, 1}));
    EXPECT_FALSE(state.selection);

    const DocumentState empty = documentState(document({}));
    EXPECT_TRUE(empty.layers.empty());
    EXPECT_FALSE(empty.activeLayerID);
    EXPECT_TRUE(empty.selectedLayerIDs.empty());
}

TEST(ImportedDocument, ChildPixelsAndMetadataEnterTheDocument)
{
    const LayerNode child(LayerID::make(), "child", LayerKind::pixel());
    ImportedLayer group(LayerNode(LayerID::make(), "group", LayerKind::group({child}, true)), LayerPixels{});
    ImportedLayer top = pixelLayer("top", RGBAColor(1, 0, 0, 1));
    ImportedDocument imported = document({group, top});
    imported.childPixels[child.id] = LayerPixels{TileGrid::filled(RGBAColor(0, 1, 0, 1), PixelRect(0, 0, 2, 2)), std::nullopt};
    // An entry under a top-level layer's identifier replaces that layer's pixels.
    imported.childPixels[top.node.id] = LayerPixels::emptyColor();
    imported.metadata["feature.note"] = OpaqueContent("feature.note", 1, "{}");

    const DocumentState state = documentState(imported);
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_EQ(state.layers[0].children().size(), 1u) << "the group enters whole";
    EXPECT_EQ(state.pixels.at(child.id).color->pixel(1, 1), (Float4{0, 1, 0, 1}));
    EXPECT_TRUE(state.pixels.at(top.node.id).color->tiles().empty());
    EXPECT_EQ(state.metadata, imported.metadata);
    EXPECT_EQ(state.activeLayerID, top.node.id);
}
