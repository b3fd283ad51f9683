// History navigation, revert, view state, holdpoints, strokes, waits, the
// quick mask, previews and the display of the document session.
#include "Core/Editing/DocumentSession.h"

#include "Core/Color/ColorSpace.h"
#include "Core/Editing/EditContext.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/MainThread.h"

#include <QCoroTimer>

#include <algorithm>

namespace tavrin::core {

// ====================================================================== history navigation

Task<void> DocumentSession::undo() { return historyMove(0, 0); }
Task<void> DocumentSession::redo() { return historyMove(1, 0); }
Task<void> DocumentSession::jumpToHistory(std::int64_t index) { return historyMove(2, index); }

Task<void> DocumentSession::historyMove(int which, std::int64_t index)
{
    assertMainThread();
    auto self = shared_from_this();
    static const char* const names[] = {"undo", "redo", "jumpToHistory"};
    if (isNestedCall()) {
        reportReentrantHistoryCall(names[which]);
        co_return;
    }
    const bool acquired = co_await acquire();
    if (!acquired) co_return;
    const DocumentState old = state_;
    const std::size_t before = history_->current();
    std::optional<DocumentState> target = which == 0 ? history_->undo()
                                          : which == 1 ? history_->redo()
                                                       : history_->jump(index);
    if (target) {
        adopt(std::move(*target), old, {});
        if (onChange) {
            const bool back = which == 0 || (which == 2 && std::size_t(index) < before);
            onChange(back ? DocumentChangeKind::undone : DocumentChangeKind::redone);
        }
    }
    release();
}

void DocumentSession::revert(DocumentState state)
{
    assertMainThread();
    if (busy_ || activeStroke_) throw EditError::busy();
    const DocumentState old = state_;
    previews_.clear();
    levelPreviews_.clear();
    pushToHistory(state, HistoryEntry::make(CoreStrings::s("history.revert", "Revert"),
                                            std::string("clock.arrow.circlepath"), HistoryKind::edit, nullptr));
    adopt(std::move(state), old, {});
    emit(SessionEvent::display(std::nullopt));
}

void DocumentSession::setViewState(const DocumentViewState& view)
{
    assertMainThread();
    DocumentState s = state_;
    const auto all = s.allLayerIDs();
    const std::unordered_set<LayerID> ids(all.begin(), all.end());
    if (!view.activeLayerID)
        s.activeLayerID.reset();
    else if (ids.contains(*view.activeLayerID))
        s.activeLayerID = view.activeLayerID;
    std::vector<LayerID> selected;
    for (const LayerID& id : view.selectedLayerIDs)
        if (ids.contains(id)) selected.push_back(id);
    if (selected.empty()) {
        if (s.activeLayerID) selected.push_back(*s.activeLayerID);
    } else if (s.activeLayerID && std::find(selected.begin(), selected.end(), *s.activeLayerID) == selected.end()) {
        selected.push_back(*s.activeLayerID);
    }
    s.selectedLayerIDs = std::move(selected);
    bool hasMask = false;
    if (s.activeLayerID) {
        const auto it = s.pixels.find(*s.activeLayerID);
        hasMask = it != s.pixels.end() && it->second.mask.has_value();
    }
    s.activeEditTarget =
        view.activeEditTarget == LayerEditTarget::mask && hasMask ? LayerEditTarget::mask : LayerEditTarget::pixels;
    for (const auto& [id, expanded] : view.expandedGroups) {
        const bool value = expanded;
        s.update(id, [value](LayerNode& node) {
            if (node.kind.isGroup() && node.kind.isExpanded() != value) {
                node.kind = LayerKind::group(node.children(), value);
            }
        });
    }
    if (s.activeLayerID == state_.activeLayerID && s.selectedLayerIDs == state_.selectedLayerIDs &&
        s.activeEditTarget == state_.activeEditTarget && s.layers == state_.layers)
        return;
    const bool activeChanged = s.activeLayerID != state_.activeLayerID;
    if (activeChanged) focusOverride_.reset();
    if (activeChanged && s.activeLayerID && actionRecorder && actionRecorder->isRecording())
        actionRecorder->recordSelectLayer(s, *s.activeLayerID);
    const DocumentState old = state_;
    applyToModel(std::move(s), &old);
    history_->replaceCurrentViewState(state_);
    emit(SessionEvent::display(TileCoordSet{}));
}

Task<void> DocumentSession::updateHoldpoints(std::shared_ptr<const RecordedCommand> recording, HoldpointBody body)
{
    assertMainThread();
    auto self = shared_from_this();
    if (isNestedCall()) throw EditError::reentrant();
    const bool acquired = co_await acquire();
    if (!acquired) throw CancellationError();
    try {
        const DocumentState old = state_;
        DocumentState work = old;
        body(work);
        DocumentState now = old;
        now.holdpoints = std::move(work.holdpoints);
        now.currentHoldpointID = work.currentHoldpointID;
        if (HistoryStack::holdpointSignature(now) != HistoryStack::holdpointSignature(old)) {
            history_->mirrorHoldpoints(now);
            applyToModel(std::move(now), &old);
            if (actionRecorder && actionRecorder->isRecording() && recording)
                actionRecorder->recordCommand(std::move(recording));
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

// ====================================================================== strokes

std::shared_ptr<ActiveStroke> DocumentSession::beginStroke(const BrushStrokeStyle& style, const StrokeTarget& target)
{
    assertMainThread();
    if (busy_ || activeStroke_ || isBlockedByJob()) throw EditError::busy();
    if (!strokeFactory) throw EditError::unsupported("brush strokes");
    StrokeStart start(state_);
    start.style = style;
    start.target = state_.isQuickMaskActive ? StrokeTarget::selection() : target;
    start.host = std::static_pointer_cast<StrokeHost>(shared_from_this());
    start.resolver = adjustmentResolver();
    start.effects = layerEffectResolver();
    start.recordsSamples = actionRecorder && actionRecorder->isRecording();
    std::shared_ptr<ActiveStroke> stroke = strokeFactory(std::move(start));
    if (!stroke) throw EditError::unsupported("brush strokes");
    busy_ = true;
    activeStroke_ = stroke;
    focusOverride_ = stroke->layerID();
    return stroke;
}

void DocumentSession::strokeFinished(const ActiveStroke& stroke)
{
    assertMainThread();
    if (activeStroke_.get() != &stroke) return;
    TileCoordSet dirty = stroke.touched();
    if (const auto layer = stroke.layerID()) dirty = grown(dirty, effectMarginTiles(*layer, state_));
    activeStroke_.reset();
    emit(SessionEvent::display(std::move(dirty)));
    release();
    auto waiters = std::exchange(strokeFinishWaiters_, {});
    for (auto handle : waiters) handle.resume();
}

void DocumentSession::strokeDisplayChanged(TileCoordSet tiles)
{
    assertMainThread();
    emit(SessionEvent::display(std::move(tiles)));
}

void DocumentSession::strokeDisplayChanged(TileCoordSet tiles, const PixelRect& region)
{
    assertMainThread();
    emit(SessionEvent::display(std::move(tiles), region));
}

void DocumentSession::strokeUsedColor(const RGBAColor& color)
{
    if (onColorUsed) onColorUsed(color);
}

void DocumentSession::strokeFailed(std::exception_ptr error)
{
    if (onError) onError(error);
}

bool DocumentSession::isFinishingStroke() const { return activeStroke_ && activeStroke_->isFinishing(); }

namespace {
struct StrokeFinishAwaiter {
    std::vector<std::coroutine_handle<>>* waiters;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { waiters->push_back(handle); }
    void await_resume() const noexcept {}
};
} // namespace

Task<void> DocumentSession::waitUntilStrokeFinished()
{
    assertMainThread();
    auto self = shared_from_this();
    if (!isFinishingStroke()) co_return;
    co_await StrokeFinishAwaiter{&strokeFinishWaiters_};
}

Task<bool> DocumentSession::waitUntilStrokeFinished(std::chrono::milliseconds timeout)
{
    assertMainThread();
    auto self = shared_from_this();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (isFinishingStroke()) {
        // A cancelled wait returns instead of spinning on the main thread.
        if (std::chrono::steady_clock::now() >= deadline || isCancelled()) co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    co_return true;
}

// ====================================================================== display probes

ObserverToken DocumentSession::addDisplayProbe(std::function<bool()> probe)
{
    const ObserverToken token = ObserverToken::make();
    displayProbes_.emplace(token.raw, std::move(probe));
    return token;
}

void DocumentSession::removeDisplayProbe(const ObserverToken& token) { displayProbes_.erase(token.raw); }

bool DocumentSession::isDisplayCatchingUp() const
{
    return std::any_of(displayProbes_.begin(), displayProbes_.end(),
                       [](const auto& entry) { return entry.second && entry.second(); });
}

Task<void> DocumentSession::waitUntilDisplayCaughtUp(std::chrono::milliseconds timeout)
{
    assertMainThread();
    auto self = shared_from_this();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (isDisplayCatchingUp() && std::chrono::steady_clock::now() < deadline && !isCancelled())
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
}

// ====================================================================== quick mask

namespace {
Task<void> quickMaskBody(bool on, DocumentState& s)
{
    if (on) {
        if (!s.selection) {
            TileGrid mask(TileFormat::r16Float, Float4{1, 1, 1, 1});
            s.selection = Selection(std::move(mask), PixelRect(0, 0, s.canvas.size.width, s.canvas.size.height));
        }
        s.isQuickMaskActive = true;
    } else {
        if (s.selection && (s.selection->bounds.width < 1 || s.selection->bounds.height < 1)) {
            s.lastSelection = std::move(s.selection);
            s.selection.reset();
        }
        s.isQuickMaskActive = false;
        s.quickMaskClip.reset();
    }
    co_return;
}
} // namespace

Task<void> DocumentSession::setQuickMaskActive(bool on)
{
    assertMainThread();
    auto self = shared_from_this();
    if (on == state_.isQuickMaskActive) co_return;
    if (activeStroke_) throw EditError::busy();
    Body body = [on](DocumentState& s, EditContext&) { return quickMaskBody(on, s); };
    LocalizedString title = CoreStrings::r("history.quickMask", "Quick Mask Mode");
    std::optional<std::string> symbol = std::string("circle.dashed.inset.filled");
    Task<void> transaction = perform(std::move(title), std::move(symbol), HistoryKind::edit, 0, nullptr, std::move(body));
    co_await std::move(transaction);
    emit(SessionEvent::selectionChanged());
    emit(SessionEvent::display(std::nullopt));
}

// ====================================================================== previews

void DocumentSession::setPreview(const std::optional<LayerPreview>& preview, const LayerID& layer)
{
    setPreview(preview, std::nullopt, layer);
}

void DocumentSession::setPreview(const std::optional<LayerPreview>& preview, std::optional<LevelPreview> level,
                                 const LayerID& layer)
{
    assertMainThread();
    if (preview) {
        if (level)
            levelPreviews_.insert_or_assign(layer, std::move(*level));
        else
            levelPreviews_.erase(layer);
        previews_.insert_or_assign(layer, *preview);
        focusOverride_ = layer;
        emit(SessionEvent::display(std::nullopt));
        return;
    }
    levelPreviews_.erase(layer);
    if (previews_.erase(layer) == 0) return;
    emit(SessionEvent::display(std::nullopt));
}

// ====================================================================== display

std::optional<LayerID> DocumentSession::focusLayer() const
{
    if (focusOverride_ && state_.findNode(*focusOverride_)) return focusOverride_;
    return state_.activeLayerID;
}

bool DocumentSession::belowCacheEnabled()
{
    static const bool enabled = CoreFlags::flag("QVBelowCache", true);
    return enabled;
}

DisplaySnapshot DocumentSession::makeDisplaySnapshot() const
{
    assertMainThread();
    pyramidCache_->advancePass();
    CompositeInputs inputs(state_);
    inputs.pyramidCache = pyramidCache_;
    inputs.previews = previews_;
    inputs.stroke = activeStroke_ ? activeStroke_->overlay() : nullptr;
    inputs.resolver = adjustmentResolver();
    inputs.effectResolver = layerEffectResolver();
    inputs.level = 0;
    inputs.levelPreviews = levelPreviews_;
    inputs.focusLayer = focusLayer();
    inputs.belowCache = belowCacheEnabled() ? belowCache_ : nullptr;
    inputs.effectCache = effectCache_;
    inputs.skipsEmptyLayers = true;
    if (state_.isQuickMaskActive) {
        RGBAColor color = settings_ ? settings_->quickMaskColor() : RGBAColor{1, 0, 0, 1};
        if (!(state_.canvas.profile == ColorProfile::sRGB())) {
            const RGBAColor converted(SpaceColor::sRGB(color.r, color.g, color.b, color.a), state_.canvas.profile);
            color.r = converted.r;
            color.g = converted.g;
            color.b = converted.b;
        }
        double opacity = settings_ ? settings_->quickMaskOpacity() : 0.5;
        if (!(opacity > 0)) opacity = 0;
        if (opacity > 1) opacity = 1;
        QuickMaskOverlay overlay;
        overlay.color = {color.r, color.g, color.b, 1};
        overlay.opacity = float(opacity);
        overlay.showsMaskedAreas = settings_ ? settings_->quickMaskShowsMaskedAreas() : true;
        inputs.quickMask = overlay;
    }
    return DisplaySnapshot(std::move(inputs));
}

void DocumentSession::setDisplayLevel(int level)
{
    assertMainThread();
    const bool inRange = level >= 0 && level <= DisplaySnapshot::maxLevel;
    const int stored = std::clamp(level, 0, DisplaySnapshot::maxLevel);
    if (stored == displayLevel_) return;
    displayLevel_ = stored;
    if (!inRange) return;
    const auto handlers = displayLevelObservers_;
    for (const auto& [token, handler] : handlers)
        if (handler) handler(stored);
}

ObserverToken DocumentSession::addDisplayLevelObserver(std::function<void(int)> handler)
{
    const ObserverToken token = ObserverToken::make();
    displayLevelObservers_.emplace(token.raw, std::move(handler));
    return token;
}

void DocumentSession::removeDisplayLevelObserver(const ObserverToken& token)
{
    displayLevelObservers_.erase(token.raw);
}

} // namespace tavrin::core
