#include "Features/Text/Editing/TextEditSession.h"

#include "Features/Text/Editing/ActiveContentEditing.h"
#include "Features/Text/Handlers/TextLayerHandler.h"
#include "Features/Text/TextStrings.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/ToolProtocols.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::text {

namespace {

/// The document of a canvas, kept alive by the live edit so that a commit
/// still running finishes when the canvas closes.
std::shared_ptr<core::DocumentEditing> sessionDocument(core::ToolContext& context)
{
    core::DocumentEditing& document = context.document();
    if (auto* session = dynamic_cast<core::DocumentSession*>(&document)) return session->shared_from_this();
    return std::shared_ptr<core::DocumentEditing>(&document, [](core::DocumentEditing*) {});
}

} // namespace

std::shared_ptr<TextEditSession> TextEditSession::make(
    const std::shared_ptr<ToolContextRef>& context, const TextLayerModel& model,
    std::optional<std::pair<core::LayerID, TextLayerModel>> existing, std::optional<core::LayerID> insertAbove,
    std::shared_ptr<core::StartedTask> after)
{
    std::shared_ptr<TextEditSession> session(new TextEditSession);
    session->context_ = context;
    core::ToolContext* ctx = context ? context->get() : nullptr;
    if (!ctx) throw std::logic_error("a text edit session needs a canvas");
    const bool isNew = !existing;
    const core::LocalizedString title = isNew ? TextStrings::r("text.undo.create", "Create Text Layer")
                                              : TextStrings::r("text.undo.edit", "Edit Text");
    session->live_ = std::make_shared<TextLiveEdit>(
        sessionDocument(*ctx), isNew ? core::LayerID::make() : existing->first, model,
        isNew ? std::nullopt : std::optional(existing->second), isNew,
        insertAbove ? core::LayerTreePosition::above(*insertAbove) : core::LayerTreePosition::top(), title,
        "textformat", std::move(after));
    session->live_->naming = &textAutoNaming;
    session->live_->isBlank = [](const TextLayerModel& m) { return isBlankText(m.text); };
    session->editor_ = std::make_unique<TextEditorController>(model);

    const std::weak_ptr<TextEditSession> weak = session;
    session->live_->onError = [weak](const std::exception& error) {
        if (auto s = weak.lock())
            if (core::ToolContext* c = s->context()) c->report(error);
    };
    session->live_->onLayerLost = [weak] {
        auto s = weak.lock();
        if (!s) return;
        if (core::ToolContext* c = s->context())
            c->showHUD(TextStrings::r("text.hud.layerLost", "Text editing ended because the layer no longer exists."));
        s->end();
    };
    session->live_->onRebase = [weak](const TextLayerModel& adopted) {
        auto s = weak.lock();
        if (!s) return;
        s->editor_->setModel(adopted);
        if (s->onRebase) s->onRebase(s->editor_->model());
        s->requestOverlay();
    };
    session->editor_->onTextChange = [weak](const TextLayerModel& changed) {
        auto s = weak.lock();
        if (!s) return;
        s->live_->set(changed.sanitized());
        s->requestOverlay();
    };
    const auto commit = [weak] {
        if (auto s = weak.lock(); s && s->onRequestCommit) s->onRequestCommit();
    };
    const auto cancel = [weak] {
        auto s = weak.lock();
        if (!s) return;
        if (s->onRequestCancel)
            s->onRequestCancel();
        else
            s->discard();
    };
    session->editor_->onCommit = commit;
    session->editor_->onCancel = cancel;
    session->editor_->textView()->onCommit = commit;
    session->editor_->textView()->onCancel = cancel;
    return session;
}

TextEditSession::~TextEditSession() = default;

core::ToolContext* TextEditSession::context() const
{
    const std::shared_ptr<ToolContextRef> ref = context_.lock();
    return ref ? ref->get() : nullptr;
}

void TextEditSession::requestOverlay() const
{
    if (core::ToolContext* c = context()) c->setNeedsOverlayUpdate();
}

void TextEditSession::begin(std::optional<core::PointF> caretAt, bool selectAll)
{
    core::ToolContext* c = context();
    if (!c || ended_) return;
    ActiveContentEditing::shared().begin(live_->layerID());
    registered_ = true;
    editor_->show(context_.lock());
    editor_->focus();
    TavrinTextView* view = editor_->textView();
    if (selectAll)
        view->setSelectedRange(0, int(view->committedText().size()));
    else if (caretAt)
        editor_->placeCaret(*caretAt);
    if (editor_->usesSubstitute())
        c->showHUD(TextLayerStatus::missingFontNotice(live_->original() ? *live_->original() : live_->model()));
    requestOverlay();
}

TextLayerModel TextEditSession::finalModel() const
{
    return editor_->model().normalized().sanitized();
}

void TextEditSession::beginCommit()
{
    if (isCommitting_ || live_->isFinished()) return;
    isCommitting_ = true;
    const TextLayerModel final = finalModel();
    editor_->onTextChange = nullptr;
    editor_->onCommit = nullptr;
    editor_->onCancel = nullptr;
    editor_->textView()->onCommit = nullptr;
    editor_->textView()->onCancel = nullptr;
    editor_->textView()->setEditable(false);
    live_->set(final);
    editor_->remove();
    requestOverlay();
}

void TextEditSession::end()
{
    if (ended_) return;
    ended_ = true;
    if (std::exchange(registered_, false)) ActiveContentEditing::shared().end(live_->layerID());
    editor_->remove();
    if (auto done = std::exchange(onEnd, nullptr)) done();
    requestOverlay();
}

std::shared_ptr<core::StartedTask> TextEditSession::discard()
{
    if (isCommitting_) return nullptr;
    std::shared_ptr<core::StartedTask> rollback = live_->cancel();
    editor_->remove();
    end();
    return rollback;
}

std::vector<core::OverlayItem> TextEditSession::overlayItems() const
{
    if (live_->isFinished() || isCommitting_) return {};
    const TextLayerModel& model = editor_->model();
    const TextGeometry& geometry = editor_->geometry();
    const auto corners = TextLayoutEngine::boxCorners(model, &geometry);
    QPainterPath outline;
    outline.moveTo(corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i) outline.lineTo(corners[std::size_t(i)].x, corners[std::size_t(i)].y);
    outline.closeSubpath();
    core::OverlayStyle dashed;
    dashed.stroke = core::OverlayStyle::Paint::contrasting();
    dashed.lineWidth = 1;
    dashed.dash = {3, 3};
    std::vector<core::OverlayItem> items{{outline, dashed, true}};
    if (geometry.overflow) {
        const ContentMatrix& t = model.transform;
        const double s = std::max(std::sqrt(std::abs(t.a * t.d - t.b * t.c)), 0.000001);
        const double w = std::max(0.25 * model.size, 6.0) / s;
        const core::RectF box = geometry.box;
        const double x0 = box.maxX() - w, y0 = box.maxY() - w, mx = x0 + w / 2, my = y0 + w / 2;
        const core::AffineTransform a = t.affine();
        const auto p = [&](double x, double y) {
            const core::PointF d = a.apply(core::PointF{x, y});
            return QPointF(d.x, d.y);
        };
        QPainterPath mark;
        mark.moveTo(p(x0, y0));
        mark.lineTo(p(x0 + w, y0));
        mark.lineTo(p(x0 + w, y0 + w));
        mark.lineTo(p(x0, y0 + w));
        mark.closeSubpath();
        mark.moveTo(p(mx, y0 + 0.2 * w));
        mark.lineTo(p(mx, y0 + w - 0.2 * w));
        mark.moveTo(p(x0 + 0.2 * w, my));
        mark.lineTo(p(x0 + w - 0.2 * w, my));
        items.push_back({mark, core::OverlayStyle::outline(), true});
    }
    return items;
}

} // namespace tavrin::text
