// The move tool.
#include "Features/Transform/Tools/MoveTool.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Transform/Operations/TransformOps.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformStrings.h"

#include <cmath>

namespace tavrin::transform {

namespace {

core::DocumentViewState activeLayerView(const core::LayerID& layer)
{
    core::DocumentViewState view;
    view.activeLayerID = layer;
    view.activeEditTarget = core::LayerEditTarget::pixels;
    return view;
}

} // namespace

MoveTool::MoveTool()
    : model_(std::make_shared<MoveToolModel>()), slot_(std::make_shared<WorkSlot>()),
      transform_(std::make_shared<FreeTransformController>(model_, slot_)),
      nudger_(std::make_shared<NudgeController>(slot_))
{
}

MoveTool::~MoveTool() = default;

std::int64_t MoveTool::roundedOffset(double value)
{
    if (!std::isfinite(value)) return 0;
    return std::int64_t(std::round(value));
}

// ------------------------------------------------------------ activation

void MoveTool::activate(core::ToolContext& context)
{
    context_ = &context;
    transform_->setContext(&context);
    nudger_->setContext(&context);
    attachedDocument_ = context.document().id();
    TransformCoordinator::shared().attach(shared_from_this(), *attachedDocument_);
    context.setNeedsOverlayUpdate();
}

void MoveTool::deactivate(core::ToolContext& context)
{
    nudger_->flush(context);
    if (model_->session() || model_->isPreparing()) transform_->apply(context);
    if (drag_) {
        LayerTranslations::hidePreview(*drag_->preview, &context);
        drag_.reset();
    }
    if (attachedDocument_) TransformCoordinator::shared().detach(*this, *attachedDocument_);
    context_ = nullptr;
    transform_->setContext(nullptr);
    nudger_->setContext(nullptr);
    attachedDocument_.reset();
}

void MoveTool::startFreeTransform(FreeTransformMode mode)
{
    if (context_) nudger_->flush(*context_);
    transform_->begin(mode);
}

// ------------------------------------------------------------ pointer

void MoveTool::pointerDown(const core::PointerEvent& event, core::ToolContext& context)
{
    if (model_->session()) {
        transform_->pointerDown(event, context);
        return;
    }
    if (model_->isPreparing()) return;
    nudger_->flush(context);
    beginMove(event, context);
}

std::optional<core::LayerID> MoveTool::layerUnder(core::PointF point, const core::DocumentState& state, bool groups)
{
    const double fx = std::floor(point.x), fy = std::floor(point.y);
    if (!std::isfinite(fx) || !std::isfinite(fy) || fx < 0 || fy < 0 || fx >= double(state.canvas.size.width) ||
        fy >= double(state.canvas.size.height))
        return std::nullopt;
    const auto x = std::int64_t(fx), y = std::int64_t(fy);
    const std::vector<core::LayerNode> nodes = state.allNodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const core::LayerNode& node = *it;
        if (!node.kind.hasColorPixels() || !state.isEffectivelyVisible(node.id)) continue;
        const auto pixels = state.pixels.find(node.id);
        if (pixels == state.pixels.end() || !pixels->second.color) continue;
        double value = double(pixels->second.color->value(x, y)) * node.opacity;
        if (node.mask && node.mask->isEnabled && pixels->second.mask) value *= pixels->second.mask->value(x, y);
        // Compared in the precision the opacity is stored in, so that 5 % counts as 0.05.
        if (float(value) <= 0.05f) continue;
        if (!groups) return node.id;
        core::LayerID outer = node.id;
        while (const std::optional<core::LayerID> parent = state.parent(outer)) outer = *parent;
        return outer;
    }
    return std::nullopt;
}

void MoveTool::beginMove(const core::PointerEvent& event, core::ToolContext& context)
{
    core::DocumentEditing& document = context.document();
    core::DocumentState state = document.state();
    std::optional<core::LayerID> hit;
    if (context.settings().get(TransformSettings::autoSelect)) {
        const std::optional<core::LayerID> under =
            layerUnder(event.location(), state, context.settings().get(TransformSettings::autoSelectGroups));
        if (under && under != state.activeLayerID) hit = under;
    }
    const std::optional<core::LayerID> moved = hit ? hit : state.activeLayerID;
    if (!moved) {
        context.report(core::EditError::noActiveLayer());
        return;
    }
    const TransformTarget target = state.selection ? TransformTarget::selection(*moved) : TransformTarget::layer(*moved);
    if (hit) state.setActiveLayer(*hit);
    try {
        TransformOps::validate(target, state, true);
    } catch (const std::exception& e) {
        // A click on a layer that cannot be moved still selects it.
        if (hit)
            document.setViewState(activeLayerView(*hit));
        else
            context.report(e);
        return;
    }
    auto preview = std::make_shared<TransformPreview>(target, state);
    std::optional<core::RectF> bounds;
    if (target.isSelection() && state.selection) bounds = state.selection->bounds.rectF();
    auto snap = SnapDrag::make(context, {*moved});
    drag_ = MoveDrag{target, event.location(), preview, 0, 0, hit, snap, bounds};
    const bool needsBounds = !bounds && snap->engine.isEnabled;
    const bool needsPreparing = !preview->isPrepared();
    if (needsBounds || needsPreparing)
        dragPrepare_ = core::startOnMain(
            prepareMove(weak_from_this(), preview, &context, std::move(state), needsPreparing, needsBounds));
    else
        dragPrepare_.reset();
}

core::Task<void> MoveTool::prepareMove(std::weak_ptr<MoveTool> weak, std::shared_ptr<TransformPreview> preview,
                                       core::ToolContext* context, core::DocumentState state, bool prepare,
                                       bool needsBounds)
{
    if (prepare) co_await preview->prepareOrLog(context->document(), state);
    if (needsBounds && !preview->target().isSelection()) {
        std::optional<core::PixelRect> bounds;
        try {
            bounds = co_await TransformOps::contentBounds(preview->target().layerID(), state);
        } catch (...) {
            bounds.reset();
        }
        const auto self = weak.lock();
        if (bounds && self && self->drag_ && self->drag_->preview == preview) self->drag_->bounds = bounds->rectF();
    }
    const auto self = weak.lock();
    if (!prepare || !self || !self->drag_ || self->drag_->preview != preview || self->context_ != context) co_return;
    if (self->drag_->dx != 0 || self->drag_->dy != 0)
        preview->show(core::AffineTransform::translation(double(self->drag_->dx), double(self->drag_->dy)),
                      core::Interpolation::nearest, true, *context);
}

void MoveTool::pointerDragged(const core::PointerEvent& event, core::ToolContext& context)
{
    if (model_->session()) {
        transform_->pointerDragged(event);
        return;
    }
    if (drag_) dragTo(event, context);
}

void MoveTool::dragTo(const core::PointerEvent& event, core::ToolContext& context)
{
    MoveDrag& drag = *drag_;
    double rawX = event.location().x - drag.start.x;
    double rawY = event.location().y - drag.start.y;
    core::SnapAxes axes = core::SnapAxes::both();
    if (event.modifiers & core::Modifier::shift) {
        if (std::abs(rawY) <= std::abs(rawX)) {
            rawY = 0;
            axes = core::SnapAxes::x();
        } else {
            rawX = 0;
            axes = core::SnapAxes::y();
        }
    }
    std::int64_t dx = roundedOffset(rawX);
    std::int64_t dy = roundedOffset(rawY);
    const std::size_t linesBefore = drag.snap->lines.size();
    if (!drag.bounds) {
        drag.snap->lines.clear();
    } else {
        core::RectF moved = *drag.bounds;
        moved.x += double(dx);
        moved.y += double(dy);
        const core::SnapResult result =
            drag.snap->engine.snap(moved, axes, (event.modifiers & core::Modifier::control) != 0);
        drag.snap->lines = result.lines;
        dx += roundedOffset(result.offset.x);
        dy += roundedOffset(result.offset.y);
    }
    drag.dx = dx;
    drag.dy = dy;
    if (linesBefore != 0 || !drag.snap->lines.empty()) context.setNeedsOverlayUpdate();
    if (drag.preview->isPrepared())
        drag.preview->show(core::AffineTransform::translation(double(dx), double(dy)), core::Interpolation::nearest,
                           true, context);
}

void MoveTool::pointerUp(const core::PointerEvent& event, core::ToolContext& context)
{
    if (model_->session()) {
        transform_->pointerUp(event, context);
        return;
    }
    if (!drag_) return;
    dragTo(event, context);
    MoveDrag drag = std::move(*drag_);
    drag_.reset();
    drag.snap->lines.clear();
    context.setNeedsOverlayUpdate();
    finishMove(std::move(drag), context);
}

void MoveTool::finishMove(MoveDrag drag, core::ToolContext& context)
{
    if (drag.dx == 0 && drag.dy == 0) {
        LayerTranslations::hidePreview(*drag.preview, &context);
        if (drag.selectLayer) context.document().setViewState(activeLayerView(*drag.selectLayer));
        return;
    }
    core::ToolContext* ctx = &context;
    std::weak_ptr<MoveTool> weak = weak_from_this();
    auto current = [weak, ctx]() -> core::ToolContext* {
        const auto self = weak.lock();
        return self && self->context_ == ctx ? ctx : nullptr;
    };
    slot_->task = core::startOnMain(LayerTranslations::commit(
        context.document(), context.registry(),
        {drag.target, drag.dx, drag.dy, drag.preview, drag.selectLayer, true,
         TransformStrings::r("transform.undo.move", "Move")},
        current));
}

void MoveTool::pointerMoved(const core::PointerEvent& event, core::ToolContext& context)
{
    transform_->pointerMoved(event, context);
}

// ------------------------------------------------------------ keys

bool MoveTool::keyDown(const core::KeyEvent& event, core::ToolContext& context)
{
    if (event.modifiers & (core::Modifier::control | core::Modifier::option | core::Modifier::command)) return false;
    const std::optional<std::pair<std::int64_t, std::int64_t>> step = ArrowKey::offset(event);
    if (!step) return false;
    if (model_->session())
        transform_->nudge(step->first, step->second);
    else if (!model_->isPreparing())
        nudger_->add(step->first, step->second, context);
    return true;
}

void MoveTool::cancel(core::ToolContext& context)
{
    if (model_->session())
        transform_->cancel(context);
    else
        nudger_->discard(context);
}

void MoveTool::commit(core::ToolContext& context)
{
    if (model_->session())
        transform_->apply(context);
    else
        nudger_->flush(context);
}

std::vector<core::OverlayItem> MoveTool::overlay(core::ToolContext& context)
{
    std::vector<core::OverlayItem> items = transform_->overlay(context);
    const std::vector<core::SnapLine> none;
    const std::vector<core::SnapLine>& lines =
        drag_ ? drag_->snap->lines : (transform_->snap() ? transform_->snap()->lines : none);
    std::vector<core::OverlayItem> snapItems = TransformSnapping::overlay(lines, context);
    items.insert(items.end(), snapItems.begin(), snapItems.end());
    return items;
}

QCursor MoveTool::cursor(core::ToolContext&)
{
    if (model_->session()) return transform_->currentCursor();
    return QCursor(Qt::ArrowCursor);
}

std::optional<core::LocalizedString> MoveTool::accessibilityHint() const
{
    return TransformStrings::r("transform.move.hint",
                               "Drag to move the layer or selection. Arrow keys move by 1 pixel, Shift by 10.");
}

} // namespace tavrin::transform
