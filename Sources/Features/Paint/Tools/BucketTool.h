#pragma once
// The paint bucket: a click fills the area of similar colour around the
// clicked pixel (or every similar pixel of the canvas) with the foreground
// colour or a library pattern, limited to the selection, as one history entry.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"
#include "Features/Paint/Model/FillToolOptions.h"
#include "Features/Paint/Model/PaintOptions.h"
#include "Features/Paint/Tools/StrokeToolBase.h"

#include <functional>
#include <optional>

namespace tavrin::paint {

class BucketTool final : public core::Tool {
public:
    BucketTool();

    /// The edit of a click at the document point, or none when the chosen
    /// pattern has left the library (a message is shown then).
    std::optional<core::TaskHandle> fill(core::PointF at, core::ToolContext& context);

    void activate(core::ToolContext& context) override;
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent&, core::ToolContext&) override {}
    void pointerUp(const core::PointerEvent&, core::ToolContext&) override {}
    bool keyDown(const core::KeyEvent& event, core::ToolContext& context) override;
    void flagsChanged(core::ModifierFlags modifiers, core::ToolContext& context) override;
    QCursor cursor(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;
    core::ViewRequest optionsView(core::ToolContext& context) override;
    std::vector<core::ToolOptionsGroup> optionsGroups(core::ToolContext& context) override;

    ToolOptionsStore<BucketOptions>& options() { return options_; }
    const std::optional<core::TaskHandle>& pending() const { return pending_; }
    /// The seconds clock the number keys are timed with; tests replace it.
    std::function<double()> uptime;

private:
    ToolOptionsStore<BucketOptions> options_;
    DigitEntry digits_;
    std::optional<core::TaskHandle> pending_;
};

/// Shared by the bucket and the gradient tool: the opacity a typed digit sets,
/// or none when the key is no digit or was typed with Shift.
std::optional<double> typedFillOpacity(DigitEntry& digits, const core::KeyEvent& event, double now);
/// Whether Alt alone of Meta, Alt and Ctrl is held: the eyedropper hand-over chord.
bool isEyedropperChord(core::ModifierFlags modifiers);
/// The steady clock in seconds.
double fillToolUptime();

} // namespace tavrin::paint
