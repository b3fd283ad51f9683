// The run log of automatic layer names, driven by real player runs.
#include "Core/Actions/ActionPlayer.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/AutomaticLayerNameRunLog.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Support/CoreErrors.h"

#include "Core/Actions/FakePlaybackTarget.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace tavrin::core;
using tavrin::core::testing::FakePlaybackTarget;
using namespace std::chrono_literals;

namespace {

using Outcome = ActionStepReport::Outcome;
using RunLog = AutomaticLayerNameRunLog;

OpaqueContent runLogLevelsParameters() { return OpaqueContent("effects.levels", 1, "{}"); }

/// Puts a new layer above the active one (or on top) and makes it active.
void runLogAddLayer(DocumentState& state, const LayerNode& node)
{
    const LayerTreePosition at = state.activeLayerID ? LayerTreePosition::above(*state.activeLayerID)
                                                     : LayerTreePosition::top();
    state.insert(node, node.kind.hasColorPixels() ? LayerPixels::emptyColor() : LayerPixels{}, at);
    state.setActiveLayer(node.id);
}

/// A Levels adjustment layer, named as the editor names it (not as Photoshop would).
Task<void> runLogNewLevels(ActionStepContext& context)
{
    runLogAddLayer(context.state,
                        LayerNode(LayerID::make(), "Tonwert", LayerKind::adjustment(runLogLevelsParameters())));
    co_return;
}

/// Renames the target layer to the parameters' text.
Task<void> runLogRename(ActionStepContext& context)
{
    const LayerID id = context.layer();
    const std::string name = context.parameters->payload;
    context.state.update(id, [&](LayerNode& node) { node.name = name; });
    co_return;
}

/// Copies the target layer above it, named "<source> Kopie" as the editor would.
Task<void> runLogDuplicate(ActionStepContext& context)
{
    const LayerID source = context.layer();
    const LayerNode* node = DocumentState::find(source, context.state.layers);
    LayerNode copy(LayerID::make(), node->name + " (dup)", node->kind);
    context.state.insert(copy, LayerPixels::emptyColor(), LayerTreePosition::above(source));
    context.state.setActiveLayer(copy.id);
    co_return;
}

Task<void> runLogFail(ActionStepContext&)
{
    throw EditError::unsupported("no");
    co_return;
}

/// Remembers what a replay and a runLogBystander coroutine see of the log while the replay waits.
struct RunLogSightings {
    bool bystanderSawLog = true;
    bool replaySawLogAfterWait = false;
};
RunLogSightings* runLogSightings = nullptr;

Task<void> runLogBystander()
{
    runLogSightings->bystanderSawLog = RunLog::current().has_value();
    co_return;
}

Task<void> runLogWaitingReplay(ActionStepContext&)
{
    // Started from the event loop while the replay is suspended, not by the replay.
    QTimer::singleShot(0, [] { startOnMain(runLogBystander()); });
    co_await QCoro::sleepFor(5ms);
    runLogSightings->replaySawLogAfterWait = RunLog::current().has_value();
}

CommandDescriptor runLogCommand(const std::string& id, std::function<Task<void>(ActionStepContext&)> replay)
{
    return CommandDescriptor(id, LocalizedString("Core", id, id), std::nullopt, std::nullopt, {}, {}, {},
                             std::move(replay));
}

ActionStepEntry runLogEntry(ActionStep step) { return {ActionStepEntryID::make(), std::move(step), true, false}; }

ActionStepEntry runLogLevelsStep()
{
    return runLogEntry(ActionStep::command(RecordedCommand("test.newLevels", runLogLevelsParameters(), RecordedTarget())));
}

ActionStepEntry runLogRenameStep(RecordedTarget layer, const std::string& to)
{
    return runLogEntry(
        ActionStep::command(RecordedCommand("test.rename", OpaqueContent("test.rename", 1, to), std::move(layer))));
}

ActionStepEntry runLogDuplicateStep(RecordedTarget target)
{
    return runLogEntry(ActionStep::command(RecordedCommand("layers.duplicate", std::nullopt, std::move(target))));
}

ActionStepEntry runLogSelectStep(const std::string& name) { return runLogEntry(ActionStep::selectLayer(RecordedTarget::layerNamed(name))); }

ActionStepEntry runLogCommandStep(const std::string& id)
{
    return runLogEntry(ActionStep::command(RecordedCommand(id, std::nullopt, RecordedTarget())));
}

struct RunLogHarness {
    FeatureRegistry registry;
    ColorState colors;
    std::shared_ptr<FakePlaybackTarget> target;
    std::map<std::string, std::shared_ptr<const RecordedAction>> library;

    explicit RunLogHarness(std::vector<std::string> layerNames = {"Background"})
    {
        DocumentState state(CanvasInfo{PixelSize{16, 16}, ColorProfile::sRGB(), 72}, {}, {});
        for (const std::string& name : layerNames)
            runLogAddLayer(state, LayerNode(LayerID::make(), name, LayerKind::pixel()));
        target = std::make_shared<FakePlaybackTarget>(std::move(state));
        registry.registerCommand(runLogCommand("test.newLevels", runLogNewLevels));
        registry.registerCommand(runLogCommand("test.rename", runLogRename));
        registry.registerCommand(runLogCommand("layers.duplicate", runLogDuplicate));
        registry.registerCommand(runLogCommand("test.fail", runLogFail));
        registry.registerCommand(runLogCommand("test.wait", runLogWaitingReplay));
    }

    ActionRunReport play(std::vector<ActionStepEntry> steps)
    {
        RecordedAction action(RecordedActionID::make(), "Run", std::move(steps));
        ActionPlayOptions options;
        options.resolveAction = [this](const std::string& name, const std::optional<std::string>&) {
            const auto it = library.find(name);
            return it == library.end() ? nullptr : it->second;
        };
        return runSync(ActionPlayer::play(action, target, {&registry, &colors, nullptr, {}}, std::move(options)));
    }

    /// The name of the active layer after the run.
    std::string activeName() const
    {
        const auto& state = target->state;
        return DocumentState::find(*state.activeLayerID, state.layers)->name;
    }
};

std::string runLogDanglingText(const std::string& name)
{
    return CoreStrings::s("action.danglingReference",
                          "This step’s reference points at nothing: %@ Either an earlier, skipped step never created "
                          "the target, or it was never here.",
                          {EditError::layerNamedNotFound(name).message()});
}

} // namespace

TEST(AutomaticLayerNameRunLog, PlayedLevelsLayersAnswerToTheirAutomaticNames)
{
    struct Case {
        const char* asked;
        bool found;
    };
    for (const Case& c : {Case{"Levels 2", true}, Case{"Tonwertkorrektur 2", true}, Case{"Levels 1", true},
                          Case{"Levels 3", false}, Case{"Levels 0", false}, Case{"Group 1", false},
                          Case{"Gruppe 1", false}}) {
        RunLogHarness h;
        const auto report = h.play({runLogLevelsStep(), runLogLevelsStep(), runLogSelectStep(c.asked)});
        ASSERT_EQ(report.steps.size(), 3u) << c.asked;
        if (c.found) {
            EXPECT_EQ(report.steps[2].outcome.kind(), Outcome::Kind::performed) << c.asked;
            // Levels 1 is the first created layer, the others the second.
            const auto& layers = h.target->state.layers;
            const LayerID expected = std::string(c.asked) == "Levels 1" ? layers[1].id : layers[2].id;
            EXPECT_EQ(*h.target->state.activeLayerID, expected) << c.asked;
        } else {
            EXPECT_EQ(report.steps[2].outcome.kind(), Outcome::Kind::skipped) << c.asked;
            EXPECT_EQ(report.steps[2].outcome.text(), runLogDanglingText(c.asked)) << c.asked;
        }
    }
}

TEST(AutomaticLayerNameRunLog, AnyDoubtOnTheWayMakesTheNameFail)
{
    struct Case {
        const char* what;
        std::vector<std::string> layersBefore;
        std::vector<ActionStepEntry> steps;
    };
    const std::vector<Case> cases{
        {"the first was renamed", {"Background"}, {runLogLevelsStep(), runLogLevelsStep(), runLogRenameStep(RecordedTarget::layerFromTop(1), "Mine")}},
        {"a step did not run before them", {"Background"}, {runLogCommandStep("test.fail"), runLogLevelsStep(), runLogLevelsStep()}},
        {"a Levels layer was there before", {"Background", "Levels 1"}, {runLogLevelsStep(), runLogLevelsStep()}},
    };
    for (const Case& c : cases) {
        RunLogHarness h(c.layersBefore);
        std::vector<ActionStepEntry> steps = c.steps;
        steps.push_back(runLogSelectStep("Levels 2"));
        const auto report = h.play(steps);
        EXPECT_EQ(report.steps.back().outcome.kind(), Outcome::Kind::skipped) << c.what;
        EXPECT_EQ(report.steps.back().outcome.text(), runLogDanglingText("Levels 2")) << c.what;
    }
    // Without the doubt the same steps find it.
    RunLogHarness control;
    const auto report = control.play({runLogLevelsStep(), runLogLevelsStep(), runLogSelectStep("Levels 2")});
    EXPECT_EQ(report.steps.back().outcome.kind(), Outcome::Kind::performed);
}

TEST(AutomaticLayerNameRunLog, ANestedActionOfAnotherSegmentGetsNoAnswer)
{
    RunLogHarness h;
    h.library["Pick"] = std::make_shared<RecordedAction>(RecordedActionID::make(), "Pick",
                                                         std::vector<ActionStepEntry>{runLogSelectStep("Levels 2")});
    const auto report = h.play({runLogLevelsStep(), runLogLevelsStep(), runLogEntry(ActionStep::playAction("Pick"))});
    ASSERT_EQ(report.steps.size(), 3u);
    EXPECT_EQ(report.steps[2].outcome.kind(), Outcome::Kind::skipped);
    EXPECT_EQ(report.steps[2].outcome.text(), runLogDanglingText("Levels 2"));
}

TEST(AutomaticLayerNameRunLog, NumberedCopiesCountBackToTheFirstSource)
{
    struct Case {
        const char* what;
        RecordedTarget secondSource;
        std::vector<ActionStepEntry> between;
        bool found;
    };
    const std::vector<Case> cases{
        {"both copy the original", RecordedTarget::layerNamed("Layer 3"), {}, true},
        {"the second copies the first copy", RecordedTarget::activeLayer(), {}, true},
        {"the first copy was renamed before it was copied", RecordedTarget::activeLayer(),
         {runLogRenameStep(RecordedTarget::layerNamed("Layer 3 (dup)"), "Other")}, false},
    };
    for (const Case& c : cases) {
        RunLogHarness h({"Background", "Layer 3"});
        std::vector<ActionStepEntry> steps{runLogDuplicateStep(RecordedTarget::layerNamed("Layer 3"))};
        steps.insert(steps.end(), c.between.begin(), c.between.end());
        steps.push_back(runLogDuplicateStep(c.secondSource));
        steps.push_back(runLogSelectStep("Background"));
        steps.push_back(runLogSelectStep("Layer 3 copy 2"));
        const auto report = h.play(steps);
        const auto& last = report.steps.back();
        if (c.found) {
            ASSERT_EQ(last.outcome.kind(), Outcome::Kind::performed) << c.what;
            const auto nodes = h.target->state.allNodes();
            // Bottom to top: Background, Layer 3, the second copy, the first copy
            // (when both copy the original), or Background, Layer 3, first, second.
            const LayerID second = c.secondSource.kind() == RecordedTarget::Kind::layerNamed ? nodes[2].id
                                                                                              : nodes[3].id;
            EXPECT_EQ(*h.target->state.activeLayerID, second) << c.what;
        } else {
            EXPECT_EQ(last.outcome.kind(), Outcome::Kind::skipped) << c.what;
        }
    }
}

TEST(AutomaticLayerNameRunLog, WhileAReplayWaitsAnotherCoroutineSeesNoLog)
{
    RunLogSightings seen;
    runLogSightings = &seen;
    RunLogHarness h;
    const auto report = h.play({runLogLevelsStep(), runLogCommandStep("test.wait")});
    runLogSightings = nullptr;
    EXPECT_EQ(report.steps.back().outcome.kind(), Outcome::Kind::performed);
    EXPECT_FALSE(seen.bystanderSawLog);
    EXPECT_TRUE(seen.replaySawLogAfterWait);
    EXPECT_FALSE(RunLog::current().has_value());
}

TEST(AutomaticLayerNameRunLog, NamingFollowsTheStepsParameters)
{
    const LayerNode levels(LayerID::make(), "L", LayerKind::adjustment(runLogLevelsParameters()));
    struct Case {
        std::optional<OpaqueContent> parameters;
        const LayerNode* created;
        std::optional<std::string> adjustmentType;
        RunLog::Naming expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, nullptr, std::nullopt, RunLog::Naming::automatic},
        {OpaqueContent("layers.copyName", 1, "{}"), nullptr, std::nullopt, RunLog::Naming::named},
        {OpaqueContent("layers.newFillSolid", 1, "{}"), nullptr, std::nullopt, RunLog::Naming::unknown},
        {OpaqueContent("layers.newFillSolid", 1, R"({"name":"  "})"), nullptr, std::nullopt,
         RunLog::Naming::automatic},
        {OpaqueContent("layers.newFillSolid", 1, R"({"name":"Sky"})"), nullptr, std::nullopt, RunLog::Naming::named},
        {OpaqueContent("layers.newFillGradient", 1, "not json"), nullptr, std::nullopt, RunLog::Naming::unknown},
        {runLogLevelsParameters(), &levels, std::nullopt, RunLog::Naming::automatic},
        {OpaqueContent("layers.viaCopy", 1, "{}"), nullptr, std::nullopt, RunLog::Naming::unknown},
        {runLogLevelsParameters(), nullptr, std::string("effects.levels"), RunLog::Naming::automatic},
        {runLogLevelsParameters(), nullptr, std::string("effects.curves"), RunLog::Naming::unknown},
        {OpaqueContent("core.namedContent", 1, "broken"), nullptr, std::nullopt, RunLog::Naming::unknown},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(RunLog::naming(cases[i].parameters, cases[i].created, cases[i].adjustmentType), cases[i].expected)
            << i;
}

TEST(AutomaticLayerNameRunLog, AStepThatCreatesNothingOnlyWidensWhatWasSeen)
{
    DocumentState state(CanvasInfo{PixelSize{4, 4}, ColorProfile::sRGB(), 72}, {}, {});
    runLogAddLayer(state, LayerNode(LayerID::make(), "Background", LayerKind::pixel()));
    RunLog log;
    log.recordStep(state, state, nullptr);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(log.seen.size(), 1u);
    EXPECT_TRUE(RunLog::isBackgroundLayer(state.layers.front().id, state));
}
