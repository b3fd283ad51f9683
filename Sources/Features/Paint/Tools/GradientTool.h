#pragma once
// The gradient tool: a drag from start to end draws a gradient over the
// canvas onto the active layer (its mask while the mask is edited), limited
// to the selection, as one history entry. Shift snaps the drag to 45° steps.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"
#include "Features/Paint/Engine/GradientRendering.h"
#include "Features/Paint/Model/FillToolOptions.h"
#include "Features/Paint/Model/PaintOptions.h"
#include "Features/Paint/Tools/StrokeToolBase.h"

#include <functional>
#include <optional>

namespace tavrin::core {
class ColorState;
}

namespace tavrin::paint {

class GradientTool final : public core::Tool {
public:
    GradientTool();

    /// The edit of a drag from `from` to `to` (document pixels).
    core::TaskHandle apply(core::PointF from, core::PointF to, core::ToolContext& context);
    /// The gradient description a drag draws with these options and colours.
    static GradientSpec spec(core::PointF from, core::PointF to, const GradientOptions& options,
                             const core::ColorState& colors);
    /// `point` relative to `start`, snapped with Shift to the nearest 45°
    /// direction at the same distance.
    static core::PointF constrained(core::PointF start, core::PointF point, bool shift);
    /// The radius of the drag's end handles in document pixels: 3 screen points.
    static double handleRadius(double pointsPerPixel);

    void activate(core::ToolContext& context) override;
    void deactivate(core::ToolContext& context) override;
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerUp(const core::PointerEvent& event, core::ToolContext& context) override;
    bool keyDown(const core::KeyEvent& event, core::ToolContext& context) override;
    void flagsChanged(core::ModifierFlags modifiers, core::ToolContext& context) override;
    void cancel(core::ToolContext& context) override;
    std::vector<core::OverlayItem> overlay(core::ToolContext& context) override;
    QCursor cursor(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;
    core::ViewRequest optionsView(core::ToolContext& context) override;
    std::vector<core::ToolOptionsGroup> optionsGroups(core::ToolContext& context) override;

    ToolOptionsStore<GradientOptions>& options() { return options_; }
    const std::optional<core::PointF>& start() const { return start_; }
    const std::optional<core::PointF>& end() const { return end_; }
    const std::optional<core::TaskHandle>& pending() const { return pending_; }
    /// The seconds clock the number keys are timed with; tests replace it.
    std::function<double()> uptime;

private:
    ToolOptionsStore<GradientOptions> options_;
    std::optional<core::PointF> start_;
    std::optional<core::PointF> end_;
    DigitEntry digits_;
    std::optional<core::TaskHandle> pending_;
};

} // namespace tavrin::paint
