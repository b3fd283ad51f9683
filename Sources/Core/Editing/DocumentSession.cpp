#include "Core/Editing/DocumentSession.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/EditContext.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <stop_token>

namespace tavrin::core {

namespace {

/// Cache budgets of the below-layers and layer-effect caches.
constexpr std::int64_t kCacheBudget = 268'435'456;

/// The tokens of the transactions whose bodies the running task is inside.
const TaskLocal<std::vector<std::uint64_t>>& heldTransactions()
{
    static const TaskLocal<std::vector<std::uint64_t>> held;
    return held;
}

/// Every transaction takes its token from one process-wide counter (main thread only).
std::uint64_t lastTransactionToken = 0;

void postToMain(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        call();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

bool sameCanvas(const CanvasInfo& a, const CanvasInfo& b)
{
    return a.size == b.size && a.profile == b.profile && a.dpi == b.dpi;
}

} // namespace

StrokeFactory DocumentSession::strokeFactory;

// ====================================================================== construction

std::shared_ptr<DocumentSession> DocumentSession::make(DocumentState state,
                                                       std::shared_ptr<const FeatureRegistry> registry,
                                                       std::shared_ptr<JobCenter> jobs,
                                                       std::shared_ptr<const SessionSettings> settings,
                                                       std::string displayName, HistoryMemoryPool* pool)
{
    std::shared_ptr<DocumentSession> session(new DocumentSession(std::move(state), std::move(registry),
                                                                 std::move(jobs), std::move(settings),
                                                                 std::move(displayName), pool));
    session->pool_->registerStack(session->history_);
    std::weak_ptr<DocumentSession> weak = session;
    session->history_->onTrim = [weak] {
        if (auto s = weak.lock()) s->syncHistoryModel();
    };
    return session;
}

DocumentSession::DocumentSession(DocumentState state, std::shared_ptr<const FeatureRegistry> registry,
                                 std::shared_ptr<JobCenter> jobs, std::shared_ptr<const SessionSettings> settings,
                                 std::string displayName, HistoryMemoryPool* pool)
    : id_(DocumentID::make()), displayName_(std::move(displayName)), state_(std::move(state)),
      registry_(registry ? std::move(registry) : std::make_shared<const FeatureRegistry>()),
      jobs_(jobs ? std::move(jobs) : std::make_shared<JobCenter>()), settings_(std::move(settings)),
      pool_(pool ? pool : &HistoryMemoryPool::shared()), belowCache_(CompositeBelowCache::make(kCacheBudget)),
      effectCache_(LayerEffectCache::make(kCacheBudget)),
      // The display's reductions are shared with every reader of the process.
      pyramidCache_(std::shared_ptr<TilePyramidCache>(std::shared_ptr<TilePyramidCache>{}, &TilePyramidCache::shared()))
{
    assertMainThread();
    renderer_ = std::make_shared<OffscreenRenderer>(adjustmentResolver(), layerEffectResolver());
    const std::int64_t steps = settings_ ? settings_->historySteps() : 50;
    history_ = std::make_shared<HistoryStack>(state_, CoreStrings::s("history.open", "Open"), steps);
    toldEntries_ = history_->entries();
    toldIndex_ = history_->current();
}

DocumentSession::~DocumentSession()
{
    // Waiters still queued belong to tasks that hold this session; none can
    // be left here, but a stroke waiter must not stay suspended forever.
    for (auto handle : strokeFinishWaiters_) postToMain([handle] { handle.resume(); });
}

AdjustmentResolver DocumentSession::adjustmentResolver() const
{
    AdjustmentResolver resolver;
    for (const auto& [key, type] : registry_->adjustments()) resolver.types.emplace(key, type);
    return resolver;
}

LayerEffectResolver DocumentSession::layerEffectResolver() const
{
    LayerEffectResolver resolver;
    for (const auto& [key, type] : registry_->layerEffects()) resolver.types.emplace(key, type);
    return resolver;
}

std::optional<PixelRect> DocumentSession::selectionBounds() const
{
    if (!state_.selection) return std::nullopt;
    return state_.selection->bounds;
}

std::optional<HistoryMemorySettings> DocumentSession::memorySettings() const
{
    if (!settings_) return std::nullopt;
    return settings_->memory();
}

std::unique_ptr<EditContext> DocumentSession::makeEditContext(const DocumentState& state) const
{
    std::weak_ptr<const DocumentSession> weak = weak_from_this();
    HistoryMemoryPool* pool = pool_;
    std::optional<HistoryMemorySettings> settings = memorySettings();
    EditContext::MemoryCheck check = [pool, settings](std::int64_t bytes) { pool->ensureAvailable(bytes, settings); };
    EditContext::HandlerMap handlers(registry_->contentHandlers().begin(), registry_->contentHandlers().end());
    return std::make_unique<EditContext>(state, adjustmentResolver(), std::move(handlers), layerEffectResolver(),
                                         std::move(check));
}

// ====================================================================== observers

ObserverToken DocumentSession::addObserver(EventHandler handler)
{
    const ObserverToken token = ObserverToken::make();
    observers_.emplace(token.raw, std::move(handler));
    return token;
}

void DocumentSession::removeObserver(const ObserverToken& token) { observers_.erase(token.raw); }

ObserverToken DocumentSession::addStateObserver(StateHandler handler)
{
    const ObserverToken token = ObserverToken::make();
    stateObservers_.emplace(token.raw, std::move(handler));
    return token;
}

void DocumentSession::removeStateObserver(const ObserverToken& token) { stateObservers_.erase(token.raw); }

ObserverToken DocumentSession::addHistoryObserver(std::function<void()> handler)
{
    const ObserverToken token = ObserverToken::make();
    historyObservers_.emplace(token.raw, std::move(handler));
    return token;
}

void DocumentSession::removeHistoryObserver(const ObserverToken& token) { historyObservers_.erase(token.raw); }

void DocumentSession::emit(const SessionEvent& event)
{
    // A copy: a handler may add or remove observers.
    const auto handlers = observers_;
    for (const auto& [token, handler] : handlers)
        if (handler) handler(event);
}

void DocumentSession::applyToModel(DocumentState state, const DocumentState* old)
{
    state_ = std::move(state);
    const auto handlers = stateObservers_;
    for (const auto& [token, handler] : handlers)
        if (handler) handler(state_, old);
}

void DocumentSession::syncHistoryModel()
{
    // Observers wake only when the list or the index really changed.
    if (toldEntries_ == history_->entries() && toldIndex_ == history_->current()) return;
    toldEntries_ = history_->entries();
    toldIndex_ = history_->current();
    const auto handlers = historyObservers_;
    for (const auto& [token, handler] : handlers)
        if (handler) handler();
}

// ====================================================================== queue

struct DocumentSession::WaitSlot {
    std::coroutine_handle<> handle;
    bool value = false;
    bool resumed = false;

    /// Resumes the waiting task from the event loop, once.
    void resume(bool v)
    {
        if (resumed) return;
        resumed = true;
        value = v;
        auto h = handle;
        postToMain([h] { h.resume(); });
    }
};

struct DocumentSession::AcquireAwaiter {
    DocumentSession* session;
    std::uint64_t id;
    std::shared_ptr<WaitSlot> slot = std::make_shared<WaitSlot>();
    std::unique_ptr<std::stop_callback<std::function<void()>>> onCancel;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        if (isCancelled()) {
            slot->value = false;
            return false;
        }
        slot->handle = handle;
        session->insertWaiter(Waiter{id, WaiterKind::transaction, slot, {}});
        std::weak_ptr<DocumentSession> weak = session->weak_from_this();
        const std::uint64_t number = id;
        // May run on any thread: only hand the drop to the main thread.
        std::function<void()> drop = [weak, number] {
            postToMain([weak, number] {
                if (auto s = weak.lock()) s->dropWaiter(number);
            });
        };
        onCancel = std::make_unique<std::stop_callback<std::function<void()>>>(currentStopToken(), std::move(drop));
        return true;
    }
    bool await_resume()
    {
        onCancel.reset();
        return slot->value;
    }
};

Task<bool> DocumentSession::acquire()
{
    assertMainThread();
    if (!busy_) {
        busy_ = true;
        co_return true;
    }
    const std::uint64_t number = ++lastWaiterID_;
    AcquireAwaiter awaiter{this, number, std::make_shared<WaitSlot>(), nullptr};
    const bool acquired = co_await awaiter;
    co_return acquired;
}

void DocumentSession::insertWaiter(Waiter waiter)
{
    const auto at = std::upper_bound(waiters_.begin(), waiters_.end(), waiter.id,
                                     [](std::uint64_t id, const Waiter& w) { return id < w.id; });
    waiters_.insert(at, std::move(waiter));
}

void DocumentSession::dropWaiter(std::uint64_t id)
{
    const auto it = std::find_if(waiters_.begin(), waiters_.end(), [id](const Waiter& w) { return w.id == id; });
    if (it == waiters_.end() || it->kind == WaiterKind::replay) return;
    auto slot = it->slot;
    waiters_.erase(it);
    slot->resume(false);
}

void DocumentSession::release()
{
    for (;;) {
        if (waiters_.empty()) {
            busy_ = false;
            return;
        }
        Waiter next = std::move(waiters_.front());
        waiters_.erase(waiters_.begin());
        if (next.kind == WaiterKind::transaction) {
            // The document passes straight to the waiter (set again after a
            // replay freed it), so no third party can take it in between.
            busy_ = true;
            next.slot->resume(true);
            return;
        }
        busy_ = false;
        if (next.replay) next.replay();
        if (busy_) return;
    }
}

bool DocumentSession::hasWaiter(std::uint64_t before) const
{
    return std::any_of(waiters_.begin(), waiters_.end(), [before](const Waiter& w) { return w.id < before; });
}

void DocumentSession::enqueuePointerReplay(std::uint64_t ticket, std::function<void()> replay)
{
    assertMainThread();
    if (!busy_ && !hasWaiter(ticket)) {
        if (replay) replay();
        return;
    }
    insertWaiter(Waiter{ticket, WaiterKind::replay, nullptr, std::move(replay)});
}

bool DocumentSession::isNestedCall() const
{
    if (!holderToken_) return false;
    const auto held = heldTransactions().get();
    return std::find(held.begin(), held.end(), *holderToken_) != held.end();
}

void DocumentSession::reportReentrantHistoryCall(const char* operation)
{
    CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::fault,
                         std::string(operation) +
                             "() innerhalb eines perform-Rumpfs desselben Dokuments – ignoriert (sonst Verklemmung)");
}

Task<bool> DocumentSession::waitUntilIdle()
{
    assertMainThread();
    auto self = shared_from_this();
    if (isNestedCall()) {
        reportReentrantHistoryCall("waitUntilIdle");
        co_return false;
    }
    const bool acquired = co_await acquire();
    if (!acquired) co_return false;
    release();
    co_return true;
}

// ====================================================================== transactions

Task<void> DocumentSession::perform(LocalizedString title, std::optional<std::string> symbol, HistoryKind kind,
                                    Body body)
{
    return perform(std::move(title), std::move(symbol), kind, 0, nullptr, std::move(body));
}

Task<void> DocumentSession::perform(LocalizedString title, std::optional<std::string> symbol, HistoryKind kind,
                                    std::int64_t reserve, std::shared_ptr<const RecordedCommand> recording, Body body)
{
    assertMainThread();
    // The recording set for "the next commit" belongs to this edit from now
    // on, so an unrelated commit queued earlier cannot take it. An edit that
    // brings its own recording still empties the slot: a later, unrelated
    // edit must not record a command meant for this one.
    std::shared_ptr<const RecordedCommand> pending = std::exchange(nextRecording_, nullptr);
    if (!recording) recording = std::move(pending);
    if (isNestedCall()) throw EditError::reentrant();
    if (reserve >= 1) pool_->ensureAvailable(reserve, memorySettings());
    return performTransaction(shared_from_this(), std::move(title), std::move(symbol), kind, std::move(recording),
                              std::move(body));
}

Task<void> DocumentSession::performTransaction(std::shared_ptr<DocumentSession> self, LocalizedString title,
                                               std::optional<std::string> symbol, HistoryKind kind,
                                               std::shared_ptr<const RecordedCommand> recording, Body body)
{
    const bool acquired = co_await self->acquire();
    if (!acquired) throw CancellationError();
    const std::uint64_t token = ++lastTransactionToken;
    self->holderToken_ = token;
    const std::int64_t revision = self->stateRevision_;
    DocumentState work = self->state_;
    std::unique_ptr<EditContext> context = self->makeEditContext(work);
    std::exception_ptr failure;
    try {
        auto held = heldTransactions().get();
        held.push_back(token);
        const auto binding = heldTransactions().bind(std::move(held));
        co_await body(work, *context);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && self->stateRevision_ != revision) failure = std::make_exception_ptr(EditError::conflict());
    if (!failure) {
        try {
            self->commit(std::move(work), title.resolved(), symbol, kind, std::move(recording), nullptr,
                         context->previewsToClear());
        } catch (...) {
            failure = std::current_exception();
        }
    }
    self->holderToken_.reset();
    self->release();
    if (failure) std::rethrow_exception(failure);
}

void DocumentSession::commitSynchronously(DocumentState state, const std::string& title,
                                          const std::optional<std::string>& symbol, HistoryKind kind,
                                          std::shared_ptr<const ActionStep> strokeStep)
{
    assertMainThread();
    commit(std::move(state), title, symbol, kind, nullptr, std::move(strokeStep), {});
}

void DocumentSession::pushToHistory(DocumentState state, HistoryEntry entry)
{
    if (settings_) history_->setMaxSteps(settings_->historySteps());
    history_->push(std::move(state), std::move(entry));
    pool_->enforceLimit(memorySettings());
}

void DocumentSession::commit(DocumentState state, const std::string& title, const std::optional<std::string>& symbol,
                             HistoryKind kind, std::shared_ptr<const RecordedCommand> command,
                             std::shared_ptr<const ActionStep> strokeStep,
                             const std::unordered_set<LayerID>& previewsToClear)
{
    const DocumentState old = state_;
    HistoryEntry entry = HistoryEntry::make(title, symbol, kind, command);
    pushToHistory(state, std::move(entry));
    adopt(std::move(state), old, previewsToClear);
    if (actionRecorder && actionRecorder->isRecording()) {
        if (strokeStep)
            actionRecorder->recordStep(std::move(strokeStep));
        else if (command)
            actionRecorder->recordCommand(std::move(command));
        else
            actionRecorder->recordNotRecordable(title);
    }
    if (onChange) onChange(DocumentChangeKind::done);
}

// ====================================================================== adopting

void DocumentSession::adopt(DocumentState state, const DocumentState& old, const std::unordered_set<LayerID>& clearing)
{
    ++stateRevision_;
    const std::size_t previewCount = previews_.size();
    if (!previews_.empty()) {
        const auto ids = state.allLayerIDs();
        const std::unordered_set<LayerID> present(ids.begin(), ids.end());
        std::erase_if(previews_, [&](const auto& entry) {
            return !present.contains(entry.first) || clearing.contains(entry.first);
        });
    }
    std::erase_if(levelPreviews_, [&](const auto& entry) { return !previews_.contains(entry.first); });
    applyToModel(std::move(state), &old);
    syncHistoryModel();
    const auto dirty = invalidation(old, state_, [this](const LayerID& id) { return effectMarginTiles(id, state_); });
    emit(SessionEvent::display(previews_.size() < previewCount ? std::nullopt : dirty));
    if (!sameCanvas(old.canvas, state_.canvas)) emit(SessionEvent::canvasChanged());
    if (!sameSelection(old.selection, state_.selection) || !sameSelection(old.quickMaskClip, state_.quickMaskClip) ||
        old.isQuickMaskActive != state_.isQuickMaskActive)
        emit(SessionEvent::selectionChanged());
}

namespace {

TileCoordSet storedTiles(const TileGrid& grid)
{
    TileCoordSet set;
    for (const auto& [coord, ref] : grid.tiles()) set.insert(coord);
    return set;
}

bool isTransparent(const Float4& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0; }

/// Adds the differing tiles of one pair of grids; false when the pair forces a full redraw.
bool collect(const std::optional<TileGrid>& a, const std::optional<TileGrid>& b, TileCoordSet& into)
{
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->fill() != b->fill()) return false;
    // Grids that still share their tile tree are unchanged: no tile walk.
    if (a->tiles().sharesStorage(b->tiles())) return true;
    for (const TileCoord& c : a->changedTiles(*b)) into.insert(c);
    return true;
}

/// Walks two sibling lists together; false when they differ in more than visibility of one node.
bool walkVisibility(const std::vector<LayerNode>& a, const std::vector<LayerNode>& b, std::optional<LayerID>& found)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id) return false;
        LayerNode left = a[i];
        LayerNode right = b[i];
        if (left.kind.isGroup() && right.kind.isGroup()) {
            if (!walkVisibility(left.children(), right.children(), found)) return false;
            left.kind = LayerKind::group({}, left.kind.isExpanded());
            right.kind = LayerKind::group({}, right.kind.isExpanded());
        }
        if (left == right) continue;
        left.isVisible = right.isVisible;
        if (!(left == right)) return false;
        if (found) return false;
        found = a[i].id;
    }
    return true;
}

} // namespace

std::optional<LayerID> DocumentSession::visibilityOnlyChange(const DocumentState& old, const DocumentState& now)
{
    std::optional<LayerID> found;
    if (!walkVisibility(old.layers, now.layers, found)) return std::nullopt;
    return found;
}

bool DocumentSession::sameSelection(const std::optional<Selection>& a, const std::optional<Selection>& b)
{
    if (!a && !b) return true;
    if (!a || !b) return false;
    if (!(a->bounds == b->bounds) || a->mask.fill() != b->mask.fill()) return false;
    return a->mask.tiles().sharesStorage(b->mask.tiles()) || a->mask.changedTiles(b->mask).empty();
}

std::optional<TileCoordSet> DocumentSession::invalidation(const DocumentState& old, const DocumentState& now,
                                                          const MarginFunction& margin)
{
    if (!sameCanvas(old.canvas, now.canvas)) return std::nullopt;
    if (!(old.layers == now.layers)) {
        const auto id = visibilityOnlyChange(old, now);
        if (!id) return std::nullopt;
        const LayerNode* node = now.findNode(*id);
        if (!node || node->kind.kind() != LayerKind::Case::pixel) return std::nullopt;
        const auto siblings = now.siblings(*id);
        if (siblings && siblings->index + 1 < siblings->list.size() && siblings->list[siblings->index + 1].isClipped)
            return std::nullopt;
        const auto it = now.pixels.find(*id);
        if (it == now.pixels.end() || !it->second.color || !isTransparent(it->second.color->fill()))
            return std::nullopt;
        return grown(storedTiles(*it->second.color), margin ? margin(*id) : 0);
    }
    TileCoordSet result;
    std::unordered_set<LayerID> ids;
    for (const auto& [id, pixels] : old.pixels) ids.insert(id);
    for (const auto& [id, pixels] : now.pixels) ids.insert(id);
    const LayerPixels none;
    for (const LayerID& id : ids) {
        const auto a = old.pixels.find(id);
        const auto b = now.pixels.find(id);
        const LayerPixels& left = a == old.pixels.end() ? none : a->second;
        const LayerPixels& right = b == now.pixels.end() ? none : b->second;
        TileCoordSet changed;
        if (!collect(left.color, right.color, changed)) return std::nullopt;
        if (!collect(left.mask, right.mask, changed)) return std::nullopt;
        if (changed.empty()) continue;
        for (const TileCoord& c : grown(changed, margin ? margin(id) : 0)) result.insert(c);
    }
    return result;
}

std::int64_t DocumentSession::effectMarginTiles(const LayerID& layer, const DocumentState& state) const
{
    if (registry_->layerEffects().empty()) return 0;
    if (!state.findNode(layer)) return 0;
    const LayerEffectResolver resolver = layerEffectResolver();
    // The layer's own effects and those of every group holding it: a group's
    // shadow or stroke is redrawn from the pixels of its members.
    std::int64_t tiles = 0;
    std::optional<LayerID> current = layer;
    while (current) {
        const LayerNode* node = state.findNode(*current);
        if (!node) break;
        if (resolver.hasEffects(*node)) {
            const std::int64_t m = resolver.margin(*node, 1.0);
            if (m > 0) tiles += (m + 255) / 256;
        }
        current = state.parent(*current);
    }
    return tiles;
}

// ====================================================================== interactive edits

std::shared_ptr<InteractiveEdit> DocumentSession::beginInteractive(const LocalizedString& title,
                                                                   std::optional<std::string> symbol)
{
    assertMainThread();
    std::weak_ptr<InteractiveEditTarget> target = std::static_pointer_cast<InteractiveEditTarget>(shared_from_this());
    return std::make_shared<InteractiveEdit>(target, title.resolved(), std::move(symbol));
}

DocumentState DocumentSession::committedState() const { return history_->states()[history_->current()]; }

void DocumentSession::applyInteractive(DocumentState state)
{
    assertMainThread();
    const DocumentState old = state_;
    if (const auto changed = singleChangedNode(old, state)) focusOverride_ = changed;
    ++stateRevision_;
    applyToModel(std::move(state), &old);
    const auto dirty = invalidation(old, state_, [this](const LayerID& id) { return effectMarginTiles(id, state_); });
    emit(SessionEvent::display(dirty));
    if (!sameSelection(old.selection, state_.selection)) emit(SessionEvent::selectionChanged());
}

void DocumentSession::commitInteractive(const std::string& title, const std::optional<std::string>& symbol)
{
    assertMainThread();
    pushToHistory(state_, HistoryEntry::make(title, symbol, HistoryKind::interactive, nullptr));
    if (actionRecorder && actionRecorder->isRecording()) actionRecorder->recordNotRecordable(title);
    ++stateRevision_;
    syncHistoryModel();
    if (onChange) onChange(DocumentChangeKind::done);
}

namespace {
void flattenNodes(const std::vector<LayerNode>& list, std::vector<const LayerNode*>& out)
{
    for (const LayerNode& node : list) {
        out.push_back(&node);
        flattenNodes(node.children(), out);
    }
}
} // namespace

std::optional<LayerID> DocumentSession::singleChangedNode(const DocumentState& old, const DocumentState& now)
{
    std::vector<const LayerNode*> a, b;
    flattenNodes(old.layers, a);
    flattenNodes(now.layers, b);
    if (a.size() != b.size()) return std::nullopt;
    std::optional<LayerID> found;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i]->id != b[i]->id) return std::nullopt;
        bool equal;
        if (!a[i]->kind.isGroup() && !b[i]->kind.isGroup()) {
            equal = *a[i] == *b[i];
        } else {
            // A group's children are compared at their own positions.
            LayerNode left = *a[i];
            LayerNode right = *b[i];
            left.kind = LayerKind::pixel();
            right.kind = LayerKind::pixel();
            equal = left == right;
        }
        if (equal) continue;
        if (found) return std::nullopt;
        found = a[i]->id;
    }
    return found;
}

// ====================================================================== jobs

void DocumentSession::setBlockingJobs(int count)
{
    const bool was = blockingJobs_ > 0;
    blockingJobs_ = count;
    const bool now = blockingJobs_ > 0;
    if (was != now && onBlockedByJobChanged) onBlockedByJobChanged(now);
}

std::shared_ptr<JobHandle> DocumentSession::runErasedJob(LocalizedString title, JobKind kind, ErasedWork work,
                                                         ErasedCommit commit)
{
    assertMainThread();
    DocumentState snapshot = state_;
    auto handle = std::make_shared<JobHandle>(QUuid::createUuid());
    std::weak_ptr<JobCenter> centre = jobs_;
    const QUuid jobID = handle->id();
    JobReporter reporter;
    reporter.report = [centre, jobID](std::optional<double> fraction, std::optional<std::string> message) {
        postToMain([centre, jobID, fraction, message] {
            if (auto c = centre.lock()) c->update(jobID, fraction, message);
        });
    };
    if (kind == JobKind::blocking) setBlockingJobs(blockingJobs_ + 1);
    // The recording pending now belongs to this job's commit.
    std::shared_ptr<const RecordedCommand> recording = std::exchange(nextRecording_, nullptr);
    TaskHandle task = startOnMain(runJobTask(weak_from_this(), jobs_, handle, title, kind, std::move(snapshot),
                                             std::move(reporter), std::move(work), std::move(commit),
                                             std::move(recording)));
    handle->setTask(task);
    JobInfo info;
    info.id = jobID;
    info.title = title.resolved();
    info.documentID = id_;
    info.state = JobState::running();
    info.kind = kind;
    jobs_->registerJob(std::move(info), task);
    return handle;
}

Task<void> DocumentSession::runJobTask(std::weak_ptr<DocumentSession> weak, std::shared_ptr<JobCenter> centre,
                                       std::shared_ptr<JobHandle> handle,
                                       LocalizedString title, JobKind kind, DocumentState snapshot,
                                       JobReporter reporter, ErasedWork work, ErasedCommit commit,
                                       std::shared_ptr<const RecordedCommand> recording)
{
    std::exception_ptr error;
    try {
        // Built before the await: GCC 12 mishandles temporaries inside co_await.
        std::function<Task<std::shared_ptr<void>>()> run = [work, snapshot, reporter]() {
            return work(snapshot, reporter);
        };
        Task<std::shared_ptr<void>> offMain = runOffMain(std::move(run));
        std::shared_ptr<void> result = co_await std::move(offMain);
        checkCancellation();
        auto session = weak.lock();
        if (!session) throw CancellationError();
        // A fresh top-level transaction, whatever started the job.
        const auto binding = heldTransactions().bind({});
        Body body = [commit, result](DocumentState& state, EditContext& context) {
            return commit(result, state, context);
        };
        Task<void> transaction = session->perform(title, std::nullopt, HistoryKind::edit, 0, recording, std::move(body));
        co_await std::move(transaction);
    } catch (...) {
        error = std::current_exception();
    }
    bool cancelled = false;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const CancellationError&) {
            cancelled = true;
            error = std::make_exception_ptr(CancellationError());
        } catch (...) {
        }
    }
    auto session = weak.lock();
    {
        if (!error)
            centre->setState(handle->id(), JobState::finished());
        else if (cancelled)
            centre->setState(handle->id(), JobState::cancelled());
        else {
            std::string message;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
                message = "Unknown error";
            }
            centre->setState(handle->id(), JobState::failed(message));
        }
    }
    if (session && kind == JobKind::blocking) session->setBlockingJobs(session->blockingJobs_ - 1);
    if (error && !cancelled && session && session->onError && !handle->hasWaiters()) session->onError(error);
    handle->finish(error);
}

} // namespace tavrin::core
