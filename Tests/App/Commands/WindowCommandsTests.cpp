// Commands reaching a document through its window: the enabled test, silent
// cancellations and presented errors, validation of menu items, toolbar
// items, and new adjustment layers from the Layer menu.
#include "App/AppServices.h"
#include "App/Documents/DocumentContext.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Commands/MainMenuBuilder.h"
#include "App/Commands/WindowCommands.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/TestEffects.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/DocumentState.h"
#include "UI/Canvas/QuietPresentation.h"
#include "UI/Widgets/QuickMaskControl.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::app;

namespace {

struct WindowCommandsTest : ::testing::Test {
    void SetUp() override
    {
        services.setUp({});
        documents.setServices(&services);
        window = documents.openDefaultDocument()->windowController();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { documents.releaseAll(); }

    void command(const std::string& id, std::function<core::Task<void>(core::CommandContext&)> perform,
                 std::function<bool(core::CommandContext&)> enabled = {},
                 std::function<std::optional<std::string>(core::CommandContext&)> dynamicTitle = {},
                 std::function<core::MenuItemState(core::CommandContext&)> state = {})
    {
        services.registry->registerCommand(core::CommandDescriptor(id, core::LocalizedString("App", id, id), std::nullopt,
                                                                   std::nullopt, std::move(dynamicTitle),
                                                                   std::move(state), std::move(enabled), {},
                                                                   std::move(perform)));
    }

    QAction* item(const char* action, std::optional<std::string> data = std::nullopt)
    {
        auto* a = new QAction(QStringLiteral("?"), window);
        a->setProperty(MainMenuBuilder::actionProperty, QString::fromLatin1(action));
        if (data) a->setData(QString::fromStdString(*data));
        return a;
    }

    DocumentController documents;
    AppServices services{documents};
    DocumentWindowController* window = nullptr;
};

core::Task<void> counting(int* runs)
{
    ++*runs;
    co_return;
}

} // namespace

TEST_F(WindowCommandsTest, OnlyAnEnabledCommandRunsAndItIsRunningUntilItEnds)
{
    int runs = 0;
    bool enabled = false;
    command("t.run", [&runs](core::CommandContext&) { return counting(&runs); },
            [&enabled](core::CommandContext&) { return enabled; });
    window->commands().run("t.run");
    window->commands().run("t.unknown");
    QTest::qWait(20);
    EXPECT_EQ(runs, 0);
    enabled = true;
    window->commands().run("t.run");
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->commands().runningCommandID().has_value(); }));
}

TEST_F(WindowCommandsTest, ACancellationStaysSilentAndOtherErrorsArePresented)
{
    command("t.cancel", [](core::CommandContext&) -> core::Task<void> {
        throw core::CancellationError();
        co_return;
    });
    command("t.fail", [](core::CommandContext&) -> core::Task<void> {
        throw std::runtime_error("kaputt");
        co_return;
    });
    const qsizetype before = ui::QuietPresentation::suppressedErrors().size();
    window->commands().run("t.cancel");
    window->commands().run("t.fail");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui::QuietPresentation::suppressedErrors().size() > before; }));
    QTest::qWait(20);
    EXPECT_EQ(ui::QuietPresentation::suppressedErrors().size(), before + 1);
    EXPECT_EQ(ui::QuietPresentation::suppressedErrors().last(), QStringLiteral("kaputt"));
}

TEST_F(WindowCommandsTest, MenuItemsTakeTitleStateAndEnabledStateFromTheirCommand)
{
    auto noop = [](core::CommandContext&) -> core::Task<void> { co_return; };
    command("t.dynamic", noop, {}, [](core::CommandContext&) -> std::optional<std::string> { return "Undo Brush"; });
    command("t.static", noop, [](core::CommandContext&) { return false; },
            [](core::CommandContext&) -> std::optional<std::string> { return std::nullopt; });
    command("t.mixed", noop, {}, {}, [](core::CommandContext&) { return core::MenuItemState{true, true}; });
    WindowCommands& commands = window->commands();

    QAction* dynamic = item(MainMenuBuilder::commandAction, "t.dynamic");
    EXPECT_EQ(commands.validateMenuItem(dynamic), true);
    EXPECT_EQ(dynamic->text(), QStringLiteral("Undo Brush"));
    QAction* plain = item(MainMenuBuilder::commandAction, "t.static");
    EXPECT_EQ(commands.validateMenuItem(plain), false);
    EXPECT_EQ(plain->text(), QStringLiteral("t.static"));
    QAction* mixed = item(MainMenuBuilder::commandAction, "t.mixed");
    commands.validateMenuItem(mixed);
    EXPECT_TRUE(mixed->isChecked());
    EXPECT_TRUE(mixed->property("qvMixed").toBool());
    QAction* unknown = item(MainMenuBuilder::commandAction, "t.none");
    EXPECT_EQ(commands.validateMenuItem(unknown), true) << "an item naming no command stays enabled";
    EXPECT_EQ(commands.validateMenuItem(item("openSettings:")), std::nullopt) << "not the window's action";
}

TEST_F(WindowCommandsTest, UndoIsDisabledWithoutAnOwnerAndFollowsItsCommandWithOne)
{
    // The program's own table claims undo:, copy: and their kin, so selectors
    // nothing claims stand for an edit action without an owner.
    WindowCommands& commands = window->commands();
    QAction* undo = item("selectAll:");
    QAction* copy = item("delete:");
    EXPECT_EQ(commands.validateMenuItem(undo), false);
    EXPECT_EQ(commands.validateMenuItem(copy), false);
    int runs = 0;
    bool enabled = true;
    command("t.undo", [&runs](core::CommandContext&) { return counting(&runs); },
            [&enabled](core::CommandContext&) { return enabled; });
    services.registry->registerSystemAction("selectAll:", "t.undo");
    EXPECT_EQ(commands.validateMenuItem(undo), true);
    EXPECT_EQ(undo->text(), QStringLiteral("t.undo"));
    enabled = false;
    EXPECT_EQ(commands.validateMenuItem(undo), false);
    enabled = true;
    EXPECT_TRUE(commands.performMenuAction(undo));
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }));
}

TEST_F(WindowCommandsTest, AToolbarItemRunsTheCommandOfItsFirstRegistration)
{
    int first = 0, second = 0;
    command("t.first", [&first](core::CommandContext&) { return counting(&first); });
    command("t.second", [&second](core::CommandContext&) { return counting(&second); });
    services.registry->registerToolbarItem({"t.item", core::LocalizedString("App", "t", "T"), "star", "t.first", 0});
    services.registry->registerToolbarItem({"t.item", core::LocalizedString("App", "t", "T"), "star", "t.second", 0});
    window->commands().toolbarCommand("t.item");
    EXPECT_TRUE(QTest::qWaitFor([&] { return first == 1; }));
    EXPECT_EQ(second, 0);
}

namespace {

class TitledAdjustment : public core::tests::FunctionAdjustment {
public:
    TitledAdjustment()
        : FunctionAdjustment("t.levels", [](std::array<float, 3> c, const core::tests::GainParameters&) { return c; }),
          descriptor_{"t.levels", core::LocalizedString("App", "t.levels", "Levels"), "slider.horizontal.3", 0, "tone"}
    {
    }
    const core::AdjustmentDescriptor& descriptor() const override { return descriptor_; }

private:
    core::AdjustmentDescriptor descriptor_;
};

} // namespace

TEST_F(WindowCommandsTest, ANewAdjustmentLayerGoesAboveTheActiveLayerWithARevealingLinkedMask)
{
    services.registry->registerAdjustment(std::make_shared<TitledAdjustment>());
    core::DocumentSession& session = *window->session();
    // A second layer on top, the background still active.
    core::DocumentState start = session.state();
    const core::LayerID background = *start.activeLayerID;
    start.insert(core::LayerNode(core::LayerID::make(), "Top", core::LayerKind::pixel()), core::LayerPixels::emptyColor(),
                 core::LayerTreePosition::top());
    start.setActiveLayer(background);
    session.commitSynchronously(start, "Setup", std::nullopt, core::HistoryKind::edit, nullptr);

    QAction* levels = item(MainMenuBuilder::newAdjustmentAction, "t.levels");
    EXPECT_EQ(window->commands().validateMenuItem(levels), true);
    EXPECT_TRUE(window->commands().performMenuAction(levels));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.state().layers.size() == 3; }));

    const core::DocumentState& state = session.state();
    const core::LayerNode& added = state.layers[1];
    EXPECT_EQ(state.layers[0].id, background);
    EXPECT_EQ(state.layers[2].name, "Top");
    EXPECT_EQ(added.name, "Levels");
    EXPECT_EQ(added.kind.kind(), core::LayerKind::Case::adjustment);
    ASSERT_TRUE(added.mask.has_value());
    EXPECT_EQ(*added.mask, (core::LayerMaskInfo{true, true, 1.0f}));
    EXPECT_EQ(state.activeLayerID, added.id);
    EXPECT_EQ(session.history().entries()[session.history().current()].title, "Levels");
}

TEST_F(WindowCommandsTest, NewAdjustmentLayersNeedAnActiveLayerUnlessTheDocumentIsEmpty)
{
    QAction* levels = item(MainMenuBuilder::newAdjustmentAction, "t.levels");
    core::DocumentSession& session = *window->session();
    EXPECT_EQ(window->commands().validateMenuItem(levels), true);
    core::DocumentState none = session.state();
    none.setActiveLayer(std::nullopt);
    session.commitSynchronously(none, "No active", std::nullopt, core::HistoryKind::edit, nullptr);
    ASSERT_FALSE(session.state().activeLayerID.has_value());
    EXPECT_EQ(window->commands().validateMenuItem(levels), false);
    core::DocumentState empty = session.state();
    std::vector<core::LayerID> all;
    for (const core::LayerNode& node : empty.layers) all.push_back(node.id);
    empty.remove(all);
    session.commitSynchronously(empty, "Empty", std::nullopt, core::HistoryKind::edit, nullptr);
    EXPECT_EQ(window->commands().validateMenuItem(levels), true);
}

TEST_F(WindowCommandsTest, TheWindowsContextAnswersNothingOnceTheWindowIsGone)
{
    std::shared_ptr<DocumentContext> context = window->context();
    EXPECT_EQ(context->editorContext(), context);
    EXPECT_NE(context->viewport(), nullptr);
    delete window;
    EXPECT_EQ(context->controller(), nullptr);
    EXPECT_EQ(context->viewport(), nullptr);
    auto handle = context->presentPanel("t.panel", core::LocalizedString("App", "p", "P"), core::ViewRequest());
    handle->close();
    EXPECT_TRUE(handle->isClosed());
}

TEST_F(WindowCommandsTest, TheQuickMaskButtonRunsItsCommandAndFollowsTheDocument)
{
    int runs = 0;
    command("core.quickMask", [&runs](core::CommandContext&) -> core::Task<void> {
        ++runs;
        throw std::runtime_error("dropped");
        co_return;
    });
    ui::QuickMaskControl* control = window->quickMaskControl();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->isEnabled());
    EXPECT_FALSE(control->isActive());
    const qsizetype errors = ui::QuietPresentation::suppressedErrors().size();
    control->onToggle()();
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }));
    EXPECT_EQ(ui::QuietPresentation::suppressedErrors().size(), errors) << "its error is dropped";

    core::DocumentState state = window->session()->state();
    state.isQuickMaskActive = true;
    window->session()->commitSynchronously(state, "Quick Mask", std::nullopt, core::HistoryKind::edit, nullptr);
    EXPECT_TRUE(control->isActive());
}

TEST(WindowTextFields, TypeSingleLetterShortcutsAndPassUndoOnOnlyWithNothingToUndo)
{
    DocumentController documents;
    AppServices services{documents};
    services.setUp({});
    documents.setServices(&services);
    int letters = 0;
    auto add = [&services](const std::string& id, const char* shortcut, int* runs) {
        services.registry->registerCommand(core::CommandDescriptor(
            id, core::LocalizedString("App", id, id), std::nullopt, core::ShortcutKey::parsing(shortcut), {}, {}, {}, {},
            [runs](core::CommandContext&) { return counting(runs); }));
        services.registry->registerMenuItem({id, core::MenuSectionID("edit#undo"), 0});
    };
    add("t.letter", "b", &letters);
    // The menu bar is built with the window, after the commands exist.
    DocumentWindowController* window = documents.openDefaultDocument()->windowController();
    // One edit for the document's own undo ("core.undo", Ctrl+Z) to take back.
    {
        core::DocumentSession& session = *window->session();
        core::DocumentState state = session.state();
        for (core::LayerNode& node : state.layers) node.name = "Renamed";
        session.commitSynchronously(std::move(state), "Rename", std::nullopt, core::HistoryKind::edit, nullptr);
    }
    const std::size_t edited = window->session()->history().current();
    auto* field = new QLineEdit(window->statusView());
    field->show();
    QApplication::setActiveWindow(window);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));

    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(field->text(), QStringLiteral("b")) << "a plain-letter shortcut types into the field";
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString()) << "the field undoes its own typing";
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->session()->history().current() + 1 == edited; }))
        << "with nothing to undo, the document's undo runs";
    EXPECT_EQ(letters, 0);
    documents.releaseAll();
}
