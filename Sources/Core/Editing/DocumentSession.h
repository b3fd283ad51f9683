#pragma once
// The per-document object that owns an open document: its current value, its
// undo history, its live previews and display caches, its jobs and its
// observers. Every change of the document goes through it, one at a time:
//
// - `perform` runs an edit body on a working copy of the value and commits
//   the result as one history step. Transactions queue in arrival order; a
//   body that asks for its own document again is refused instead of waiting
//   for itself; a document changed under a suspended body (by a live edit)
//   makes the transaction fail as a conflict.
// - Interactive edits show every intermediate value and commit once.
// - Jobs compute off the main thread and commit through `perform`.
// - Undo, redo, history jumps and holdpoint updates queue like transactions;
//   a revert refuses while the document is held.
// - A brush stroke holds the document from its start until it finishes.
// - Every change tells the display observers which 256 × 256 tiles to redraw,
//   as few as can be proved enough.
//
// A recorded command belongs to the edit it was handed to (or that was
// running when `recordNextCommit` set it): an unrelated commit never takes
// it, and a failed or cancelled edit drops it.
//
// Thread safety: main thread only. Display snapshots (DisplaySnapshot.h) may
// be used from any thread.
#include "Core/Compositing/Compositor.h"
#include "Core/Editing/DisplaySnapshot.h"
#include "Core/Model/DocumentViewState.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/History/HistoryStack.h"
#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Painting/StrokeHost.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Parallel.h"
#include "Core/Support/Task.h"

#include <QUuid>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavrin::core {

class EditContext;
class FeatureRegistry;
class OffscreenRenderer;
struct ImportedDocument;
struct RecordedCommand;
class ActionStep;

/// A registration of an observer; each registration gets a fresh one.
struct ObserverToken {
    QUuid raw;
    static ObserverToken make() { return {QUuid::createUuid()}; }
    bool operator==(const ObserverToken&) const = default;
};
struct ObserverTokenHash {
    std::size_t operator()(const ObserverToken& t) const noexcept { return qHash(t.raw); }
};

/// What display observers are told.
struct SessionEvent {
    enum class Kind : std::uint8_t { display, selectionChanged, canvasChanged };
    Kind kind = Kind::display;
    /// For `display`: the tiles to redraw; none means everything.
    std::optional<TileCoordSet> tiles;
    /// For `display` of a stroke: every changed pixel lies inside it
    /// (document pixels); none: anywhere in `tiles`.
    std::optional<PixelRect> region;

    static SessionEvent display(std::optional<TileCoordSet> tiles, std::optional<PixelRect> region = std::nullopt)
    {
        return {Kind::display, std::move(tiles), region};
    }
    static SessionEvent selectionChanged() { return {Kind::selectionChanged, std::nullopt, std::nullopt}; }
    static SessionEvent canvasChanged() { return {Kind::canvasChanged, std::nullopt, std::nullopt}; }
};

/// What `onChange` is told after a committed, undone or redone change.
enum class DocumentChangeKind : std::uint8_t { done, undone, redone };

/// Where the session reads its settings; the settings store implements it.
/// Without one the session uses the defaults below.
class SessionSettings {
public:
    virtual ~SessionSettings() = default;
    /// "qv.core.historySteps" (default 50).
    virtual std::int64_t historySteps() const { return 50; }
    /// "qv.core.memoryBudgetFraction" and "qv.core.historyMemoryBytes".
    virtual HistoryMemorySettings memory() const { return {}; }
    /// "qv.core.quickMaskColor" (default opaque red).
    virtual RGBAColor quickMaskColor() const { return RGBAColor{1, 0, 0, 1}; }
    /// "qv.core.quickMaskOpacity" (default 0.5).
    virtual double quickMaskOpacity() const { return 0.5; }
    /// "qv.core.quickMaskShowsMaskedAreas" (default true).
    virtual bool quickMaskShowsMaskedAreas() const { return true; }
};

/// The recorder of the actions panel while it records a document.
class SessionRecorder {
public:
    virtual ~SessionRecorder() = default;
    virtual bool isRecording() const = 0;
    /// A step replayed by its command.
    virtual void recordCommand(std::shared_ptr<const RecordedCommand> command) = 0;
    /// A step that cannot be replayed, under its title.
    virtual void recordNotRecordable(const std::string& title) = 0;
    /// A step the stroke engine made (a recorded stroke).
    virtual void recordStep(std::shared_ptr<const ActionStep> step) = 0;
    /// The active layer became `layer` of `state`.
    virtual void recordSelectLayer(const DocumentState& state, const LayerID& layer) = 0;
};

class DocumentSession final : public DocumentEditing,
                              public InteractiveEditTarget,
                              public StrokeHost,
                              public std::enable_shared_from_this<DocumentSession> {

public:
    using EventHandler = std::function<void(const SessionEvent&)>;
    /// Told of the new current value and the one before it (none at construction).
    using StateHandler = std::function<void(const DocumentState& state, const DocumentState* previous)>;

    /// Sessions are always shared: jobs, strokes and edits hold them weakly.
    /// `registry` and `jobs` may be null (an empty registry, a private job
    /// centre); `settings` may be null; `pool` null means the shared pool.
    static std::shared_ptr<DocumentSession> make(DocumentState state, std::shared_ptr<const FeatureRegistry> registry,
                                                 std::shared_ptr<JobCenter> jobs,
                                                 std::shared_ptr<const SessionSettings> settings,
                                                 std::string displayName, HistoryMemoryPool* pool = nullptr);
    ~DocumentSession() override;
    DocumentSession(const DocumentSession&) = delete;
    DocumentSession& operator=(const DocumentSession&) = delete;

    // ---------------------------------------------------------------- the object
    const DocumentID& id() const override { return id_; }
    const std::string& displayName() const override { return displayName_; }
    void setDisplayName(std::string name) { displayName_ = std::move(name); }
    /// The current document value (the one copy the session keeps).
    const DocumentState& state() const override { return state_; }
    const std::shared_ptr<const FeatureRegistry>& registry() const { return registry_; }
    const std::shared_ptr<JobCenter>& jobs() const { return jobs_; }
    const std::shared_ptr<const SessionSettings>& settings() const { return settings_; }
    const std::shared_ptr<OffscreenRenderer>& renderer() const override { return renderer_; }
    const HistoryStack& history() const { return *history_; }
    HistoryMemoryPool& historyPool() const { return *pool_; }
    /// Counts every change of the current value (not view-state changes).
    std::int64_t stateRevision() const { return stateRevision_; }
    /// Bytes of embedded sources the history's states refer to.
    std::int64_t documentSourceBytes() const { return history_->sourceBytes(); }
    AdjustmentResolver adjustmentResolver() const;
    LayerEffectResolver layerEffectResolver() const;

    // ---------------------------------------------------------------- hooks
    std::function<void(DocumentChangeKind)> onChange;
    /// Failures with no caller to throw to (jobs nobody awaits).
    std::function<void(std::exception_ptr)> onError;
    /// The colour a finished stroke painted with.
    std::function<void(RGBAColor)> onColorUsed;
    std::shared_ptr<SessionRecorder> actionRecorder;
    /// Set once by the stroke engine at registration.
    static StrokeFactory strokeFactory;

    // ---------------------------------------------------------------- DocumentEditing
    std::optional<LayerID> activeLayerID() const override { return state_.activeLayerID; }
    LayerEditTarget activeEditTarget() const override { return state_.activeEditTarget; }
    std::optional<PixelRect> selectionBounds() const override;

    // ---------------------------------------------------------------- observers
    ObserverToken addObserver(EventHandler handler);
    void removeObserver(const ObserverToken& token);
    /// Observers of the current value (the observable document model binds here).
    ObserverToken addStateObserver(StateHandler handler);
    void removeStateObserver(const ObserverToken& token);
    /// Observers of the history list and its current index.
    ObserverToken addHistoryObserver(std::function<void()> handler);
    void removeHistoryObserver(const ObserverToken& token);
    /// Whether a blocking job of this document runs.
    bool isBlockedByJob() const { return blockingJobs_ > 0; }
    /// Called when `isBlockedByJob` changes.
    std::function<void(bool)> onBlockedByJobChanged;

    // ---------------------------------------------------------------- transactions
    /// Runs `body` on a working copy and commits it as one history step.
    /// `reserve`: bytes the edit expects to allocate (checked before queueing).
    Task<void> perform(LocalizedString title, std::optional<std::string> symbol, HistoryKind kind,
                       std::int64_t reserve, std::shared_ptr<const RecordedCommand> recording, Body body) override;
    Task<void> perform(LocalizedString title, std::optional<std::string> symbol, HistoryKind kind, Body body);
    /// Commits a value made outside a transaction (a finished stroke).
    void commitSynchronously(DocumentState state, const std::string& title, const std::optional<std::string>& symbol,
                             HistoryKind kind, std::shared_ptr<const ActionStep> strokeStep) override;
    /// The recorded command of the next edit started without one of its own.
    void recordNextCommit(std::shared_ptr<const RecordedCommand> command) { nextRecording_ = std::move(command); }
    const std::shared_ptr<const RecordedCommand>& nextRecording() const { return nextRecording_; }
    /// A fresh edit context over `state` with this session's types and memory check.
    std::unique_ptr<EditContext> makeEditContext(const DocumentState& state) const;

    // ---------------------------------------------------------------- queue
    bool isTransactionActive() const override { return busy_; }
    bool isBusy() const { return busy_; }
    std::uint64_t takePointerTicket() { return ++lastWaiterID_; }
    /// Runs `replay` now when nothing older holds or waits, else queues it.
    void enqueuePointerReplay(std::uint64_t ticket, std::function<void()> replay);
    bool hasWaiter(std::uint64_t before) const;
    /// True once everything queued before the call has finished; false from
    /// inside a transaction body of this document or when cancelled.
    Task<bool> waitUntilIdle() override;

    // ---------------------------------------------------------------- interactive edits
    std::shared_ptr<InteractiveEdit> beginInteractive(const LocalizedString& title,
                                                      std::optional<std::string> symbol) override;
    const DocumentState& liveState() const override { return state_; }
    DocumentState committedState() const override;
    void applyInteractive(DocumentState state) override;
    void commitInteractive(const std::string& title, const std::optional<std::string>& symbol) override;
    /// The one layer whose own properties differ between two values of the same tree shape.
    static std::optional<LayerID> singleChangedNode(const DocumentState& old, const DocumentState& now);

    // ---------------------------------------------------------------- invalidation
    using MarginFunction = std::function<std::int64_t(const LayerID&)>;
    /// The tiles to redraw from `old` to `now`; none means everything.
    static std::optional<TileCoordSet> invalidation(const DocumentState& old, const DocumentState& now,
                                                    const MarginFunction& margin);
    /// Tiles the effects of the layer and of every group holding it reach beyond its pixels.
    std::int64_t effectMarginTiles(const LayerID& layer, const DocumentState& state) const override;
    static std::optional<LayerID> visibilityOnlyChange(const DocumentState& old, const DocumentState& now);
    static bool sameSelection(const std::optional<Selection>& a, const std::optional<Selection>& b);

    // ---------------------------------------------------------------- jobs
    /// Runs `work` off the main thread on a copy of the value, then `commit`
    /// with its result as one transaction titled like the job.
    template <class T>
    std::shared_ptr<JobHandle> runJob(LocalizedString title, JobKind kind,
                                      std::function<Task<T>(DocumentState, JobReporter)> work,
                                      std::function<Task<void>(T, DocumentState&, EditContext&)> commit);
    std::shared_ptr<JobHandle> runErasedJob(LocalizedString title, JobKind kind, ErasedWork work,
                                            ErasedCommit commit) override;

    // ---------------------------------------------------------------- history
    Task<void> undo() override;
    Task<void> redo() override;
    Task<void> jumpToHistory(std::int64_t index) override;
    /// Replaces the document with `state` as one step titled "Revert";
    /// EditError::busy while the document is held or a stroke runs.
    void revert(DocumentState state);
    void setViewState(const DocumentViewState& view) override;
    Task<void> updateHoldpoints(std::shared_ptr<const RecordedCommand> recording, HoldpointBody body) override;

    // ---------------------------------------------------------------- inserting and sampling
    Task<void> insert(ImportedDocument document, LayerTreePosition at, PlacementMode placement) override;
    /// The placement part of `insert`, for edits of other commands.
    static Task<void> insert(ImportedDocument document, LayerTreePosition at, PlacementMode placement, PointF offset,
                             DocumentState& state, EditContext& context);
    /// The node with a fresh id (and fresh ids below it), its pixels and its
    /// descendants' pixels transformed into `into`; effects are not carried.
    static Task<LayerNode> reidentified(LayerNode node, LayerPixels pixels,
                                        const std::unordered_map<LayerID, LayerPixels>& childPixels,
                                        AffineTransform transform, EditContext& context,
                                        std::unordered_map<LayerID, LayerPixels>& into);
    /// The placement transform of a w × h picture onto a W × H canvas.
    static AffineTransform placementTransform(PixelSize picture, PixelSize canvas, PlacementMode placement,
                                              PointF offset);
    static LocalizedString insertTitle(const LocalizedString& title, const ImportedDocument& document,
                                       const CanvasInfo& into);
    Task<std::optional<RGBAColor>> sample(PointF at, SampleSource source, std::int64_t size) override;
    Task<std::optional<RGBAColor>> sample(PointF at, CompositeSource source, std::int64_t size);

    // ---------------------------------------------------------------- strokes
    /// Starts a stroke; EditError::busy while the document is held, a stroke
    /// runs or a blocking job runs; the engine's refusals pass on.
    std::shared_ptr<ActiveStroke> beginStroke(const BrushStrokeStyle& style, const StrokeTarget& target);
    const std::shared_ptr<ActiveStroke>& activeStroke() const { return activeStroke_; }
    void strokeFinished(const ActiveStroke& stroke) override;
    bool isFinishingStroke() const;
    Task<void> waitUntilStrokeFinished();
    /// True once no stroke is finishing; false when the time ran out or the wait was cancelled.
    Task<bool> waitUntilStrokeFinished(std::chrono::milliseconds timeout);
    bool strokeEndMayWaitForDisplay() const override { return strokeEndMayWaitForDisplay_; }
    void setStrokeEndMayWaitForDisplay(bool v) { strokeEndMayWaitForDisplay_ = v; }

    // ---------------------------------------------------------------- display probes and waits
    ObserverToken addDisplayProbe(std::function<bool()> probe);
    void removeDisplayProbe(const ObserverToken& token);
    bool isDisplayCatchingUp() const override;
    /// Returns when the display has caught up, the time ran out or the wait was cancelled.
    Task<void> waitUntilDisplayCaughtUp(std::chrono::milliseconds timeout) override;

    // What the stroke engine asks of its document (StrokeHost).
    const DocumentState& strokeDocumentState() const override { return state_; }
    bool isActiveStroke(const ActiveStroke& stroke) const override { return activeStroke_.get() == &stroke; }
    void strokeDisplayChanged(TileCoordSet tiles) override;
    void strokeDisplayChanged(TileCoordSet tiles, const PixelRect& region) override;
    void strokeUsedColor(const RGBAColor& color) override;
    void strokeFailed(std::exception_ptr error) override;

    // ---------------------------------------------------------------- quick mask and previews
    Task<void> setQuickMaskActive(bool on);
    const std::unordered_map<LayerID, LayerPreview>& previews() const { return previews_; }
    const std::unordered_map<LayerID, LevelPreview>& levelPreviews() const { return levelPreviews_; }
    void setPreview(const std::optional<LayerPreview>& preview, const LayerID& layer);
    void setPreview(const std::optional<LayerPreview>& preview, std::optional<LevelPreview> level,
                    const LayerID& layer);

    // ---------------------------------------------------------------- display
    DisplaySnapshot makeDisplaySnapshot() const;
    /// The layer the display treats as the one being worked on.
    std::optional<LayerID> focusLayer() const;
    int displayLevel() const { return displayLevel_; }
    /// Stores the level clamped into 0 … 4; observers hear of a change of an in-range value.
    void setDisplayLevel(int level);
    ObserverToken addDisplayLevelObserver(std::function<void(int)> handler);
    void removeDisplayLevelObserver(const ObserverToken& token);
    /// "QVBelowCache" (default true), read once per process.
    static bool belowCacheEnabled();

private:
    enum class WaiterKind : std::uint8_t { transaction, replay };
    struct WaitSlot;
    struct Waiter {
        std::uint64_t id = 0;
        WaiterKind kind = WaiterKind::transaction;
        std::shared_ptr<WaitSlot> slot;
        std::function<void()> replay;
    };
    struct AcquireAwaiter;

    DocumentSession(DocumentState state, std::shared_ptr<const FeatureRegistry> registry,
                    std::shared_ptr<JobCenter> jobs, std::shared_ptr<const SessionSettings> settings,
                    std::string displayName, HistoryMemoryPool* pool);

    Task<bool> acquire();
    void release();
    void insertWaiter(Waiter waiter);
    void dropWaiter(std::uint64_t id);
    bool isNestedCall() const;
    static void reportReentrantHistoryCall(const char* operation);
    Task<void> historyMove(int which, std::int64_t index);

    void commit(DocumentState state, const std::string& title, const std::optional<std::string>& symbol,
                HistoryKind kind, std::shared_ptr<const RecordedCommand> command,
                std::shared_ptr<const ActionStep> strokeStep, const std::unordered_set<LayerID>& previewsToClear);
    void pushToHistory(DocumentState state, HistoryEntry entry);
    void adopt(DocumentState state, const DocumentState& old, const std::unordered_set<LayerID>& clearing);
    void applyToModel(DocumentState state, const DocumentState* old);
    void syncHistoryModel();
    void emit(const SessionEvent& event);
    void setBlockingJobs(int count);
    std::optional<HistoryMemorySettings> memorySettings() const;
    static Task<void> runJobTask(std::weak_ptr<DocumentSession> session, std::shared_ptr<JobCenter> centre,
                                 std::shared_ptr<JobHandle> handle,
                                 LocalizedString title, JobKind kind, DocumentState snapshot, JobReporter reporter,
                                 ErasedWork work, ErasedCommit commit,
                                 std::shared_ptr<const RecordedCommand> recording);
    static Task<void> performTransaction(std::shared_ptr<DocumentSession> self, LocalizedString title,
                                         std::optional<std::string> symbol, HistoryKind kind,
                                         std::shared_ptr<const RecordedCommand> recording, Body body);

    DocumentID id_;
    std::string displayName_;
    DocumentState state_;
    std::shared_ptr<const FeatureRegistry> registry_;
    std::shared_ptr<JobCenter> jobs_;
    std::shared_ptr<const SessionSettings> settings_;
    std::shared_ptr<OffscreenRenderer> renderer_;
    std::shared_ptr<HistoryStack> history_;
    HistoryMemoryPool* pool_ = nullptr;
    std::unordered_map<LayerID, LayerPreview> previews_;
    std::unordered_map<LayerID, LevelPreview> levelPreviews_;
    std::shared_ptr<CompositeBelowCache> belowCache_;
    std::shared_ptr<LayerEffectCache> effectCache_;
    std::shared_ptr<TilePyramidCache> pyramidCache_;
    std::optional<LayerID> focusOverride_;
    std::shared_ptr<ActiveStroke> activeStroke_;
    bool busy_ = false;
    std::vector<Waiter> waiters_;
    std::uint64_t lastWaiterID_ = 0;
    std::optional<std::uint64_t> holderToken_;
    int blockingJobs_ = 0;
    std::int64_t stateRevision_ = 0;
    std::shared_ptr<const RecordedCommand> nextRecording_;
    int displayLevel_ = 0;
    bool strokeEndMayWaitForDisplay_ = false;
    std::vector<std::coroutine_handle<>> strokeFinishWaiters_;
    std::map<QUuid, EventHandler> observers_;
    std::map<QUuid, StateHandler> stateObservers_;
    std::map<QUuid, std::function<void()>> historyObservers_;
    std::map<QUuid, std::function<bool()>> displayProbes_;
    std::map<QUuid, std::function<void(int)>> displayLevelObservers_;
    // The history list and index last told to history observers.
    std::vector<HistoryEntry> toldEntries_;
    std::size_t toldIndex_ = 0;
};

template <class T>
std::shared_ptr<JobHandle> DocumentSession::runJob(LocalizedString title, JobKind kind,
                                                   std::function<Task<T>(DocumentState, JobReporter)> work,
                                                   std::function<Task<void>(T, DocumentState&, EditContext&)> commit)
{
    struct Erased {
        static Task<std::shared_ptr<void>> runWork(std::function<Task<T>(DocumentState, JobReporter)> work,
                                                   DocumentState state, JobReporter reporter)
        {
            T value = co_await work(std::move(state), std::move(reporter));
            co_return std::static_pointer_cast<void>(std::make_shared<T>(std::move(value)));
        }
        static Task<void> runCommit(std::function<Task<void>(T, DocumentState&, EditContext&)> commit,
                                    std::shared_ptr<void> result, DocumentState& state, EditContext& context)
        {
            co_await commit(std::move(*std::static_pointer_cast<T>(result)), state, context);
        }
    };
    ErasedWork erasedWork = [work](DocumentState state, JobReporter reporter) {
        return Erased::runWork(work, std::move(state), std::move(reporter));
    };
    ErasedCommit erasedCommit = [commit](std::shared_ptr<void> result, DocumentState& state, EditContext& context) {
        return Erased::runCommit(commit, std::move(result), state, context);
    };
    return runErasedJob(std::move(title), kind, std::move(erasedWork), std::move(erasedCommit));
}

} // namespace tavrin::core
