// The canvas's rulers, grid and guides, and changing guides with the mouse:
// pulling a new guide out of a ruler, moving one with the move tool and
// dropping one back on a ruler to delete it. Every drag is one interactive
// edit: the document follows the pointer live and the release leaves one
// history entry, or none.
#include "UI/Canvas/CanvasController.h"

#include "Core/Actions/GuideEditing.h"
#include "Core/Actions/SessionTransactions.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Model/SnapEngine.h"
#include "Core/Settings/Settings.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Canvas/RulerView.h"

#include <algorithm>
#include <cmath>

namespace tavrin::ui {

using namespace tavrin::core;

namespace {

/// Beyond this a guide position is never stored.
constexpr double maxGuidePosition = 1'200'000;
/// Grid lines closer than this are not drawn.
constexpr double minGridSpacing = 4;
constexpr int maxGridLinesPerAxis = 5000;
/// How near a press must come to a guide, in view points, to pick it up.
constexpr double guidePickTolerance = 5;

double halfPoint(double v) { return std::round(v * 2) / 2; }

/// The document's rectangle in view coordinates, cut to the view.
RectF visibleCanvas(const GuideChromeKey& key, SizeF view)
{
    const RectF canvas{key.origin.x, key.origin.y, key.pointsPerPixel * key.canvas.width,
                       key.pointsPerPixel * key.canvas.height};
    return canvas.intersected(RectF{0, 0, view.width, view.height});
}

/// A line across `r` at view coordinate `u`: vertical lines are x = u.
void addLine(QPainterPath& path, const RectF& r, GuideAxis axis, double u)
{
    if (axis == GuideAxis::vertical) {
        path.moveTo(u, r.minY());
        path.lineTo(u, r.maxY());
    } else {
        path.moveTo(r.minX(), u);
        path.lineTo(r.maxX(), u);
    }
}

QColor sRGB(const RGBAColor& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

const LocalizedString& guidesLockedText()
{
    static const LocalizedString text("UI", "canvas.guides.locked", "Guides are locked (View ▸ Lock Guides)");
    return text;
}

} // namespace

// ------------------------------------------------------------ the chrome

void CanvasController::installGuideChrome()
{
    if (!container_) return;
    const std::weak_ptr<bool> alive = alive_;
    auto live = [alive] {
        const auto a = alive.lock();
        return a && *a;
    };
    for (RulerView* ruler : {container_->horizontalRuler(), container_->verticalRuler()}) {
        ruler->onGuideDragBegan = [this, live](GuideAxis axis) {
            if (live()) beginGuideDragFromRuler(axis);
        };
        ruler->onGuideDragMoved = [this, live](PointF p) {
            if (live()) updateGuideDrag(p);
        };
        ruler->onGuideDragEnded = [this, live](PointF p) {
            if (live()) endGuideDrag(p);
        };
    }
    refreshGuideChrome(false);
}

GuideChromeKey CanvasController::guideChromeKey() const
{
    const DocumentState& state = session_->state();
    GuideChromeKey key;
    key.guides = state.guides;
    key.locked = state.guidesLocked;
    key.canvas = {double(state.canvas.size.width), double(state.canvas.size.height)};
    key.dpi = state.canvas.dpi;
    key.origin = viewport_.origin();
    key.pointsPerPixel = viewport_.pointsPerPixel();
    key.viewSize = canvasView_ ? SizeF{double(canvasView_->width()), double(canvasView_->height())} : SizeF{};
    key.rulers = settings_.get(CoreSettings::showRulers);
    key.showGuides = settings_.get(CoreSettings::showGuides);
    key.showGrid = settings_.get(CoreSettings::showGrid);
    key.extras = settings_.get(CoreSettings::showExtras);
    key.unit = settings_.get(CoreSettings::rulerUnit);
    key.gridSpacing = settings_.get(CoreSettings::gridSpacing);
    key.gridSubdivisions = settings_.get(CoreSettings::gridSubdivisions);
    key.guideColor = settings_.get(CoreSettings::guideColor);
    key.gridColor = settings_.get(CoreSettings::gridColor);
    return key;
}

void CanvasController::refreshGuideChrome(bool force)
{
    if (!container_) return;
    GuideChromeKey key = guideChromeKey();
    if (!force && lastGuideChrome_ == key && !guideDrag_) return;
    lastGuideChrome_ = key;
    if (container_->showsRulers() != key.rulers) {
        // Showing or hiding the rulers resizes the canvas, which moves the
        // view; draw with what the view is now, not what it was.
        container_->setShowsRulers(key.rulers);
        key = guideChromeKey();
        lastGuideChrome_ = key;
    }
    if (key.rulers) updateRulers(key);
    updateOverlayPaths(key);
}

void CanvasController::updateRulers(const GuideChromeKey& key)
{
    if (!container_) return;
    RulerView* h = container_->horizontalRuler();
    RulerView* v = container_->verticalRuler();
    h->scale = RulerScale(key.unit, key.dpi, key.canvas.width, key.pointsPerPixel);
    h->originInView = key.origin.x;
    h->pointsPerPixel = key.pointsPerPixel;
    h->canvasExtent = key.canvas.width;
    v->scale = RulerScale(key.unit, key.dpi, key.canvas.height, key.pointsPerPixel);
    v->originInView = key.origin.y;
    v->pointsPerPixel = key.pointsPerPixel;
    v->canvasExtent = key.canvas.height;
    container_->rulerCorner()->setUnitAbbreviation(RulerCornerView::abbreviation(key.unit));
    h->update();
    v->update();
}

void CanvasController::updateRulerPointer(std::optional<PointF> viewLocation)
{
    if (!container_ || !container_->showsRulers()) return;
    for (RulerView* r : {container_->horizontalRuler(), container_->verticalRuler()}) {
        std::optional<double> mark;
        if (viewLocation)
            mark = std::round(r->orientation() == RulerView::Orientation::horizontal ? viewLocation->x : viewLocation->y);
        // Redrawing a ruler costs more than comparing: only a moved mark redraws.
        if (r->pointer == mark) continue;
        r->pointer = mark;
        r->update();
    }
}

void CanvasController::updateOverlayPaths(const GuideChromeKey& key)
{
    if (!container_) return;
    const SizeF size = key.viewSize;
    std::optional<QPainterPath> grid, guides, dragged;
    if (key.extras) {
        if (key.showGrid) grid = gridPath(key, size);
        if (key.showGuides) guides = guidePath(key, size);
    }
    // While the dragged guide is part of the document the guide layer shows
    // it; before that (a full document, or not yet placed) the dashed line does.
    if (guideDrag_ && guideDrag_->placed && key.extras && key.showGuides &&
        std::none_of(key.guides.begin(), key.guides.end(), [&](const Guide& g) { return g.id == guideDrag_->id; })) {
        QPainterPath line;
        const RectF r = visibleCanvas(key, size);
        if (!r.isEmpty()) {
            const double o = guideDrag_->axis == GuideAxis::vertical ? key.origin.x : key.origin.y;
            addLine(line, r, guideDrag_->axis, halfPoint(guideDrag_->position * key.pointsPerPixel + o));
        }
        dragged = line;
    }
    CanvasOverlayView* overlay = container_->overlay();
    overlay->gridLayer.path = grid.value_or(QPainterPath());
    overlay->gridLayer.stroke = sRGB(key.gridColor);
    overlay->guideLayer.path = guides.value_or(QPainterPath());
    overlay->guideLayer.stroke = sRGB(key.guideColor);
    overlay->draggedGuideLayer.path = dragged.value_or(QPainterPath());
    overlay->draggedGuideLayer.stroke = sRGB(key.guideColor);
    overlay->update();
}

std::optional<QPainterPath> CanvasController::guidePath(const GuideChromeKey& key, SizeF view)
{
    if (key.guides.empty() || view.width <= 0 || view.height <= 0) return std::nullopt;
    const RectF r = visibleCanvas(key, view);
    if (r.isEmpty()) return std::nullopt;
    QPainterPath path;
    for (const Guide& g : key.guides) {
        const bool vertical = g.axis == GuideAxis::vertical;
        const double u = g.position * key.pointsPerPixel + (vertical ? key.origin.x : key.origin.y);
        if (!std::isfinite(u)) continue;
        // Only over the visible document, not the pasteboard around it.
        const double lo = vertical ? r.minX() : r.minY();
        const double hi = vertical ? r.maxX() : r.maxY();
        if (u < lo - 1 || u > hi + 1) continue;
        addLine(path, r, g.axis, halfPoint(u));
    }
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QPainterPath> CanvasController::gridPath(const GuideChromeKey& key, SizeF view)
{
    if (view.width <= 0 || view.height <= 0) return std::nullopt;
    if (!std::isfinite(key.gridSpacing) || key.gridSpacing <= 0 || !(key.pointsPerPixel > 0)) return std::nullopt;
    const RectF r = visibleCanvas(key, view);
    if (r.isEmpty()) return std::nullopt;
    const double major = key.gridSpacing * key.pointsPerPixel;
    if (major < minGridSpacing) return std::nullopt;
    const double n = double(std::clamp<std::int64_t>(key.gridSubdivisions, 1, 1000));
    // Subdivisions closer than the limit are dropped; the major lines stay.
    const double step = major / n >= minGridSpacing ? major / n : major;
    QPainterPath path;
    for (const GuideAxis axis : {GuideAxis::vertical, GuideAxis::horizontal}) {
        const bool vertical = axis == GuideAxis::vertical;
        const double o = vertical ? key.origin.x : key.origin.y;
        const double lo = vertical ? r.minX() : r.minY();
        const double hi = vertical ? r.maxX() : r.maxY();
        // Lines start at document pixel 0; the first one visited is at or before the view's edge.
        const double first = o + step * std::floor((lo - o) / step);
        for (int i = 0; i < maxGridLinesPerAxis; ++i) {
            const double v = first + step * i;
            if (v > hi) break;
            if (v >= lo) addLine(path, r, axis, halfPoint(v));
        }
    }
    if (path.isEmpty()) return std::nullopt;
    return path;
}

// ------------------------------------------------------------ dragging guides

RulerScale CanvasController::rulerScale(GuideAxis axis) const
{
    const CanvasInfo& canvas = session_->state().canvas;
    const double extent = axis == GuideAxis::vertical ? canvas.size.width : canvas.size.height;
    return RulerScale(settings_.get(CoreSettings::rulerUnit), canvas.dpi, extent, viewport_.pointsPerPixel());
}

PointF CanvasController::windowPoint(PointF viewPoint) const
{
    if (!canvasView_) return viewPoint;
    const QPointF p = canvasView_->mapTo(canvasView_->window(), QPointF(viewPoint.x, viewPoint.y));
    return {p.x(), p.y()};
}

bool CanvasController::isOverRulerBand(PointF windowPoint) const
{
    if (!container_ || !container_->showsRulers()) return false;
    const QPointF p = container_->mapFrom(container_->window(), QPointF(windowPoint.x, windowPoint.y));
    return p.x() < RulerView::thickness || p.y() < RulerView::thickness;
}

void CanvasController::beginGuideDragFromRuler(GuideAxis axis)
{
    if (session_->state().guidesLocked) {
        if (container_) showHUD(guidesLockedText());
        return;
    }
    // The new guide must be visible while it is pulled out.
    if (!settings_.get(CoreSettings::showExtras)) settings_.set(CoreSettings::showExtras, true);
    if (!settings_.get(CoreSettings::showGuides)) settings_.set(CoreSettings::showGuides, true);
    GuideDrag drag;
    drag.edit = session_->beginInteractive(GuideEditing::addGuideTitle(), std::string("ruler"));
    drag.id = QUuid::createUuid();
    drag.axis = axis;
    drag.isNew = true;
    guideDrag_ = std::move(drag);
}

bool CanvasController::beginGuideDragOnCanvas(const PointerEvent& event)
{
    if (!settings_.get(CoreSettings::showExtras) || !settings_.get(CoreSettings::showGuides)) return false;
    const DocumentState& state = session_->state();
    if (state.guidesLocked || state.guides.empty()) return false;
    if (effectiveToolID() != std::string(WellKnownID::Tool::move)) return false;
    const double tolerance = guidePickTolerance / std::max(viewport_.pointsPerPixel(), 0.0001);
    const std::optional<Guide> guide = GuideEditing::guide(SessionTransactions(session_), event.location(), tolerance);
    if (!guide) return false;
    GuideDrag drag;
    drag.edit = session_->beginInteractive(GuideEditing::moveGuideTitle(), std::string("ruler"));
    drag.id = guide->id;
    drag.axis = guide->axis;
    drag.position = guide->position;
    drag.placed = true;
    guideDrag_ = std::move(drag);
    return true;
}

void CanvasController::updateGuideDrag(PointF window)
{
    if (!guideDrag_) return;
    const bool vertical = guideDrag_->axis == GuideAxis::vertical;
    PointF view = window;
    if (canvasView_) {
        const QPointF p = canvasView_->mapFrom(canvasView_->window(), QPointF(window.x, window.y));
        view = {p.x(), p.y()};
    }
    const PointF document = viewport_.documentPoint(view);
    double c = vertical ? document.x : document.y;

    // A dragged guide snaps to the grid and the document's edges, never to guides (itself included).
    SnapEngine engine = SnapEngine::fromSettings(
        settings_, session_->state(), viewport_.pointsPerPixel(),
        SnapTargets{SnapTargets::grid().rawValue | SnapTargets::documentBounds().rawValue}, {});
    engine.guides.clear();
    const ModifierFlags flags = CanvasView::modifierFlags(CanvasView::dragModifiers());
    const SnapResult snap = engine.snap(vertical ? PointF{c, 0} : PointF{0, c}, vertical ? SnapAxes::x() : SnapAxes::y(),
                                        (flags & Modifier::control) != 0);
    c += vertical ? snap.offset.x : snap.offset.y;

    if (std::isfinite(c)) {
        const double minor = rulerScale(guideDrag_->axis).minorStepInPixels();
        if ((flags & Modifier::shift) && std::isfinite(minor) && minor > 0) {
            c = minor * std::round(c / minor);
        } else {
            // Fractions of a pixel only where the zoom makes them visible, at most sixteenths.
            const double z = std::round(viewport_.pointsPerPixel());
            if (std::isfinite(z) && z > 1) {
                const double m = std::min(z, 16.0);
                c = std::round(c * m) / m;
            } else {
                c = std::round(c);
            }
        }
    }
    if (!std::isfinite(c) || std::abs(c) > maxGuidePosition) return;
    guideDrag_->position = c;

    if (!guideDrag_->placed) {
        if (isOverRulerBand(window)) {
            refreshGuideChrome(true);
            return;
        }
        guideDrag_->placed = true;
    }
    const QUuid id = guideDrag_->id;
    const GuideAxis axis = guideDrag_->axis;
    const std::vector<Guide>& guides = session_->state().guides;
    const bool present = std::any_of(guides.begin(), guides.end(), [&](const Guide& g) { return g.id == id; });
    // A full document takes no new guide; the edit is then left untouched so
    // the release cannot record a step that changed nothing.
    if (present || std::int64_t(guides.size()) < GuideLimits::maxGuides)
        guideDrag_->edit->update([&](DocumentState& state) {
            const auto it =
                std::find_if(state.guides.begin(), state.guides.end(), [&](const Guide& g) { return g.id == id; });
            if (it != state.guides.end())
                it->position = c;
            else
                state.guides.emplace_back(id, axis, c);
        });
    refreshGuideChrome(true);
}

void CanvasController::endGuideDrag(PointF window)
{
    if (!guideDrag_) return;
    GuideDrag drag = std::move(*guideDrag_);
    guideDrag_.reset();
    const bool overRulers = isOverRulerBand(window);
    if (!drag.isNew && overRulers) {
        drag.edit->update([&](DocumentState& state) {
            std::erase_if(state.guides, [&](const Guide& g) { return g.id == drag.id; });
        });
        drag.edit->commit();
        announce(LocalizedString("UI", "canvas.guides.removed", "Guide removed").resolved());
    } else if (!drag.isNew) {
        drag.edit->commit();
    } else if (drag.placed && !overRulers) {
        drag.edit->commit();
        // A full document took no new guide; then there is nothing to speak of.
        const DocumentState& state = session_->state();
        const auto it = std::find_if(state.guides.begin(), state.guides.end(), [&](const Guide& g) { return g.id == drag.id; });
        if (it != state.guides.end())
            announce(it->accessibilityDescription(settings_.get(CoreSettings::rulerUnit), state.canvas));
    } else {
        drag.edit->cancel();
    }
    refreshGuideChrome(true);
}

void CanvasController::cancelGuideDrag()
{
    if (!guideDrag_) return;
    const std::shared_ptr<InteractiveEdit> edit = std::move(guideDrag_->edit);
    guideDrag_.reset();
    edit->cancel();
    refreshGuideChrome(true);
}

} // namespace tavrin::ui
