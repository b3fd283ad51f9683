// Dropping and pasting a layer transfer into a document through its session.
#include "Core/Editing/LayerTransferInsertion.h"
#include "Core/Editing/SessionTestSupport.h"

using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

/// A 300 dpi source with a 100 × 50 red layer at (10, 20).
struct Source {
    LayerNode layer = pixelLayer("Sky");
    DocumentState state;

    Source() : state(document({500, 500}, {layer}, {colorGrid({10, 20, 100, 50}, {1, 0, 0, 1})}))
    {
        state.canvas.dpi = 300;
    }
    LayerTransfer transfer(std::optional<PointF> grab = std::nullopt, bool withSelection = false) const
    {
        return LayerTransfer::make(state, layer.id, std::nullopt, "Beach", grab, withSelection);
    }
};

/// Performs the drop as the document window does: one edit titled by the transfer.
void drop(DocumentSession& session, const LayerTransfer& transfer, std::optional<PointF> point, bool centered)
{
    const LocalizedString title = LayerTransferInsert::historyTitle(transfer, session.state().canvas);
    runSync(session.perform(title, std::nullopt, HistoryKind::edit,
                            [transfer, point, centered](DocumentState& s, EditContext& c) {
                                return LayerTransferInsert::perform(transfer, point, centered, s, c);
                            }));
}

} // namespace

TEST(LayerTransferInsertion, CentredAboveTheActiveLayerAsOneTitledStep)
{
    const Source source;
    const LayerNode below = pixelLayer("Below");
    const LayerNode above = pixelLayer("Above");
    auto session = makeSession(document({1000, 1000}, {below, above}));
    runSync(session->perform(CoreStrings::r("test", "Select"), std::nullopt, HistoryKind::edit,
                             [&](DocumentState& s, EditContext&) -> Task<void> {
                                 s.setActiveLayer(below.id);
                                 co_return;
                             }));
    const std::size_t entries = session->history().entries().size();

    drop(*session, source.transfer(), std::nullopt, false);
    const DocumentState& state = session->state();
    ASSERT_EQ(state.layers.size(), 3u);
    const LayerNode& inserted = state.layers[1];
    EXPECT_EQ(inserted.name, "Sky");
    EXPECT_NE(inserted.id, source.layer.id);
    EXPECT_EQ(state.activeLayerID, inserted.id);
    EXPECT_EQ(state.pixels.at(inserted.id).color->tightBounds(), (PixelRect{450, 475, 100, 50}));
    ASSERT_EQ(session->history().entries().size(), entries + 1);
    EXPECT_EQ(session->history().entries().back().title, "Layer inserted from Beach (300 dpi → 72 dpi)");
}

TEST(LayerTransferInsertion, DropKeepsTheGrabOffsetAndGoesOnTopWithoutActiveLayer)
{
    const Source source;
    auto session = makeSession(document({1000, 1000}));
    // The pointer held the layer 30 pixels into it.
    const LayerTransfer grabbed = source.transfer().grabbed({40, 50});
    drop(*session, grabbed, PointF{500, 500}, false);
    ASSERT_EQ(session->state().layers.size(), 1u);
    const LayerID id = session->state().layers[0].id;
    EXPECT_EQ(session->state().pixels.at(id).color->tightBounds(), (PixelRect{470, 470, 100, 50}));

    drop(*session, grabbed, PointF{500, 500}, true);
    const LayerID second = session->state().layers.back().id;
    EXPECT_EQ(session->state().pixels.at(second).color->tightBounds(), (PixelRect{450, 475, 100, 50}));
}

TEST(LayerTransferInsertion, SelectionCutsColourAndMask)
{
    Source source;
    source.state.pixels[source.layer.id].mask = maskGrid({0, 0, 500, 500}, 1);
    source.state.selection = Selection(maskGrid({10, 20, 50, 50}, 0.5f), PixelRect{10, 20, 50, 50});
    const LayerTransfer transfer = source.transfer(std::nullopt, true);
    EXPECT_EQ(transfer.contentBounds, (PixelRect{10, 20, 50, 50}));

    DocumentState target = document({1000, 1000});
    RecordingContext ctx(target);
    runSync(LayerTransferInsert::perform(transfer, std::nullopt, true, target, *ctx));
    const LayerPixels& pixels = target.pixels.at(target.layers.at(0).id);
    EXPECT_EQ(pixels.color->tightBounds(), (PixelRect{475, 475, 50, 50}));
    expectPixel(pixels.color->pixel(480, 480), {0.5f, 0, 0, 0.5f});
    ASSERT_TRUE(pixels.mask);
    EXPECT_NEAR(pixels.mask->value(480, 480), 0.5f, 1e-3f);
    EXPECT_EQ(pixels.mask->value(400, 400), 0.0f);
    // The memory check was asked for the cut part: 50 × 50 pixels.
    EXPECT_EQ(ctx.asked->front(), 50 * 50 * 8);
}

TEST(LayerTransferInsertion, MemoryRefusalLeavesTheDocumentAsItWas)
{
    const Source source;
    DocumentState target = document({1000, 1000}, {pixelLayer("Only")});
    const std::vector<LayerNode> before = target.layers;
    RecordingContext refusing(target, {}, {}, true);
    EXPECT_THROW(runSync(LayerTransferInsert::perform(source.transfer(), std::nullopt, true, target, *refusing)),
                 EditError);
    EXPECT_EQ(target.layers, before);
    EXPECT_EQ(refusing.asked->front(), 100 * 50 * 8);
}
