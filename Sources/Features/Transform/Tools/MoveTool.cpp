// The move tool.
#include "Features/Transform/Tools/MoveTool.h"

#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/LayerTransfer.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Transform/Operations/TransformOps.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformStrings.h"
#include "Features/Transform/UI/MoveOptionsBar.h"

#include <algorithm>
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
      nudger_(std::make_shared<NudgeController>(slot_)), quickKeys_(std::make_shared<LayerQuickKeys>())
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
    quickKeys_->setContext(&context);
    attachedDocument_ = context.document().id();
    TransformCoordinator::shared().attach(shared_from_this(), *attachedDocument_);
    context.setNeedsOverlayUpdate();
}

void MoveTool::deactivate(core::ToolContext& context)
{
    quickKeys_->flush();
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
    quickKeys_->setContext(nullptr);
    attachedDocument_.reset();
}

void MoveTool::startFreeTransform(FreeTransformMode mode)
{
    quickKeys_->flush();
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
    quickKeys_->flush();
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

// Without frame editing there is no last pointer position to forget.
void MoveTool::pointerExited(core::ToolContext&) {}

std::shared_ptr<core::LayerTransfer> MoveTool::layerTransferOnLeavingCanvas(const core::PointerEvent&,
                                                                            core::ToolContext& context)
{
    if (model_->session() || !drag_) return nullptr;
    core::DocumentEditing& document = context.document();
    std::optional<core::LayerTransfer> transfer;
    try {
        transfer = core::LayerTransfer::make(document.state(), drag_->target.layerID(), document.id(),
                                             document.displayName(), std::nullopt, true);
    } catch (const std::exception&) {
        // The move goes on inside this window.
        return nullptr;
    }
    auto carried = std::make_shared<core::LayerTransfer>(transfer->grabbed(drag_->start));
    // The move is dropped: nothing enters this document's history.
    MoveDrag drag = std::move(*drag_);
    drag_.reset();
    LayerTranslations::hidePreview(*drag.preview, &context);
    drag.snap->lines.clear();
    context.setNeedsOverlayUpdate();
    return carried;
}

// Scrolling and pinching pan and zoom the canvas: with no frame editing the
// move tool takes neither, with or without a free transform.
bool MoveTool::scrollWheel(const core::ScrollEvent&, core::ToolContext&) { return false; }
bool MoveTool::magnify(const core::MagnifyEvent&, core::ToolContext&) { return false; }

// ------------------------------------------------------------ align

namespace {

struct MoveAlignRow {
    TransformOps::AlignEdge edge;
    const char* commandID;
    const char* symbol;
};
constexpr MoveAlignRow kMoveAlignRows[] = {
    {TransformOps::AlignEdge::left, "transform.alignLeft", "align.horizontal.left"},
    {TransformOps::AlignEdge::horizontalCenter, "transform.alignHorizontalCenter", "align.horizontal.center"},
    {TransformOps::AlignEdge::right, "transform.alignRight", "align.horizontal.right"},
    {TransformOps::AlignEdge::top, "transform.alignTop", "align.vertical.top"},
    {TransformOps::AlignEdge::verticalCenter, "transform.alignVerticalCenter", "align.vertical.center"},
    {TransformOps::AlignEdge::bottom, "transform.alignBottom", "align.vertical.bottom"},
};

core::Task<void> moveToolAlign(core::DocumentEditing* document, std::shared_ptr<void> keepAlive, MoveAlignRow row,
                               std::function<core::ToolContext*()> current)
{
    auto alignEdit = [edge = row.edge](core::DocumentState& state, core::EditContext& edit) {
        return TransformOps::align(edge, state, edit);
    };
    auto recording = std::make_shared<const core::RecordedCommand>(std::string(row.commandID),
                                                                   core::RecordedTarget::activeLayer());
    std::exception_ptr failure;
    try {
        co_await document->perform(TransformStrings::r("transform.undo.align", "Align"), std::string(row.symbol),
                                   core::HistoryKind::edit, 0, recording, alignEdit);
    } catch (...) {
        failure = std::current_exception();
    }
    (void)keepAlive;
    core::ToolContext* context = current();
    if (!failure || !context) co_return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        context->report(e);
    }
}

} // namespace

void MoveTool::align(TransformOps::AlignEdge edge, core::ToolContext& context)
{
    quickKeys_->flush();
    nudger_->flush(context);
    const MoveAlignRow* row = std::find_if(std::begin(kMoveAlignRows), std::end(kMoveAlignRows),
                                           [edge](const MoveAlignRow& r) { return r.edge == edge; });
    if (row == std::end(kMoveAlignRows)) return;
    core::DocumentEditing& document = context.document();
    std::shared_ptr<void> keepAlive;
    if (auto* session = dynamic_cast<core::DocumentSession*>(&document)) keepAlive = session->shared_from_this();
    core::ToolContext* ctx = &context;
    std::weak_ptr<MoveTool> weak = weak_from_this();
    auto current = [weak, ctx]() -> core::ToolContext* {
        const auto self = weak.lock();
        return self && self->context_ == ctx ? ctx : nullptr;
    };
    slot_->task = core::startOnMain(moveToolAlign(&document, std::move(keepAlive), *row, std::move(current)));
}

// ------------------------------------------------------------ keys

bool MoveTool::keyDown(const core::KeyEvent& event, core::ToolContext& context)
{
    if (event.modifiers & (core::Modifier::control | core::Modifier::option | core::Modifier::command)) return false;
    const std::optional<std::pair<std::int64_t, std::int64_t>> step = ArrowKey::offset(event);
    if (!step) {
        // Return and Escape reach commit and cancel through the canvas.
        if (model_->session()) return false;
        return quickKeys_->handle(event, context, *slot_);
    }
    quickKeys_->flush();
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
    quickKeys_->flush();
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

core::ViewRequest MoveTool::optionsView(core::ToolContext& context) { return MoveOptionsBar::view(*this, context); }

} // namespace tavrin::transform
