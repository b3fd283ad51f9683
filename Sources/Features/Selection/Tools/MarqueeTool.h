#pragma once
// The rectangular and elliptical marquee: a drag draws the shape (Shift
// pressed during the drag squares it, Alt centres it on the press, Space
// moves it), a release selects it as one edit; a click without a drag clears
// the selection in mode new. Fixed ratio and fixed size come from the options.
//
// Thread safety: main thread only.
#include "Features/Selection/Tools/SelectionTool.h"

#include <optional>

namespace tavrin::selection {

class SelectionSnapDrag;

class MarqueeTool : public SelectionTool {
public:
    enum class Shape : std::uint8_t { rectangle, ellipse };

    explicit MarqueeTool(Shape shape) : shape_(shape) {}

    Shape shape() const { return shape_; }
    /// The rectangle the drag would select now; none without a drag.
    std::optional<core::RectF> currentRect(core::ToolContext& context) const;

    SelectionModeOption optionMode(core::ToolContext& context) override;
    bool isShaping() const override { return drag_.has_value(); }
    void shapeDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void shapeDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void shapeUp(const core::PointerEvent& event, core::ToolContext& context) override;
    void shapeCancel(core::ToolContext& context) override;
    std::vector<core::OverlayItem> shapeOverlay(core::ToolContext& context) override;
    void shapeModifiersChanged(core::ModifierFlags modifiers, core::ToolContext& context) override;
    bool keyDown(const core::KeyEvent& event, core::ToolContext& context) override;
    bool keyUp(const core::KeyEvent& event, core::ToolContext& context) override;
    core::ViewRequest optionsView(core::ToolContext& context) override;
    std::vector<core::ToolOptionsGroup> optionsGroups(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;

    /// The pure rectangle rule, for the drag's snapped corners and the options.
    static core::RectF rectangle(core::PointF anchor, core::PointF current, bool square, bool fromCenter,
                                 const MarqueeOptions& options);

private:
    struct Drag {
        core::PointF anchor, current, snappedAnchor, snappedCurrent;
        SelectionModeOption mode = SelectionModeOption::newSelection;
        core::ModifierFlags consumed = 0;
        bool square = false;
        bool fromCenter = false;
        bool spaceHeld = false;
        core::PointF startView;
        double maxViewDistance = 0;
        std::shared_ptr<SelectionSnapDrag> snap;
    };
    void update(core::PointF to, core::ModifierFlags modifiers, core::ToolContext& context);

    Shape shape_;
    std::optional<Drag> drag_;
};

} // namespace tavrin::selection
