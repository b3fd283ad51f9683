// Layers dragged onto and out of the canvas: the drop rectangle while a
// transfer hovers, refusals over locked frames and for ended drags, the drop
// handed to the application, and a tool handing over a layer as the pointer
// leaves the window.
#include "CanvasControllerSupport.h"

#include "Core/IO/LayerTransfer.h"
#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Model/FrameContent.h"
#include "UI/Canvas/CanvasOverlayView.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::ui;
using namespace tavrin::ui::testing;
using core::PointF;

namespace {

/// A 200 × 100 transfer held at its top-left corner, so a drop at (x, y) lands at (x, y).
core::LayerTransfer transferOf200By100()
{
    core::LayerTransfer t;
    t.token = "TRANSFER-1";
    t.node = core::LayerNode(core::LayerID::make(), "Sky", core::LayerKind::pixel());
    t.contentBounds = {0, 0, 200, 100};
    t.grabOffset = PointF{0, 0};
    return t;
}

struct DropRig : CanvasRig {
    core::LayerTransferStore store;
    DropRig()
    {
        controller->layerTransferStore = &store;
        controller->viewport().setZoom(1, PointF{0, 0});
        controller->viewport().setOrigin({0, 0});
        store.begin(transferOf200By100());
    }
};

/// A tool that hands over a layer when the pointer leaves the window.
class HandingTool : public RecordingTool {
public:
    using RecordingTool::RecordingTool;
    std::shared_ptr<core::LayerTransfer> layerTransferOnLeavingCanvas(const core::PointerEvent&,
                                                                      core::ToolContext&) override
    {
        ++asked;
        return std::make_shared<core::LayerTransfer>(transferOf200By100());
    }
    int asked = 0;
};

} // namespace

TEST(CanvasDrops, TheDropRectangleFollowsZoomAndIsGoneAfterTheHover)
{
    DropRig rig;
    int ended = 0;
    rig.controller->onLayerTransferHoverEnded = [&] { ++ended; };
    EXPECT_FALSE(rig.controller->layerTransferPreviewRect());
    EXPECT_TRUE(rig.controller->updateLayerTransferPreview("TRANSFER-1", {50, 60}, false));
    EXPECT_EQ(rig.controller->layerTransferPreviewRect(), QRectF(50, 60, 200, 100));
    rig.controller->viewport().setZoom(0.5, PointF{0, 0});
    rig.controller->viewport().setOrigin({0, 0});
    EXPECT_TRUE(rig.controller->updateLayerTransferPreview("TRANSFER-1", {50, 60}, false));
    EXPECT_EQ(rig.controller->layerTransferPreviewRect(), QRectF(25, 30, 100, 50));
    rig.controller->endLayerTransferHover();
    EXPECT_FALSE(rig.controller->layerTransferPreviewRect());
    EXPECT_EQ(ended, 1);
}

TEST(CanvasDrops, ALockedFrameUnderThePointerRefusesTheDrop)
{
    DropRig rig;
    core::FrameContent frame;
    frame.rect = {0, 0, 100, 100};
    core::LayerNode node(core::LayerID::make(), "Frame", core::LayerKind::content(frame.content()));
    node.locks = core::LayerLocks::pixels;
    auto edit = rig.session->beginInteractive(core::LocalizedString("UI", "t", "t"), std::nullopt);
    edit->update([&](core::DocumentState& s) { s.layers.push_back(node); });
    edit->commit();

    EXPECT_FALSE(rig.controller->updateLayerTransferPreview("TRANSFER-1", {20, 20}, false));
    EXPECT_FALSE(rig.controller->layerTransferPreviewRect());
    EXPECT_TRUE(rig.controller->updateLayerTransferPreview("TRANSFER-1", {150, 20}, false));
    EXPECT_EQ(rig.controller->layerTransferPreviewRect(), QRectF(150, 20, 200, 100));
}

TEST(CanvasDrops, ADropGoesToTheApplicationUnlessItsDragHasEnded)
{
    DropRig rig;
    EXPECT_TRUE(rig.controller->updateLayerTransferPreview("TRANSFER-1", {10, 10}, false));
    EXPECT_FALSE(rig.controller->dropLayerTransfer("TRANSFER-1", {10, 10}, false)) << "no callback installed";
    EXPECT_FALSE(rig.controller->layerTransferPreviewRect());

    std::vector<std::tuple<std::string, PointF, bool>> drops;
    rig.controller->onLayerTransferDrop = [&](const core::LayerTransfer& t, PointF p, bool centered) {
        drops.emplace_back(t.token, p, centered);
        return true;
    };
    EXPECT_TRUE(rig.controller->dropLayerTransfer("TRANSFER-1", {30, 40}, true));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(std::get<0>(drops[0]), "TRANSFER-1");
    EXPECT_EQ(std::get<1>(drops[0]), (PointF{30, 40}));
    EXPECT_TRUE(std::get<2>(drops[0]));

    rig.store.end("TRANSFER-1");
    EXPECT_FALSE(rig.controller->updateLayerTransferPreview("TRANSFER-1", {10, 10}, false));
    EXPECT_FALSE(rig.controller->dropLayerTransfer("TRANSFER-1", {10, 10}, false));
    EXPECT_EQ(drops.size(), 1u);
    EXPECT_EQ(rig.view->overlay()->hudText(),
              QString::fromUtf8("This drag is no longer available – nothing was inserted."));
}

TEST(CanvasDrops, ALayerHandedOverAsThePointerLeavesEndsTheGestureUnlessInputIsHeldOrAGuideIsDragged)
{
    DropRig rig;
    HandingTool* tool = nullptr;
    rig.registry.registerTool({"test.hand-over", core::LocalizedString("UI", "h", "h"), "", core::ToolGroupID("test.a"), 9,
                               [&] {
                                   auto t = std::make_unique<HandingTool>(rig.log, "test.hand-over");
                                   tool = t.get();
                                   return t;
                               }});
    rig.selection->activate("test.hand-over");
    ASSERT_NE(tool, nullptr);

    EXPECT_FALSE(rig.controller->layerTransferOnLeavingCanvas(CanvasRig::at(5))) << "no gesture running";
    EXPECT_EQ(tool->asked, 0);

    rig.press(5);
    rig.log.clear();
    const auto transfer = rig.controller->layerTransferOnLeavingCanvas(CanvasRig::at(500));
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->contentBounds, (core::PixelRect{0, 0, 200, 100}));
    EXPECT_FALSE(rig.controller->isPointerDown());
    EXPECT_TRUE(rig.log.empty()) << "the tool sees no release";

    // During a guide drag the tool is not asked.
    rig.press(5);
    rig.controller->beginGuideDragFromRuler(core::GuideAxis::horizontal);
    EXPECT_FALSE(rig.controller->layerTransferOnLeavingCanvas(CanvasRig::at(500)));
    EXPECT_EQ(tool->asked, 1);
    rig.controller->cancelGuideDrag();
    rig.controller->finishPointerSequence();

    // Behind a stroke that is still finishing, the press is held back: the tool is not asked either.
    std::shared_ptr<HeldStroke> held;
    core::DocumentSession::strokeFactory = [&](core::StrokeStart start) {
        held = std::make_shared<HeldStroke>(start.host);
        return held;
    };
    rig.press(5);
    auto stroke = rig.controller->beginStroke(core::BrushStrokeStyle{}, core::StrokeTarget::layerPixels(rig.layer));
    stroke->end(core::LocalizedString("UI", "t", "t"), std::nullopt, nullptr);
    rig.drag(6);
    ASSERT_EQ(rig.controller->bufferedPointerCount(), 1u);
    ASSERT_TRUE(rig.controller->isPointerDown());
    EXPECT_FALSE(rig.controller->layerTransferOnLeavingCanvas(CanvasRig::at(500)));
    EXPECT_EQ(tool->asked, 1);
    held->release();
    rig.release(6);
    EXPECT_EQ(rig.controller->bufferedPointerCount(), 0u);
}
