// The quick mask command: its check mark, one history entry per switch, the
// busy refusal during a stroke that leaves no step behind, and its replay.
#include "App/CommandTestSupport.h"
#include "App/Commands/QuickMaskCommands.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::tests::TestCommandContext;

namespace {

class IdleStroke : public core::ActiveStroke {
public:
    std::optional<core::LayerID> layerID() const override { return std::nullopt; }
    core::TileCoordSet touched() const override { return {}; }
    bool isFinishing() const override { return false; }
    std::shared_ptr<const core::StrokeOverlay> overlay() const override { return nullptr; }
};

core::Task<void> renameFirstLayer(core::DocumentState& state, core::EditContext&)
{
    state.layers[0].name = "Renamed";
    co_return;
}

struct QuickMask : ::testing::Test {
    void SetUp() override
    {
        app::QuickMaskCommands::registerIn(registry);
        session = core::tests::makeSession(core::tests::document({64, 64}, {core::tests::pixelLayer("Background")}));
        context = std::make_unique<TestCommandContext>(registry, session);
    }
    void TearDown() override { core::DocumentSession::strokeFactory = nullptr; }

    bool isChecked() { return registry.command("core.quickMask")->state(*context).isChecked; }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const core::HistoryEntry& entry : session->history().entries()) out.push_back(entry.title);
        return out;
    }

    core::FeatureRegistry registry;
    std::shared_ptr<core::DocumentSession> session;
    std::unique_ptr<TestCommandContext> context;
};

} // namespace

TEST_F(QuickMask, WithoutADocumentTheItemIsDisabledAndUnchecked)
{
    TestCommandContext empty(registry);
    EXPECT_FALSE(registry.isEnabled("core.quickMask", empty));
    EXPECT_FALSE(registry.command("core.quickMask")->state(empty).isChecked);
}

TEST_F(QuickMask, EachSwitchIsOneHistoryEntryCarryingItsStep)
{
    ASSERT_TRUE(registry.isEnabled("core.quickMask", *context));
    ASSERT_EQ(tests::runCommand(registry, "core.quickMask", *context), nullptr);
    EXPECT_TRUE(session->state().isQuickMaskActive);
    EXPECT_TRUE(isChecked());
    ASSERT_EQ(tests::runCommand(registry, "core.quickMask", *context), nullptr);
    EXPECT_FALSE(session->state().isQuickMaskActive);
    EXPECT_FALSE(isChecked());

    const auto& entries = session->history().entries();
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(entries[i].title, "Quick Mask Mode");
        ASSERT_NE(entries[i].command, nullptr);
        EXPECT_EQ(entries[i].command->commandID, "core.quickMask");
        EXPECT_FALSE(entries[i].command->parameters.has_value());
        EXPECT_EQ(entries[i].command->target, core::RecordedTarget::document());
    }
}

TEST_F(QuickMask, DuringAStrokeItIsBusyAndLeavesNoStepForTheNextCommit)
{
    core::DocumentSession::strokeFactory = [](core::StrokeStart) { return std::make_shared<IdleStroke>(); };
    auto stroke = session->beginStroke(core::BrushStrokeStyle{}, core::StrokeTarget::selection());
    const std::exception_ptr error = tests::runCommand(registry, "core.quickMask", *context);
    EXPECT_TRUE(core::tests::isEditError(error, core::EditError::Kind::busy));
    EXPECT_FALSE(session->state().isQuickMaskActive);
    EXPECT_EQ(session->history().entries().size(), 1u);
    EXPECT_EQ(session->nextRecording(), nullptr);
    session->strokeFinished(*stroke);

    // The next, unrelated edit must not be recorded as a quick mask switch.
    core::runSync(session->perform(core::CoreStrings::r("t.rename", "Rename Layer"), std::nullopt,
                                   core::HistoryKind::edit, renameFirstLayer));
    ASSERT_EQ(session->history().entries().size(), 2u);
    EXPECT_EQ(session->history().entries().back().command, nullptr);
}

TEST_F(QuickMask, ReplayingTwiceLeavesTheWorkingFlagAsItWas)
{
    core::DocumentState working = session->state();
    core::ActionStepContext step(working, nullptr, std::nullopt, core::RecordedTarget::document(), &registry, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
    const auto& replay = registry.command("core.quickMask")->replay;
    core::runSync(replay(step));
    EXPECT_TRUE(step.state.isQuickMaskActive);
    core::runSync(replay(step));
    EXPECT_FALSE(step.state.isQuickMaskActive);
    // Replay works on the working copy only.
    EXPECT_EQ(session->history().entries().size(), 1u);
}
