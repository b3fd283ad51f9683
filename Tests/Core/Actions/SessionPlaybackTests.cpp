// Playing and recording actions on a real document session.
#include "Core/Actions/ActionPlayer.h"
#include "Core/Actions/ActionRecorder.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Model/DocumentViewState.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Model/ColorState.h"

namespace tavrin::core::tests {
namespace {

Task<void> addGuide(ActionStepContext& context)
{
    context.state.guides.push_back(
        Guide(QUuid::createUuid(), GuideAxis::horizontal, std::stod(context.parameters->payload)));
    co_return;
}

Task<void> fail(ActionStepContext&)
{
    throw EditError::unsupported("boom");
    co_return;
}

ActionStepEntry step(const std::string& id, std::optional<std::string> payload = std::nullopt)
{
    std::optional<OpaqueContent> parameters;
    if (payload) parameters = OpaqueContent(id, 1, *payload);
    return {ActionStepEntryID::make(), ActionStep::command(RecordedCommand(id, parameters, RecordedTarget::document())),
            true, false};
}

std::shared_ptr<FeatureRegistry> registry()
{
    auto r = std::make_shared<FeatureRegistry>();
    r->registerCommand(CommandDescriptor("test.guide", LocalizedString("Core", "g", "Guide"), std::nullopt,
                                         std::nullopt, {}, {}, {}, addGuide));
    r->registerCommand(CommandDescriptor("test.fail", LocalizedString("Core", "f", "Fail"), std::nullopt, std::nullopt,
                                         {}, {}, {}, fail));
    return r;
}

TEST(SessionPlayback, ThreeStepsWithAFailureBecomeOneEntryOrNothing)
{
    for (ActionFailurePolicy policy : {ActionFailurePolicy::skip, ActionFailurePolicy::abort}) {
        auto reg = registry();
        ColorState colors;
        auto session = makeSession(document({64, 64}, {pixelLayer()}), reg);
        ActionPlayOptions options;
        options.policy = policy;
        RecordedAction action(RecordedActionID::make(), "X", {step("test.guide", "1"), step("test.fail"),
                                                              step("test.guide", "3")});
        const auto report = runSync(ActionPlayer::play(action, ActionPlayer::target(session),
                                                       ActionPlayServices{reg.get(), &colors, nullptr, {}}, options));
        if (policy == ActionFailurePolicy::skip) {
            ASSERT_EQ(session->history().entries().size(), 2u);
            EXPECT_EQ(session->history().entries()[1].title, "Play action \u201cX\u201d");
            ASSERT_EQ(session->state().guides.size(), 2u);
            EXPECT_EQ(session->state().guides[1].position, 3);
            EXPECT_EQ(report.steps.size(), 3u);
            EXPECT_FALSE(report.wasAborted);
        } else {
            EXPECT_EQ(session->history().entries().size(), 1u);
            EXPECT_TRUE(session->state().guides.empty());
            EXPECT_EQ(report.steps.size(), 1u);
            EXPECT_TRUE(report.wasAborted);
        }
        EXPECT_FALSE(session->isBlockedByJob());
    }
}

TEST(SessionPlayback, ACancelledPlaybackJobReportsAborted)
{
    auto reg = registry();
    ColorState colors;
    auto session = makeSession(document({64, 64}, {pixelLayer()}), reg);
    ActionPlayOptions options;
    // The breakpoint handler cancels the job through the session's job centre.
    options.onBreakpoint = [session](ActionBreakpoint) -> Task<ActionHaltDecision> {
        for (const auto& job : session->jobs()->activeJobs()) session->jobs()->cancel(job.id);
        co_return ActionHaltDecision::continueRun;
    };
    auto paused = step("test.guide", "2");
    paused.pausesForDialog = true;
    RecordedAction action(RecordedActionID::make(), "X", {step("test.guide", "1"), paused, step("test.guide", "3")});
    const auto report = runSync(ActionPlayer::play(action, ActionPlayer::target(session),
                                                   ActionPlayServices{reg.get(), &colors, nullptr, {}}, options));
    EXPECT_TRUE(report.wasAborted);
    EXPECT_EQ(session->history().entries().size(), 1u);
    EXPECT_TRUE(session->state().guides.empty());
}

TEST(ActionRecording, TheSessionHandsTheRecorderWhatTheSessionCommits)
{
    auto a = pixelLayer("A");
    auto b = pixelLayer("B");
    auto session = makeSession(document({64, 64}, {a, b}));
    auto recorder = std::make_shared<ActionRecorder>();
    session->actionRecorder = recorder;
    recorder->start();

    auto command = std::make_shared<const RecordedCommand>("test.guide", std::nullopt, RecordedTarget::document());
    DocumentSession::Body nothing = [](DocumentState&, EditContext&) -> Task<void> { co_return; };
    ASSERT_EQ(runCatching(session->perform(LocalizedString("Core", "x", "Guide"), std::nullopt, HistoryKind::edit, 0,
                                           command, nothing)),
              nullptr);
    ASSERT_EQ(runCatching(session->perform(LocalizedString("Core", "y", "Warp"), std::nullopt, HistoryKind::edit,
                                           nothing)),
              nullptr);
    session->setViewState(DocumentViewState(a.id, std::nullopt));
    ASSERT_EQ(runCatching(session->undo()), nullptr);

    const auto action = recorder->stop("Recorded");
    ASSERT_TRUE(action);
    ASSERT_EQ(action->steps.size(), 3u);
    EXPECT_EQ(action->steps[0].step, ActionStep::command(*command));
    EXPECT_EQ(action->steps[1].step, ActionStep::notRecordable("Warp"));
    EXPECT_EQ(action->steps[2].step, ActionStep::selectLayer(RecordedTarget::layerNamed("A")));
    EXPECT_EQ(recorder->notRecordableCount(), 1);
}

} // namespace
} // namespace tavrin::core::tests
