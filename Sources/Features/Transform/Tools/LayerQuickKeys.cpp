// Digits for the active layer's opacity, Shift with plus or minus for its blend mode.
#include "Features/Transform/Tools/LayerQuickKeys.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/InputEvents.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Transform/TransformStrings.h"

#include <QCoroTimer>

#include <algorithm>

namespace tavrin::transform {

struct LayerQuickKeys::PendingOpacity {
    core::DocumentID document;
    core::LayerID layer;
    int digit = 0;
    Clock::time_point at;
    /// The opacity to show and commit; a second digit replaces it.
    float opacity = 1;
    std::shared_ptr<core::InteractiveEdit> edit;
    bool commitRequested = false;
    core::DocumentEditing* documentRef = nullptr;
    std::shared_ptr<void> keepAlive;
};

namespace {

using PendingOpacity = LayerQuickKeys::PendingOpacity;

std::shared_ptr<void> quickKeysKeepSession(core::DocumentEditing& document)
{
    if (auto* session = dynamic_cast<core::DocumentSession*>(&document)) return session->shared_from_this();
    return nullptr;
}

std::optional<float> quickKeysOpacityOf(const core::DocumentState& state, const core::LayerID& layer)
{
    const core::LayerNode* node = state.findNode(layer);
    return node ? std::optional<float>(node->opacity) : std::nullopt;
}

/// Shows the pending opacity when the live value differs from it.
void showPendingOpacity(PendingOpacity& pending, const core::DocumentEditing& document)
{
    if (!pending.edit || pending.edit->isDone()) return;
    if (quickKeysOpacityOf(document.state(), pending.layer) == pending.opacity) return;
    const core::LayerID layer = pending.layer;
    const float opacity = pending.opacity;
    pending.edit->update([&layer, opacity](core::DocumentState& state) {
        state.update(layer, [opacity](core::LayerNode& node) { node.opacity = opacity; });
    });
}

/// One "Opacity" entry, or none when the layer ends where it began.
void commitPendingOpacity(PendingOpacity& pending, const core::DocumentEditing& document)
{
    if (!pending.edit) return;
    if (quickKeysOpacityOf(pending.edit->original(), pending.layer) == quickKeysOpacityOf(document.state(), pending.layer))
        pending.edit->cancel();
    else
        pending.edit->commit();
}

core::Task<void> beginQuickOpacity(std::shared_ptr<PendingOpacity> pending, std::optional<core::TaskHandle> previous)
{
    core::DocumentEditing* document = pending->documentRef;
    // An earlier move, nudge or blend-mode edit finishes first, so that the
    // live opacity starts from its result.
    while (previous && !previous->isFinished()) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    pending->edit = document->beginInteractive(TransformStrings::r("transform.undo.opacity", "Opacity"), std::nullopt);
    showPendingOpacity(*pending, *document);
    if (pending->commitRequested) commitPendingOpacity(*pending, *document);
}

/// Steps from the mode the edit finds, so that quick repeats do not all start
/// from the same mode; `chosen` receives the new mode.
core::Task<void> blendModeEdit(core::LayerID layer, int step, std::shared_ptr<core::LayerBlendMode> chosen,
                               core::DocumentState& state)
{
    const core::LayerNode* node = state.findNode(layer);
    if (!node) throw core::EditError::layerNotFound();
    *chosen = LayerQuickKeys::steppedBlendMode(node->blendMode, step, node->kind.isGroup());
    state.update(layer, [mode = *chosen](core::LayerNode& n) { n.blendMode = mode; });
    co_return;
}

core::Task<void> performBlendModeStep(core::DocumentEditing* document, std::shared_ptr<void> keepAlive,
                                      core::LayerID layer, int step, std::function<core::ToolContext*()> current)
{
    auto chosen = std::make_shared<core::LayerBlendMode>(core::LayerBlendMode::normal);
    auto setMode = [layer, step, chosen](core::DocumentState& state, core::EditContext&) {
        return blendModeEdit(layer, step, chosen, state);
    };
    std::exception_ptr failure;
    try {
        co_await document->perform(TransformStrings::r("transform.undo.blendMode", "Blend Mode"), std::nullopt,
                                   core::HistoryKind::edit, 0, nullptr, setMode);
    } catch (...) {
        failure = std::current_exception();
    }
    (void)keepAlive;
    core::ToolContext* context = current();
    if (!context) co_return;
    if (!failure) {
        context->showHUD(core::title(*chosen));
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        context->report(e);
    }
}

} // namespace

LayerQuickKeys::LayerQuickKeys() : clock_([] { return Clock::now(); })
{
    commitTimer_.setSingleShot(true);
    commitTimer_.setTimerType(Qt::PreciseTimer);
    commitTimer_.setInterval(window_);
    QObject::connect(&commitTimer_, &QTimer::timeout, [this] { flush(); });
}

void LayerQuickKeys::setWindow(std::chrono::milliseconds window)
{
    window_ = window;
    commitTimer_.setInterval(window);
}

std::vector<core::LayerBlendMode> LayerQuickKeys::blendModeCycle(bool group)
{
    using M = core::LayerBlendMode;
    static constexpr M cycled[] = {M::normal,    M::darken,     M::multiply,   M::colorBurn, M::lighten,
                                   M::screen,    M::colorDodge, M::overlay,    M::softLight, M::hardLight,
                                   M::difference, M::hue,       M::saturation, M::color,     M::luminosity};
    std::vector<M> modes(std::begin(cycled), std::end(cycled));
    if (group) modes.push_back(M::passThrough);
    return modes;
}

core::LayerBlendMode LayerQuickKeys::steppedBlendMode(core::LayerBlendMode current, int step, bool group)
{
    const std::vector<core::LayerBlendMode> modes = blendModeCycle(group);
    const auto count = std::ptrdiff_t(modes.size());
    const auto found = std::find(modes.begin(), modes.end(), current);
    const std::ptrdiff_t position = found == modes.end() ? 0 : found - modes.begin();
    return modes[std::size_t(((position + step) % count + count) % count)];
}

bool LayerQuickKeys::handle(const core::KeyEvent& event, core::ToolContext& context, WorkSlot& work)
{
    if (event.modifiers & (core::Modifier::control | core::Modifier::option | core::Modifier::command)) return false;
    if (event.modifiers & core::Modifier::shift) {
        int step = 0;
        if (event.characters == "+" || event.characters == "*" || event.characters == "=") step = 1;
        if (event.characters == "_" || event.characters == "-") step = -1;
        if (step == 0) return false;
        flush();
        cycleBlendMode(step, context, work);
        return true;
    }
    if (event.characters.size() != 1 || event.characters[0] < '0' || event.characters[0] > '9') return false;
    setOpacity(event.characters[0] - '0', context, work);
    return true;
}

void LayerQuickKeys::setOpacity(int digit, core::ToolContext& context, WorkSlot& work)
{
    core::DocumentEditing& document = context.document();
    const core::DocumentState& state = document.state();
    if (!state.activeLayerID || !state.findNode(*state.activeLayerID)) return;
    const core::LayerID layer = *state.activeLayerID;
    const Clock::time_point now = clock_();

    if (pending_ && pending_->document == document.id() && pending_->layer == layer && now - pending_->at < window_) {
        const std::shared_ptr<PendingOpacity> second = std::move(pending_);
        pending_.reset();
        commitTimer_.stop();
        second->opacity = float(std::min(second->digit * 10 + digit, 100)) / 100.0f;
        second->commitRequested = true;
        // Before the first digit's edit has begun, its start task shows and commits this value.
        if (second->edit) {
            showPendingOpacity(*second, document);
            commitPendingOpacity(*second, document);
        }
        return;
    }

    flush();
    auto pending = std::make_shared<PendingOpacity>();
    pending->document = document.id();
    pending->layer = layer;
    pending->digit = digit;
    pending->at = now;
    pending->opacity = digit == 0 ? 1.0f : float(digit * 10) / 100.0f;
    pending->documentRef = &document;
    pending->keepAlive = quickKeysKeepSession(document);
    pending_ = pending;
    std::optional<core::TaskHandle> previous = std::move(work.task);
    work.task = core::startOnMain(beginQuickOpacity(pending, previous));
    commitTimer_.start();
}

void LayerQuickKeys::flush()
{
    commitTimer_.stop();
    if (!pending_) return;
    const std::shared_ptr<PendingOpacity> pending = std::move(pending_);
    pending_.reset();
    pending->commitRequested = true;
    // Before its edit has begun, the start task commits it.
    if (pending->edit) commitPendingOpacity(*pending, *pending->documentRef);
}

void LayerQuickKeys::cycleBlendMode(int step, core::ToolContext& context, WorkSlot& work)
{
    core::DocumentEditing& document = context.document();
    const core::DocumentState& state = document.state();
    if (!state.activeLayerID) return;
    const core::LayerNode* node = state.findNode(*state.activeLayerID);
    if (!node) return;
    core::ToolContext* ctx = &context;
    std::weak_ptr<LayerQuickKeys> weak = weak_from_this();
    // Reports go to the canvas only while these keys still serve it.
    auto current = [weak, ctx]() -> core::ToolContext* {
        const auto self = weak.lock();
        return self && self->context_ == ctx ? ctx : nullptr;
    };
    work.task = core::startOnMain(
        performBlendModeStep(&document, quickKeysKeepSession(document), node->id, step, std::move(current)));
}

} // namespace tavrin::transform
