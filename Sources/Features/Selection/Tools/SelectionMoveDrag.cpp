#include "Features/Selection/Tools/SelectionMoveDrag.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/Model/ViewportModel.h"
#include "Features/Selection/Tools/SelectionSnapping.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

std::shared_ptr<SelectionMoveDrag> SelectionMoveDrag::make(core::PointF start, core::ToolContext& context)
{
    std::shared_ptr<SelectionMoveDrag> drag(new SelectionMoveDrag());
    drag->start_ = start;
    drag->startView_ = context.viewPoint(start);
    if (const auto bounds = context.document().state().selection)
        drag->bounds_ = core::RectF{double(bounds->bounds.x), double(bounds->bounds.y), double(bounds->bounds.width),
                                    double(bounds->bounds.height)};
    return drag;
}

SelectionMoveDrag::~SelectionMoveDrag() { cancelOutline(); }

void SelectionMoveDrag::cancelOutline()
{
    if (outlineTask_) outlineTask_->cancel();
}

double SelectionMoveDrag::outlineScale(core::PixelSize canvas)
{
    const double longer = double(std::max<std::int64_t>({1, canvas.width, canvas.height}));
    return std::min(1.0, outlineSide / longer);
}

void SelectionMoveDrag::update(core::PointF location, core::ModifierFlags modifiers, core::ToolContext& context)
{
    rawOffset_ = {location.x - start_.x, location.y - start_.y};
    if (!hasMoved_) {
        const core::PointF view = context.viewPoint(location);
        if (std::hypot(view.x - startView_.x, view.y - startView_.y) >= dragThreshold) {
            hasMoved_ = true;
            startOutline(context);
        }
    }
    if (hasMoved_ && bounds_) {
        if (!snap_) snap_ = SelectionSnapDrag::make(context);
        snap_->engine.zoom = context.viewport().pointsPerPixel();
        const core::RectF moved = bounds_->offsetBy(rawOffset_.x, rawOffset_.y);
        const bool bypass = (modifiers & core::Modifier::control) != 0;
        const core::SnapResult result = snap_->engine.snap(moved, core::SnapAxes::both(), bypass);
        snap_->lines = result.lines;
        snapOffset_ = result.offset;
    }
    context.setNeedsOverlayUpdate();
}

std::pair<std::int64_t, std::int64_t> SelectionMoveDrag::offset() const
{
    return {std::int64_t(std::round(rawOffset_.x + snapOffset_.x)),
            std::int64_t(std::round(rawOffset_.y + snapOffset_.y))};
}

void SelectionMoveDrag::startOutline(core::ToolContext& context)
{
    const core::DocumentState& state = context.document().state();
    if (!state.selection) return;
    const core::PixelSize canvas = state.canvas.size;
    outlineTask_ = core::startOnMain(traceOutline(weak_from_this(), state.selection->mask, outlineScale(canvas),
                                                  core::PixelRect(canvas), &context));
}

core::Task<void> SelectionMoveDrag::traceOutline(std::weak_ptr<SelectionMoveDrag> weak, core::TileGrid mask,
                                                 double scale, core::PixelRect clip, core::ToolContext* context)
{
    QPainterPath path;
    try {
        path = co_await core::MaskOps::contour(std::move(mask), scale, clip);
    } catch (...) {
        // Without an outline the drag goes on without a preview.
        co_return;
    }
    if (core::isCancelled()) co_return;
    const auto self = weak.lock();
    if (!self) co_return;
    self->outline_ = std::move(path);
    context->setNeedsOverlayUpdate();
}

std::vector<core::OverlayItem> SelectionMoveDrag::overlay(core::ToolContext& context) const
{
    if (!hasMoved_ || !outline_) return {};
    const auto [dx, dy] = offset();
    const QPainterPath moved = QTransform::fromTranslate(double(dx), double(dy)).map(*outline_);
    std::vector<core::OverlayItem> items{core::OverlayItem{moved, core::OverlayStyle::marchingAnts(), true}};
    if (snap_) {
        auto lines = SelectionSnapping::overlayItems(snap_->lines, context);
        items.insert(items.end(), lines.begin(), lines.end());
    }
    return items;
}

} // namespace tavrin::selection
