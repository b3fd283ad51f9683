#pragma once
// The eyedropper: a click picks the foreground colour from the document, an
// Alt-click the background colour, with a ring in the picked colour around the
// pointer while the button is down. Picks are applied in the order of the
// clicks.
//
// TemporaryEyedropper is the hand-over from a paint tool: while Alt alone is
// held over the tool, the canvas shows the eyedropper, and releasing Alt (or
// pressing Ctrl or Meta with it) returns to the tool. Meanwhile the bracket
// keys still size the tool's brush.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"
#include "Features/Paint/Model/PaintOptions.h"

#include <QCursor>

#include <deque>
#include <memory>
#include <optional>

namespace tavrin::paint {

/// The eyedropper's options key.
extern const core::SettingKey<EyedropperOptions> eyedropperSettingsKey;

namespace TemporaryEyedropper {

struct Entry {
    core::ToolContext* context = nullptr;
    core::Tool* origin = nullptr;
};
/// Calls the eyedropper up over `origin` unless the canvas already has one or
/// no eyedropper is registered.
void push(core::ToolContext& context, core::Tool& origin);
/// The live hand-over of this canvas, or none; entries of torn-down canvases are dropped.
std::optional<Entry> entry(core::ToolContext& context);
/// Forgets the canvas's hand-over.
void remove(const core::ToolContext& context);

} // namespace TemporaryEyedropper

/// The eyedropper cursor: the symbol in black with a white halo, hot spot at its tip.
namespace EyedropperCursor {
const QCursor& shared();
}

class EyedropperTool final : public core::Tool {
public:
    EyedropperTool();
    ~EyedropperTool() override;

    void activate(core::ToolContext& context) override;
    void deactivate(core::ToolContext& context) override;
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerUp(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerMoved(const core::PointerEvent& event, core::ToolContext& context) override;
    bool keyDown(const core::KeyEvent& event, core::ToolContext& context) override;
    void flagsChanged(core::ModifierFlags modifiers, core::ToolContext& context) override;
    std::vector<core::OverlayItem> overlay(core::ToolContext& context) override;
    QCursor cursor(core::ToolContext& context) override;
    core::ViewRequest optionsView(core::ToolContext& context) override;
    std::vector<core::ToolOptionsGroup> optionsGroups(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;

    ToolOptionsStore<EyedropperOptions>& options() { return options_; }
    struct Ring {
        core::PointF center;
        core::RGBAColor color;
    };
    const std::optional<Ring>& ring() const { return ring_; }
    /// True while picks are waiting or running.
    bool isPicking() const;

    /// The picks in arrival order, shared with the task that applies them.
    struct PickQueue;

private:
    void pick(core::PointF at, core::ToolContext& context);
    /// Ends the hand-over when Alt is no longer the only one of Meta, Alt and Ctrl.
    bool endTemporaryIfReleased(core::ModifierFlags modifiers, core::ToolContext& context);

    ToolOptionsStore<EyedropperOptions> options_;
    std::shared_ptr<PickQueue> picks_;
    std::optional<Ring> ring_;
    bool pickBackground_ = false;
    core::ToolContext* lastContext_ = nullptr;
};

} // namespace tavrin::paint
