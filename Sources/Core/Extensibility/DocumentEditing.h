#pragma once
// The one interface through which everything outside the core reaches an open
// document: tools, commands, panels, inspectors, effect dialogs, the action
// player and the feature packages. Callers never hold the document value to
// change it; they read it and change it only through these operations, which
// queue, apply, record and publish every change. The document session
// implements it; test doubles may too.
//
// Thread safety: main thread only. Edit bodies run on the main thread between
// their suspension points; only the work of a job runs elsewhere, on a copy.
#include "Core/Color/Color.h"
#include "Core/Extensibility/BrushStyle.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/DocumentViewState.h"
#include "Core/Model/HistoryKind.h"
#include "Core/Model/Layers.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::core {

class EditContext;
class InteractiveEdit;
class JobHandle;
class JobReporter;
class OffscreenRenderer;
struct ImportedDocument;
struct RecordedCommand;
enum class JobKind : std::uint8_t;

class DocumentEditing {
public:
    /// An edit body: the working copy of the document value and the edit's context.
    using Body = std::function<Task<void>(DocumentState& state, EditContext& context)>;
    using HoldpointBody = std::function<void(DocumentState& state)>;
    /// The work of a job, off the main thread, on a copy of the value; its
    /// result travels type-erased to the commit.
    using ErasedWork = std::function<Task<std::shared_ptr<void>>(DocumentState state, JobReporter reporter)>;
    using ErasedCommit =
        std::function<Task<void>(std::shared_ptr<void> result, DocumentState& state, EditContext& context)>;

    virtual ~DocumentEditing() = default;

    // ---------------------------------------------------------------- reading
    virtual const DocumentID& id() const = 0;
    virtual const std::string& displayName() const = 0;
    /// The current document value.
    virtual const DocumentState& state() const = 0;
    virtual const std::shared_ptr<OffscreenRenderer>& renderer() const = 0;
    /// The active layer, or none.
    virtual std::optional<LayerID> activeLayerID() const = 0;
    /// Whether edits of the active layer go to its pixels or its mask.
    virtual LayerEditTarget activeEditTarget() const = 0;
    /// The bounds of the selection, or none without one.
    virtual std::optional<PixelRect> selectionBounds() const = 0;
    /// True while a transaction or a brush stroke holds the document.
    virtual bool isTransactionActive() const = 0;

    // ---------------------------------------------------------------- changing
    /// Runs `body` as one transaction committed as one history step; `reserve`
    /// is the bytes the edit expects to allocate; `recording` the command an
    /// action recording stores for the step.
    virtual Task<void> perform(LocalizedString title, std::optional<std::string> symbol, HistoryKind kind,
                               std::int64_t reserve, std::shared_ptr<const RecordedCommand> recording,
                               Body body) = 0;
    /// A live edit that updates the display without history steps until committed.
    virtual std::shared_ptr<InteractiveEdit> beginInteractive(const LocalizedString& title,
                                                              std::optional<std::string> symbol) = 0;
    /// Runs `work` off the main thread and `commit` with its result as one step.
    virtual std::shared_ptr<JobHandle> runErasedJob(LocalizedString title, JobKind kind, ErasedWork work,
                                                    ErasedCommit commit) = 0;
    virtual Task<void> undo() = 0;
    virtual Task<void> redo() = 0;
    virtual Task<void> jumpToHistory(std::int64_t index) = 0;
    /// The colour under a document point averaged over a square of `size`
    /// pixels; none outside the canvas.
    virtual Task<std::optional<RGBAColor>> sample(PointF at, SampleSource source, std::int64_t size) = 0;
    /// Inserts the layers of an imported document as one step.
    virtual Task<void> insert(ImportedDocument document, LayerTreePosition at, PlacementMode placement) = 0;
    /// True once everything queued before the call has finished.
    virtual Task<bool> waitUntilIdle() = 0;
    /// Applies view choices without a history step.
    virtual void setViewState(const DocumentViewState& view) = 0;
    /// Changes the holdpoints outside the undo history.
    virtual Task<void> updateHoldpoints(std::shared_ptr<const RecordedCommand> recording, HoldpointBody body) = 0;
};

} // namespace tavrin::core
