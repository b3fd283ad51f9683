#pragma once
// The tools the UI library brings itself: the hand and zoom tools, which only
// move and magnify the view of a canvas, and a plain round brush registered
// only when no package claims the B key.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"

#include <optional>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::ui {

/// Registration of the UI library's own tools.
struct CoreTools {
    /// The hand and zoom groups and tools; before any package registers.
    static void registerTools(core::FeatureRegistry& registry);
    /// The reference brush, unless a tool group already uses the B key;
    /// after every package has registered.
    static void registerFallbacks(core::FeatureRegistry& registry);
};

/// Drags the view; a double click fits the canvas.
class HandTool final : public core::Tool {
public:
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerUp(const core::PointerEvent& event, core::ToolContext& context) override;
    /// Open hand; closed while a drag moves the view.
    QCursor cursor(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;
    /// Actual Size and Fit on the context's viewport.
    core::ViewRequest optionsView(core::ToolContext& context) override;

    /// The view location of the previous sample of the running drag.
    std::optional<core::PointF> last;
};

/// A click zooms in one step about the point, Alt-click out; a double click
/// shows actual pixels.
class ZoomTool final : public core::Tool {
public:
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent&, core::ToolContext&) override {}
    void pointerUp(const core::PointerEvent&, core::ToolContext&) override {}
    QCursor cursor(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;
    /// Actual Size and Fit on the context's viewport.
    core::ViewRequest optionsView(core::ToolContext& context) override;
};

/// A round brush in the foreground colour; "]" and "[" step its size.
class ReferenceBrushTool final : public core::Tool {
public:
    void deactivate(core::ToolContext& context) override;
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerUp(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerMoved(const core::PointerEvent& event, core::ToolContext& context) override;
    /// Hides the size circle (while no stroke runs).
    void pointerExited(core::ToolContext& context) override;
    bool keyDown(const core::KeyEvent& event, core::ToolContext& context) override;
    void cancel(core::ToolContext& context) override;
    std::vector<core::OverlayItem> overlay(core::ToolContext& context) override;
    QCursor cursor(core::ToolContext& context) override;
    /// The size slider of this brush.
    core::ViewRequest optionsView(core::ToolContext& context) override;

    /// The size after one "]" (grow) or "[" step from `diameter`.
    static float steppedDiameter(float diameter, bool grow);

    std::shared_ptr<core::StrokeSession> stroke;
    std::optional<core::PointF> hover;
    float diameter = 30;
    float hardness = 0.8f;

private:
    void endStroke(core::ToolContext& context);
};

} // namespace tavrin::ui
