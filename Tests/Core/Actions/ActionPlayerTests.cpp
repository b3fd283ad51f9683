#include "Core/Actions/ActionPlayer.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/PreviousStateActionCommands.h"
#include "Core/Actions/RecordedStroke.h"
#include "Core/Extensibility/BrushStyle.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"

#include "Core/Actions/FakePlaybackTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavrin::core;
using tavrin::core::testing::FakePlaybackTarget;

namespace {

using Outcome = ActionStepReport::Outcome;

/// Adds a guide at the position its parameters hold, so the final value
/// shows which steps ran and in which order.
Task<void> addGuide(ActionStepContext& context)
{
    const double position = std::stod(context.parameters->payload);
    context.state.guides.push_back(Guide(QUuid::createUuid(), GuideAxis::horizontal, position));
    co_return;
}

Task<void> fail(ActionStepContext&)
{
    throw EditError::unsupported("boom");
    co_return;
}

Task<void> loseLayer(ActionStepContext&)
{
    throw EditError::layerNotFound();
    co_return;
}

Task<void> noteAndFail(ActionStepContext& context)
{
    context.note("half done");
    context.state.guides.clear();
    throw EditError::unsupported("late");
    co_return;
}

Task<void> leaveNote(ActionStepContext& context)
{
    context.note("looked fine");
    co_return;
}

Task<void> fade(ActionStepContext& context) { co_await PreviousStateActionCommands::fade(context); }
Task<void> stepBack(ActionStepContext& context)
{
    PreviousStateActionCommands::stepBack(context);
    co_return;
}

CommandDescriptor command(const std::string& id, std::function<Task<void>(ActionStepContext&)> replay)
{
    return CommandDescriptor(id, LocalizedString("Core", id, id), std::nullopt, std::nullopt, {}, {}, {},
                             std::move(replay));
}

ActionStepEntry guideStep(double position)
{
    RecordedCommand recorded("test.guide", OpaqueContent("test.guide", 1, std::to_string(position)),
                             RecordedTarget::document());
    return {ActionStepEntryID::make(), ActionStep::command(recorded), true, false};
}

ActionStepEntry commandStep(const std::string& id)
{
    return {ActionStepEntryID::make(), ActionStep::command(RecordedCommand(id, std::nullopt, RecordedTarget())), true, false};
}

std::vector<double> guidePositions(const DocumentState& state)
{
    std::vector<double> out;
    for (const Guide& g : state.guides) out.push_back(g.position);
    return out;
}

struct Harness {
    FeatureRegistry registry;
    ColorState colors;
    std::shared_ptr<FakePlaybackTarget> target = std::make_shared<FakePlaybackTarget>(
        DocumentState(CanvasInfo{PixelSize{64, 64}, ColorProfile::sRGB(), 72}, {}, {}));

    Harness()
    {
        registry.registerCommand(command("test.guide", addGuide));
        registry.registerCommand(command("test.fail", fail));
        registry.registerCommand(command("test.loseLayer", loseLayer));
        registry.registerCommand(command("test.noteAndFail", noteAndFail));
        registry.registerCommand(command("test.note", leaveNote));
        registry.registerCommand(command(std::string(PreviousStateActionCommands::fadeID), fade));
        registry.registerCommand(command(std::string(PreviousStateActionCommands::stepBackID), stepBack));
        registry.registerCommand(CommandDescriptor("test.menuOnly", LocalizedString("Core", "menu", "Menu Only")));
    }

    ActionPlayServices services() { return {&registry, &colors, nullptr, {}}; }

    ActionRunReport play(std::vector<ActionStepEntry> steps, ActionPlayOptions options = {})
    {
        RecordedAction action(RecordedActionID::make(), "X", std::move(steps));
        return runSync(ActionPlayer::play(action, target, services(), std::move(options)));
    }
};

std::vector<Outcome::Kind> kinds(const ActionRunReport& report)
{
    std::vector<Outcome::Kind> out;
    for (const auto& step : report.steps) out.push_back(step.outcome.kind());
    return out;
}

ActionPlayOptions withPolicy(ActionFailurePolicy policy)
{
    ActionPlayOptions options;
    options.policy = policy;
    return options;
}

} // namespace

TEST(ActionPlayer, UnderSkipAFailedStepIsReportedAndTheRestCommitsAsOneEntry)
{
    for (ActionFailurePolicy policy : {ActionFailurePolicy::skip, ActionFailurePolicy::halt}) {
        Harness h;
        const auto report = h.play({guideStep(1), commandStep("test.fail"), guideStep(3)}, withPolicy(policy));
        EXPECT_EQ(kinds(report), (std::vector{Outcome::Kind::performed, Outcome::Kind::failed,
                                              Outcome::Kind::performed}));
        EXPECT_EQ(report.steps[1].outcome.text(), EditError::unsupported("boom").message());
        EXPECT_FALSE(report.wasAborted);
        EXPECT_FALSE(report.isComplete());
        ASSERT_EQ(h.target->history->entries().size(), 2u);
        EXPECT_EQ(h.target->history->entries()[1].title, "Play action \u201cX\u201d");
        EXPECT_EQ(guidePositions(h.target->state), (std::vector<double>{1, 3}));
        EXPECT_EQ(h.target->progress, (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
    }
}

TEST(ActionPlayer, UnderAbortAFailureLeavesTheDocumentUnchanged)
{
    Harness h;
    const auto report = h.play({guideStep(1), commandStep("test.fail"), guideStep(3)},
                               withPolicy(ActionFailurePolicy::abort));
    EXPECT_EQ(kinds(report), (std::vector{Outcome::Kind::performed}));
    EXPECT_TRUE(report.wasAborted);
    EXPECT_EQ(h.target->history->entries().size(), 1u);
    EXPECT_TRUE(h.target->state.guides.empty());
}

TEST(ActionPlayer, HaltHandlerDecisions)
{
    struct Case {
        ActionHaltDecision decision;
        std::vector<Outcome::Kind> outcomes;
        bool aborted;
    };
    const Case cases[] = {
        {ActionHaltDecision::continueRun, {Outcome::Kind::performed, Outcome::Kind::failed, Outcome::Kind::performed}, false},
        {ActionHaltDecision::skipStep, {Outcome::Kind::performed, Outcome::Kind::failed, Outcome::Kind::performed}, false},
        {ActionHaltDecision::abort, {Outcome::Kind::performed}, true},
    };
    for (const Case& c : cases) {
        Harness h;
        std::vector<ActionStepReport> asked;
        ActionPlayOptions options = withPolicy(ActionFailurePolicy::halt);
        options.onHalt = [&asked, decision = c.decision](ActionStepReport report) -> Task<ActionHaltDecision> {
            asked.push_back(report);
            co_return decision;
        };
        const auto report = h.play({guideStep(1), commandStep("test.fail"), guideStep(3)}, options);
        EXPECT_EQ(kinds(report), c.outcomes);
        EXPECT_EQ(report.wasAborted, c.aborted);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].number, 2);
        EXPECT_EQ(h.target->history->entries().size(), c.aborted ? 1u : 2u);
    }
}

TEST(ActionPlayer, BreakpointsWithoutAHandlerAddWarnings)
{
    Harness h;
    auto paused = guideStep(2);
    paused.pausesForDialog = true;
    paused.note = "Check the colours";
    auto pausedWithoutNote = guideStep(3);
    pausedWithoutNote.pausesForDialog = true;
    pausedWithoutNote.note = "";
    auto disabled = guideStep(4);
    disabled.pausesForDialog = true;
    disabled.isEnabled = false;
    const auto report = h.play({guideStep(1), paused, pausedWithoutNote, disabled});
    EXPECT_EQ(report.warnings, (std::vector<std::string>{"Step 2: breakpoint ignored \u2013 this run has no dialog.",
                                                         "Step 2 says: Check the colours",
                                                         "Step 3: breakpoint ignored \u2013 this run has no dialog."}));
    EXPECT_EQ(kinds(report), (std::vector{Outcome::Kind::performed, Outcome::Kind::performed,
                                          Outcome::Kind::performed, Outcome::Kind::disabled}));
    EXPECT_EQ(guidePositions(h.target->state), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(report.isComplete());
}

TEST(ActionPlayer, BreakpointHandlerDecisions)
{
    for (ActionHaltDecision decision :
         {ActionHaltDecision::continueRun, ActionHaltDecision::skipStep, ActionHaltDecision::abort}) {
        Harness h;
        auto paused = guideStep(2);
        paused.pausesForDialog = true;
        paused.note = "Why";
        auto disabled = guideStep(9);
        disabled.pausesForDialog = true;
        disabled.isEnabled = false;
        std::vector<ActionBreakpoint> asked;
        ActionPlayOptions options;
        options.onBreakpoint = [&asked, decision](ActionBreakpoint question) -> Task<ActionHaltDecision> {
            asked.push_back(question);
            co_return decision;
        };
        const auto report = h.play({guideStep(1), paused, disabled, guideStep(3)}, options);
        ASSERT_EQ(asked.size(), 1u) << "a disabled entry is never asked";
        EXPECT_EQ(asked[0], (ActionBreakpoint{2, "test.guide", "Why"}));
        EXPECT_TRUE(report.warnings.empty());
        switch (decision) {
        case ActionHaltDecision::continueRun:
            EXPECT_EQ(guidePositions(h.target->state), (std::vector<double>{1, 2, 3}));
            break;
        case ActionHaltDecision::skipStep:
            EXPECT_EQ(report.steps[1].outcome, Outcome::skipped("skipped at the breakpoint"));
            EXPECT_EQ(guidePositions(h.target->state), (std::vector<double>{1, 3}));
            break;
        case ActionHaltDecision::abort:
            EXPECT_TRUE(report.wasAborted);
            EXPECT_EQ(report.steps.size(), 1u);
            EXPECT_TRUE(h.target->state.guides.empty());
            break;
        }
    }
}

TEST(ActionPlayer, OutcomesOfOtherSteps)
{
    Harness h;
    const auto report = h.play({
        commandStep("test.loseLayer"),
        commandStep("test.unknown"),
        commandStep("test.menuOnly"),
        {ActionStepEntryID::make(), ActionStep::notRecordable("Warp"), true, false},
        commandStep("test.note"),
        commandStep("test.noteAndFail"),
        {ActionStepEntryID::make(), ActionStep::playAction("Missing", "Set"), true, false},
        guideStep(5),
    });
    ASSERT_EQ(report.steps.size(), 8u);
    EXPECT_EQ(report.steps[0].outcome.kind(), Outcome::Kind::skipped);
    EXPECT_NE(report.steps[0].outcome.text().find("This step\u2019s reference points at nothing: "), std::string::npos);
    EXPECT_EQ(report.steps[1].outcome, Outcome::failed(EditError::unsupported(
                                           "command \u201ctest.unknown\u201d (package missing?)").message()));
    EXPECT_EQ(report.steps[1].label, "test.unknown");
    EXPECT_EQ(report.steps[2].outcome,
              Outcome::failed(EditError::unsupported("\u201cMenu Only\u201d cannot be played back").message()));
    EXPECT_EQ(report.steps[3].outcome, Outcome::skipped("Warp"));
    EXPECT_EQ(report.steps[4].outcome, Outcome::performedWithNote("looked fine"));
    // A replay that throws loses its note and its changes.
    EXPECT_EQ(report.steps[5].outcome.kind(), Outcome::Kind::failed);
    EXPECT_EQ(report.steps[6].outcome.kind(), Outcome::Kind::skipped);
    EXPECT_EQ(report.steps[7].outcome, Outcome::performed());
    EXPECT_EQ(guidePositions(h.target->state), (std::vector<double>{5}));
}

TEST(ActionPlayer, ALeadingNewDocumentOpensASecondDocument)
{
    RecordedNewDocument recorded;
    recorded.size = PixelSize{32, 16};
    recorded.dpi = 72;
    recorded.fill = RecordedNewDocument::Fill::backgroundColor;
    const ActionStepEntry newDocument{ActionStepEntryID::make(), ActionStep::newDocument(recorded), true, false};
    auto disabledFirst = guideStep(7);
    disabledFirst.isEnabled = false;

    for (bool mayOpen : {true, false}) {
        Harness h;
        h.colors.setBackground({0, 0, 1, 1});
        std::shared_ptr<FakePlaybackTarget> opened;
        std::optional<RGBAColor> openedBackground;
        ActionPlayServices services = h.services();
        services.openDocument = [&](CanvasInfo canvas, std::optional<RGBAColor> background,
                                    std::optional<std::string>) -> Task<std::shared_ptr<ActionPlaybackTarget>> {
            openedBackground = background;
            opened = std::make_shared<FakePlaybackTarget>(DocumentState(canvas, {}, {}));
            co_return opened;
        };
        ActionPlayOptions options;
        options.maysOpenDocuments = mayOpen;
        RecordedAction action(RecordedActionID::make(), "X", {disabledFirst, newDocument, guideStep(1), newDocument});
        const auto report = runSync(ActionPlayer::play(action, h.target, services, options));
        const std::string notFirst = "A new document can only be created as the first step of an action \u2013 here "
                                     "the action would continue in the wrong image. The step is skipped.";
        if (mayOpen) {
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(opened->state.canvas.size, (PixelSize{32, 16}));
            EXPECT_EQ(openedBackground, (RGBAColor{0, 0, 1, 1}));
            EXPECT_EQ(report.warnings,
                      (std::vector<std::string>{"Step 2 created a new document \u2013 the action continues in it, the "
                                                "document you started from stays untouched."}));
            EXPECT_EQ(report.steps[1].outcome, Outcome::performed());
            EXPECT_EQ(guidePositions(opened->state), (std::vector<double>{1}));
            EXPECT_EQ(opened->history->entries().size(), 2u);
            EXPECT_EQ(h.target->history->entries().size(), 1u);
            EXPECT_TRUE(h.target->state.guides.empty());
        } else {
            EXPECT_EQ(opened, nullptr);
            EXPECT_EQ(report.steps[1].outcome, Outcome::skipped(notFirst));
            EXPECT_EQ(guidePositions(h.target->state), (std::vector<double>{1}));
        }
        EXPECT_EQ(report.steps[3].outcome, Outcome::skipped(notFirst));
    }
}

TEST(ActionPlayer, AFailingOpenerEndsTheRunWithoutAJob)
{
    Harness h;
    RecordedNewDocument recorded;
    recorded.size = PixelSize{32, 16};
    recorded.dpi = 72;
    ActionPlayServices services = h.services();
    services.openDocument = [](CanvasInfo, std::optional<RGBAColor>,
                               std::optional<std::string>) -> Task<std::shared_ptr<ActionPlaybackTarget>> {
        throw EditError::outOfMemory();
        co_return nullptr;
    };
    ActionPlayOptions options;
    options.maysOpenDocuments = true;
    RecordedAction action(RecordedActionID::make(), "X",
                          {{ActionStepEntryID::make(), ActionStep::newDocument(recorded), true, false}, guideStep(1)});
    const auto report = runSync(ActionPlayer::play(action, h.target, services, options));
    EXPECT_TRUE(report.wasAborted);
    ASSERT_EQ(report.steps.size(), 1u);
    EXPECT_EQ(report.steps[0].outcome, Outcome::failed(EditError::outOfMemory().message()));
    EXPECT_EQ(h.target->lastJob, nullptr);
}

TEST(ActionPlayer, CancelledJobsReportAborted)
{
    {
        // Cancelled before the commit ever started: still aborted, not complete.
        Harness h;
        h.target->cancelBeforeCommit = true;
        const auto report = h.play({guideStep(1), guideStep(2)});
        EXPECT_TRUE(report.wasAborted);
        EXPECT_FALSE(report.isComplete());
        EXPECT_TRUE(report.steps.empty());
        EXPECT_EQ(h.target->history->entries().size(), 1u);
    }
    {
        // Cancelled while the run plays: the next entry notices it.
        Harness h;
        h.target->cancelAfterReports = 2;
        const auto report = h.play({guideStep(1), guideStep(2), guideStep(3)});
        EXPECT_TRUE(report.wasAborted);
        EXPECT_EQ(report.steps.size(), 2u);
        EXPECT_TRUE(h.target->state.guides.empty());
        EXPECT_EQ(h.target->history->entries().size(), 1u);
    }
}

TEST(ActionPlayer, PreviousStateDepth)
{
    const auto back = commandStep(std::string(PreviousStateActionCommands::stepBackID));
    const auto fadeStep = commandStep(std::string(PreviousStateActionCommands::fadeID));
    const auto holdpoint = commandStep("core.addHoldpoint");
    auto disabled = guideStep(1);
    disabled.isEnabled = false;
    struct Case {
        std::vector<ActionStepEntry> entries;
        int depth;
    };
    const Case cases[] = {
        {{guideStep(1), guideStep(2)}, 0},
        {{guideStep(1), fadeStep}, 1},
        {{guideStep(1), back, back}, 2},
        {{back, holdpoint, disabled, back, back, back, back}, 3},
        {{back, guideStep(1), back}, 1},
        {{back, back, fadeStep, back}, 2},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ActionPlayer::previousStateDepth(cases[i].entries), cases[i].depth) << "case " << i;
}

TEST(ActionPlayer, TwoStepBacksRestoreTheStatesBeforeTheFillThenBeforeTheStroke)
{
    Harness h;
    const auto back = commandStep(std::string(PreviousStateActionCommands::stepBackID));
    // "Stroke" and "fill" here are two steps that each leave their mark.
    auto report = h.play({guideStep(10), guideStep(20), back});
    EXPECT_EQ(guidePositions(h.target->state), (std::vector<double>{10}));

    Harness twice;
    report = twice.play({guideStep(10), guideStep(20), back, back});
    EXPECT_TRUE(report.isComplete());
    EXPECT_TRUE(twice.target->state.guides.empty());

    // A third step back has nothing left to go back to.
    Harness thrice;
    report = thrice.play({guideStep(10), guideStep(20), back, back, back});
    EXPECT_EQ(report.steps[4].outcome.kind(), Outcome::Kind::skipped);
    EXPECT_TRUE(thrice.target->state.guides.empty());
}

TEST(ActionPlayer, FailurePolicyNames)
{
    for (ActionFailurePolicy policy : {ActionFailurePolicy::halt, ActionFailurePolicy::skip, ActionFailurePolicy::abort})
        EXPECT_EQ(actionFailurePolicyFromRawValue(rawValue(policy)), policy);
    EXPECT_EQ(actionFailurePolicyFromRawValue("Skip"), std::nullopt);
}

namespace {

ActionStepEntry strokeStep(RecordedTarget target, PixelSize recordedOn, bool clipped = false)
{
    RecordedStroke stroke(BrushStyleRef(), std::move(target), 7, StrokeCoordinateSpace::relativeToCanvas, recordedOn,
                          clipped, {});
    return {ActionStepEntryID::make(), ActionStep::stroke(std::move(stroke)), true, false};
}

} // namespace

TEST(ActionPlayer, StrokesWarnAboutAnotherCanvasAndPaintThroughTheStrokeEngine)
{
    struct Restore {
        ~Restore() { ActionPlayer::strokePainter() = nullptr; }
    } restore;
    std::vector<StrokeTarget> painted;
    ActionPlayer::strokePainter() = [&](const RecordedStroke& stroke, const BrushStrokeStyle&,
                                        const StrokeTarget& target, DocumentState& state, EditContext&) {
        painted.push_back(target);
        state.guides.push_back(Guide(QUuid::createUuid(), GuideAxis::vertical, double(stroke.seed)));
    };
    const LayerNode layer(LayerID::make(), "Paint", LayerKind::pixel());
    Harness h;
    h.target = std::make_shared<FakePlaybackTarget>(
        DocumentState(CanvasInfo{PixelSize{500, 250}, ColorProfile::sRGB(), 72}, {layer}, {}, std::nullopt, layer.id));
    const auto report = h.play({strokeStep(RecordedTarget::activeLayer(), {1000, 500}, true),
                                strokeStep(RecordedTarget::layerNamed("Gone"), {500, 250})},
                               withPolicy(ActionFailurePolicy::abort));
    EXPECT_EQ(report.warnings,
              (std::vector<std::string>{
                  "Step 1: stroke recorded at 1000 \u00d7 500, here 500 \u00d7 250 \u2013 track and width were scaled "
                  "by 0.5.",
                  "Step 1: recorded inside a selection, here there is none \u2013 the stroke covers the whole layer."}));
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], StrokeTarget::layerPixels(layer.id));
    // A stroke whose layer is gone is skipped as a dangling reference, whatever the policy.
    EXPECT_FALSE(report.wasAborted);
    EXPECT_EQ(kinds(report), (std::vector{Outcome::Kind::performed, Outcome::Kind::skipped}));
    EXPECT_EQ(guidePositions(h.target->state), (std::vector<double>{7}));
}
