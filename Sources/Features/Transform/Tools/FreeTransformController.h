#pragma once
// One interactive free transform inside the move tool: prepares a session for
// the active layer, its selected pixels or the selection outline; turns
// pointer drags and arrow keys into new boxes (Shift constrains, Alt scales
// about the pivot); draws the box, its handles and its pivot; and applies the
// transform as one history entry (one recorded step for layers and selected
// pixels) or cancels it. A change of the document's history underneath
// cancels an open transform.
//
// Moves and handle drags snap to guides, grid, canvas and the other layers'
// edges (Meta bypasses snapping for a step).
//
// Thread safety: main thread only; the preparation and apply run as tasks on
// the main thread and hold the controller weakly.
#include "Core/Extensibility/InputEvents.h"
#include "Core/Extensibility/Overlay.h"
#include "Core/Support/Task.h"
#include "Features/Transform/Tools/FreeTransformSession.h"
#include "Features/Transform/Tools/MoveToolModel.h"
#include "Features/Transform/Tools/TransformSnapping.h"

#include <QCursor>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tavrin::core {
class DocumentSession;
class ToolContext;
struct ObserverToken;
}

namespace tavrin::transform {

class FreeTransformController : public std::enable_shared_from_this<FreeTransformController> {
public:
    FreeTransformController(std::shared_ptr<MoveToolModel> model, std::shared_ptr<WorkSlot> work);
    ~FreeTransformController();
    FreeTransformController(const FreeTransformController&) = delete;
    FreeTransformController& operator=(const FreeTransformController&) = delete;

    /// Set and cleared by the move tool; not owned.
    void setContext(core::ToolContext* context) { context_ = context; }
    core::ToolContext* context() const { return context_; }
    const std::shared_ptr<MoveToolModel>& model() const { return model_; }

    /// Starts preparing a session; returns at once. Nothing while a session is
    /// open or being prepared; a missing selection or layer or a target that
    /// cannot be transformed is reported through the context.
    void begin(FreeTransformMode mode);
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context);
    void pointerDragged(const core::PointerEvent& event);
    void pointerUp(const core::PointerEvent& event, core::ToolContext& context);
    void pointerMoved(const core::PointerEvent& event, core::ToolContext& context);
    /// Moves the box by whole document pixels.
    void nudge(std::int64_t dx, std::int64_t dy);
    std::vector<core::OverlayItem> overlay(core::ToolContext& context) const;
    /// The snapping state of the drag in progress, if any.
    const std::shared_ptr<SnapDrag>& snap() const { return snap_; }
    /// The cursor `pointerMoved` chose last.
    const QCursor& currentCursor() const { return cursor_; }
    static QCursor cursor(FreeTransformBox::HitPart hit, FreeTransformMode mode);
    static core::LocalizedString title(FreeTransformMode mode) { return historyTitle(mode); }
    /// Commits the open session as one history entry.
    void apply(core::ToolContext& context);
    /// Drops the open session unless it is being applied.
    void cancel(core::ToolContext& context);
    /// The hit tolerance: 6 view points in document pixels.
    static double hitTolerance(core::ToolContext& context);

private:
    struct ScaleDrag {
        FreeTransformBox::Handle handle;
        FreeTransformBox start;
    };
    struct RotateDrag {
        core::PointF from;
        FreeTransformBox start;
    };
    struct MoveDrag {
        core::PointF from;
        FreeTransformBox start;
    };
    struct PivotDrag {};
    using Drag = std::variant<ScaleDrag, RotateDrag, MoveDrag, PivotDrag>;

    static core::Task<void> prepare(std::weak_ptr<FreeTransformController> weak, core::ToolContext* context,
                                    std::shared_ptr<void> keepAlive, FreeTransformMode mode,
                                    std::optional<TransformTarget> target, core::Interpolation interpolation,
                                    core::DocumentState state, std::optional<QUuid> mark);
    static core::Task<void> commit(std::weak_ptr<FreeTransformController> weak, core::ToolContext* context,
                                   std::shared_ptr<FreeTransformSession> session, core::AffineTransform matrix);
    static core::Task<void> commitSelectionMask(std::weak_ptr<FreeTransformController> weak,
                                                core::ToolContext* context,
                                                std::shared_ptr<FreeTransformSession> session,
                                                core::AffineTransform matrix);
    void install(const std::shared_ptr<FreeTransformSession>& session);
    void dragTo(core::PointF location, core::ModifierFlags modifiers);
    void end(core::ToolContext* context);
    void watchHistory(core::DocumentEditing& document);
    void unwatchHistory();
    void historyDidChange(const std::shared_ptr<FreeTransformSession>& session);

    std::shared_ptr<MoveToolModel> model_;
    std::shared_ptr<WorkSlot> work_;
    core::ToolContext* context_ = nullptr;
    std::optional<Drag> drag_;
    std::shared_ptr<SnapDrag> snap_;
    QCursor cursor_{Qt::ArrowCursor};
    std::weak_ptr<core::DocumentSession> watched_;
    std::optional<QUuid> watchToken_;
};

/// The nudge of an arrow key in whole pixels: 1, or 10 with Shift; nothing for other keys.
namespace ArrowKey {
inline constexpr std::uint16_t left = 113;
inline constexpr std::uint16_t up = 111;
inline constexpr std::uint16_t right = 114;
inline constexpr std::uint16_t down = 116;
std::optional<std::pair<std::int64_t, std::int64_t>> offset(const core::KeyEvent& event);
} // namespace ArrowKey

} // namespace tavrin::transform
