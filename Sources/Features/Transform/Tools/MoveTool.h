#pragma once
// The move tool: drags move the active layer (or its selected pixels) by
// whole pixels with a live preview and snapping, each finished drag one
// "Move" entry; auto-select may first pick the layer under the pointer.
// While a free transform runs it receives the pointer and the arrow keys;
// otherwise arrow keys nudge, digits set the layer's opacity and Shift with
// plus or minus steps its blend mode. A drag that leaves the window carries
// the layer out to another document. Frame layers have no editing here: every event
// takes the path for "no frame-edit session".
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"
#include "Features/Transform/Operations/TransformOps.h"
#include "Features/Transform/Tools/FreeTransformController.h"
#include "Features/Transform/Tools/LayerQuickKeys.h"
#include "Features/Transform/Tools/NudgeController.h"
#include "Features/Transform/Tools/TransformCoordinator.h"

#include <memory>
#include <optional>

namespace tavrin::transform {

class MoveTool : public core::Tool, public MoveToolHandle, public std::enable_shared_from_this<MoveTool> {
public:
    MoveTool();
    ~MoveTool() override;

    void activate(core::ToolContext& context) override;
    void deactivate(core::ToolContext& context) override;
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerUp(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerMoved(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerExited(core::ToolContext& context) override;
    std::shared_ptr<core::LayerTransfer> layerTransferOnLeavingCanvas(const core::PointerEvent& event,
                                                                      core::ToolContext& context) override;
    bool keyDown(const core::KeyEvent& event, core::ToolContext& context) override;
    bool scrollWheel(const core::ScrollEvent& event, core::ToolContext& context) override;
    bool magnify(const core::MagnifyEvent& event, core::ToolContext& context) override;
    void cancel(core::ToolContext& context) override;
    void commit(core::ToolContext& context) override;
    std::vector<core::OverlayItem> overlay(core::ToolContext& context) override;
    QCursor cursor(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;
    /// The move bar, or the free transform bar while a transform runs.
    core::ViewRequest optionsView(core::ToolContext& context) override;

    /// Aligns the active layer (or the selected layers) to `edge` as one
    /// "Align" entry carrying its recorded step; the options bar's buttons call it.
    void align(TransformOps::AlignEdge edge, core::ToolContext& context);

    // MoveToolHandle
    MoveToolModel& moveToolModel() override { return *model_; }
    void startFreeTransform(FreeTransformMode mode) override;
    bool hasLiveContext() const override { return context_ != nullptr; }

    /// The layer whose pixels show at `point` (value above 0.05 after opacity
    /// and mask), top first, among visible pixel and content layers; with
    /// `groups` its outermost group.
    static std::optional<core::LayerID> layerUnder(core::PointF point, const core::DocumentState& state, bool groups);
    /// Halves away from zero.
    static std::int64_t roundedOffset(double value);

    const std::shared_ptr<FreeTransformController>& transformController() const { return transform_; }
    const std::shared_ptr<NudgeController>& nudger() const { return nudger_; }
    const std::shared_ptr<LayerQuickKeys>& quickKeys() const { return quickKeys_; }
    const std::shared_ptr<WorkSlot>& slot() const { return slot_; }
    bool isMoving() const { return drag_.has_value(); }

private:
    struct MoveDrag {
        TransformTarget target;
        core::PointF start;
        std::shared_ptr<TransformPreview> preview;
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        std::optional<core::LayerID> selectLayer;
        std::shared_ptr<SnapDrag> snap;
        std::optional<core::RectF> bounds;
    };
    void beginMove(const core::PointerEvent& event, core::ToolContext& context);
    void dragTo(const core::PointerEvent& event, core::ToolContext& context);
    void finishMove(MoveDrag drag, core::ToolContext& context);
    static core::Task<void> prepareMove(std::weak_ptr<MoveTool> weak, std::shared_ptr<TransformPreview> preview,
                                        core::ToolContext* context, core::DocumentState state, bool prepare,
                                        bool needsBounds);

    std::shared_ptr<MoveToolModel> model_;
    std::shared_ptr<WorkSlot> slot_;
    std::shared_ptr<FreeTransformController> transform_;
    std::shared_ptr<NudgeController> nudger_;
    std::shared_ptr<LayerQuickKeys> quickKeys_;
    core::ToolContext* context_ = nullptr;
    std::optional<core::DocumentID> attachedDocument_;
    std::optional<MoveDrag> drag_;
    std::optional<core::TaskHandle> dragPrepare_;
};

/// The palette's object for the move tool: the canvas owns it, the shared
/// tool behind it is what the transform coordinator holds weakly.
class MoveToolEntry : public core::Tool {
public:
    MoveToolEntry() : tool_(std::make_shared<MoveTool>()) {}
    const std::shared_ptr<MoveTool>& tool() const { return tool_; }

    void activate(core::ToolContext& c) override { tool_->activate(c); }
    void deactivate(core::ToolContext& c) override { tool_->deactivate(c); }
    void pointerDown(const core::PointerEvent& e, core::ToolContext& c) override { tool_->pointerDown(e, c); }
    void pointerDragged(const core::PointerEvent& e, core::ToolContext& c) override { tool_->pointerDragged(e, c); }
    void pointerUp(const core::PointerEvent& e, core::ToolContext& c) override { tool_->pointerUp(e, c); }
    void pointerMoved(const core::PointerEvent& e, core::ToolContext& c) override { tool_->pointerMoved(e, c); }
    void pointerExited(core::ToolContext& c) override { tool_->pointerExited(c); }
    std::shared_ptr<core::LayerTransfer> layerTransferOnLeavingCanvas(const core::PointerEvent& e,
                                                                      core::ToolContext& c) override
    {
        return tool_->layerTransferOnLeavingCanvas(e, c);
    }
    bool keyDown(const core::KeyEvent& e, core::ToolContext& c) override { return tool_->keyDown(e, c); }
    bool scrollWheel(const core::ScrollEvent& e, core::ToolContext& c) override { return tool_->scrollWheel(e, c); }
    bool magnify(const core::MagnifyEvent& e, core::ToolContext& c) override { return tool_->magnify(e, c); }
    void cancel(core::ToolContext& c) override { tool_->cancel(c); }
    void commit(core::ToolContext& c) override { tool_->commit(c); }
    std::vector<core::OverlayItem> overlay(core::ToolContext& c) override { return tool_->overlay(c); }
    QCursor cursor(core::ToolContext& c) override { return tool_->cursor(c); }
    std::optional<core::LocalizedString> accessibilityHint() const override { return tool_->accessibilityHint(); }
    core::ViewRequest optionsView(core::ToolContext& c) override { return tool_->optionsView(c); }

private:
    std::shared_ptr<MoveTool> tool_;
};

} // namespace tavrin::transform
