#pragma once
// The move tool's quick keys on the active layer: a digit sets its opacity
// (tens of percent; two digits typed within 0.6 s give the exact percentage),
// shown at once and committed as one "Opacity" entry; Shift with "+", "*" or
// "=" steps its blend mode forward through the usual modes, with "_" or "-"
// backward, one "Blend Mode" entry per key.
//
// Thread safety: main thread only.
#include "Core/Model/Layers.h"
#include "Core/Support/Task.h"
#include "Features/Transform/Tools/MoveToolModel.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin::core {
class DocumentEditing;
class InteractiveEdit;
class ToolContext;
struct KeyEvent;
} // namespace tavrin::core

namespace tavrin::transform {

class LayerQuickKeys : public std::enable_shared_from_this<LayerQuickKeys> {
public:
    using Clock = std::chrono::steady_clock;

    LayerQuickKeys();
    LayerQuickKeys(const LayerQuickKeys&) = delete;
    LayerQuickKeys& operator=(const LayerQuickKeys&) = delete;

    /// True when the key was consumed: a digit without Shift, or Shift with
    /// one of the blend-mode keys (even when there is no active layer).
    bool handle(const core::KeyEvent& event, core::ToolContext& context, WorkSlot& work);
    /// Commits a pending opacity now.
    void flush();

    /// The modes the keys step through for a layer (a group also reaches passThrough).
    static std::vector<core::LayerBlendMode> blendModeCycle(bool group);
    /// The mode `step` places away from `current` in the cycle; a mode outside
    /// the cycle counts as normal.
    static core::LayerBlendMode steppedBlendMode(core::LayerBlendMode current, int step, bool group);

    /// Set by the move tool while it is active; cleared when it is deactivated.
    void setContext(core::ToolContext* context) { context_ = context; }

    bool hasPending() const { return pending_ != nullptr; }
    /// The commit timer (single shot, precise); tests may inspect it.
    QTimer& commitTimer() { return commitTimer_; }
    /// The time within which a second digit extends the first (and after
    /// which the opacity is committed).
    void setWindow(std::chrono::milliseconds window);
    /// Replaces the clock that times the second digit (tests).
    void setClock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }

    struct PendingOpacity;

private:
    void setOpacity(int digit, core::ToolContext& context, WorkSlot& work);
    void cycleBlendMode(int step, core::ToolContext& context, WorkSlot& work);

    std::shared_ptr<PendingOpacity> pending_;
    QTimer commitTimer_;
    std::chrono::milliseconds window_{600};
    std::function<Clock::time_point()> clock_;
    core::ToolContext* context_ = nullptr;
};

} // namespace tavrin::transform
