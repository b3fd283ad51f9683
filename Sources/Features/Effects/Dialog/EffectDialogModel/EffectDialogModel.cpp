#include "Features/Effects/Dialog/EffectDialogModel/EffectDialogModel.h"

#include "Core/Editing/DocumentModelBinding.h"
#include "Core/Editing/EditContext.h"
#include "Core/Support/MainThread.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace tavrin::effects {

namespace EffectDialogTracker {
std::unordered_map<core::DocumentID, std::string, core::IdentifierHash>& open()
{
    static std::unordered_map<core::DocumentID, std::string, core::IdentifierHash> documents;
    return documents;
}
} // namespace EffectDialogTracker

namespace {

constexpr std::chrono::milliseconds pumpInterval(15);

core::Task<void> rasterizeLayerBody(core::LayerID layer, core::DocumentState& state, core::EditContext& context)
{
    co_await context.rasterizeContentLayer(std::move(layer), state);
}

} // namespace

EffectDialogModelBase::EffectDialogModelBase(const std::shared_ptr<core::DocumentSession>& document, Effect effect)
    : effectID_(std::move(effect.id)), title_(std::move(effect.title)), isFilter_(effect.isFilter), document_(document)
{
    core::assertMainThread();
    if (document) documentModel_ = core::bindDocumentModel(document);
}

EffectDialogModelBase::~EffectDialogModelBase()
{
    releaseTrackerEntry();
    // The session goes with the model and cancels itself when still open.
}

void EffectDialogModelBase::releaseTrackerEntry()
{
    if (!trackerEntry_) return;
    EffectDialogTracker::open().erase(*trackerEntry_);
    trackerEntry_.reset();
}

void EffectDialogModelBase::begin()
{
    startSession();
    observeDocument();
}

bool EffectDialogModelBase::isRendering() const
{
    return session_.get() && phase_.get().kind() == core::PreviewSession::Phase::Kind::rendering;
}

std::optional<std::string> EffectDialogModelBase::previewFailure() const
{
    if (!session_.get() || phase_.get().kind() != core::PreviewSession::Phase::Kind::failed) return std::nullopt;
    return phase_.get().text();
}

void EffectDialogModelBase::setPreviewEnabled(bool enabled)
{
    isPreviewEnabled_.set(enabled);
    if (const auto& s = session_.peek()) s->setPreviewEnabled(enabled);
}

void EffectDialogModelBase::setSession(std::shared_ptr<core::PreviewSession> session)
{
    if (session) {
        const std::weak_ptr<EffectDialogModelBase> weak = weak_from_this();
        const std::weak_ptr<core::PreviewSession> weakSession = session;
        session->onPhaseChanged = [weak, weakSession] {
            const auto model = weak.lock();
            const auto s = weakSession.lock();
            if (model && s && model->session_.peek() == s) model->phase_.set(s->phase());
        };
    }
    const core::PreviewSession::Phase phase = session ? session->phase() : core::PreviewSession::Phase::idle();
    session_.set(std::move(session));
    phase_.set(phase);
}

void EffectDialogModelBase::startSession()
{
    if (const auto old = session_.peek()) {
        old->cancel();
        setSession(nullptr);
    }
    const auto document = document_.lock();
    if (!document) {
        problem_.set(EffectProblem::noDocument());
        return;
    }
    const core::DocumentState state = document->state();
    if (auto found = EffectProblem::check(state)) {
        problem_.set(std::move(found));
        return;
    }
    isMaskTarget_.set(state.activeEditTarget == core::LayerEditTarget::mask);
    BoundPair pair = bindCurrent();
    std::shared_ptr<core::PreviewSession> session;
    try {
        session = core::PreviewSession::make(document, title_, std::move(pair.margin), std::move(pair.apply));
    } catch (...) {
        problem_.set(EffectProblem::from(std::current_exception()));
        return;
    }
    ++runsStarted_;
    session->setPreviewEnabled(isPreviewEnabled_.peek());
    setSession(std::move(session));
    problem_.set(std::nullopt);
}

// ------------------------------------------------------------ the pump

void EffectDialogModelBase::parametersChanged()
{
    dirty_ = true;
    if (pumpRunning_) return;
    pumpRunning_ = true;
    const std::uint64_t epoch = ++pumpEpoch_;
    const std::weak_ptr<EffectDialogModelBase> weak = weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, epoch] {
            if (const auto model = weak.lock()) model->pumpPass(epoch);
        },
        Qt::QueuedConnection);
}

void EffectDialogModelBase::pumpPass(std::uint64_t epoch)
{
    if (epoch != pumpEpoch_ || !pumpRunning_) return;
    if (!dirty_ || isFinished_.peek()) {
        pumpRunning_ = false;
        return;
    }
    const auto& s = session_.peek();
    if (!s || s->phase().kind() != core::PreviewSession::Phase::Kind::rendering) {
        dirty_ = false;
        pushToSession();
    }
    const std::weak_ptr<EffectDialogModelBase> weak = weak_from_this();
    QTimer::singleShot(pumpInterval, Qt::PreciseTimer, QCoreApplication::instance(), [weak, epoch] {
        if (const auto model = weak.lock()) model->pumpPass(epoch);
    });
}

void EffectDialogModelBase::stopPump()
{
    pumpRunning_ = false;
    ++pumpEpoch_;
}

void EffectDialogModelBase::pushToSession()
{
    BoundPair pair = bindCurrent();
    ++pushes_;
    if (const auto& s = session_.peek()) s->update(std::move(pair.margin), std::move(pair.apply));
}

// ------------------------------------------------------------ ending

std::shared_ptr<core::JobHandle> EffectDialogModelBase::confirm()
{
    if (isFinished_.peek()) return nullptr;
    const auto document = document_.lock();
    if (!document) return nullptr;
    if (auto found = EffectProblem::check(document->state())) {
        problem_.set(std::move(found));
        return nullptr;
    }
    if (problem_.peek() || !session_.peek()) startSession();
    if (problem_.peek() || !session_.peek()) return nullptr;
    // Whatever the handler does with its owners, the model lives until this
    // call returns.
    const auto keep = shared_from_this();
    stopPump();
    dirty_ = false;
    pushToSession();
    if (recordedCommandID) {
        const auto recording = recordCurrent(*recordedCommandID);
        document->recordNextCommit(recording ? std::make_shared<const core::RecordedCommand>(*recording) : nullptr);
    }
    auto job = session_.peek()->apply();
    finish(Outcome{Outcome::Kind::applied, job});
    return job;
}

void EffectDialogModelBase::cancel()
{
    if (isFinished_.peek()) return;
    const auto keep = shared_from_this();
    stopPump();
    if (const auto s = session_.peek()) s->cancel();
    finish(Outcome{Outcome::Kind::cancelled, nullptr});
}

void EffectDialogModelBase::finish(Outcome outcome)
{
    isFinished_.set(true);
    setSession(nullptr);
    if (onFinish) {
        auto handler = std::move(onFinish);
        onFinish = nullptr;
        handler(outcome);
    }
}

core::Task<void> EffectDialogModelBase::rasterize(std::weak_ptr<EffectDialogModelBase> weak)
{
    std::shared_ptr<core::DocumentSession> document;
    if (const auto model = weak.lock()) document = model->document_.lock();
    if (!document) co_return;
    const std::optional<core::LayerID> layer = document->state().activeLayerID;
    if (!layer) co_return;
    core::DocumentEditing::Body body = [id = *layer](core::DocumentState& state, core::EditContext& context) {
        return rasterizeLayerBody(id, state, context);
    };
    std::exception_ptr failure;
    try {
        co_await document->perform(EffectsStrings::r("effects.undo.rasterize", "Rasterize Layer"), std::nullopt,
                                   core::HistoryKind::edit, std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    const auto model = weak.lock();
    if (!model) co_return;
    if (failure) model->problem_.set(EffectProblem::from(failure));
    else model->startSession();
}

core::Task<std::optional<core::RGBAColor>> EffectDialogModelBase::withPreviewSuspended(
    std::weak_ptr<EffectDialogModelBase> weak, std::function<core::Task<std::optional<core::RGBAColor>>()> body)
{
    bool wasOn = false;
    if (const auto model = weak.lock()) {
        wasOn = model->isPreviewEnabled_.peek();
        if (wasOn) model->setPreviewEnabled(false);
    }
    std::optional<core::RGBAColor> result = co_await body();
    if (wasOn)
        if (const auto model = weak.lock(); model && !model->isFinished_.peek()) model->setPreviewEnabled(true);
    co_return result;
}

// ------------------------------------------------------------ the document watch

void EffectDialogModelBase::observeDocument()
{
    if (isFinished_.peek()) return;
    const auto document = document_.lock();
    if (!document || !documentModel_) return;
    const std::int64_t generation = ++observationGeneration_;
    const core::DocumentModel& model = *documentModel_;
    const std::weak_ptr<EffectDialogModelBase> weak = weak_from_this();
    core::withObservationTracking(
        [&model] {
            const std::optional<core::LayerID> active = model.activeLayerID();
            (void)model.activeEditTarget();
            (void)model.selectionBounds();
            if (!active) return;
            const auto layer = model.layer(*active);
            if (!layer) return;
            (void)layer->isVisible();
            (void)layer->locks();
            (void)layer->kind();
            (void)layer->mask();
            (void)layer->pixelRevision();
            (void)layer->maskRevision();
        },
        [weak, generation] {
            // Only posts: the document may be in the middle of taking over a
            // new value, and the restart must see all of it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, generation] {
                    if (const auto m = weak.lock()) m->documentChanged(generation);
                },
                Qt::QueuedConnection);
        });
}

void EffectDialogModelBase::documentChanged(std::int64_t generation)
{
    if (generation != observationGeneration_ || isFinished_.peek()) return;
    startSession();
    observeDocument();
}

} // namespace tavrin::effects
