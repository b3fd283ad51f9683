// The marching ants: the outline of the selection, traced off the main
// thread once per selection change and only re-mapped on zoom and scroll.
#include "UI/Canvas/CanvasController.h"

#include "Core/Imaging/MaskOps.h"
#include "Core/Settings/Settings.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Canvas/ReducedMotion.h"

#include <QTransform>

#include <algorithm>

namespace tavrin::ui {

using namespace tavrin::core;

namespace {

/// Longer canvases are traced at a reduced resolution, which bounds the cost.
constexpr double maxTracedSide = 4096;

} // namespace

double CanvasController::contourScale(PixelSize canvas)
{
    const double longest = std::max<double>({1.0, double(canvas.width), double(canvas.height)});
    return std::min(1.0, maxTracedSide / longest);
}

void CanvasController::recomputeSelectionContour()
{
    if (contourTask_) contourTask_->cancel();
    contourTask_.reset();
    applySelectionPath();
    const DocumentState& state = session_->state();
    const std::optional<Selection>& selection = state.isQuickMaskActive ? state.quickMaskClip : state.selection;
    if (!selection) {
        selectionPath_.reset();
        applySelectionPath();
        return;
    }
    const PixelSize size = state.canvas.size;
    contourTask_ = startOnMain(traceSelection(selection->mask, contourScale(size), PixelRect(0, 0, size.width, size.height),
                                              alive_));
}

Task<void> CanvasController::traceSelection(TileGrid mask, double scale, PixelRect clip, std::weak_ptr<bool> alive)
{
    QPainterPath path;
    try {
        path = co_await MaskOps::contour(std::move(mask), scale, clip);
    } catch (const std::exception&) {
        // The previous outline stays until the selection changes again.
        co_return;
    }
    // Only the latest computation may deliver: every new one cancels this one.
    if (isCancelled()) co_return;
    const auto a = alive.lock();
    if (!a || !*a) co_return;
    selectionPath_ = std::move(path);
    applySelectionPath();
}

void CanvasController::applySelectionPath()
{
    const bool animated = settings_.get(CoreSettings::animateMarchingAnts) && !ReducedMotion::isOn();
    const bool visible = settings_.get(CoreSettings::showExtras) && settings_.get(CoreSettings::showSelectionEdges);
    if (!container_) return;
    std::optional<QPainterPath> path;
    if (visible && selectionPath_) {
        const double p = viewport_.pointsPerPixel();
        const PointF o = viewport_.origin();
        path = QTransform(p, 0, 0, p, o.x, o.y).map(*selectionPath_);
    }
    container_->overlay()->setSelectionPath(path, animated);
}

bool CanvasController::showsSelectionEdges() const
{
    return container_ && !container_->overlay()->antsBlack.path.isEmpty();
}

} // namespace tavrin::ui
