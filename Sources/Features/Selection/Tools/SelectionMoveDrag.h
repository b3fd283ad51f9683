#pragma once
// One drag that moves the selection outline: it tells a click from a drag by
// 3 view points, traces the selection's outline once (at most 4096 pixels on
// the longer side) when the drag starts moving, snaps the moved bounds, and
// shows the moved outline as marching ants. It never edits the document: the
// tool commits `offset` on release.
//
// Thread safety: main thread only.
#include "Core/Extensibility/InputEvents.h"
#include "Core/Extensibility/Overlay.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <QPainterPath>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::core {
class ToolContext;
}

namespace tavrin::selection {

class SelectionSnapDrag;

class SelectionMoveDrag : public std::enable_shared_from_this<SelectionMoveDrag> {
public:
    /// Movement in view points from which a press becomes a drag.
    static constexpr double dragThreshold = 3;
    /// The longest side, in pixels, at which the outline is traced.
    static constexpr double outlineSide = 4096;

    static std::shared_ptr<SelectionMoveDrag> make(core::PointF start, core::ToolContext& context);
    ~SelectionMoveDrag();
    SelectionMoveDrag(const SelectionMoveDrag&) = delete;
    SelectionMoveDrag& operator=(const SelectionMoveDrag&) = delete;

    void update(core::PointF location, core::ModifierFlags modifiers, core::ToolContext& context);
    /// The whole-pixel offset to commit: raw plus snap offset, rounded half away from zero.
    std::pair<std::int64_t, std::int64_t> offset() const;
    std::vector<core::OverlayItem> overlay(core::ToolContext& context) const;
    /// Stops a running trace; its late path is dropped.
    void cancelOutline();

    bool hasMoved() const { return hasMoved_; }
    core::PointF rawOffset() const { return rawOffset_; }
    core::PointF snapOffset() const { return snapOffset_; }
    const std::optional<QPainterPath>& outline() const { return outline_; }
    const std::shared_ptr<SelectionSnapDrag>& snap() const { return snap_; }

    /// The scale at which a canvas of this size is traced: min(1, 4096 / longer side).
    static double outlineScale(core::PixelSize canvas);

private:
    SelectionMoveDrag() = default;
    void startOutline(core::ToolContext& context);
    static core::Task<void> traceOutline(std::weak_ptr<SelectionMoveDrag> weak, core::TileGrid mask, double scale,
                                         core::PixelRect clip, core::ToolContext* context);

    core::PointF start_;
    core::PointF startView_;
    core::PointF rawOffset_;
    core::PointF snapOffset_;
    bool hasMoved_ = false;
    std::optional<QPainterPath> outline_;
    std::optional<core::TaskHandle> outlineTask_;
    std::optional<core::RectF> bounds_;
    std::shared_ptr<SelectionSnapDrag> snap_;
};

} // namespace tavrin::selection
