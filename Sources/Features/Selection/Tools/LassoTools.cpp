#include "Features/Selection/Tools/LassoTools.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Settings/Settings.h"
#include "Features/Selection/Model/SelectionGeometry.h"
#include "Features/Selection/SelectionStrings.h"
#include "Features/Selection/Tools/SelectionMoveDrag.h"
#include "Features/Selection/Tools/SelectionSnapping.h"
#include "Features/Selection/UI/SelectionOptionsViews.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/CanvasView.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::selection {

namespace {

constexpr core::ModifierFlags lassoModeKeys = core::Modifier::shift | core::Modifier::option;
/// View points within which a click closes the polygon on its first corner.
constexpr double closeDistance = 6;

LassoOptions lassoOptions(core::ToolContext& context) { return context.settings().get(SelectionSettings::lasso); }

double lassoDistance(core::PointF a, core::PointF b) { return std::hypot(a.x - b.x, a.y - b.y); }

core::ModifierFlags qtModifierFlags(Qt::KeyboardModifiers m)
{
    core::ModifierFlags flags = 0;
    if (m & Qt::ShiftModifier) flags |= core::Modifier::shift;
    if (m & Qt::ControlModifier) flags |= core::Modifier::command;
    if (m & Qt::AltModifier) flags |= core::Modifier::option;
    if (m & Qt::MetaModifier) flags |= core::Modifier::control;
    return flags;
}

} // namespace

// ------------------------------------------------------------ shared

SelectionModeOption LassoToolBase::optionMode(core::ToolContext& context) { return lassoOptions(context).mode; }

core::ViewRequest LassoToolBase::optionsView(core::ToolContext& context)
{
    return selectionOptionsView(optionsGroups(context), context);
}

std::vector<core::ToolOptionsGroup> LassoToolBase::optionsGroups(core::ToolContext& context)
{
    return LassoOptionGroups::groups(context.settings(), context);
}

core::PointF LassoToolBase::snapPoint(SelectionSnapDrag& snap, core::PointF location, core::ModifierFlags modifiers,
                                      core::ToolContext& context)
{
    snap.engine.zoom = context.viewport().pointsPerPixel();
    const core::SnapResult result =
        snap.engine.snap(location, core::SnapAxes::both(), (modifiers & core::Modifier::control) != 0);
    snap.lines = result.lines;
    return result.applied(location);
}

void LassoToolBase::applyPolygon(const std::vector<core::PointF>& points, SelectionModeOption mode,
                                 core::LocalizedString title, std::string symbol, core::ToolContext& context)
{
    const LassoOptions options = lassoOptions(context);
    const QPainterPath path = SelectionGeometry::polygonPath(points);
    const double feather = std::clamp(options.feather, 0.0, 1000.0);
    const bool antiAlias = options.antiAlias;
    core::DocumentEditing* document = &context.document();
    std::shared_ptr<void> alive;
    if (auto* session = dynamic_cast<core::DocumentSession*>(document)) alive = session->shared_from_this();
    run(context, [document, path, antiAlias, feather, mode, title, symbol, alive]() {
        return SelectionEditing::apply(path, antiAlias, feather, selectionMode(mode), *document, title, symbol);
    });
}

// ------------------------------------------------------------ freehand

void LassoTool::shapeDown(const core::PointerEvent& event, core::ToolContext& context)
{
    Trace trace;
    trace.snap = SelectionSnapDrag::make(context);
    trace.points = {snapPoint(*trace.snap, event.location(), event.modifiers, context)};
    trace.mode = effectiveMode(event.modifiers, context);
    trace.startView = context.viewPoint(event.location());
    trace_ = std::move(trace);
    context.setNeedsOverlayUpdate();
}

void LassoTool::add(core::PointF location, core::ModifierFlags modifiers, core::ToolContext& context)
{
    if (!trace_) return;
    const core::PointF p = snapPoint(*trace_->snap, location, modifiers, context);
    trace_->maxViewDistance = std::max(trace_->maxViewDistance, viewDistance(location, trace_->startView, context));
    if (lassoDistance(trace_->points.back(), p) < 0.5) return;
    trace_->points.push_back(p);
    context.setNeedsOverlayUpdate();
}

void LassoTool::shapeDragged(const core::PointerEvent& event, core::ToolContext& context)
{
    add(event.location(), event.modifiers, context);
}

void LassoTool::shapeUp(const core::PointerEvent& event, core::ToolContext& context)
{
    add(event.location(), event.modifiers, context);
    if (!trace_) return;
    const Trace trace = std::move(*trace_);
    trace_.reset();
    context.setNeedsOverlayUpdate();
    if (trace.maxViewDistance >= SelectionMoveDrag::dragThreshold && SelectionGeometry::polygonArea(trace.points) >= 1) {
        applyPolygon(trace.points, trace.mode, SelectionStrings::r("selection.undo.lasso", "Lasso"), "lasso", context);
    } else if (trace.mode == SelectionModeOption::newSelection) {
        deselectOnClick(context);
    }
}

void LassoTool::shapeCancel(core::ToolContext&) { trace_.reset(); }

std::vector<core::OverlayItem> LassoTool::shapeOverlay(core::ToolContext& context)
{
    if (!trace_ || trace_->points.size() < 2) return {};
    core::OverlayStyle closing;
    closing.stroke = core::OverlayStyle::Paint::contrasting();
    closing.lineWidth = 1;
    closing.dash = {2, 3};
    QPainterPath closingPath;
    closingPath.moveTo(trace_->points.back().x, trace_->points.back().y);
    closingPath.lineTo(trace_->points.front().x, trace_->points.front().y);
    std::vector<core::OverlayItem> items{
        core::OverlayItem{SelectionGeometry::polyline(trace_->points), core::OverlayStyle::marchingAnts(), true},
        core::OverlayItem{closingPath, closing, true}};
    auto lines = SelectionSnapping::overlayItems(trace_->snap->lines, context);
    items.insert(items.end(), lines.begin(), lines.end());
    return items;
}

std::optional<core::LocalizedString> LassoTool::accessibilityHint() const
{
    return SelectionStrings::r("selection.hint.lasso", "Drag around an area to select it freehand.");
}

// ------------------------------------------------------------ polygon

/// Takes Backspace and Delete from the whole application while a polygon is
/// built and its canvas has the keyboard, so that the shortcut of
/// Edit ▸ Delete never clears pixels in its place.
class PolygonLassoTool::DeleteKeyMonitor : public QObject {
public:
    DeleteKeyMonitor(std::weak_ptr<PolygonLassoTool*> tool, ui::CanvasController* canvas, QWidget* view)
        : tool_(std::move(tool)), canvas_(canvas), view_(view)
    {
        qApp->installEventFilter(this);
    }
    ~DeleteKeyMonitor() override
    {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const auto tool = tool_.lock();
        if (!tool || !*tool || !(*tool)->polygon_ || !view_) return false;
        if (!PolygonLassoTool::isDeleteKey(std::uint16_t(key->nativeScanCode()), qtModifierFlags(key->modifiers())))
            return false;
        auto* target = qobject_cast<QWidget*>(watched);
        QWidget* window = view_->window();
        if (!target || !window || target->window() != window) return false;
        if (!dynamic_cast<ui::CanvasView*>(window->focusWidget())) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claimed as a plain key, so the press comes here instead of to a shortcut.
            event->accept();
            return true;
        }
        (*tool)->removeLastPoint(*canvas_);
        return true;
    }

private:
    std::weak_ptr<PolygonLassoTool*> tool_;
    ui::CanvasController* canvas_;
    QPointer<QWidget> view_;
};

PolygonLassoTool::PolygonLassoTool() : self_(std::make_shared<PolygonLassoTool*>(this)) {}

PolygonLassoTool::~PolygonLassoTool()
{
    *self_ = nullptr;
    removeDeleteKeyMonitor();
}

bool PolygonLassoTool::isDeleteKey(std::uint16_t keyCode, core::ModifierFlags modifiers)
{
    if (keyCode != SelectionKeys::backspace && keyCode != SelectionKeys::forwardDelete) return false;
    return !(modifiers & (core::Modifier::control | core::Modifier::option | core::Modifier::command));
}

core::PointF PolygonLassoTool::constrained45(core::PointF from, core::PointF point)
{
    const double vx = point.x - from.x, vy = point.y - from.y;
    const double length = std::hypot(vx, vy);
    if (length == 0) return point;
    const double step = std::numbers::pi / 4;
    const double angle = std::round(std::atan2(vy, vx) / step) * step;
    return {from.x + length * std::cos(angle), from.y + length * std::sin(angle)};
}

core::PointF PolygonLassoTool::placed(core::PointF location, core::ModifierFlags modifiers, core::ToolContext& context)
{
    core::PointF p = snapPoint(*polygon_->snap, location, modifiers, context);
    polygon_->consumed = polygon_->consumed & modifiers & lassoModeKeys;
    const bool shiftFree = (modifiers & core::Modifier::shift) && !(polygon_->consumed & core::Modifier::shift);
    if (shiftFree) p = constrained45(polygon_->points.back(), p);
    return p;
}

void PolygonLassoTool::shapeDown(const core::PointerEvent& event, core::ToolContext& context)
{
    if (!polygon_) {
        Polygon polygon;
        polygon.snap = SelectionSnapDrag::make(context);
        const core::PointF p = snapPoint(*polygon.snap, event.location(), event.modifiers, context);
        polygon.points = {p};
        polygon.mode = effectiveMode(event.modifiers, context);
        polygon.consumed = event.modifiers & lassoModeKeys;
        polygon_ = std::move(polygon);
        hover_ = p;
        installDeleteKeyMonitor(context);
        context.setNeedsOverlayUpdate();
        return;
    }
    if (event.clickCount >= 2) {
        close(context);
        return;
    }
    const core::PointF p = placed(event.location(), event.modifiers, context);
    const core::PointF first = polygon_->points.front();
    if (polygon_->points.size() >= 3 &&
        lassoDistance(context.viewPoint(p), context.viewPoint(first)) <= closeDistance) {
        close(context);
        return;
    }
    polygon_->points.push_back(p);
    context.setNeedsOverlayUpdate();
}

void PolygonLassoTool::updateHover(core::PointF location, core::ModifierFlags modifiers, core::ToolContext& context)
{
    if (!polygon_) return;
    hover_ = placed(location, modifiers, context);
    context.setNeedsOverlayUpdate();
}

void PolygonLassoTool::shapeDragged(const core::PointerEvent& event, core::ToolContext& context)
{
    updateHover(event.location(), event.modifiers, context);
}

void PolygonLassoTool::pointerMoved(const core::PointerEvent& event, core::ToolContext& context)
{
    SelectionTool::pointerMoved(event, context);
    updateHover(event.location(), event.modifiers, context);
}

void PolygonLassoTool::shapeModifiersChanged(core::ModifierFlags modifiers, core::ToolContext& context)
{
    if (hover_) updateHover(*hover_, modifiers, context);
}

void PolygonLassoTool::close(core::ToolContext& context)
{
    if (!polygon_) return;
    const std::vector<core::PointF> points = std::move(polygon_->points);
    const SelectionModeOption mode = polygon_->mode;
    polygon_.reset();
    hover_.reset();
    removeDeleteKeyMonitor();
    context.setNeedsOverlayUpdate();
    if (points.size() >= 3 && SelectionGeometry::polygonArea(points) >= 1)
        applyPolygon(points, mode, SelectionStrings::r("selection.undo.polygonLasso", "Polygonal Lasso"), "pentagon",
                     context);
}

void PolygonLassoTool::commit(core::ToolContext& context) { close(context); }

void PolygonLassoTool::removeLastPoint(core::ToolContext& context)
{
    if (!polygon_) return;
    polygon_->points.pop_back();
    if (polygon_->points.empty()) {
        polygon_.reset();
        hover_.reset();
        removeDeleteKeyMonitor();
    }
    context.setNeedsOverlayUpdate();
}

bool PolygonLassoTool::keyDown(const core::KeyEvent& event, core::ToolContext& context)
{
    if (polygon_ && isDeleteKey(event.keyCode, event.modifiers)) {
        removeLastPoint(context);
        return true;
    }
    return handleArrowKey(event, context);
}

void PolygonLassoTool::shapeCancel(core::ToolContext& context)
{
    polygon_.reset();
    hover_.reset();
    removeDeleteKeyMonitor();
    context.setNeedsOverlayUpdate();
}

void PolygonLassoTool::installDeleteKeyMonitor(core::ToolContext& context)
{
    if (monitor_) return;
    auto* canvas = dynamic_cast<ui::CanvasController*>(&context);
    if (!canvas || !canvas->canvasView() || !canvas->canvasView()->window() || !qApp) return;
    monitor_ = std::make_unique<DeleteKeyMonitor>(self_, canvas, canvas->canvasView());
    monitoredContext_ = &context;
}

void PolygonLassoTool::removeDeleteKeyMonitor()
{
    monitor_.reset();
    monitoredContext_ = nullptr;
}

void PolygonLassoTool::activate(core::ToolContext& context)
{
    if (polygon_) installDeleteKeyMonitor(context);
    context.setNeedsOverlayUpdate();
}

void PolygonLassoTool::deactivate(core::ToolContext& context)
{
    if (polygon_) {
        if (auto* canvas = dynamic_cast<ui::CanvasController*>(&context)) {
            const std::optional<std::string> next = canvas->effectiveToolID();
            if (next == core::WellKnownID::Tool::hand || next == core::WellKnownID::Tool::zoom) {
                // The temporary hand or zoom keeps the polygon for when this tool returns.
                removeDeleteKeyMonitor();
                return;
            }
        }
    }
    SelectionTool::deactivate(context);
}

std::vector<core::OverlayItem> PolygonLassoTool::shapeOverlay(core::ToolContext& context)
{
    if (!polygon_) return {};
    std::vector<core::PointF> band = polygon_->points;
    if (hover_) band.push_back(*hover_);
    std::vector<core::OverlayItem> items{
        core::OverlayItem{SelectionGeometry::polyline(band), core::OverlayStyle::marchingAnts(), true}};
    if (polygon_->points.size() >= 3 && hover_) {
        const core::PointF first = context.viewPoint(polygon_->points.front());
        if (lassoDistance(context.viewPoint(*hover_), first) <= closeDistance) {
            QPainterPath target;
            target.addEllipse(QPointF(first.x, first.y), closeDistance, closeDistance);
            items.push_back(core::OverlayItem{target, core::OverlayStyle::outline(), false});
        }
    }
    auto lines = SelectionSnapping::overlayItems(polygon_->snap->lines, context);
    items.insert(items.end(), lines.begin(), lines.end());
    return items;
}

std::optional<core::LocalizedString> PolygonLassoTool::accessibilityHint() const
{
    return SelectionStrings::r(
        "selection.hint.polygon",
        "Click to set corner points. Double-click or Return closes, Delete removes the last point, Esc cancels.");
}

} // namespace tavrin::selection
