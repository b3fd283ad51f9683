// The interactive free transform.
#include "Features/Transform/Tools/FreeTransformController.h"

#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/SystemInfo.h"
#include "Features/Transform/Actions/RecordedFreeTransform.h"
#include "Features/Transform/Operations/TransformLimits.h"
#include "Features/Transform/Operations/TransformOps.h"
#include "Features/Transform/Tools/TransformCoordinator.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformStrings.h"

#include <QTimer>

#include <algorithm>

namespace tavrin::transform {

using core::PointF;
using Handle = FreeTransformBox::Handle;
using HitKind = FreeTransformBox::HitPart::Kind;

namespace {

/// A failure as the context shows it.
void reportTo(core::ToolContext* context, const std::exception_ptr& error)
{
    if (!context || !error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        context->report(e);
    }
}

/// The edit of a layer or selected-pixel transform: the checks, the
/// rasterizing the user agreed to, the transform, and the previews that
/// disappear with the commit.
core::Task<void> freeTransformEdit(TransformTarget target, core::AffineTransform matrix,
                                   core::Interpolation interpolation, bool rasterize,
                                   std::vector<core::LayerID> shownPreviews, core::DocumentState& state,
                                   core::EditContext& edit)
{
    TransformOps::validate(target, state, rasterize);
    if (target.isSelection()) {
        const core::LayerNode* node = core::DocumentState::find(target.layerID(), state.layers);
        if (rasterize && node && node->kind.kind() == core::LayerKind::Case::content &&
            state.activeEditTarget != core::LayerEditTarget::mask)
            co_await edit.rasterizeContentLayer(target.layerID(), state);
        co_await TransformOps::transformSelectionContent(target.layerID(), matrix, interpolation, state, edit);
    } else {
        const core::LayerNode* node = core::DocumentState::find(target.layerID(), state.layers);
        if (!node) throw core::EditError::layerNotFound();
        co_await TransformOps::transformNode(*node, matrix, interpolation, rasterize, state, edit);
    }
    edit.clearPreviewsOnCommit(shownPreviews);
}

/// The selection outline moved by the matrix, always sampled nearest.
core::Task<void> selectionMaskEdit(core::AffineTransform matrix, core::DocumentState& state, core::EditContext& edit)
{
    if (!state.selection) throw core::EditError::emptySelection();
    std::optional<core::TileGrid> mask =
        co_await edit.transform(state.selection->mask, matrix, core::Interpolation::nearest);
    co_await edit.setSelection(std::move(mask), core::SelectionMode::replace, state);
}

} // namespace

FreeTransformController::FreeTransformController(std::shared_ptr<MoveToolModel> model, std::shared_ptr<WorkSlot> work)
    : model_(std::move(model)), work_(std::move(work))
{
}

FreeTransformController::~FreeTransformController() { unwatchHistory(); }

double FreeTransformController::hitTolerance(core::ToolContext& context)
{
    return 6 / std::max(context.viewport().pointsPerPixel(), 1e-6);
}

// ------------------------------------------------------------ beginning

void FreeTransformController::begin(FreeTransformMode mode)
{
    if (!context_ || model_->session() || model_->isPreparing()) return;
    core::ToolContext* context = context_;
    core::DocumentEditing& document = context->document();
    core::DocumentState state = document.state();
    const std::optional<QUuid> mark = FreeTransformSession::currentEntry(document);
    std::optional<TransformTarget> target;
    try {
        if (mode == FreeTransformMode::selectionMask) {
            if (!state.selection) throw core::EditError::emptySelection();
        } else {
            const std::optional<core::LayerNode> active = state.activeLayer();
            if (!active) throw core::EditError::noActiveLayer();
            target = state.selection ? TransformTarget::selection(active->id) : TransformTarget::layer(active->id);
            TransformOps::validate(*target, state, true);
        }
    } catch (...) {
        reportTo(context, std::current_exception());
        return;
    }
    const core::Interpolation interpolation =
        TransformSettings::interpolationValue(context->settings().get(TransformSettings::transformInterpolation));
    std::shared_ptr<void> keepAlive;
    if (auto* session = dynamic_cast<core::DocumentSession*>(&document)) keepAlive = session->shared_from_this();
    // Set before the task starts, so a second begin meanwhile changes nothing.
    model_->setPreparing(true);
    work_->task = core::startOnMain(
        prepare(weak_from_this(), context, std::move(keepAlive), mode, target, interpolation, std::move(state), mark));
}

core::Task<void> FreeTransformController::prepare(std::weak_ptr<FreeTransformController> weak,
                                                  core::ToolContext* context, std::shared_ptr<void> keepAlive,
                                                  FreeTransformMode mode, std::optional<TransformTarget> target,
                                                  core::Interpolation interpolation, core::DocumentState state,
                                                  std::optional<QUuid> mark)
{
    struct ClearPreparing {
        std::weak_ptr<FreeTransformController> controller;
        ~ClearPreparing()
        {
            if (const auto self = controller.lock()) self->model_->setPreparing(false);
        }
    } clearing{weak};
    (void)keepAlive;
    std::exception_ptr failure;
    std::shared_ptr<FreeTransformSession> session;
    try {
        core::DocumentEditing& document = context->document();
        const core::PixelRect bounds = mode == FreeTransformMode::selectionMask
                                           ? state.selection->bounds
                                           : co_await TransformOps::targetBounds(*target, state);
        session = std::make_shared<FreeTransformSession>(mode, target, bounds.rectF(), interpolation, document.id(),
                                                         state, mark, state.canvas.size);
        if (session->preview()) co_await session->preview()->prepare(document, state);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto self = weak.lock();
    if (!self || self->context_ != context) co_return;
    if (failure) {
        reportTo(context, failure);
        co_return;
    }
    // The document changed while the session was prepared: drop it silently.
    if (session->documentChanged(context->document())) co_return;
    self->install(session);
}

void FreeTransformController::install(const std::shared_ptr<FreeTransformSession>& session)
{
    const std::weak_ptr<FreeTransformController> weakController = weak_from_this();
    const std::weak_ptr<FreeTransformSession> weakSession = session;
    session->onChange = [weakController, weakSession] {
        const auto self = weakController.lock();
        const auto s = weakSession.lock();
        if (!self || !s || !self->context_) return;
        if (s->preview())
            s->preview()->show(s->box().matrix(), s->interpolation(), self->drag_.has_value(), *self->context_);
        self->context_->setNeedsOverlayUpdate();
    };
    model_->setSession(session);
    watchHistory(context_->document());
    context_->setNeedsOverlayUpdate();
    if (session->transformsSelectionMask())
        context_->announce(TransformStrings::s(
            "transform.announce.startedSelection",
            "Transform Selection: change the values in the options bar. Return applies, Esc cancels."));
    else
        context_->announce(TransformStrings::s(
            "transform.announce.started",
            "Free Transform: change the values in the options bar. Return applies, Esc cancels."));
}

// ------------------------------------------------------------ pointer and keys

void FreeTransformController::pointerDown(const core::PointerEvent& event, core::ToolContext& context)
{
    const std::shared_ptr<FreeTransformSession> session = model_->session();
    if (!session || session->isApplying()) return;
    const FreeTransformBox& box = session->box();
    const FreeTransformBox::HitPart hit = box.hitTest(event.location(), hitTolerance(context));
    if (event.clickCount == 2 && hit.kind == HitKind::inside) {
        apply(context);
        return;
    }
    const FreeTransformMode mode = session->mode();
    const PointF at = event.location();
    drag_.reset();
    switch (hit.kind) {
    case HitKind::handle:
        if (mode == FreeTransformMode::rotate)
            drag_ = RotateDrag{at, box};
        else
            drag_ = ScaleDrag{hit.handle, box};
        break;
    case HitKind::pivot:
        if (mode == FreeTransformMode::scale)
            drag_ = MoveDrag{at, box};
        else
            drag_ = PivotDrag{};
        break;
    case HitKind::inside: drag_ = MoveDrag{at, box}; break;
    case HitKind::outside:
        if (mode != FreeTransformMode::scale) drag_ = RotateDrag{at, box};
        break;
    }
    if (!drag_) return;
    std::unordered_set<core::LayerID> excluding;
    if (session->target()) excluding.insert(session->target()->layerID());
    snap_ = SnapDrag::make(context, std::move(excluding));
}

void FreeTransformController::dragTo(PointF location, core::ModifierFlags modifiers)
{
    const std::shared_ptr<FreeTransformSession> session = model_->session();
    if (!session || !drag_) return;
    const bool shift = (modifiers & core::Modifier::shift) != 0;
    const bool option = (modifiers & core::Modifier::option) != 0;
    // Meta (the design's control key) turns snapping off for this step.
    const bool bypass = (modifiers & core::Modifier::control) != 0;
    if (snap_ && context_) snap_->engine.zoom = context_->viewport().pointsPerPixel();
    const bool hadLines = snap_ && !snap_->lines.empty();
    FreeTransformBox next = session->box();
    if (const auto* move = std::get_if<MoveDrag>(&*drag_)) {
        next = FreeTransformBox::moved(move->start, PointF{location.x - move->from.x, location.y - move->from.y}, shift);
        if (snap_) {
            const QRectF outline = next.outlinePath().boundingRect();
            const core::SnapResult snapped = snap_->engine.snap(
                core::RectF{outline.x(), outline.y(), outline.width(), outline.height()}, core::SnapAxes::both(), bypass);
            snap_->lines = snapped.lines;
            next.pivotPosition = snapped.applied(next.pivotPosition);
        }
    } else if (std::holds_alternative<PivotDrag>(*drag_)) {
        if (snap_) snap_->lines.clear();
        next = session->box().withPivot(location);
    } else if (const auto* rotate = std::get_if<RotateDrag>(&*drag_)) {
        if (snap_) snap_->lines.clear();
        next = FreeTransformBox::rotated(rotate->start, rotate->from, location, shift);
    } else if (const auto* scale = std::get_if<ScaleDrag>(&*drag_)) {
        PointF to = location;
        if (snap_) {
            const Handle h = scale->handle;
            const core::SnapAxes axes = FreeTransformBox::isCorner(h)                   ? core::SnapAxes::both()
                                        : (h == Handle::top || h == Handle::bottom) ? core::SnapAxes::y()
                                                                                      : core::SnapAxes::x();
            const core::SnapResult snapped = snap_->engine.snap(location, axes, bypass);
            snap_->lines = snapped.lines;
            to = snapped.applied(location);
        }
        next = FreeTransformBox::scaled(scale->start, scale->handle, to, !shift, option);
    }
    session->setBox(next);
    if (context_ && (hadLines || (snap_ && !snap_->lines.empty()))) context_->setNeedsOverlayUpdate();
}

void FreeTransformController::pointerDragged(const core::PointerEvent& event)
{
    dragTo(event.location(), event.modifiers);
}

void FreeTransformController::pointerUp(const core::PointerEvent& event, core::ToolContext& context)
{
    const std::shared_ptr<FreeTransformSession> session = model_->session();
    if (!session || !drag_) return;
    dragTo(event.location(), event.modifiers);
    drag_.reset();
    snap_.reset();
    if (session->preview()) session->preview()->show(session->box().matrix(), session->interpolation(), false, context);
    context.setNeedsOverlayUpdate();
}

void FreeTransformController::pointerMoved(const core::PointerEvent& event, core::ToolContext& context)
{
    const std::shared_ptr<FreeTransformSession> session = model_->session();
    if (!session) return;
    cursor_ = cursor(session->box().hitTest(event.location(), hitTolerance(context)), session->mode());
}

QCursor FreeTransformController::cursor(FreeTransformBox::HitPart hit, FreeTransformMode mode)
{
    switch (hit.kind) {
    case HitKind::pivot: return QCursor(Qt::PointingHandCursor);
    case HitKind::inside: return QCursor(Qt::ArrowCursor);
    case HitKind::outside: return QCursor(mode == FreeTransformMode::scale ? Qt::ArrowCursor : Qt::CrossCursor);
    case HitKind::handle:
        if (mode == FreeTransformMode::rotate) return QCursor(Qt::CrossCursor);
        if (hit.handle == Handle::top || hit.handle == Handle::bottom) return QCursor(Qt::SizeVerCursor);
        if (hit.handle == Handle::left || hit.handle == Handle::right) return QCursor(Qt::SizeHorCursor);
        return QCursor(Qt::CrossCursor);
    }
    return QCursor(Qt::ArrowCursor);
}

void FreeTransformController::nudge(std::int64_t dx, std::int64_t dy)
{
    const std::shared_ptr<FreeTransformSession> session = model_->session();
    if (!session || session->isApplying()) return;
    FreeTransformBox box = session->box();
    box.pivotPosition = {box.pivotPosition.x + double(dx), box.pivotPosition.y + double(dy)};
    session->setBox(box);
}

std::vector<core::OverlayItem> FreeTransformController::overlay(core::ToolContext& context) const
{
    const std::shared_ptr<FreeTransformSession> session = model_->session();
    if (!session) return {};
    const FreeTransformBox& box = session->box();
    std::vector<core::OverlayItem> items;
    items.push_back({box.outlinePath(), core::OverlayStyle::outline(), true});
    QPainterPath handles;
    if (session->mode() != FreeTransformMode::rotate)
        for (const Handle handle : FreeTransformBox::allHandles) {
            const PointF v = context.viewPoint(box.transformedPoint(FreeTransformBox::unit(handle)));
            handles.addRect(v.x - 3.5, v.y - 3.5, 7, 7);
        }
    items.push_back({handles, core::OverlayStyle::handle(), false});
    if (session->mode() != FreeTransformMode::scale) {
        const PointF v = context.viewPoint(box.pivotPosition);
        QPainterPath pivot;
        pivot.addEllipse(v.x - 5, v.y - 5, 10, 10);
        pivot.moveTo(v.x - 8, v.y);
        pivot.lineTo(v.x + 8, v.y);
        pivot.moveTo(v.x, v.y - 8);
        pivot.lineTo(v.x, v.y + 8);
        items.push_back({pivot, core::OverlayStyle::outline(), false});
    }
    // The snap lines of `snap()` are added by the move tool, which owns the overlay.
    return items;
}

// ------------------------------------------------------------ applying and ending

void FreeTransformController::apply(core::ToolContext& context)
{
    const std::shared_ptr<FreeTransformSession> session = model_->session();
    if (!session || session->isApplying()) return;
    if (session->box().isIdentity() || session->documentChanged(context.document())) {
        end(&context);
        return;
    }
    const core::AffineTransform matrix = session->box().matrix();
    try {
        TransformLimits::validateTransform(session->box().bounds, matrix, core::SystemInfo::physicalMemory());
    } catch (...) {
        reportTo(&context, std::current_exception());
        return;
    }
    // Set before the first suspension: presses, nudges, a second apply and
    // history reactions do nothing from here on.
    session->setApplying(true);
    if (session->transformsSelectionMask())
        work_->task = core::startOnMain(commitSelectionMask(weak_from_this(), &context, session, matrix));
    else
        work_->task = core::startOnMain(commit(weak_from_this(), &context, session, matrix));
}

core::Task<void> FreeTransformController::commit(std::weak_ptr<FreeTransformController> weak,
                                                 core::ToolContext* context,
                                                 std::shared_ptr<FreeTransformSession> session,
                                                 core::AffineTransform matrix)
{
    core::DocumentEditing& document = context->document();
    std::shared_ptr<void> keepAlive;
    if (auto* documentSession = dynamic_cast<core::DocumentSession*>(&document))
        keepAlive = documentSession->shared_from_this();
    const TransformTarget target = *session->target();
    const std::optional<bool> decision = co_await TransformCoordinator::shared().rasterizeDecision(
        target, matrix, document.state(), context->registry());
    if (!decision) {
        // The user declined: the session stays open as it was.
        session->setApplying(false);
        co_return;
    }
    std::shared_ptr<const core::RecordedCommand> recording;
    try {
        recording = std::make_shared<const core::RecordedCommand>(core::RecordedCommand::encoding(
            std::string(commandID(session->mode())), 1, RecordedFreeTransform(session->box(), session->interpolation()),
            core::RecordedTarget::activeLayer()));
    } catch (...) {
        recording = nullptr;
    }
    std::vector<core::LayerID> shownPreviews;
    if (session->preview() && session->preview()->shown) shownPreviews = session->preview()->layerIDs();
    const core::Interpolation interpolation = session->interpolation();
    const bool rasterize = *decision;
    core::DocumentEditing::Body body = [=](core::DocumentState& state, core::EditContext& edit) {
        return freeTransformEdit(target, matrix, interpolation, rasterize, shownPreviews, state, edit);
    };
    std::exception_ptr failure;
    try {
        co_await document.perform(historyTitle(session->mode()),
                                  std::string("arrow.up.and.down.and.arrow.left.and.right"), core::HistoryKind::edit, 0,
                                  recording, std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        TransformCoordinator::shared().noteTransform({matrix, session->box().pivotOrigin(), interpolation},
                                                     document.id());
    const auto self = weak.lock();
    if (!self) co_return;
    core::ToolContext* current = self->context_ == context ? context : nullptr;
    reportTo(current, failure);
    self->end(current);
}

core::Task<void> FreeTransformController::commitSelectionMask(std::weak_ptr<FreeTransformController> weak,
                                                              core::ToolContext* context,
                                                              std::shared_ptr<FreeTransformSession> session,
                                                              core::AffineTransform matrix)
{
    core::DocumentEditing& document = context->document();
    std::shared_ptr<void> keepAlive;
    if (auto* documentSession = dynamic_cast<core::DocumentSession*>(&document))
        keepAlive = documentSession->shared_from_this();
    core::DocumentEditing::Body body = [matrix](core::DocumentState& state, core::EditContext& edit) {
        return selectionMaskEdit(matrix, state, edit);
    };
    std::exception_ptr failure;
    try {
        co_await document.perform(historyTitle(FreeTransformMode::selectionMask), std::string("square.dashed"),
                                  core::HistoryKind::edit, 0, nullptr, std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    (void)session;
    const auto self = weak.lock();
    if (!self) co_return;
    core::ToolContext* current = self->context_ == context ? context : nullptr;
    reportTo(current, failure);
    self->end(current);
}

void FreeTransformController::cancel(core::ToolContext& context)
{
    const std::shared_ptr<FreeTransformSession> session = model_->session();
    if (session && !session->isApplying()) end(&context);
}

void FreeTransformController::end(core::ToolContext* context)
{
    const std::shared_ptr<FreeTransformSession> session = model_->session();
    if (session && session->preview() && session->preview()->shown) {
        session->preview()->shown = false;
        if (context)
            for (const core::LayerID& id : session->preview()->layerIDs()) context->setPreview(std::nullopt, id);
    }
    unwatchHistory();
    model_->setSession(nullptr);
    drag_.reset();
    snap_.reset();
    if (context) context->setNeedsOverlayUpdate();
}

// ------------------------------------------------------------ history watch

void FreeTransformController::watchHistory(core::DocumentEditing& document)
{
    unwatchHistory();
    auto* session = dynamic_cast<core::DocumentSession*>(&document);
    if (!session) return;
    const std::weak_ptr<FreeTransformController> weakController = weak_from_this();
    const std::weak_ptr<FreeTransformSession> weakSession = model_->session();
    const core::ObserverToken token = session->addHistoryObserver([weakController, weakSession] {
        // Reacted to from the event loop, after the change is complete.
        QTimer::singleShot(0, [weakController, weakSession] {
            const auto self = weakController.lock();
            const auto s = weakSession.lock();
            if (self && s) self->historyDidChange(s);
        });
    });
    watched_ = std::static_pointer_cast<core::DocumentSession>(session->shared_from_this());
    watchToken_ = token.raw;
}

void FreeTransformController::unwatchHistory()
{
    if (const auto session = watched_.lock(); session && watchToken_)
        session->removeHistoryObserver(core::ObserverToken{*watchToken_});
    watched_.reset();
    watchToken_.reset();
}

void FreeTransformController::historyDidChange(const std::shared_ptr<FreeTransformSession>& session)
{
    // Compared by identity: a stale session's watch does nothing.
    if (model_->session() != session || session->isApplying() || !context_) return;
    if (session->documentChanged(context_->document())) cancel(*context_);
}

std::optional<std::pair<std::int64_t, std::int64_t>> ArrowKey::offset(const core::KeyEvent& event)
{
    const std::int64_t step = (event.modifiers & core::Modifier::shift) ? 10 : 1;
    switch (event.keyCode) {
    case left: return std::pair{-step, std::int64_t(0)};
    case right: return std::pair{step, std::int64_t(0)};
    case down: return std::pair{std::int64_t(0), step};
    case up: return std::pair{std::int64_t(0), -step};
    default: return std::nullopt;
    }
}

} // namespace tavrin::transform
