// The menu bar as the builder assembles it: the fixed items of the window and
// application menus, the order of ties within a section, shortcuts in the
// desktop's form, the automatic panel and adjustment items, and validation by
// the chain of responders.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Commands/MainMenuBuilder.h"
#include "Core/Extensibility/TestEffects.h"
#include "Core/IO/FeatureRegistry.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin;
using namespace tavrin::app;

namespace {

struct MainMenu : ::testing::Test {
    void SetUp() override { services.setUp({}); }

    void command(const std::string& id, const std::string& section, std::int64_t order,
                 std::optional<core::ShortcutKey> shortcut = std::nullopt)
    {
        services.registry->registerCommand(core::CommandDescriptor(id, core::LocalizedString("App", id, id), std::nullopt,
                                                                   shortcut));
        services.registry->registerMenuItem({id, core::MenuSectionID(section), order});
    }
    void panel(const std::string& id, std::int64_t order, std::optional<core::ShortcutKey> shortcut = std::nullopt)
    {
        core::PanelDescriptor p;
        p.id = id;
        p.title = core::LocalizedString("App", id, id);
        p.group = core::PanelGroupID("g." + id);
        p.order = order;
        p.shortcut = shortcut;
        services.registry->registerPanel(std::move(p));
    }

    QMenu* build(const std::string& menuID, MenuResponders responders = {})
    {
        MainMenuBuilder(*services.registry).buildMainMenu(&bar, std::move(responders));
        for (QAction* top : bar.actions())
            if (top->menu() && top->menu()->objectName().toStdString() == menuID) return top->menu();
        return nullptr;
    }

    DocumentController documents;
    AppServices services{documents};
    QMenuBar bar;
};

// Item texts, "-" for a separator, "▸" before a submenu's title.
std::vector<std::string> texts(const QMenu* menu)
{
    std::vector<std::string> out;
    for (const QAction* item : menu->actions())
        out.push_back(item->isSeparator() ? "-" : (item->menu() ? "\u25b8" : "") + item->text().toStdString());
    return out;
}

struct Responder : MenuResponder {
    std::string answers;
    std::optional<bool> enabled;
    int performed = 0;
    bool performMenuAction(QAction* item) override
    {
        if (MainMenuBuilder::action(item).toStdString() != answers) return false;
        ++performed;
        return true;
    }
    std::optional<bool> validateMenuItem(QAction* item) override
    {
        if (MainMenuBuilder::action(item).toStdString() != answers) return std::nullopt;
        return enabled;
    }
};

} // namespace

TEST_F(MainMenu, TheWindowMenuKeepsItsFixedItemsAroundTheRegisteredOnes)
{
    QMenu* window = build("window");
    ASSERT_NE(window, nullptr);
    const std::vector<std::string> items = texts(window);
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 3), (std::vector<std::string>{"Minimize", "Zoom", "-"}));
    EXPECT_EQ(std::vector<std::string>(items.end() - 2, items.end()), (std::vector<std::string>{"-", "Bring All to Front"}));
    EXPECT_EQ(window->actions()[0]->shortcut().toString(), QStringLiteral("Meta+Ctrl+M"));
}

TEST_F(MainMenu, TheApplicationMenuComesFirst)
{
    build("app");
    ASSERT_FALSE(bar.actions().isEmpty());
    QMenu* app = bar.actions().front()->menu();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(bar.actions().front()->text(), QStringLiteral("Tavrin"));
    EXPECT_EQ(texts(app), (std::vector<std::string>{"About Tavrin", "-", "Settings\u2026", "-", "Hide Tavrin",
                                                    "Show All", "-", "Quit Tavrin"}));
    EXPECT_EQ(app->actions()[2]->shortcut().toString(), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(MainMenuBuilder::action(app->actions()[2]), QString(MainMenuBuilder::openSettingsAction));
}

TEST_F(MainMenu, TiesOrderCommandsSkeletonSubmenusRegisteredSubmenusThenAutomaticItems)
{
    panel("t.panel", 10);
    services.registry->registerSubmenu({"t.sub", core::LocalizedString("App", "t.sub", "More"),
                                        core::MenuSectionID("window#panels"), 10, {"items"}});
    command("t.inner", "t.sub#items", 0);
    command("t.command", "window#panels", 10);
    command("t.first", "window#panels", 1);
    services.registry->registerMenuItem({"t.unregistered", core::MenuSectionID("window#panels"), 0});
    QMenu* window = build("window");
    const std::vector<std::string> items = texts(window);
    const std::vector<std::string> expected{"t.first", "t.command", "\u25b8More", "t.panel"};
    const auto first = std::find(items.begin(), items.end(), "t.first");
    ASSERT_GE(items.end() - first, long(expected.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + long(expected.size())), expected);
}

TEST_F(MainMenu, ShortcutsShowInTheDesktopsFormAndSystemActionsKeepTheirName)
{
    command("t.save", "window#panels", 0, core::ShortcutKey::parsing("shift+cmd+s"));
    command("t.all", "window#panels", 1, core::ShortcutKey::parsing("cmd+a"));
    services.registry->registerSystemAction("selectAll:", "t.all");
    panel("t.layers", 2, core::ShortcutKey::parsing("F7"));
    QMenu* window = build("window");
    QAction* save = window->findChild<QAction*>(QStringLiteral("t.save"));
    QAction* all = window->findChild<QAction*>(QStringLiteral("t.all"));
    QAction* layers = window->findChild<QAction*>(QStringLiteral("t.layers"));
    ASSERT_TRUE(save && all && layers);
    EXPECT_EQ(save->shortcut().toString(), QStringLiteral("Ctrl+Shift+S"));
    EXPECT_EQ(MainMenuBuilder::action(save), QString(MainMenuBuilder::commandAction));
    EXPECT_EQ(MainMenuBuilder::action(all), QStringLiteral("selectAll:"));
    EXPECT_EQ(MainMenuBuilder::representedObject(all), "t.all");
    EXPECT_EQ(MainMenuBuilder::action(layers), QString(MainMenuBuilder::togglePanelAction));
    EXPECT_EQ(layers->shortcut().toString(), QStringLiteral("F7"));
}

TEST_F(MainMenu, AdjustmentItemsFollowTheirOrderInTheirSection)
{
    using core::tests::FunctionAdjustment;
    auto identity = [](std::array<float, 3> c, const core::tests::GainParameters&) { return c; };
    services.registry->registerAdjustment(std::make_shared<FunctionAdjustment>("t.b", identity));
    services.registry->registerAdjustment(std::make_shared<FunctionAdjustment>("t.a", identity));
    build("layer");
    QMenu* adjustments = bar.findChild<QMenu*>(QStringLiteral("layer/newAdjustment"));
    ASSERT_NE(adjustments, nullptr);
    std::vector<std::string> ids;
    for (QAction* item : adjustments->actions())
        if (!item->isSeparator()) ids.push_back(MainMenuBuilder::representedObject(item).value_or("?"));
    EXPECT_EQ(ids, (std::vector<std::string>{"t.a", "t.b"}));
    EXPECT_EQ(MainMenuBuilder::action(adjustments->actions()[0]), QString(MainMenuBuilder::newAdjustmentAction));
}

TEST_F(MainMenu, ItemsAreValidatedAndPerformedByTheFirstResponderThatAnswers)
{
    Responder zoom, none;
    zoom.answers = "performZoom:";
    zoom.enabled = false;
    none.answers = "nothing";
    QMenu* window = build("window", [&] { return std::vector<MenuResponder*>{&none, &zoom}; });
    Q_EMIT window->aboutToShow();
    QAction* minimize = window->actions()[0];
    QAction* zoomItem = window->actions()[1];
    EXPECT_FALSE(minimize->isEnabled()) << "no responder answers it";
    EXPECT_FALSE(zoomItem->isEnabled());
    Q_EMIT window->aboutToHide();
    EXPECT_TRUE(zoomItem->isEnabled()) << "a closed menu leaves shortcuts to the responders";
    zoomItem->trigger();
    EXPECT_EQ(zoom.performed, 1);
    minimize->trigger();
    EXPECT_EQ(zoom.performed + none.performed, 1);
}
