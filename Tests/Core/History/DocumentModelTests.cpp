#include "Core/History/DocumentModel.h"

#include "Core/Model/SourceAvailability.h"

#include "Core/History/ModelNotificationLog.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace tavrin::core;

namespace {

TileGrid paintedGrid(float value, std::int32_t tileX = 0)
{
    const PixelRect rect{std::int64_t(tileX) * 256, 0, 8, 8};
    return TileGrid(TileFormat::rgba16Float)
        .writing(RGBABuffer{rect, std::vector<Float4>(64, Float4{value, value, value, 1})});
}

LayerNode pixelNode(const std::string& name) { return LayerNode(LayerID::make(), name, LayerKind::pixel()); }

/// Two pixel layers and an empty group, each pixel layer with a grid.
struct Fixture {
    LayerNode bottom = pixelNode("Bottom");
    LayerNode top = pixelNode("Top");
    LayerNode group = LayerNode(LayerID::make(), "Group", LayerKind::group({}, false));

    DocumentState state() const
    {
        LayerPixelMap::Map pixels;
        pixels[bottom.id] = LayerPixels{paintedGrid(0.2f), std::nullopt};
        pixels[top.id] = LayerPixels{paintedGrid(0.4f), std::nullopt};
        return DocumentState(CanvasInfo{PixelSize{512, 512}, ColorProfile::sRGB(), 72}, {bottom, top, group},
                             LayerPixelMap(pixels));
    }
};

using tavrin::core::testing::Counts;
using tavrin::core::testing::NotificationLog;

} // namespace

TEST(DocumentModel, AFreshModelWithoutLayers)
{
    const DocumentModel model(DocumentState(CanvasInfo{PixelSize{10, 10}, ColorProfile::sRGB(), 72}, {}, {}));
    EXPECT_TRUE(model.layerTree().empty());
    EXPECT_EQ(model.revision(), 1);
    EXPECT_EQ(model.selectionBounds(), std::nullopt);
    EXPECT_EQ(model.canvas().size, (PixelSize{10, 10}));
}

TEST(DocumentModel, TheTreeListsTopMostFirstWithGroupsAndTheirChildren)
{
    const LayerNode a = pixelNode("A"), b = pixelNode("B"), inner = pixelNode("Inner");
    const LayerNode group(LayerID::make(), "G", LayerKind::group({inner}, true));
    const DocumentModel model(DocumentState(CanvasInfo{PixelSize{10, 10}, ColorProfile::sRGB(), 72}, {a, group, b}, {}));
    const std::vector<LayerTreeItem> expected = {
        {b.id, std::nullopt, false},
        {group.id, std::vector<LayerTreeItem>{{inner.id, std::nullopt, false}}, true},
        {a.id, std::nullopt, false},
    };
    EXPECT_EQ(model.layerTree(), expected);
    EXPECT_NE(model.layer(inner.id), nullptr);
}

TEST(DocumentModel, RenamingALayerNotifiesOnlyItsNameAndTheRevision)
{
    Fixture f;
    DocumentModel model(f.state());
    const auto tree = model.layerTree();
    NotificationLog log(model);
    DocumentState renamed = model.state();
    renamed.update(f.top.id, [](LayerNode& node) { node.name = "Renamed"; });
    model.apply(renamed, model.state());
    EXPECT_EQ(log.counts, (Counts{{"revision", 1}, {"Top.name", 1}}));
    EXPECT_EQ(model.layer(f.top.id)->name(), "Renamed");
    EXPECT_EQ(model.layerTree(), tree);
}

TEST(DocumentModel, AStrokeRaisesOnlyThatLayersPixelRevision)
{
    Fixture f;
    DocumentModel model(f.state());
    const std::int64_t bottomBefore = model.layer(f.bottom.id)->pixelRevision();
    NotificationLog log(model);
    DocumentState painted = model.state();
    painted.pixels[f.top.id].color = painted.pixels.at(f.top.id).color->writing(
        RGBABuffer{PixelRect{300, 0, 2, 2}, std::vector<Float4>(4, Float4{1, 0, 0, 1})});
    model.apply(painted, model.state());
    EXPECT_EQ(log.counts, (Counts{{"revision", 1}, {"Top.pixelRevision", 1}}));
    EXPECT_EQ(model.layer(f.bottom.id)->pixelRevision(), bottomBefore);
}

TEST(DocumentModel, AddingAndRemovingAMaskRaisesTheMaskRevisionEachTime)
{
    Fixture f;
    DocumentModel model(f.state());
    const auto layer = model.layer(f.top.id);
    DocumentState masked = model.state();
    masked.pixels[f.top.id].mask = TileGrid::mask(1);
    masked.update(f.top.id, [](LayerNode& node) { node.mask = LayerMaskInfo{}; });
    model.apply(masked, model.state());
    EXPECT_EQ(layer->maskRevision(), 1);
    EXPECT_EQ(layer->mask(), LayerMaskInfo{});
    DocumentState unmasked = model.state();
    unmasked.pixels[f.top.id].mask.reset();
    unmasked.update(f.top.id, [](LayerNode& node) { node.mask.reset(); });
    model.apply(unmasked, model.state());
    EXPECT_EQ(layer->maskRevision(), 2);
    EXPECT_EQ(layer->pixelRevision(), 1);
}

TEST(DocumentModel, ApplyingAnEqualValueNotifiesOnlyTheRevision)
{
    Fixture f;
    DocumentModel model(f.state());
    const auto top = model.layer(f.top.id);
    NotificationLog log(model);
    model.apply(model.state(), model.state());
    EXPECT_EQ(log.counts, (Counts{{"revision", 1}}));
    EXPECT_EQ(model.layer(f.top.id), top);

    // Without a previous value every grid counts as new.
    NotificationLog again(model);
    model.apply(model.state(), nullptr);
    EXPECT_EQ(again.counts, (Counts{{"revision", 1}, {"Top.pixelRevision", 1}, {"Bottom.pixelRevision", 1}}));
}

TEST(DocumentModel, UndoingADeleteGivesANewLayerModel)
{
    Fixture f;
    DocumentModel model(f.state());
    const DocumentState original = model.state();
    const auto old = model.layer(f.top.id);
    DocumentState deleted = original;
    deleted.remove({f.top.id});
    model.apply(deleted, original);
    EXPECT_EQ(model.layer(f.top.id), nullptr);
    model.apply(original, deleted);
    const auto restored = model.layer(f.top.id);
    ASSERT_NE(restored, nullptr);
    EXPECT_NE(restored, old);
    EXPECT_EQ(restored->pixelRevision(), 1);
    EXPECT_EQ(restored->name(), "Top");
}

TEST(DocumentModel, SelectingAnotherLayerNotifiesNoLayerModel)
{
    Fixture f;
    DocumentModel model(f.state());
    NotificationLog log(model);
    DocumentState selected = model.state();
    selected.setActiveLayer(f.bottom.id);
    model.apply(selected, model.state());
    EXPECT_EQ(log.counts, (Counts{{"revision", 1}, {"activeLayerID", 1}, {"selectedLayerIDs", 1}}));
}

TEST(DocumentModel, SelectionBoundsFollowTheSelectionButNotItsMask)
{
    Fixture f;
    DocumentModel model(f.state());
    NotificationLog log(model);
    DocumentState selected = model.state();
    selected.selection = Selection(TileGrid::mask(0), PixelRect{1, 2, 3, 4});
    model.apply(selected, model.state());
    EXPECT_EQ(model.selectionBounds(), (PixelRect{1, 2, 3, 4}));
    DocumentState changedMask = model.state();
    changedMask.selection->mask = TileGrid::mask(0.5f);
    model.apply(changedMask, model.state());
    DocumentState dropped = model.state();
    dropped.selection.reset();
    model.apply(dropped, model.state());
    EXPECT_EQ(log.counts, (Counts{{"revision", 3}, {"selectionBounds", 2}}));
    EXPECT_EQ(model.selectionBounds(), std::nullopt);
}

TEST(DocumentModel, TogglingAGroupReplacesTheTreeOnly)
{
    Fixture f;
    DocumentModel model(f.state());
    ASSERT_TRUE(model.layerTree().front().children.has_value());
    EXPECT_TRUE(model.layerTree().front().children->empty());
    NotificationLog log(model);
    DocumentState expanded = model.state();
    expanded.update(f.group.id, [](LayerNode& node) { node.kind.setExpanded(true); });
    model.apply(expanded, model.state());
    EXPECT_EQ(log.counts, (Counts{{"revision", 1}, {"layerTree", 1}}));
    EXPECT_TRUE(model.layerTree().front().isExpanded);
}

TEST(DocumentModel, GuidesAndFillOpacityWakeOnlyTheRevision)
{
    Fixture f;
    DocumentModel model(f.state());
    NotificationLog log(model);
    DocumentState changed = model.state();
    changed.guides.push_back(Guide(QUuid::createUuid(), GuideAxis::vertical, 10));
    changed.update(f.top.id, [](LayerNode& node) { node.fillOpacity = 0.5f; });
    model.apply(changed, model.state());
    EXPECT_EQ(log.counts, (Counts{{"revision", 1}}));
}

TEST(DocumentModel, HoldpointsAreMirroredIntoTheHistoryModel)
{
    Fixture f;
    DocumentModel model(f.state());
    DocumentState withHoldpoint = model.state();
    const DocumentHoldpoint added = withHoldpoint.addHoldpoint(std::nullopt);
    model.apply(withHoldpoint, model.state());
    ASSERT_EQ(model.history().holdpoints().size(), 1u);
    EXPECT_EQ(model.history().holdpoints()[0], (HoldpointSummary{added.id, std::nullopt, added.number}));
    NotificationLog log(model);
    DocumentState renamed = model.state();
    renamed.renameHoldpoint(added.id, "Before colours");
    model.apply(renamed, model.state());
    EXPECT_EQ(log.counts, (Counts{{"revision", 1}, {"holdpoints", 1}}));
    EXPECT_EQ(model.history().holdpoints()[0].displayName(), "Before colours");
}

TEST(DocumentModel, ContentStatusIsAskedOncePerPayloadWithTheDocumentsSources)
{
    const LayerNode content(LayerID::make(), "Frame", LayerKind::content(OpaqueContent("test.frame", 1, "{}")));
    DocumentState state(CanvasInfo{PixelSize{10, 10}, ColorProfile::sRGB(), 72}, {content}, {});
    DocumentModel model(state);
    // Before the session installs its lookups nothing is reported.
    EXPECT_FALSE(model.layer(content.id)->isMissingHandler());
    EXPECT_EQ(model.layer(content.id)->contentStatus(), std::nullopt);

    int asked = 0;
    bool scopeBound = false;
    model.handlerLookup = [](const LayerKindSummary& kind) { return kind.kind() != LayerKindSummary::Case::content; };
    model.statusLookup = [&](const OpaqueContent& payload) -> std::optional<LayerContentStatus> {
        ++asked;
        scopeBound = SourceAvailability::documentScope().get() != nullptr;
        return LayerContentStatus{"exclamationmark.triangle", "v" + std::to_string(payload.version)};
    };
    model.apply(state, state);
    const auto layer = model.layer(content.id);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(scopeBound);
    EXPECT_TRUE(layer->isMissingHandler());
    EXPECT_EQ(layer->kind(), LayerKindSummary::content("test.frame"));
    EXPECT_EQ(layer->contentStatus()->message, "v1");

    DocumentState sameAgain = model.state();
    sameAgain.sources.clear(); // a change of sources alone asks nothing
    model.apply(sameAgain, model.state());
    EXPECT_EQ(asked, 1);

    DocumentState newVersion = model.state();
    newVersion.update(content.id, [](LayerNode& node) {
        node.kind = LayerKind::content(OpaqueContent("test.frame", 2, "{}"));
    });
    model.apply(newVersion, model.state());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(layer->contentStatus()->message, "v2");

    DocumentState rasterized = model.state();
    rasterized.update(content.id, [](LayerNode& node) { node.kind = LayerKind::pixel(); });
    model.apply(rasterized, model.state());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(layer->kind(), LayerKindSummary::pixel());
    EXPECT_EQ(layer->contentStatus(), std::nullopt);
    EXPECT_FALSE(layer->isMissingHandler());
}

TEST(DocumentModel, GridsCountAsChangedByStructureAndFill)
{
    const TileGrid empty(TileFormat::rgba16Float);
    const TileGrid painted = paintedGrid(0.5f);
    TileGrid otherFill = empty;
    otherFill.setFill({0, 0, 0, 1});
    struct Case {
        std::optional<TileGrid> now, before;
        bool changed;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false}, {std::nullopt, empty, true},    {empty, std::nullopt, true},
        {empty, TileGrid(TileFormat::rgba16Float), false}, {painted, painted, false}, {painted, empty, true},
        {otherFill, empty, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(DocumentModel::gridChanged(cases[i].now, cases[i].before), cases[i].changed) << "case " << i;
}

TEST(DocumentModel, ReleasingTheModelForgetsItsSources)
{
    const SourceID source = SourceID::make();
    {
        DocumentState state(CanvasInfo{PixelSize{10, 10}, ColorProfile::sRGB(), 72}, {}, {});
        state.sources[source] = DocumentSource{};
        state.sources[source].id = source;
        DocumentModel model(state);
        EXPECT_TRUE(SourceAvailability::isKnown(source));
    }
    EXPECT_FALSE(SourceAvailability::isKnown(source));
}
