#pragma once
// The state behind every effect dialog, adjustments and filters alike: the
// record the effect's editor edits, a live preview that follows it, the
// problem that keeps the effect from running, and the two ways the dialog
// ends - confirmed (one history entry, one recorded step when a command
// identifier is given) or cancelled (the document as it was).
//
// - Parameter pump: a change of the record is pushed to the preview session
//   at once when nothing waits, later ones at most once per 15 ms and never
//   while a render runs, always the newest record; an equal record changes
//   nothing.
// - Document watch: the active layer, edit target and selection bounds, and
//   the active layer's visibility, locks, kind, mask and pixel and mask
//   revisions are read under observation tracking; the first change of any
//   of them posts one queued call (holding the model weakly, with the
//   generation of that watch) that starts a new run and watches again.
//   Bursts collapse into that one restart.
// - The model holds its document weakly and its preview session strongly;
//   the pump and the watch hold it weakly. Releasing it calls neither
//   `cancel` nor `onFinish`, but the dialog's entry in the register of open
//   dialogs goes with it, so a dialog dropped unfinished never blocks the
//   effect commands of its document for good.
//
// Thread safety: main thread only. The bound functions run on render threads.
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/PreviewSession.h"
#include "Core/History/DocumentModel.h"
#include "Core/Support/Observation.h"
#include "Features/Effects/Dialog/EffectOperation/EffectOperation.h"
#include "Features/Effects/Dialog/EffectOperation/EffectProblem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace tavrin::effects {

/// The documents that have an effect dialog (or the layer style window) open,
/// with what is open; main thread only.
namespace EffectDialogTracker {
std::unordered_map<core::DocumentID, std::string, core::IdentifierHash>& open();
} // namespace EffectDialogTracker

class EffectDialogModelBase : public std::enable_shared_from_this<EffectDialogModelBase> {
public:
    struct Outcome {
        enum class Kind : std::uint8_t { applied, cancelled };
        Kind kind = Kind::cancelled;
        /// The job applying the effect (applied only).
        std::shared_ptr<core::JobHandle> job;
    };

    virtual ~EffectDialogModelBase();
    EffectDialogModelBase(const EffectDialogModelBase&) = delete;
    EffectDialogModelBase& operator=(const EffectDialogModelBase&) = delete;

    const core::LocalizedString& title() const { return title_; }
    const std::string& effectID() const { return effectID_; }
    bool isFilter() const { return isFilter_; }

    bool isPreviewEnabled() const { return isPreviewEnabled_.get(); }
    /// Every assignment reaches the current session.
    void setPreviewEnabled(bool enabled);
    const std::optional<EffectProblem>& problem() const { return problem_.get(); }
    bool isFinished() const { return isFinished_.get(); }
    const std::shared_ptr<core::PreviewSession>& session() const { return session_.get(); }
    bool isMaskTarget() const { return isMaskTarget_.get(); }
    /// A session exists and renders.
    bool isRendering() const;
    /// The message of a failed render; none otherwise.
    std::optional<std::string> previewFailure() const;

    const core::Observable<bool>& isPreviewEnabledProperty() const { return isPreviewEnabled_; }
    const core::Observable<std::optional<EffectProblem>>& problemProperty() const { return problem_; }
    const core::Observable<bool>& isFinishedProperty() const { return isFinished_; }
    const core::Observable<bool>& isMaskTargetProperty() const { return isMaskTarget_; }
    /// The phase of the current session (idle without one).
    const core::Observable<core::PreviewSession::Phase>& phaseProperty() const { return phase_; }

    /// Starts a new preview run, replacing the current one.
    void startSession();
    /// Applies the effect and finishes; the applying job, or none when the
    /// document cannot take it (the problem shows) or the dialog finished.
    std::shared_ptr<core::JobHandle> confirm();
    /// Finishes without applying.
    void cancel();
    /// The record back to the defaults.
    virtual void reset() = 0;
    /// Rasterizes the active content layer ("Rasterize Layer"), then starts a
    /// new run; a failure becomes the problem.
    static core::Task<void> rasterize(std::weak_ptr<EffectDialogModelBase> model);
    /// Runs `body` with the live preview off and switches it on again after,
    /// unless it was off or the dialog finished meanwhile.
    static core::Task<std::optional<core::RGBAColor>> withPreviewSuspended(
        std::weak_ptr<EffectDialogModelBase> model, std::function<core::Task<std::optional<core::RGBAColor>>()> body);

    /// The command identifier a confirmed run is recorded under.
    std::optional<std::string> recordedCommandID;
    /// Called once, on the main thread, when the dialog finishes.
    std::function<void(const Outcome&)> onFinish;

    std::int64_t observationGeneration() const { return observationGeneration_; }
    /// Runs started (sessions made) and records pushed so far.
    std::int64_t runsStarted() const { return runsStarted_; }
    std::int64_t pushes() const { return pushes_; }

    /// The register entry this dialog holds; removed with the model when it
    /// is still there.
    void holdTrackerEntry(const core::DocumentID& document) { trackerEntry_ = document; }
    void releaseTrackerEntry();

protected:
    struct Effect {
        std::string id;
        core::LocalizedString title;
        bool isFilter = false;
    };
    EffectDialogModelBase(const std::shared_ptr<core::DocumentSession>& document, Effect effect);
    /// The two calls construction ends with (the model is shared by then).
    void begin();
    void parametersChanged();

    struct BoundPair {
        core::EditContext::MarginFunction margin;
        core::EditContext::ImageOperation apply;
    };
    virtual BoundPair bindCurrent() const = 0;
    virtual std::optional<core::RecordedCommand> recordCurrent(const std::string& commandID) const = 0;

private:
    void pushToSession();
    void finish(Outcome outcome);
    void observeDocument();
    void documentChanged(std::int64_t generation);
    void pumpPass(std::uint64_t epoch);
    void stopPump();
    void setSession(std::shared_ptr<core::PreviewSession> session);

    std::string effectID_;
    core::LocalizedString title_;
    bool isFilter_ = false;
    core::Observable<bool> isPreviewEnabled_{true};
    core::Observable<std::optional<EffectProblem>> problem_;
    core::Observable<bool> isFinished_{false};
    core::Observable<std::shared_ptr<core::PreviewSession>> session_;
    core::Observable<bool> isMaskTarget_{false};
    core::Observable<core::PreviewSession::Phase> phase_{core::PreviewSession::Phase::idle()};
    std::weak_ptr<core::DocumentSession> document_;
    // The observable projection of the document that the watch reads.
    std::shared_ptr<core::DocumentModel> documentModel_;
    bool pumpRunning_ = false;
    std::uint64_t pumpEpoch_ = 0;
    bool dirty_ = false;
    std::int64_t observationGeneration_ = 0;
    std::int64_t runsStarted_ = 0;
    std::int64_t pushes_ = 0;
    std::optional<core::DocumentID> trackerEntry_;
};

/// The dialog model of one effect over its parameter record P.
template <class P>
class EffectDialogModel final : public EffectDialogModelBase {
    struct Private {};

public:
    /// A live model: its first run (or problem) is set and its watch runs.
    /// `document` may be null (the problem is then noDocument).
    static std::shared_ptr<EffectDialogModel> make(const std::shared_ptr<core::DocumentSession>& document,
                                                   EffectOperation<P> operation, P initial, P defaults)
    {
        auto model = std::make_shared<EffectDialogModel>(Private{}, document, std::move(operation),
                                                         std::move(initial), std::move(defaults));
        model->begin();
        return model;
    }

    EffectDialogModel(Private, const std::shared_ptr<core::DocumentSession>& document, EffectOperation<P> operation,
                      P initial, P defaults)
        : EffectDialogModelBase(document, Effect{operation.id, operation.title, operation.isFilter}),
          operation_(std::move(operation)), defaults_(std::move(defaults)), parameters_(std::move(initial))
    {
    }

    const EffectOperation<P>& operation() const { return operation_; }
    const P& defaults() const { return defaults_; }
    const P& parameters() const { return parameters_.get(); }
    const core::Observable<P>& parametersProperty() const { return parameters_; }
    /// A different record reaches the preview through the pump; an equal one
    /// changes nothing.
    void setParameters(P parameters)
    {
        if (parameters_.set(std::move(parameters))) parametersChanged();
    }
    void reset() override { setParameters(defaults_); }

private:
    BoundPair bindCurrent() const override
    {
        auto pair = operation_.bound(parameters_.peek());
        return {std::move(pair.margin), std::move(pair.apply)};
    }
    std::optional<core::RecordedCommand> recordCurrent(const std::string& commandID) const override
    {
        return operation_.recording(parameters_.peek(), commandID);
    }

    EffectOperation<P> operation_;
    P defaults_;
    core::Observable<P> parameters_;
};

} // namespace tavrin::effects
