#include "Features/Text/Tools/TextTool.h"

#include "Features/Text/Handlers/TextLayerHandler.h"
#include "Features/Text/TextStrings.h"
#include "Features/Text/Tools/TextOptionsBar.h"
#include "Features/Text/Tools/TextToolGeometry.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Support/CoreErrors.h"

#include <QPainterPath>

#include <cmath>

namespace tavrin::text {

namespace {

/// Waits for the previous commit, then commits the session's live edit and
/// ends the session in every case; a failure is shown on the canvas.
core::Task<void> textToolCommit(std::shared_ptr<core::StartedTask> previous, std::shared_ptr<TextEditSession> session,
                                std::weak_ptr<ToolContextRef> context, std::shared_ptr<core::StartedTask> done)
{
    co_await core::StartedTask::wait(previous);
    session->beginCommit();
    std::exception_ptr error;
    try {
        if (!session->live().isFinished()) co_await session->live().commit();
    } catch (...) {
        error = std::current_exception();
    }
    session->end();
    if (error) {
        if (const auto ref = context.lock())
            if (core::ToolContext* c = ref->get()) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    c->report(e);
                } catch (...) {
                }
            }
    }
    done->finish();
}

/// Removes a settling entry once its task ended, unless a newer one replaced it.
core::Task<void> textToolSettle(std::shared_ptr<core::StartedTask> task, std::shared_ptr<TextTool::Settling> settling,
                                core::LayerID layer, std::uint64_t token, std::shared_ptr<core::StartedTask> done)
{
    co_await core::StartedTask::wait(task);
    if (const auto it = settling->entries.find(layer); it != settling->entries.end() && it->second.token == token)
        settling->entries.erase(it);
    done->finish();
}

} // namespace

TextTool::TextTool()
{
    snapEngine_.isEnabled = false;
    snapEngine_.targets = core::SnapTargets::all();
    link_->tool = this;
    options_->onChange = [link = std::weak_ptr<TextToolLink>(link_)] {
        if (const auto l = link.lock(); l && l->tool) l->tool->optionsChanged();
    };
}

TextTool::~TextTool()
{
    link_->tool = nullptr;
    lastContext_->context = nullptr;
    options_->onChange = nullptr;
    if (session_) session_->onEnd = nullptr;
}

void TextTool::remember(core::ToolContext& context)
{
    lastContext_->context = &context;
}

double TextTool::dpi(core::ToolContext& context) const
{
    return context.document().state().canvas.dpi;
}

void TextTool::resetDrag()
{
    dragStart_.reset();
    dragStartView_.reset();
    dragCurrent_.reset();
    isDraggingBox_ = false;
    dragModifiers_ = 0;
    snapLines_.clear();
}

void TextTool::endEditingState()
{
    options_->isEditing.set(false);
    options_->fontWarning.set(std::nullopt);
}

void TextTool::activate(core::ToolContext& context)
{
    remember(context);
    if (!restored_) {
        options_->restore(context.settings());
        restored_ = true;
    }
    // The text colour always starts from the foreground colour.
    ++options_->suppress;
    options_->setColor(context.colors().foreground());
    --options_->suppress;
}

void TextTool::deactivate(core::ToolContext& context)
{
    commitSession(context);
    resetDrag();
    context.setNeedsOverlayUpdate();
}

void TextTool::pointerDown(const core::PointerEvent& event, core::ToolContext& context)
{
    remember(context);
    if (session_) {
        commitSession(context);
        swallowPointerUp_ = true;
        return;
    }
    swallowPointerUp_ = false;
    dragStart_ = event.location();
    dragCurrent_ = event.location();
    dragStartView_ = event.viewLocation;
    isDraggingBox_ = false;
    snapEngine_ = context.snapEngine(TextSnapping::supportedTargets(), {});
    snapLines_.clear();
}

void TextTool::pointerDragged(const core::PointerEvent& event, core::ToolContext& context)
{
    if (!dragStartView_ || swallowPointerUp_) return;
    dragCurrent_ = event.location();
    dragModifiers_ = event.modifiers;
    if (!isDraggingBox_) {
        const double moved =
            std::hypot(event.viewLocation.x - dragStartView_->x, event.viewLocation.y - dragStartView_->y);
        if (moved < dragThreshold) return;
        isDraggingBox_ = true;
    }
    context.setNeedsOverlayUpdate();
}

void TextTool::flagsChanged(core::ModifierFlags modifiers, core::ToolContext& context)
{
    if (!isDraggingBox_) return;
    dragModifiers_ = modifiers;
    context.setNeedsOverlayUpdate();
}

std::optional<core::RectF> TextTool::snappedDragRect(core::PointF from, core::PointF to,
                                                     core::ModifierFlags modifiers)
{
    const bool bypass = (modifiers & core::Modifier::control) != 0;
    const core::SnapEngine engine = snapEngine_;
    const core::SnapResult a = engine.snap(from, core::SnapAxes::both(), bypass);
    const core::SnapResult b = engine.snap(to, core::SnapAxes::both(), bypass);
    snapLines_ = a.lines;
    snapLines_.insert(snapLines_.end(), b.lines.begin(), b.lines.end());
    const core::RectF r = TextToolGeometry::constrainedRect(a.applied(from), b.applied(to), modifiers);
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    const core::RectF rounded{x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0};
    if (rounded.width < minimumBox || rounded.height < minimumBox) return std::nullopt;
    return rounded;
}

void TextTool::pointerUp(const core::PointerEvent& event, core::ToolContext& context)
{
    if (swallowPointerUp_ || !dragStart_) {
        swallowPointerUp_ = false;
        resetDrag();
        context.setNeedsOverlayUpdate();
        return;
    }
    const core::PointF start = *dragStart_;
    std::optional<core::RectF> box;
    if (isDraggingBox_) box = snappedDragRect(start, event.location(), event.modifiers);
    TextLayerModel model;
    if (box) {
        model = options_->newModel("", TextLayerModel::Kind::paragraph, core::SizeF{box->width, box->height},
                                   ContentMatrix::translation({box->x, box->y}), dpi(context));
    } else {
        if (const auto hit = TextToolGeometry::textLayer(start, context.document().state())) {
            resetDrag();
            startExisting(context, hit->first, hit->second, start);
            context.setNeedsOverlayUpdate();
            return;
        }
        model = options_->newModel("", TextLayerModel::Kind::point, std::nullopt, ContentMatrix::translation(start),
                                   dpi(context));
    }
    startNew(context, model);
    resetDrag();
    context.setNeedsOverlayUpdate();
}

void TextTool::startNew(core::ToolContext& context, const TextLayerModel& model)
{
    const std::optional<core::LayerID> active = context.document().activeLayerID();
    begin(TextEditSession::make(lastContext_, model, std::nullopt, active, nullptr), context, std::nullopt, false);
}

void TextTool::startExisting(core::ToolContext& context, const core::LayerID& layer, const TextLayerModel& given,
                             std::optional<core::PointF> caretAt)
{
    const core::LayerNode* node = context.document().state().findNode(layer);
    if (!node) return;
    if (node->locks.blocksPixelEdits()) {
        context.report(core::EditError::layerLocked());
        return;
    }
    TextLayerModel model = given;
    std::shared_ptr<core::StartedTask> predecessor;
    if (const auto it = settling_->entries.find(layer); it != settling_->entries.end()) {
        model = it->second.successor;
        predecessor = it->second.done;
    }
    ++options_->suppress;
    options_->load(model, dpi(context));
    --options_->suppress;
    begin(TextEditSession::make(lastContext_, model, std::pair(layer, model), std::nullopt, predecessor), context,
          caretAt, !caretAt.has_value());
}

void TextTool::begin(const std::shared_ptr<TextEditSession>& session, core::ToolContext& context,
                     std::optional<core::PointF> caretAt, bool selectAll)
{
    session_ = session;
    const std::weak_ptr<TextToolLink> link = link_;
    const std::weak_ptr<TextEditSession> weak = session;
    session->onRequestCommit = [link] {
        const auto l = link.lock();
        if (!l || !l->tool) return;
        if (core::ToolContext* c = l->tool->lastContext_->get()) l->tool->commitSession(*c);
    };
    session->onRequestCancel = [link, weak] {
        const auto l = link.lock();
        const auto s = weak.lock();
        if (l && l->tool && s && l->tool->session_ == s && !s->isCommitting()) {
            if (core::ToolContext* c = l->tool->lastContext_->get()) {
                l->tool->cancel(*c);
                return;
            }
        }
        if (s && !s->isCommitting()) s->discard();
    };
    session->onEnd = [link, weak] {
        const auto l = link.lock();
        if (!l || !l->tool) return;
        TextTool& tool = *l->tool;
        const auto s = weak.lock();
        if (!s || tool.session_ == s) tool.session_.reset();
        if (!tool.session_) tool.endEditingState();
        if (core::ToolContext* c = tool.lastContext_->get()) c->setNeedsOverlayUpdate();
    };
    session->onRebase = [link](const TextLayerModel& model) {
        const auto l = link.lock();
        if (!l || !l->tool) return;
        core::ToolContext* c = l->tool->lastContext_->get();
        if (!c) return;
        ++l->tool->options_->suppress;
        l->tool->options_->load(model, l->tool->dpi(*c));
        --l->tool->options_->suppress;
    };
    options_->isEditing.set(true);
    refreshFontWarning();
    session->begin(caretAt, selectAll);
    context.setNeedsOverlayUpdate();
}

void TextTool::refreshFontWarning()
{
    if (!session_ || !session_->editor().usesSubstitute()) {
        options_->fontWarning.set(std::nullopt);
        return;
    }
    const TextLiveEdit& live = session_->live();
    options_->fontWarning.set(TextLayerStatus::missingFontMessage(live.original() ? *live.original() : live.model()));
}

void TextTool::optionsChanged()
{
    core::ToolContext* context = lastContext_->get();
    if (!session_ || !context) return;
    if (!session_->live().isFinished() && !session_->isCommitting()) {
        TextLayerModel model = session_->editor().model();
        options_->apply(model, dpi(*context));
        model = model.sanitized();
        session_->editor().setModel(model);
        session_->live().set(session_->editor().model().sanitized());
        context->setNeedsOverlayUpdate();
    }
    refreshFontWarning();
}

void TextTool::commitSession(core::ToolContext& context)
{
    if (!session_) return;
    const std::shared_ptr<TextEditSession> session = std::exchange(session_, nullptr);
    endEditingState();
    options_->store(context.settings());
    const TextLayerModel successor = session->finalModel();
    session->beginCommit();
    auto done = core::StartedTask::manual();
    const std::shared_ptr<core::StartedTask> previous = std::exchange(pendingCommit_, done);
    core::startOnMain(textToolCommit(previous, session, lastContext_, done));
    track(done, session->live().layerID(), successor);
    context.setNeedsOverlayUpdate();
}

void TextTool::track(const std::shared_ptr<core::StartedTask>& task, const core::LayerID& layer,
                     const TextLayerModel& successor)
{
    const std::uint64_t token = ++settling_->token;
    auto done = core::StartedTask::manual();
    settling_->entries[layer] = Settling::Entry{successor, done, token};
    core::startOnMain(textToolSettle(task, settling_, layer, token, done));
}

void TextTool::cancel(core::ToolContext& context)
{
    if (session_) {
        const std::shared_ptr<TextEditSession> session = std::exchange(session_, nullptr);
        endEditingState();
        if (!session->isCommitting()) {
            const std::shared_ptr<core::StartedTask> rollback = session->discard();
            if (rollback && session->live().original())
                track(rollback, session->live().layerID(), *session->live().original());
        }
    }
    resetDrag();
    context.setNeedsOverlayUpdate();
}

void TextTool::commit(core::ToolContext& context)
{
    remember(context);
    if (session_) {
        commitSession(context);
        return;
    }
    const core::DocumentState& state = context.document().state();
    if (const std::optional<core::LayerID> active = state.activeLayerID) {
        const core::LayerNode* node = state.findNode(*active);
        const core::OpaqueContent* payload = node ? node->kind.payload() : nullptr;
        if (node && node->isVisible && node->kind.kind() == core::LayerKind::Case::content && payload &&
            payload->typeID == TextLayerModel::typeID) {
            try {
                const TextLayerModel model = decode<TextLayerModel>(*payload);
                startExisting(context, *active, model, std::nullopt);
                return;
            } catch (const std::exception&) {
                // Unreadable content: a new text starts instead.
            }
        }
    }
    const core::RectF canvas{0, 0, double(state.canvas.size.width), double(state.canvas.size.height)};
    const core::RectF visible = context.viewport().visibleDocumentRect();
    core::RectF area = canvas;
    if (!visible.isEmpty()) {
        const double x0 = std::max(visible.minX(), canvas.minX()), y0 = std::max(visible.minY(), canvas.minY());
        const double x1 = std::min(visible.maxX(), canvas.maxX()), y1 = std::min(visible.maxY(), canvas.maxY());
        if (x1 > x0 && y1 > y0) area = {x0, y0, x1 - x0, y1 - y0};
    }
    const core::PointF centre{std::round(area.x + area.width / 2), std::round(area.y + area.height / 2)};
    startNew(context, options_->newModel("", TextLayerModel::Kind::point, std::nullopt,
                                         ContentMatrix::translation(centre), dpi(context)));
    context.setNeedsOverlayUpdate();
}

std::vector<core::OverlayItem> TextTool::overlay(core::ToolContext& context)
{
    remember(context);
    if (session_) return session_->overlayItems();
    if (!isDraggingBox_ || !dragStart_ || !dragCurrent_) return {};
    const std::optional<core::RectF> box = snappedDragRect(*dragStart_, *dragCurrent_, dragModifiers_);
    if (!box) return {};
    core::OverlayStyle style;
    style.stroke = core::OverlayStyle::Paint::contrasting();
    style.lineWidth = 1;
    style.dash = {4, 3};
    QPainterPath path;
    path.addRect(QRectF(box->x, box->y, box->width, box->height));
    std::vector<core::OverlayItem> items{{path, style, true}};
    for (core::OverlayItem& item : TextSnapping::overlayItems(snapLines_, context)) items.push_back(std::move(item));
    return items;
}

QCursor TextTool::cursor(core::ToolContext&)
{
    return QCursor(Qt::IBeamCursor);
}

core::ViewRequest TextTool::optionsView(core::ToolContext& context)
{
    remember(context);
    return TextOptionsBar::request(link_, options_, lastContext_);
}

std::vector<core::ToolOptionsGroup> TextTool::optionsGroups(core::ToolContext& context)
{
    remember(context);
    return TextOptionsBar::groups(link_, options_, lastContext_);
}

std::optional<core::LocalizedString> TextTool::accessibilityHint() const
{
    return TextStrings::r("text.tool.hint", "Click to add text, drag to create a text box (Meta turns off snapping), "
                                            "click a text layer to edit it.");
}

} // namespace tavrin::text
