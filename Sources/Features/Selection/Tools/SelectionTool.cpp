#include "Features/Selection/Tools/SelectionTool.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Support/Task.h"
#include "Features/Selection/Tools/SelectionCursors.h"
#include "Features/Selection/Tools/SelectionMoveDrag.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasView.h"

#include <cmath>

namespace tavrin::selection {

/// One started edit: waits in the chain until every earlier one has finished.
struct SelectionTool::EditLink {
    Change change;
    core::ToolContext* context = nullptr;
    std::optional<core::TaskHandle> handle;
    bool cancelled = false;
    bool finished = false;
};

/// The edits of one tool in the order started; the front one runs.
struct SelectionTool::EditChain {
    std::deque<std::shared_ptr<EditLink>> links;
    bool running = false;
};

namespace {

/// Keeps a document session alive while an edit started on it waits or runs.
std::shared_ptr<void> keepSessionAlive(core::DocumentEditing& document)
{
    if (auto* session = dynamic_cast<core::DocumentSession*>(&document)) return session->shared_from_this();
    return nullptr;
}

} // namespace

SelectionTool::SelectionTool()
    : chain_(std::make_shared<EditChain>()),
      queuedNudge_(std::make_shared<std::optional<std::pair<std::int64_t, std::int64_t>>>())
{
}

SelectionTool::~SelectionTool()
{
    if (moveDrag_) moveDrag_->cancelOutline();
}

SelectionModeOption SelectionTool::optionMode(core::ToolContext&) { return SelectionModeOption::newSelection; }

SelectionModeOption SelectionTool::effectiveMode(core::ModifierFlags modifiers, core::ToolContext& context)
{
    const bool shift = modifiers & core::Modifier::shift;
    const bool option = modifiers & core::Modifier::option;
    if (shift && option) return SelectionModeOption::intersect;
    if (shift) return SelectionModeOption::add;
    if (option) return SelectionModeOption::subtract;
    return optionMode(context);
}

// ------------------------------------------------------------ ordered edits

void SelectionTool::run(core::ToolContext& context, Change change)
{
    auto link = std::make_shared<EditLink>();
    link->change = std::move(change);
    link->context = &context;
    chain_->links.push_back(link);
    if (!chain_->running) startNext(chain_);
}

void SelectionTool::startNext(const std::shared_ptr<EditChain>& chain)
{
    while (!chain->links.empty() && chain->links.front()->cancelled) chain->links.pop_front();
    if (chain->links.empty()) {
        chain->running = false;
        return;
    }
    chain->running = true;
    const std::shared_ptr<EditLink> link = chain->links.front();
    link->handle = core::startOnMain(runLink(chain, link));
}

core::Task<void> SelectionTool::runLink(std::weak_ptr<EditChain> weakChain, std::shared_ptr<EditLink> link)
{
    std::optional<SelectionChange> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await link->change();
    } catch (const core::CancellationError&) {
        // Cancelled by the user: silent.
    } catch (...) {
        failure = std::current_exception();
    }
    link->finished = true;
    const auto chain = weakChain.lock();
    // Without the chain the tool, and with it the canvas, is gone.
    if (!chain) co_return;
    core::ToolContext* context = link->context;
    if (context && !context->isTornDown()) {
        if (outcome && outcome->isChanged()) context->announce(SelectionAnnouncer::text(outcome->bounds));
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                context->report(e);
            } catch (...) {
            }
        }
    }
    if (!chain->links.empty() && chain->links.front() == link) chain->links.pop_front();
    startNext(chain);
}

bool SelectionTool::hasPendingEdit() const { return !chain_->links.empty(); }

std::optional<std::pair<std::int64_t, std::int64_t>> SelectionTool::queuedNudge() const { return *queuedNudge_; }

void SelectionTool::deselectOnClick(core::ToolContext& context)
{
    if (!context.document().state().selection) return;
    core::DocumentEditing* document = &context.document();
    run(context, [document, alive = keepSessionAlive(*document)]() { return SelectionEditing::deselect(*document); });
}

void SelectionTool::clickInsideSelection(const core::PointerEvent&, core::ToolContext& context)
{
    deselectOnClick(context);
}

double SelectionTool::viewDistance(core::PointF documentPoint, core::PointF viewPoint, core::ToolContext& context)
{
    const core::PointF p = context.viewPoint(documentPoint);
    return std::hypot(p.x - viewPoint.x, p.y - viewPoint.y);
}

bool SelectionTool::isInsideSelection(core::PointF point, core::ToolContext& context)
{
    const auto& selection = context.document().state().selection;
    if (!selection || !std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    const double fx = std::floor(point.x), fy = std::floor(point.y);
    const core::PixelRect& b = selection->bounds;
    if (fx < double(b.x) || fy < double(b.y) || fx >= double(b.x + b.width) || fy >= double(b.y + b.height))
        return false;
    return selection->mask.value(std::int64_t(fx), std::int64_t(fy)) >= 0.5f;
}

// ------------------------------------------------------------ pointer

void SelectionTool::pointerDown(const core::PointerEvent& event, core::ToolContext& context)
{
    liveModifiers_ = event.modifiers;
    const bool modeKeys = event.modifiers & (core::Modifier::shift | core::Modifier::option);
    if (movesSelectionByDragging() && !modeKeys && optionMode(context) == SelectionModeOption::newSelection &&
        isInsideSelection(event.location(), context)) {
        moveDrag_ = SelectionMoveDrag::make(event.location(), context);
        return;
    }
    shapeDown(event, context);
}

void SelectionTool::pointerDragged(const core::PointerEvent& event, core::ToolContext& context)
{
    liveModifiers_ = event.modifiers;
    if (moveDrag_)
        moveDrag_->update(event.location(), event.modifiers, context);
    else
        shapeDragged(event, context);
}

void SelectionTool::pointerUp(const core::PointerEvent& event, core::ToolContext& context)
{
    liveModifiers_ = event.modifiers;
    if (!moveDrag_) {
        shapeUp(event, context);
        return;
    }
    const std::shared_ptr<SelectionMoveDrag> drag = moveDrag_;
    drag->update(event.location(), event.modifiers, context);
    dropMoveDrag();
    context.setNeedsOverlayUpdate();
    if (drag->hasMoved()) {
        const auto [dx, dy] = drag->offset();
        core::DocumentEditing* document = &context.document();
        run(context, [document, dx, dy, alive = keepSessionAlive(*document)]() {
            return SelectionEditing::translate(dx, dy, *document);
        });
    } else {
        clickInsideSelection(event, context);
    }
}

void SelectionTool::pointerMoved(const core::PointerEvent& event, core::ToolContext& context)
{
    liveModifiers_ = event.modifiers;
    if (!movesSelectionByDragging() || isShaping()) return;
    const bool modeKeys = event.modifiers & (core::Modifier::shift | core::Modifier::option);
    const bool hovering = !modeKeys && optionMode(context) == SelectionModeOption::newSelection &&
                          isInsideSelection(event.location(), context);
    if (hovering == isHoveringSelection_) return;
    isHoveringSelection_ = hovering;
    refreshCursor(context);
}

void SelectionTool::flagsChanged(core::ModifierFlags modifiers, core::ToolContext& context)
{
    liveModifiers_ = modifiers;
    if (isShaping())
        shapeModifiersChanged(modifiers, context);
    else if (!moveDrag_)
        refreshCursor(context);
}

QCursor SelectionTool::cursor(core::ToolContext& context)
{
    if (isHoveringSelection_ && !isShaping()) return QCursor(Qt::ArrowCursor);
    return SelectionCursors::cursor(effectiveMode(liveModifiers_, context));
}

void SelectionTool::refreshCursor(core::ToolContext& context)
{
    if (auto* canvas = dynamic_cast<ui::CanvasController*>(&context)) canvas->updateCursor();
}

// ------------------------------------------------------------ keys

bool SelectionTool::keyDown(const core::KeyEvent& event, core::ToolContext& context)
{
    return handleArrowKey(event, context);
}

bool SelectionTool::handleArrowKey(const core::KeyEvent& event, core::ToolContext& context)
{
    if (isShaping() || moveDrag_) return false;
    if (event.modifiers & (core::Modifier::control | core::Modifier::option | core::Modifier::command)) return false;
    const std::int64_t step = (event.modifiers & core::Modifier::shift) ? 10 : 1;
    std::int64_t dx = 0, dy = 0;
    switch (event.keyCode) {
    case SelectionKeys::left: dx = -step; break;
    case SelectionKeys::right: dx = step; break;
    case SelectionKeys::down: dy = step; break;
    case SelectionKeys::up: dy = -step; break;
    default: return false;
    }
    if (!context.document().state().selection) return false;
    if (queuedNudge_->has_value()) {
        (*queuedNudge_)->first += dx;
        (*queuedNudge_)->second += dy;
        return true;
    }
    *queuedNudge_ = std::pair(dx, dy);
    core::DocumentEditing* document = &context.document();
    std::weak_ptr<std::optional<std::pair<std::int64_t, std::int64_t>>> weakQueue = queuedNudge_;
    run(context, [document, weakQueue, alive = keepSessionAlive(*document)]() {
        // Keys pressed until this moment join this edit; later ones start the next.
        std::pair<std::int64_t, std::int64_t> nudge{0, 0};
        if (const auto queue = weakQueue.lock(); queue && queue->has_value()) {
            nudge = **queue;
            queue->reset();
        }
        return SelectionEditing::translate(nudge.first, nudge.second, *document);
    });
    nudgeLink_ = chain_->links.back();
    return true;
}

// ------------------------------------------------------------ life

void SelectionTool::dropMoveDrag()
{
    if (moveDrag_) moveDrag_->cancelOutline();
    moveDrag_.reset();
}

void SelectionTool::activate(core::ToolContext& context) { context.setNeedsOverlayUpdate(); }

void SelectionTool::deactivate(core::ToolContext& context)
{
    dropMoveDrag();
    shapeCancel(context);
    isHoveringSelection_ = false;
    context.setNeedsOverlayUpdate();
}

void SelectionTool::cancel(core::ToolContext& context)
{
    if (moveDrag_) {
        dropMoveDrag();
        shapeCancel(context);
        context.setNeedsOverlayUpdate();
    } else if (isShaping()) {
        shapeCancel(context);
        context.setNeedsOverlayUpdate();
    } else if (!chain_->links.empty()) {
        // The most recent edit: dropped while it waits, cancelled while it runs.
        const std::shared_ptr<EditLink>& last = chain_->links.back();
        if (last->handle) {
            last->handle->cancel();
        } else {
            last->cancelled = true;
            // A dropped nudge takes its queued keys with it.
            if (nudgeLink_.lock() == last) queuedNudge_->reset();
        }
    }
}

std::vector<core::OverlayItem> SelectionTool::overlay(core::ToolContext& context)
{
    if (moveDrag_) return moveDrag_->overlay(context);
    return shapeOverlay(context);
}

} // namespace tavrin::selection
