#pragma once
// The freehand lasso (drag around an area) and the polygonal lasso (one
// corner per click; a double click, a click near the first corner, Return or
// Enter close it; Backspace and Delete remove the last corner; Escape drops
// it). Both share the lasso options and snap every point.
//
// Thread safety: main thread only.
#include "Features/Selection/Tools/SelectionTool.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin::ui {
class CanvasController;
}

namespace tavrin::selection {

class SelectionSnapDrag;

/// What both lasso tools share: the options, the bars and applying a polygon.
class LassoToolBase : public SelectionTool {
public:
    SelectionModeOption optionMode(core::ToolContext& context) override;
    core::ViewRequest optionsView(core::ToolContext& context) override;
    std::vector<core::ToolOptionsGroup> optionsGroups(core::ToolContext& context) override;

protected:
    /// Snaps `location` with `snap` (bypassed while Meta is held) and keeps the lines.
    static core::PointF snapPoint(SelectionSnapDrag& snap, core::PointF location, core::ModifierFlags modifiers,
                                  core::ToolContext& context);
    /// Selects the closed polygon as one edit titled `title`.
    void applyPolygon(const std::vector<core::PointF>& points, SelectionModeOption mode, core::LocalizedString title,
                      std::string symbol, core::ToolContext& context);
};

class LassoTool : public LassoToolBase {
public:
    bool isShaping() const override { return trace_.has_value(); }
    void shapeDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void shapeDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void shapeUp(const core::PointerEvent& event, core::ToolContext& context) override;
    void shapeCancel(core::ToolContext& context) override;
    std::vector<core::OverlayItem> shapeOverlay(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;

    /// The traced points so far; empty without a trace.
    std::vector<core::PointF> points() const { return trace_ ? trace_->points : std::vector<core::PointF>{}; }

private:
    struct Trace {
        std::vector<core::PointF> points;
        SelectionModeOption mode = SelectionModeOption::newSelection;
        core::PointF startView;
        double maxViewDistance = 0;
        std::shared_ptr<SelectionSnapDrag> snap;
    };
    void add(core::PointF location, core::ModifierFlags modifiers, core::ToolContext& context);

    std::optional<Trace> trace_;
};

class PolygonLassoTool : public LassoToolBase {
public:
    PolygonLassoTool();
    ~PolygonLassoTool() override;

    bool movesSelectionByDragging() const override { return false; }
    bool isShaping() const override { return polygon_.has_value(); }
    void shapeDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void shapeDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void shapeCancel(core::ToolContext& context) override;
    std::vector<core::OverlayItem> shapeOverlay(core::ToolContext& context) override;
    void shapeModifiersChanged(core::ModifierFlags modifiers, core::ToolContext& context) override;
    void activate(core::ToolContext& context) override;
    void deactivate(core::ToolContext& context) override;
    void pointerMoved(const core::PointerEvent& event, core::ToolContext& context) override;
    bool keyDown(const core::KeyEvent& event, core::ToolContext& context) override;
    void commit(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;

    std::vector<core::PointF> corners() const { return polygon_ ? polygon_->points : std::vector<core::PointF>{}; }
    std::optional<core::PointF> hover() const { return hover_; }
    bool hasKeyMonitor() const { return monitor_ != nullptr; }

    /// The point at the length of `point − from` and the angle rounded to 45°.
    static core::PointF constrained45(core::PointF from, core::PointF point);
    /// Backspace and Delete without Ctrl, Alt or Meta (Shift may be held).
    static bool isDeleteKey(std::uint16_t keyCode, core::ModifierFlags modifiers);

private:
    class DeleteKeyMonitor;
    struct Polygon {
        std::vector<core::PointF> points;
        SelectionModeOption mode = SelectionModeOption::newSelection;
        core::ModifierFlags consumed = 0;
        std::shared_ptr<SelectionSnapDrag> snap;
    };
    void close(core::ToolContext& context);
    void updateHover(core::PointF location, core::ModifierFlags modifiers, core::ToolContext& context);
    void removeLastPoint(core::ToolContext& context);
    void installDeleteKeyMonitor(core::ToolContext& context);
    void removeDeleteKeyMonitor();
    /// The snapped point, constrained to 45° from the last corner when Shift is free.
    core::PointF placed(core::PointF location, core::ModifierFlags modifiers, core::ToolContext& context);

    std::optional<Polygon> polygon_;
    std::optional<core::PointF> hover_;
    std::unique_ptr<DeleteKeyMonitor> monitor_;
    core::ToolContext* monitoredContext_ = nullptr;
    /// Cleared when the tool goes, so a late key sees no tool.
    std::shared_ptr<PolygonLassoTool*> self_;
};

} // namespace tavrin::selection
