#include "Features/Effects/Dialog/EffectDialogs/EffectDialogs.h"

#include "Core/Jobs/Jobs.h"
#include "Core/Support/Task.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <QWidget>

namespace tavrin::effects::EffectDialogs {

namespace {

// The view request the document window turns into the panel's widget.
constexpr std::string_view builtViewID = "core.sheet";

// Waits for the apply job and reports its failure while the context lives.
core::Task<void> reportFailure(std::shared_ptr<core::JobHandle> job, std::weak_ptr<core::CommandContext> context,
                               core::LocalizedString title, bool isFilter)
{
    std::exception_ptr failure;
    try {
        co_await job->waitUntilFinished();
    } catch (const core::CancellationError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    const auto c = context.lock();
    if (!c) co_return;
    const std::string problem = EffectProblem::from(failure).message(isFilter);
    const core::LocalizedString text = EffectsStrings::r(
        "effects.error.applyFailed", title.resolved() + " could not be applied. " + problem);
    c->showHUD(text);
    c->announce(text.resolved());
}

// The context itself, shared, when the window keeps it that way (its editor
// context is the same object); none otherwise, and then nothing is reported.
std::weak_ptr<core::CommandContext> sharedContext(core::CommandContext& context)
{
    auto* panel = dynamic_cast<core::PanelContext*>(&context);
    if (!panel) return {};
    auto shared = std::dynamic_pointer_cast<core::CommandContext>(panel->editorContext());
    if (shared.get() != &context) return {};
    return shared;
}

} // namespace

namespace detail {

std::shared_ptr<core::DocumentSession> documentOf(core::CommandContext& context)
{
    auto* session = dynamic_cast<core::DocumentSession*>(context.document());
    return session ? session->shared_from_this() : nullptr;
}

bool isOpen(const core::DocumentID& document) { return EffectDialogTracker::open().contains(document); }

void show(core::CommandContext& context, Presentation presentation, const std::optional<std::string>& commandID)
{
    const auto model = presentation.model;
    const core::DocumentID documentID = presentation.document->id();
    model->recordedCommandID = commandID;

    std::shared_ptr<core::EditorContext> base;
    if (auto* panel = dynamic_cast<core::PanelContext*>(&context)) base = panel->editorContext();
    if (!base) base = std::make_shared<DocumentEditorContext>(presentation.document);
    auto editorContext = std::make_shared<DialogEditorContext>(std::move(base), model);

    auto box = std::make_shared<std::shared_ptr<core::PanelWindowHandle>>();
    // The entry is the dialog's: written before the panel shows, and it goes
    // with the model should the model be dropped unfinished.
    EffectDialogTracker::open()[documentID] = model->effectID();
    model->holdTrackerEntry(documentID);

    const std::weak_ptr<EffectDialogModelBase> weakModel = model;
    const std::weak_ptr<core::CommandContext> weakContext = sharedContext(context);
    const core::LocalizedString title = model->title();
    const bool isFilter = model->isFilter();
    model->onFinish = [weakModel, box, weakContext, title, isFilter,
                       onApplied = std::move(presentation.onApplied)](const EffectDialogModelBase::Outcome& outcome) {
        if (const auto m = weakModel.lock()) m->releaseTrackerEntry();
        if (outcome.kind == EffectDialogModelBase::Outcome::Kind::applied && outcome.job) {
            if (onApplied) onApplied();
            core::startOnMain(reportFailure(outcome.job, weakContext, title, isFilter));
        }
        if (*box) (*box)->close();
    };

    // The view is made when the window asks for it and owns the model from
    // then on; until then the request holds it.
    std::function<QWidget*()> builder = [model, editor = std::move(presentation.editor), editorContext] {
        QWidget* editorWidget = editor ? editor(editorContext) : nullptr;
        return static_cast<QWidget*>(new EffectDialogView(model, editorWidget));
    };
    core::ViewRequest request(std::string(builtViewID), std::move(builder));
    *box = context.presentPanel(std::string(panelID), title, request);
}

std::shared_ptr<core::DocumentSession> checkedDocument(core::CommandContext& context, bool isFilter)
{
    auto document = documentOf(context);
    if (!document) throw EffectCommandError(EffectProblem::noDocument(), isFilter);
    if (auto problem = EffectProblem::check(document->state())) throw EffectCommandError(*problem, isFilter);
    if (!document->state().activeLayerID) throw EffectCommandError(EffectProblem::noLayer(), isFilter);
    return document;
}

} // namespace detail

namespace {

core::Task<bool> effectJobWork(core::DocumentState, core::JobReporter) { co_return true; }

core::Task<void> effectJobCommit(core::LayerID layer, core::EditContext::MarginFunction margin,
                                 core::EditContext::ImageOperation apply, core::DocumentState& state,
                                 core::EditContext& edit)
{
    co_await edit.applyImageOperation(std::move(layer), state, std::move(margin), std::move(apply));
}

} // namespace

core::Task<void> run(std::shared_ptr<core::DocumentSession> document, core::LocalizedString title, bool isFilter,
                     core::EditContext::MarginFunction margin, core::EditContext::ImageOperation apply)
{
    const core::DocumentState state = document->state();
    if (auto problem = EffectProblem::check(state)) throw EffectCommandError(*problem, isFilter);
    if (!state.activeLayerID) throw EffectCommandError(EffectProblem::noLayer(), isFilter);
    const core::LayerID layer = *state.activeLayerID;
    std::function<core::Task<bool>(core::DocumentState, core::JobReporter)> work = effectJobWork;
    std::function<core::Task<void>(bool, core::DocumentState&, core::EditContext&)> commit =
        [layer, margin = std::move(margin), apply = std::move(apply)](bool, core::DocumentState& working,
                                                                      core::EditContext& edit) {
            return effectJobCommit(layer, margin, apply, working, edit);
        };
    auto job = document->runJob<bool>(std::move(title), core::JobKind::blocking, std::move(work), std::move(commit));
    try {
        co_await job->waitUntilFinished();
    } catch (const core::CancellationError&) {
        co_return;
    }
}

bool canRun(core::CommandContext& context)
{
    const auto document = detail::documentOf(context);
    if (!document || !document->state().activeLayerID) return false;
    if (document->isBlockedByJob()) return false;
    return !detail::isOpen(document->id());
}

} // namespace tavrin::effects::EffectDialogs
