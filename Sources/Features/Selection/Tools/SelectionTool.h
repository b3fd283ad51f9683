#pragma once
// The base of the four selection tools. It decides for every pointer, key and
// modifier event whether it belongs to the shape a tool draws or to the
// selection that exists: a plain press inside the selection moves it (or, when
// released within 3 view points, is a click inside it), the arrow keys nudge
// it, the modifiers choose the combine mode and the cursor. Every selection
// edit of a tool starts through `run`, which applies them strictly in the
// order started, announces each outcome and reports each failure.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"
#include "Features/Selection/Editing/SelectionEditing.h"
#include "Features/Selection/Model/SelectionOptions.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin::selection {

class SelectionMoveDrag;

/// The X11 key codes the selection tools answer.
namespace SelectionKeys {
inline constexpr std::uint16_t left = 113;
inline constexpr std::uint16_t right = 114;
inline constexpr std::uint16_t up = 111;
inline constexpr std::uint16_t down = 116;
inline constexpr std::uint16_t backspace = 22;
inline constexpr std::uint16_t forwardDelete = 119;
} // namespace SelectionKeys

class SelectionTool : public core::Tool {
public:
    /// A selection edit as the tools start it; runs on the main thread.
    using Change = std::function<core::Task<SelectionChange>()>;

    SelectionTool();
    ~SelectionTool() override;

    // ------------------------------------------------------------ hooks
    virtual SelectionModeOption optionMode(core::ToolContext& context);
    virtual bool movesSelectionByDragging() const { return true; }
    virtual bool isShaping() const { return false; }
    virtual void shapeDown(const core::PointerEvent&, core::ToolContext&) {}
    virtual void shapeDragged(const core::PointerEvent&, core::ToolContext&) {}
    virtual void shapeUp(const core::PointerEvent&, core::ToolContext&) {}
    virtual void shapeCancel(core::ToolContext&) {}
    virtual std::vector<core::OverlayItem> shapeOverlay(core::ToolContext&) { return {}; }
    virtual void shapeModifiersChanged(core::ModifierFlags, core::ToolContext&) {}
    /// A press inside the selection released without moving; deselects.
    virtual void clickInsideSelection(const core::PointerEvent& event, core::ToolContext& context);

    /// Shift and Alt: intersect; Shift: add; Alt: subtract; else `optionMode`.
    SelectionModeOption effectiveMode(core::ModifierFlags modifiers, core::ToolContext& context);
    /// Starts `change` after every edit this tool started before; returns at once.
    void run(core::ToolContext& context, Change change);
    /// Deselects through `run` when the document has a selection.
    void deselectOnClick(core::ToolContext& context);
    /// View points between where `documentPoint` shows and `viewPoint`.
    double viewDistance(core::PointF documentPoint, core::PointF viewPoint, core::ToolContext& context);
    /// Whether the pixel under the point has a coverage of at least 0.5.
    bool isInsideSelection(core::PointF documentPoint, core::ToolContext& context);
    /// The arrow-key nudge; true when the key was used.
    bool handleArrowKey(const core::KeyEvent& event, core::ToolContext& context);

    // ------------------------------------------------------------ Tool
    void activate(core::ToolContext& context) override;
    void deactivate(core::ToolContext& context) override;
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerUp(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerMoved(const core::PointerEvent& event, core::ToolContext& context) override;
    bool keyDown(const core::KeyEvent& event, core::ToolContext& context) override;
    void flagsChanged(core::ModifierFlags modifiers, core::ToolContext& context) override;
    void cancel(core::ToolContext& context) override;
    std::vector<core::OverlayItem> overlay(core::ToolContext& context) override;
    QCursor cursor(core::ToolContext& context) override;

    // ------------------------------------------------------------ state, for the tools and tests
    core::ModifierFlags liveModifiers() const { return liveModifiers_; }
    const std::shared_ptr<SelectionMoveDrag>& moveDrag() const { return moveDrag_; }
    bool isHoveringSelection() const { return isHoveringSelection_; }
    std::optional<std::pair<std::int64_t, std::int64_t>> queuedNudge() const;
    /// Whether an edit started through `run` has not finished yet.
    bool hasPendingEdit() const;

protected:
    /// Asks the canvas to show `cursor` again now.
    void refreshCursor(core::ToolContext& context);

private:
    struct EditLink;
    struct EditChain;
    static core::Task<void> runLink(std::weak_ptr<EditChain> chain, std::shared_ptr<EditLink> link);
    static void startNext(const std::shared_ptr<EditChain>& chain);
    void dropMoveDrag();

    std::shared_ptr<EditChain> chain_;
    core::ModifierFlags liveModifiers_ = 0;
    std::shared_ptr<SelectionMoveDrag> moveDrag_;
    bool isHoveringSelection_ = false;
    /// Shared with the nudge edits, which hold it weakly.
    std::shared_ptr<std::optional<std::pair<std::int64_t, std::int64_t>>> queuedNudge_;
    /// The edit that will take the queued nudge.
    std::weak_ptr<EditLink> nudgeLink_;
};

} // namespace tavrin::selection
