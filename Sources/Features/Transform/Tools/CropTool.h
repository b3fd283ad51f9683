#pragma once
// The crop tool: a turnable crop box over the canvas. Handles resize it, a
// drag inside moves it, a drag outside turns it, a drag inside the untouched
// box draws a new one; arrow keys nudge it; a drawn line or the horizon of
// the picture straightens it. Return, a double click inside or the options
// bar's apply button crop the document as one "Crop" entry; Escape resets
// the box. What the user sees lives in the crop session, which the options
// bar shares.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"
#include "Features/Transform/Tools/CropSession.h"
#include "Features/Transform/Tools/TransformSnapping.h"

#include <memory>
#include <optional>
#include <variant>

namespace tavrin::transform {

class CropTool : public core::Tool {
public:
    CropTool();
    ~CropTool() override;

    void activate(core::ToolContext& context) override;
    void deactivate(core::ToolContext& context) override;
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerUp(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerMoved(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerExited(core::ToolContext&) override {}
    bool keyDown(const core::KeyEvent& event, core::ToolContext& context) override;
    void cancel(core::ToolContext& context) override;
    void commit(core::ToolContext& context) override;
    std::vector<core::OverlayItem> overlay(core::ToolContext& context) override;
    QCursor cursor(core::ToolContext& context) override;
    core::ViewRequest optionsView(core::ToolContext& context) override;
    std::vector<core::ToolOptionsGroup> optionsGroups(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;
    bool allowsTemporaryMove() const override { return false; }

    /// Looks for the horizon of the visible picture and turns the box to it;
    /// ignored while a crop is being applied.
    void autoStraighten(core::ToolContext& context);

    CropSession& session() { return *session_; }
    /// Empty once the tool is gone; for views and tasks that may outlive it.
    std::weak_ptr<CropTool*> handle() const { return self_; }
    const std::shared_ptr<CropSession>& sharedSession() const { return session_; }
    bool isDragging() const { return !std::holds_alternative<std::monostate>(drag_); }
    /// The task of the latest apply or horizon search, while it runs.
    bool isWorking() const { return work_ && !work_->isFinished(); }

private:
    struct ResizeDrag {
        CropBox::Handle handle;
        CropBox box;
    };
    struct MoveDrag {
        core::PointF start;
        CropBox box;
    };
    struct RotateDrag {
        core::PointF start;
        CropBox box;
    };
    struct DrawDrag {
        core::PointF start;
    };
    struct StraightenDrag {
        core::PointF start;
        core::PointF current;
    };
    using Drag = std::variant<std::monostate, ResizeDrag, MoveDrag, RotateDrag, DrawDrag, StraightenDrag>;

    /// Resets the session when the document's canvas size is no longer its own.
    void synchronise(core::ToolContext& context);
    double tolerance(core::ToolContext& context) const;
    static core::Task<void> applyCrop(std::shared_ptr<CropTool*> self, core::DocumentEditing* document,
                                      std::shared_ptr<void> keepAlive, CropBox box, bool deleteCropped);
    static core::Task<void> searchHorizon(std::shared_ptr<CropTool*> self, core::DocumentEditing* document,
                                          std::shared_ptr<void> keepAlive);

    std::shared_ptr<CropSession> session_;
    /// Cleared when the tool goes, so tasks that outlive it leave it alone.
    std::shared_ptr<CropTool*> self_;
    core::ToolContext* context_ = nullptr;
    std::optional<core::TaskHandle> work_;
    Drag drag_;
    std::shared_ptr<SnapDrag> snap_;
    bool settingsApplied_ = false;
    QCursor hoverCursor_{Qt::CrossCursor};
};

} // namespace tavrin::transform
