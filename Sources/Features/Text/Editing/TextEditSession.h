#pragma once
// One editing pass over one text layer, opened by the type tool: a live
// content edit that keeps the layer showing what is typed, and the in-canvas
// editor that takes the keystrokes. The session wires the two together,
// freezes the final model when the tool commits, and ends once.
//
// Thread safety: main thread only.
#include "Features/Text/Editing/LiveContentEdit.h"
#include "Features/Text/Editing/TextEditorController.h"

#include "Core/Extensibility/Overlay.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::text {

class TextEditSession : public std::enable_shared_from_this<TextEditSession> {
public:
    /// A session for a new layer (no `existing`, inserted above `insertAbove`
    /// or at the top) or for an existing text layer; its commit waits for `after`.
    static std::shared_ptr<TextEditSession> make(const std::shared_ptr<ToolContextRef>& context,
                                                 const TextLayerModel& model,
                                                 std::optional<std::pair<core::LayerID, TextLayerModel>> existing,
                                                 std::optional<core::LayerID> insertAbove,
                                                 std::shared_ptr<core::StartedTask> after);
    ~TextEditSession();

    TextLiveEdit& live() const { return *live_; }
    const std::shared_ptr<TextLiveEdit>& liveEdit() const { return live_; }
    TextEditorController& editor() const { return *editor_; }
    bool isCommitting() const { return isCommitting_; }
    bool hasEnded() const { return ended_; }

    std::function<void()> onEnd;
    std::function<void()> onRequestCommit;
    std::function<void()> onRequestCancel;
    std::function<void(const TextLayerModel&)> onRebase;

    /// Shows and focuses the editor; places the caret or selects all.
    void begin(std::optional<core::PointF> caretAt, bool selectAll);
    /// The editor's model in composed form, sanitized: what a commit writes.
    TextLayerModel finalModel() const;
    /// Stops input and hands the final model to the live edit.
    void beginCommit();
    void end();
    /// Cancels the live edit and ends, unless committing; the rollback's end.
    std::shared_ptr<core::StartedTask> discard();
    /// The dashed box outline, and the plus-in-square mark when text overflows.
    std::vector<core::OverlayItem> overlayItems() const;

private:
    TextEditSession() = default;
    core::ToolContext* context() const;
    void requestOverlay() const;

    std::shared_ptr<TextLiveEdit> live_;
    std::unique_ptr<TextEditorController> editor_;
    std::weak_ptr<ToolContextRef> context_;
    bool isCommitting_ = false;
    bool ended_ = false;
    bool registered_ = false;
};

} // namespace tavrin::text
