#include "Features/Selection/Tools/MarqueeTool.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Settings/Settings.h"
#include "Features/Selection/SelectionStrings.h"
#include "Features/Selection/Tools/SelectionMoveDrag.h"
#include "Features/Selection/Tools/SelectionSnapping.h"
#include "Features/Selection/UI/SelectionOptionsViews.h"

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

namespace {

constexpr core::ModifierFlags marqueeModeKeys = core::Modifier::shift | core::Modifier::option;

MarqueeOptions marqueeOptions(core::ToolContext& context)
{
    return context.settings().get(SelectionSettings::marquee).sanitized();
}

double marqueeSign(double v) { return v < 0 ? -1 : 1; }

} // namespace

SelectionModeOption MarqueeTool::optionMode(core::ToolContext& context) { return marqueeOptions(context).mode; }

core::RectF MarqueeTool::rectangle(core::PointF anchor, core::PointF current, bool square, bool fromCenter,
                                   const MarqueeOptions& options)
{
    if (options.style == MarqueeStyle::fixedSize) {
        const double cx = std::round(current.x), cy = std::round(current.y);
        const double w = double(std::max<std::int64_t>(1, options.fixedWidth));
        const double h = double(std::max<std::int64_t>(1, options.fixedHeight));
        if (fromCenter) return {cx - std::floor(w / 2), cy - std::floor(h / 2), w, h};
        return {cx, cy, w, h};
    }
    const double ax = std::round(anchor.x), ay = std::round(anchor.y);
    double dx = std::round(current.x) - ax, dy = std::round(current.y) - ay;
    std::optional<std::pair<double, double>> aspect;
    if (options.style == MarqueeStyle::fixedRatio && options.ratioWidth > 0 && options.ratioHeight > 0)
        aspect = std::pair(options.ratioWidth, options.ratioHeight);
    else if (square)
        aspect = std::pair(1.0, 1.0);
    if (aspect) {
        const double k = std::max(std::abs(dx) / aspect->first, std::abs(dy) / aspect->second);
        dx = marqueeSign(dx) * std::round(aspect->first * k);
        dy = marqueeSign(dy) * std::round(aspect->second * k);
    }
    if (fromCenter) return {ax - std::abs(dx), ay - std::abs(dy), 2 * std::abs(dx), 2 * std::abs(dy)};
    return {std::min(ax, ax + dx), std::min(ay, ay + dy), std::abs(dx), std::abs(dy)};
}

std::optional<core::RectF> MarqueeTool::currentRect(core::ToolContext& context) const
{
    if (!drag_) return std::nullopt;
    return rectangle(drag_->snappedAnchor, drag_->snappedCurrent, drag_->square, drag_->fromCenter,
                     marqueeOptions(context));
}

void MarqueeTool::shapeDown(const core::PointerEvent& event, core::ToolContext& context)
{
    const core::PointF at = event.location();
    Drag drag;
    drag.anchor = drag.current = drag.snappedAnchor = drag.snappedCurrent = at;
    drag.mode = effectiveMode(event.modifiers, context);
    drag.consumed = event.modifiers & marqueeModeKeys;
    drag.startView = context.viewPoint(at);
    drag.snap = SelectionSnapDrag::make(context);
    drag_ = std::move(drag);
    update(at, event.modifiers, context);
}

void MarqueeTool::update(core::PointF to, core::ModifierFlags modifiers, core::ToolContext& context)
{
    if (!drag_) return;
    Drag& d = *drag_;
    if (d.spaceHeld) {
        d.anchor.x += to.x - d.current.x;
        d.anchor.y += to.y - d.current.y;
    }
    d.current = to;
    d.consumed = d.consumed & modifiers & marqueeModeKeys;
    const core::ModifierFlags free = (modifiers & marqueeModeKeys) & ~d.consumed;
    d.square = free & core::Modifier::shift;
    d.fromCenter = free & core::Modifier::option;
    d.maxViewDistance = std::max(d.maxViewDistance, viewDistance(to, d.startView, context));
    d.snap->engine.zoom = context.viewport().pointsPerPixel();
    const auto [a, c] = d.snap->snapDrag(d.anchor, to, (modifiers & core::Modifier::control) != 0);
    d.snappedAnchor = a;
    d.snappedCurrent = c;
    context.setNeedsOverlayUpdate();
}

void MarqueeTool::shapeDragged(const core::PointerEvent& event, core::ToolContext& context)
{
    update(event.location(), event.modifiers, context);
}

void MarqueeTool::shapeModifiersChanged(core::ModifierFlags modifiers, core::ToolContext& context)
{
    if (drag_) update(drag_->current, modifiers, context);
}

void MarqueeTool::shapeUp(const core::PointerEvent& event, core::ToolContext& context)
{
    update(event.location(), event.modifiers, context);
    if (!drag_) return;
    const std::optional<core::RectF> rect = currentRect(context);
    const SelectionModeOption mode = drag_->mode;
    const double travelled = drag_->maxViewDistance;
    drag_.reset();
    context.setNeedsOverlayUpdate();
    const MarqueeOptions options = marqueeOptions(context);
    if (!rect) return;
    if (options.style != MarqueeStyle::fixedSize &&
        (travelled < SelectionMoveDrag::dragThreshold || rect->width < 1 || rect->height < 1)) {
        if (mode == SelectionModeOption::newSelection) deselectOnClick(context);
        return;
    }
    QPainterPath path;
    const QRectF r(rect->x, rect->y, rect->width, rect->height);
    bool antiAlias = false;
    if (shape_ == Shape::rectangle) {
        path.addRect(r);
    } else {
        path.addEllipse(r);
        antiAlias = options.antiAlias;
    }
    const core::LocalizedString title = shape_ == Shape::rectangle
                                            ? SelectionStrings::r("selection.undo.rectangle", "Rectangular Marquee")
                                            : SelectionStrings::r("selection.undo.ellipse", "Elliptical Marquee");
    const std::string symbol = shape_ == Shape::rectangle ? "rectangle.dashed" : "circle.dashed";
    core::DocumentEditing* document = &context.document();
    std::shared_ptr<void> alive;
    if (auto* session = dynamic_cast<core::DocumentSession*>(document)) alive = session->shared_from_this();
    const double feather = options.feather;
    run(context, [document, path, antiAlias, feather, mode, title, symbol, alive]() {
        return SelectionEditing::apply(path, antiAlias, feather, selectionMode(mode), *document, title, symbol);
    });
}

void MarqueeTool::shapeCancel(core::ToolContext&) { drag_.reset(); }

std::vector<core::OverlayItem> MarqueeTool::shapeOverlay(core::ToolContext& context)
{
    const std::optional<core::RectF> rect = currentRect(context);
    if (!rect || rect->width == 0 || rect->height == 0) return {};
    QPainterPath path;
    const QRectF r(rect->x, rect->y, rect->width, rect->height);
    if (shape_ == Shape::rectangle)
        path.addRect(r);
    else
        path.addEllipse(r);
    std::vector<core::OverlayItem> items{core::OverlayItem{path, core::OverlayStyle::marchingAnts(), true}};
    auto lines = SelectionSnapping::overlayItems(drag_->snap->lines, context);
    items.insert(items.end(), lines.begin(), lines.end());
    return items;
}

bool MarqueeTool::keyDown(const core::KeyEvent& event, core::ToolContext& context)
{
    if (drag_ && event.characters == " ") {
        drag_->spaceHeld = true;
        return true;
    }
    return handleArrowKey(event, context);
}

bool MarqueeTool::keyUp(const core::KeyEvent& event, core::ToolContext&)
{
    if (drag_ && drag_->spaceHeld && event.characters == " ") {
        drag_->spaceHeld = false;
        return true;
    }
    return false;
}

core::ViewRequest MarqueeTool::optionsView(core::ToolContext& context)
{
    return selectionOptionsView(optionsGroups(context), context);
}

std::vector<core::ToolOptionsGroup> MarqueeTool::optionsGroups(core::ToolContext& context)
{
    return MarqueeOptionGroups::groups(context.settings(), shape_ == Shape::ellipse, context);
}

std::optional<core::LocalizedString> MarqueeTool::accessibilityHint() const
{
    if (shape_ == Shape::rectangle)
        return SelectionStrings::r("selection.hint.rectangle",
                                   "Drag to select a rectangle. Shift square, Alt from center, Space moves while dragging.");
    return SelectionStrings::r("selection.hint.ellipse",
                               "Drag to select an ellipse. Shift circle, Alt from center, Space moves while dragging.");
}

} // namespace tavrin::selection
