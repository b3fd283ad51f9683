#pragma once
// The type tool: a click on empty canvas starts a point text there, a drag
// draws the box of a paragraph text, a click on a visible text layer edits
// it. It owns at most one text edit session, carries option changes into
// it, and commits (press anywhere, Ctrl+Return, Return on the canvas, tool
// switch) or cancels it (Escape). Commits run strictly one after another;
// a layer whose commit or rollback still runs is edited from the model it
// is about to have.
//
// Thread safety: main thread only.
#include "Features/Text/Editing/TextEditSession.h"
#include "Features/Text/Tools/TextToolOptions.h"

#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Model/SnapEngine.h"

#include <unordered_map>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin::text {

class TextTool;

/// What views made for a tool hold of it: cleared when the tool goes.
struct TextToolLink {
    TextTool* tool = nullptr;
};

class TextTool final : public core::Tool {
public:
    /// Movement in view points from which a press is a box drag.
    static constexpr double dragThreshold = 4;
    /// The smallest paragraph box, after rounding outward to whole pixels.
    static constexpr double minimumBox = 8;

    TextTool();
    ~TextTool() override;

    void activate(core::ToolContext& context) override;
    void deactivate(core::ToolContext& context) override;
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerUp(const core::PointerEvent& event, core::ToolContext& context) override;
    void flagsChanged(core::ModifierFlags modifiers, core::ToolContext& context) override;
    void cancel(core::ToolContext& context) override;
    void commit(core::ToolContext& context) override;
    std::vector<core::OverlayItem> overlay(core::ToolContext& context) override;
    QCursor cursor(core::ToolContext& context) override;
    core::ViewRequest optionsView(core::ToolContext& context) override;
    std::vector<core::ToolOptionsGroup> optionsGroups(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;

    /// Commits the open session; nothing without one.
    void commitSession(core::ToolContext& context);

    const std::shared_ptr<TextToolOptions>& options() const { return options_; }
    const std::shared_ptr<TextToolLink>& link() const { return link_; }
    const std::shared_ptr<TextEditSession>& session() const { return session_; }
    /// The last commit's end (done once it finished).
    const std::shared_ptr<core::StartedTask>& pendingCommit() const { return pendingCommit_; }
    bool isDraggingBox() const { return isDraggingBox_; }
    const std::vector<core::SnapLine>& snapLines() const { return snapLines_; }
    /// Whether a layer's commit or rollback is still finishing.
    bool isSettling(const core::LayerID& layer) const { return settling_->entries.count(layer) > 0; }

    /// The paragraph box of a drag, snapped unless Meta is held, rounded
    /// outward; none below 8 × 8.
    std::optional<core::RectF> snappedDragRect(core::PointF from, core::PointF to, core::ModifierFlags modifiers);

    /// Layers whose commit or rollback is still finishing, shared with the tasks that finish them.
    struct Settling {
        struct Entry {
            TextLayerModel successor;
            std::shared_ptr<core::StartedTask> done;
            std::uint64_t token = 0;
        };
        std::unordered_map<core::LayerID, Entry> entries;
        std::uint64_t token = 0;
    };

private:
    void remember(core::ToolContext& context);
    double dpi(core::ToolContext& context) const;
    void resetDrag();
    void startExisting(core::ToolContext& context, const core::LayerID& layer, const TextLayerModel& model,
                       std::optional<core::PointF> caretAt);
    void startNew(core::ToolContext& context, const TextLayerModel& model);
    void begin(const std::shared_ptr<TextEditSession>& session, core::ToolContext& context,
               std::optional<core::PointF> caretAt, bool selectAll);
    void track(const std::shared_ptr<core::StartedTask>& task, const core::LayerID& layer, const TextLayerModel& successor);
    void optionsChanged();
    void refreshFontWarning();
    void endEditingState();

    std::shared_ptr<TextToolOptions> options_ = std::make_shared<TextToolOptions>();
    std::shared_ptr<TextEditSession> session_;
    std::shared_ptr<core::StartedTask> pendingCommit_;
    std::optional<core::PointF> dragStart_;
    std::optional<core::PointF> dragStartView_;
    std::optional<core::PointF> dragCurrent_;
    bool isDraggingBox_ = false;
    core::ModifierFlags dragModifiers_ = 0;
    core::SnapEngine snapEngine_;
    std::vector<core::SnapLine> snapLines_;
    bool swallowPointerUp_ = false;
    std::shared_ptr<ToolContextRef> lastContext_ = std::make_shared<ToolContextRef>();
    bool restored_ = false;
    std::shared_ptr<Settling> settling_ = std::make_shared<Settling>();
    std::shared_ptr<TextToolLink> link_ = std::make_shared<TextToolLink>();
};

} // namespace tavrin::text
