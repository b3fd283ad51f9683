#include "Core/Editing/EditContext.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Model/SourceAvailability.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin::core {
namespace {

using namespace tests;

TEST(EditContext_Memory, AsksForEightBytesAPixelOfARect)
{
    RecordingContext ctx(document({10, 10}));
    ctx->ensureAvailable(PixelRect(0, 0, 0, 50));
    ctx->ensureAvailable(PixelRect(0, 0, 50, -1));
    EXPECT_TRUE(ctx.asked->empty());
    ctx->ensureAvailable(PixelRect(5, 5, 100, 100));
    ctx->ensureAvailable(PixelRect(0, 0, std::int64_t(1) << 40, std::int64_t(1) << 40));
    ctx->ensureAvailable(std::int64_t(0));
    ctx->ensureAvailable(std::int64_t(7));
    EXPECT_EQ(*ctx.asked, (std::vector<std::int64_t>{80000, (std::int64_t(1) << 62) - 1, 7}));
}

TEST(EditContext_Memory, LayerBytesCapsThePixelCount)
{
    EXPECT_EQ(EditContext::layerBytes(PixelRect(0, 0, 3000000000, 3000000000)),
              ((std::int64_t(1) << 59) - 1) * 8);
    EXPECT_EQ(EditContext::layerBytes(PixelRect(0, 0, 0, 10)), 0);
    EXPECT_EQ(EditContext::layerBytes(PixelRect(0, 0, 3, 2)), 48);
}

TEST(EditContext_Memory, NoCheckMeansNoFailure)
{
    EditContext ctx(document({4, 4}), {}, {}, {});
    EXPECT_FALSE(ctx.hasMemoryCheck());
    EXPECT_NO_THROW(ctx.ensureAvailable(PixelRect(0, 0, 1 << 30, 1 << 30)));
}

DocumentSource source(PixelSize size, std::size_t bytes)
{
    return DocumentSource(SourceID::make(), "photo.jpg", "public.jpeg", size,
                          std::make_shared<const std::vector<std::uint8_t>>(bytes, std::uint8_t(1)), std::nullopt);
}

TEST(EditContext_Sources, EstimateIsPixelsTimesFourPlusData)
{
    EXPECT_EQ(EditContext::sourceBytes(source({1000, 500}, 2000000)), 4000000);
    EXPECT_EQ(EditContext::sourceBytes(source({std::int64_t(1) << 40, std::int64_t(1) << 40}, 1)),
              std::numeric_limits<std::int64_t>::max());
}

TEST(EditContext_Sources, ANewSourceIsCheckedAReplacedOneIsNot)
{
    RecordingContext ctx(document({4, 4}));
    DocumentSource s = source({10, 10}, 100);
    ctx->registerSource(s);
    EXPECT_EQ(*ctx.asked, std::vector<std::int64_t>{500});
    s.fileName = "other.jpg";
    ctx->registerSource(s);
    EXPECT_EQ(ctx.asked->size(), 1u);
    EXPECT_EQ(ctx->source(s.id)->fileName, "other.jpg");
    EXPECT_TRUE(SourceAvailability::isKnown(s.id));
    EXPECT_FALSE(ctx->source(SourceID::make()));
}

TEST(EditContext_Sources, ARefusedSourceIsNotRegistered)
{
    DocumentState doc = document({4, 4});
    RecordingContext ctx(doc, {}, {}, true);
    const DocumentSource s = source({10, 10}, 100);
    EXPECT_THROW(ctx->registerSource(s), EditError);
    EXPECT_TRUE(ctx->sources().empty());
}

TEST(EditContext_Previews, CollectsLayersToClear)
{
    EditContext ctx(document({4, 4}), {}, {}, {});
    const LayerID a = LayerID::make(), b = LayerID::make();
    ctx.clearPreviewsOnCommit(std::vector<LayerID>{a, b});
    ctx.clearPreviewsOnCommit(a);
    EXPECT_EQ(ctx.previewsToClear().size(), 2u);
}

// ------------------------------------------------------------ editableGrid

struct GridDoc {
    DocumentState state = document({64, 64});
    LayerID add(LayerNode node, std::optional<TileGrid> color, std::optional<TileGrid> mask)
    {
        const LayerID id = node.id;
        state.insert(node, LayerPixels{std::move(color), std::move(mask)}, LayerTreePosition::top());
        return id;
    }
};

template <class E>
void expectThrows(const std::function<void()>& f, const E& expected)
{
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const E& e) {
        EXPECT_EQ(e, expected) << e.message();
    }
}

TEST(EditContext_EditableGrid, LockedComesBeforeHidden)
{
    GridDoc d;
    LayerNode n = pixelLayer();
    n.isVisible = false;
    n.locks = LayerLocks::pixels;
    const LayerID id = d.add(n, colorGrid({0, 0, 4, 4}, {1, 0, 0, 1}), std::nullopt);
    EditContext ctx(d.state, {}, {}, {});
    expectThrows([&] { (void)ctx.editableGrid(id, d.state, false); }, EditError::layerLocked());
}

TEST(EditContext_EditableGrid, ChecksInOrder)
{
    GridDoc d;
    LayerNode hidden = pixelLayer();
    hidden.isVisible = false;
    const LayerID hiddenID = d.add(hidden, std::nullopt, std::nullopt);
    LayerNode lockAll = pixelLayer();
    lockAll.locks = LayerLocks::all;
    const LayerID lockedID = d.add(lockAll, std::nullopt, std::nullopt);
    const LayerID contentID =
        d.add(LayerNode(LayerID::make(), "text", LayerKind::content(OpaqueContent("text.layer", 1, "{}"))),
              std::nullopt, std::nullopt);
    const LayerID groupID = d.add(LayerNode(LayerID::make(), "g", LayerKind::group({}, true)), std::nullopt,
                                  std::nullopt);
    EditContext ctx(d.state, {}, {}, {});
    expectThrows([&] { (void)ctx.editableGrid(LayerID::make(), d.state, false); }, EditError::layerNotFound());
    expectThrows([&] { (void)ctx.editableGrid(lockedID, d.state, true); }, EditError::layerLocked());
    expectThrows([&] { (void)ctx.editableGrid(hiddenID, d.state, false); }, EditError::hiddenLayer());
    EXPECT_NO_THROW((void)ctx.editableGrid(hiddenID, d.state, true));
    expectThrows([&] { (void)ctx.editableGrid(contentID, d.state, false); }, ContentError::needsRasterize());
    expectThrows([&] { (void)ctx.editableGrid(groupID, d.state, false); }, EditError::notPixelLayer());
}

TEST(EditContext_EditableGrid, NewPixelLayerGivesEmptyTransparentGrid)
{
    GridDoc d;
    const LayerNode n = pixelLayer();
    d.state.layers.push_back(n);  // no pixels entry at all
    EditContext ctx(d.state, {}, {}, {});
    const auto result = ctx.editableGrid(n.id, d.state, false);
    EXPECT_FALSE(result.isMask);
    EXPECT_EQ(result.grid.format(), TileFormat::rgba16Float);
    EXPECT_TRUE(result.grid.tiles().empty());
    EXPECT_EQ(result.grid.fill(), (Float4{0, 0, 0, 0}));
}

TEST(EditContext_EditableGrid, MaskTargetAppliesToTheActiveLayerOnly)
{
    GridDoc d;
    const TileGrid color = colorGrid({0, 0, 4, 4}, {1, 0, 0, 1});
    const TileGrid mask = maskGrid({0, 0, 4, 4}, 0.5f);
    const LayerID other = d.add(pixelLayer(), color, mask);
    const LayerID active = d.add(pixelLayer(), color, mask);
    const LayerID noMask = d.add(pixelLayer(), color, std::nullopt);
    d.state.activeLayerID = active;
    d.state.activeEditTarget = LayerEditTarget::mask;
    EditContext ctx(d.state, {}, {}, {});
    EXPECT_TRUE(ctx.editableGrid(active, d.state, false).isMask);
    EXPECT_FALSE(ctx.editableGrid(other, d.state, false).isMask);
    d.state.activeLayerID = noMask;
    expectThrows([&] { (void)ctx.editableGrid(noMask, d.state, false); }, EditError::noMask());
}

TEST(EditContext_EditableGrid, AdjustmentLayerWithMaskGivesTheMask)
{
    GridDoc d;
    const LayerID id = d.add(LayerNode(LayerID::make(), "adj", LayerKind::adjustment(OpaqueContent("a", 1, "{}"))),
                             std::nullopt, maskGrid({0, 0, 4, 4}, 1));
    EditContext ctx(d.state, {}, {}, {});
    const auto result = ctx.editableGrid(id, d.state, false);
    EXPECT_TRUE(result.isMask);
    EXPECT_EQ(result.grid.format(), TileFormat::r16Float);
}

TEST(EditContext_Canvas, KeepsTheStartCanvas)
{
    DocumentState doc = document({30, 20});
    EditContext ctx(doc, {}, {}, {});
    doc.canvas.size = {5, 5};
    EXPECT_EQ(ctx.canvas().size, (PixelSize{30, 20}));
    EXPECT_EQ(ctx.startState().canvas.size, (PixelSize{30, 20}));
}

} // namespace
} // namespace tavrin::core
