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

TEST_F(MainMenu, TheWindowMenuStartsWithMinimizeAndLeavesTheOtherPlatformsItemsOut)
{
    QMenu* window = build("window");
    ASSERT_NE(window, nullptr);
    const std::vector<std::string> items = texts(window);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 2), (std::vector<std::string>{"Minimize", "-"}));
    for (const char* gone : {"Zoom", "Bring All to Front"})
        EXPECT_EQ(std::count(items.begin(), items.end(), gone), 0) << gone;
    EXPECT_EQ(window->actions()[0]->shortcut().toString(), QStringLiteral("Meta+Ctrl+M"));
}

TEST_F(MainMenu, AboutPreferencesAndQuitSitWhereLinuxProgramsKeepThem)
{
    build("file");
    for (QAction* top : bar.actions()) EXPECT_NE(top->menu()->objectName(), QStringLiteral("app")) << "no application menu";
    struct Case {
        const char* menu;
        const char* action;
        const char* title;
        const char* keys;
    } cases[] = {
        {"file", MainMenuBuilder::quitAction, "Quit Tavrin", "Ctrl+Q"},
        {"edit", MainMenuBuilder::openSettingsAction, "Preferences\u2026", "Ctrl+,"},
        {"help", MainMenuBuilder::aboutAction, "About Tavrin", ""},
    };
    for (const Case& c : cases) {
        QMenu* menu = bar.findChild<QMenu*>(QString::fromLatin1(c.menu));
        ASSERT_NE(menu, nullptr) << c.menu;
        QAction* last = menu->actions().back();
        EXPECT_EQ(MainMenuBuilder::action(last), QString::fromLatin1(c.action)) << c.menu;
        EXPECT_EQ(last->text().toStdString(), c.title);
        EXPECT_EQ(last->shortcut().toString(), QString::fromLatin1(c.keys)) << c.menu;
    }
    for (const char* gone : {"hide:", "unhideAllApplications:", "arrangeInFront:", "performZoom:"})
        for (QAction* top : bar.actions())
            for (QAction* item : top->menu()->actions())
                EXPECT_NE(MainMenuBuilder::action(item), QString::fromLatin1(gone));
}

TEST_F(MainMenu, TheDesktopsStandardKeysWinAndADesignShortcutOnOneYields)
{
    // The foundation commands: Duplicate's design key is Ctrl+Shift+S, Save
    // As's Ctrl+Alt+Shift+S, Redo's Ctrl+Shift+Z and Zoom In's Ctrl++.
    command("t.other", "view#zoom", 60, core::ShortcutKey::parsing("alt+cmd+y"));
    build("file");
    auto keys = [&](const char* id) {
        QAction* item = bar.findChild<QAction*>(QString::fromLatin1(id));
        EXPECT_NE(item, nullptr) << id;
        QStringList out;
        if (item)
            for (const QKeySequence& k : item->shortcuts()) out << k.toString();
        return out;
    };
    EXPECT_EQ(keys("core.saveAs"), QStringList{"Ctrl+Shift+S"});
    EXPECT_EQ(keys("core.duplicate"), QStringList{}) << "Save As owns the key";
    EXPECT_EQ(keys("core.redo"), (QStringList{"Ctrl+Shift+Z", "Ctrl+Y"}));
    EXPECT_EQ(keys("core.zoomIn"), (QStringList{"Ctrl++", "Ctrl+="}));
    EXPECT_EQ(keys("t.other"), QStringList{"Ctrl+Alt+Y"}) << "a key of nobody's stays";
}

TEST_F(MainMenu, MenuTitlesTakeDistinctAltMnemonics)
{
    build("file");
    QString letters;
    for (QAction* top : bar.actions()) {
        const QString title = top->text();
        const qsizetype mark = title.indexOf(u'&');
        ASSERT_GE(mark, 0) << title.toStdString();
        const QChar letter = title.at(mark + 1).toLower();
        EXPECT_FALSE(letters.contains(letter)) << title.toStdString();
        letters += letter;
    }
    EXPECT_EQ(bar.actions().front()->text(), QStringLiteral("&File"));
    QString used;
    EXPECT_EQ(MainMenuBuilder::withMnemonic(QStringLiteral("Fill & Fade"), used), QStringLiteral("&Fill && Fade"));
    EXPECT_EQ(MainMenuBuilder::withMnemonic(QStringLiteral("Filter"), used), QStringLiteral("F&ilter"));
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
    command("t.save", "window#panels", 0, core::ShortcutKey::parsing("shift+cmd+e"));
    command("t.all", "window#panels", 1, core::ShortcutKey::parsing("cmd+a"));
    services.registry->registerSystemAction("selectAll:", "t.all");
    panel("t.layers", 2, core::ShortcutKey::parsing("F7"));
    QMenu* window = build("window");
    QAction* save = window->findChild<QAction*>(QStringLiteral("t.save"));
    QAction* all = window->findChild<QAction*>(QStringLiteral("t.all"));
    QAction* layers = window->findChild<QAction*>(QStringLiteral("t.layers"));
    ASSERT_TRUE(save && all && layers);
    EXPECT_EQ(save->shortcut().toString(), QStringLiteral("Ctrl+Shift+E"));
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
    command("t.zoom", "window#panels", 0);
    Responder zoom, none;
    zoom.answers = MainMenuBuilder::commandAction;
    zoom.enabled = false;
    none.answers = "nothing";
    QMenu* window = build("window", [&] { return std::vector<MenuResponder*>{&none, &zoom}; });
    Q_EMIT window->aboutToShow();
    QAction* minimize = window->actions()[0];
    QAction* zoomItem = window->findChild<QAction*>(QStringLiteral("t.zoom"));
    ASSERT_NE(zoomItem, nullptr);
    EXPECT_FALSE(minimize->isEnabled()) << "no responder answers it";
    EXPECT_FALSE(zoomItem->isEnabled());
    Q_EMIT window->aboutToHide();
    EXPECT_TRUE(zoomItem->isEnabled()) << "a closed menu leaves shortcuts to the responders";
    zoomItem->trigger();
    EXPECT_EQ(zoom.performed, 1);
    minimize->trigger();
    EXPECT_EQ(zoom.performed + none.performed, 1);
}
