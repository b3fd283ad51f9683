// The canvas keys that reach into the window: function keys that play
// recorded actions, and "q", which runs the quick-mask command.
#include "CanvasControllerSupport.h"

#include "Core/Actions/ActionRecorder.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/NullCommandContext.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::ui;
using namespace tavrin::ui::testing;

namespace {

core::Task<void> failingCommand()
{
    throw std::runtime_error("the command failed");
    co_return;
}

/// Installs a handler that plays every function key; removed at the end.
struct PlayingFunctionKeys {
    std::vector<std::string> played;
    PlayingFunctionKeys()
    {
        core::ActionShortcutSource::handler() = [this](const core::KeyEvent& e, core::CommandContext&) {
            played.push_back(e.characters);
            return true;
        };
    }
    ~PlayingFunctionKeys() { core::ActionShortcutSource::handler() = nullptr; }
};

std::string functionKey(int n) { return QString(QChar(char16_t(0xF703 + n))).toStdString(); }

} // namespace

TEST(CanvasActionKeys, AFunctionKeyPlaysItsActionBeforeTheToolAndGoesToTheToolWithoutAWindow)
{
    CanvasRig rig;
    PlayingFunctionKeys keys;
    rig.log.clear();
    EXPECT_FALSE(rig.controller->handleKeyDown(CanvasRig::key(functionKey(5))));
    EXPECT_TRUE(keys.played.empty());
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.key " + functionKey(5)}));

    auto context = std::make_shared<tests::NullCommandContext>();
    rig.controller->commandContext = context;
    rig.log.clear();
    // The canvas view gives F5 the function-key character that actions are bound by.
    QTest::keyClick(rig.controller->canvasView(), Qt::Key_F5);
    EXPECT_EQ(keys.played, (std::vector<std::string>{functionKey(5)}));
    EXPECT_TRUE(rig.log.empty());
}

TEST(CanvasActionKeys, QRunsTheQuickMaskCommandOnlyWithAWindowAndTheCommand)
{
    CanvasRig rig;
    auto context = std::make_shared<tests::NullCommandContext>();
    EXPECT_FALSE(rig.controller->handleKeyDown(CanvasRig::key("q"))) << "no window";
    rig.controller->commandContext = context;
    EXPECT_FALSE(rig.controller->handleKeyDown(CanvasRig::key("q"))) << "no command";

    int runs = 0;
    rig.registry.registerCommand(core::CommandDescriptor(
        CanvasController::quickMaskCommandID, core::LocalizedString("UI", "q", "Quick Mask"), std::nullopt,
        std::nullopt, {}, {}, {}, {}, [&runs](core::CommandContext&) {
            ++runs;
            return failingCommand();
        }));
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("q")));
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("Q", true))) << "a repeat is swallowed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 20000));
    QTest::qWait(50);
    EXPECT_EQ(runs, 1) << "once, its failure ignored";

    context.reset();
    EXPECT_FALSE(rig.controller->handleKeyDown(CanvasRig::key("q"))) << "the window is gone";
}
