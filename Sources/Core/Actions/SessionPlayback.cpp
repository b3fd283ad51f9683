// Playing actions on open documents: the playback target of a document
// session, and the run with the services of a window's command context.
#include "Core/Actions/ActionPlayer.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Jobs/Jobs.h"

namespace tavrin::core {

namespace {

class SessionPlaybackTarget final : public ActionPlaybackTarget {
public:
    explicit SessionPlaybackTarget(std::shared_ptr<DocumentSession> session) : session_(std::move(session)) {}

    std::shared_ptr<JobHandle> runPlaybackJob(const LocalizedString& title, Commit commit) override
    {
        // The work only starts the progress; the run itself is the commit,
        // which gets the reporter through the work's result.
        std::function<Task<JobReporter>(DocumentState, JobReporter)> work = [](DocumentState, JobReporter reporter) {
            return startProgress(std::move(reporter));
        };
        std::function<Task<void>(JobReporter, DocumentState&, EditContext&)> run =
            [commit](JobReporter reporter, DocumentState& state, EditContext& edit) {
                return runCommit(commit, std::move(reporter), state, edit);
            };
        return session_->runJob<JobReporter>(title, JobKind::blocking, std::move(work), std::move(run));
    }

    OffscreenRenderer* renderer() override { return session_->renderer().get(); }

private:
    static Task<JobReporter> startProgress(JobReporter reporter)
    {
        reporter(0.0);
        co_return reporter;
    }
    static Task<void> runCommit(Commit commit, JobReporter reporter, DocumentState& state, EditContext& edit)
    {
        co_await commit(reporter, state, edit);
    }

    std::shared_ptr<DocumentSession> session_;
};

Task<std::shared_ptr<ActionPlaybackTarget>> openDocument(DocumentOpening* documents, CanvasInfo canvas,
                                                         std::optional<RGBAColor> background,
                                                         std::optional<std::string> name)
{
    std::shared_ptr<DocumentSession> session =
        co_await documents->newDocument(std::move(canvas), background, std::move(name));
    if (!session) throw EditError::unsupported("session");
    co_return ActionPlayer::target(std::move(session));
}

} // namespace

std::shared_ptr<ActionPlaybackTarget> ActionPlayer::target(std::shared_ptr<DocumentSession> session)
{
    return std::make_shared<SessionPlaybackTarget>(std::move(session));
}

Task<ActionRunReport> ActionPlayer::play(RecordedAction action, std::shared_ptr<DocumentSession> session,
                                         CommandContext& context, ActionPlayOptions options)
{
    ActionPlayServices services;
    services.registry = &context.registry();
    services.colors = &context.colors();
    services.settings = &context.settings();
    DocumentOpening* documents = &context.documents();
    services.openDocument = [documents](CanvasInfo canvas, std::optional<RGBAColor> background,
                                        std::optional<std::string> name) {
        return openDocument(documents, std::move(canvas), background, std::move(name));
    };
    co_return co_await play(std::move(action), target(std::move(session)), std::move(services), std::move(options));
}

} // namespace tavrin::core
