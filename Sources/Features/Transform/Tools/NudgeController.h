#pragma once
// Moving the active layer (or its selected pixels) by whole pixels: the
// commit that a finished drag of the move tool and a rested nudge share, and
// the arrow-key nudges summed into one "Nudge" once the keys rest for 0.4 s.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contexts.h"
#include "Core/Support/Task.h"
#include "Features/Transform/Operations/TransformTarget.h"
#include "Features/Transform/Tools/MoveToolModel.h"
#include "Features/Transform/Tools/TransformPreview.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin::core {
class ToolContext;
}

namespace tavrin::transform {

/// One finished move by whole pixels, as it is committed.
struct LayerTranslation {
    TransformTarget target;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::shared_ptr<TransformPreview> preview;
    /// The layer the move picked under the pointer; it becomes active in the same entry.
    std::optional<core::LayerID> selectLayer;
    /// Whether the move is recorded as an offset of the active layer.
    bool recordsOffset = true;
    core::LocalizedString title;
};

namespace LayerTranslations {
/// Hides a shown preview.
void hidePreview(TransformPreview& preview, core::ToolContext* context);
/// Asks the rasterize question, then moves the target as one history entry
/// carrying its own recorded "transform.offsetLayer" step (none when the
/// move picked another layer). A declined question or a failure changes and
/// records nothing; `current` answers the live context for reports, or null.
core::Task<void> commit(core::DocumentEditing& document, core::FeatureRegistry& registry, LayerTranslation move,
                        std::function<core::ToolContext*()> current);
} // namespace LayerTranslations

class NudgeController : public std::enable_shared_from_this<NudgeController> {
public:
    explicit NudgeController(std::shared_ptr<WorkSlot> work);
    NudgeController(const NudgeController&) = delete;
    NudgeController& operator=(const NudgeController&) = delete;

    /// Starts or extends the pending nudge and restarts the quiet timer.
    void add(std::int64_t dx, std::int64_t dy, core::ToolContext& context);
    /// Commits the pending nudge now (nothing when it sums to zero).
    void flush(core::ToolContext& context);
    /// Drops the pending nudge without an edit.
    void discard(core::ToolContext& context);

    /// Set by the move tool while it is active; cleared when it is deactivated.
    void setContext(core::ToolContext* context) { context_ = context; }

    bool hasPending() const { return pending_.has_value(); }
    std::pair<std::int64_t, std::int64_t> pendingOffset() const
    {
        return pending_ ? std::pair(pending_->dx, pending_->dy) : std::pair<std::int64_t, std::int64_t>(0, 0);
    }
    /// The quiet timer (single shot, precise); tests may fire or inspect it.
    QTimer& timer() { return timer_; }
    void setDelay(std::chrono::milliseconds delay) { timer_.setInterval(delay); }

private:
    struct Pending {
        TransformTarget target;
        std::shared_ptr<TransformPreview> preview;
        std::int64_t dx = 0;
        std::int64_t dy = 0;
    };
    std::shared_ptr<WorkSlot> work_;
    std::optional<Pending> pending_;
    core::ToolContext* context_ = nullptr;
    QTimer timer_;
};

} // namespace tavrin::transform
