// Menus from the registry: order of commands and submenus within a section,
// separators between sections, shortcuts in the desktop's form, and what
// choosing an item does for disabled, cancelled and failing commands.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "Core/Extensibility/MenuSkeleton.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Task.h"
#include "UI/Hosts/RegistryMenus.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;
using ui::RegistryMenuEntry;

namespace {

struct Menus : ::testing::Test {
    void SetUp() override
    {
        services.setUp({});
        // A menu that the program's own commands leave empty, so the test's are alone in it.
        for (const core::MenuSkeleton::Menu& candidate : core::MenuSkeleton::menus()) {
            if (candidate.sections.size() < 2) continue;
            menuID = candidate.id;
            if (!entries().empty()) continue;
            sectionA = candidate.sections[0].id().rawValue;
            sectionB = candidate.sections[1].id().rawValue;
            break;
        }
        ASSERT_FALSE(sectionA.empty());
    }

    void command(const std::string& id, const std::string& section, std::int64_t order,
                 std::function<core::Task<void>(core::CommandContext&)> perform = {},
                 std::function<bool(core::CommandContext&)> enabled = {},
                 std::optional<core::ShortcutKey> shortcut = std::nullopt)
    {
        services.registry->registerCommand(core::CommandDescriptor(id, core::LocalizedString("App", id, id), std::nullopt,
                                                                   shortcut, {}, {}, std::move(enabled), {},
                                                                   std::move(perform)));
        services.registry->registerMenuItem({id, core::MenuSectionID(section), order});
    }

    std::vector<RegistryMenuEntry> entries()
    {
        return ui::RegistryMenus::entries(menuID, *services.registry, services.appContext());
    }

    app::DocumentController documents;
    app::AppServices services{documents};
    std::string menuID, sectionA, sectionB;
};

std::vector<std::string> ids(const std::vector<RegistryMenuEntry>& list)
{
    std::vector<std::string> out;
    for (const RegistryMenuEntry& e : list) out.push_back(e.id());
    return out;
}

} // namespace

TEST_F(Menus, TiesOrderCommandsThenRegisteredSubmenusAndSectionsAreSeparated)
{
    command("t.late", sectionA, 20);
    command("t.tie", sectionA, 10);
    services.registry->registerSubmenu({"t.sub", core::LocalizedString("App", "sub", "More"),
                                        core::MenuSectionID(sectionA), 10, {"items"}});
    command("t.inner", "t.sub#items", 0);
    services.registry->registerSubmenu({"t.empty", core::LocalizedString("App", "empty", "Empty"),
                                        core::MenuSectionID(sectionA), 5, {"items"}});
    command("t.other", sectionB, 0);
    EXPECT_EQ(ids(entries()), (std::vector<std::string>{"t.tie", "sub:More", "t.late", "sep:1", "t.other"}));
    EXPECT_EQ(ids(entries()[1].entries), (std::vector<std::string>{"t.inner"}));
}

TEST_F(Menus, UnknownMenusAndUnregisteredCommandsGiveNothing)
{
    services.registry->registerMenuItem({"t.missing", core::MenuSectionID(sectionA), 0});
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(ui::RegistryMenus::entries("no.such.menu", *services.registry, services.appContext()).empty());
    EXPECT_EQ(ui::RegistryMenus::menu(menuID, *services.registry, services.appContext(), {}, {}), nullptr);
}

TEST_F(Menus, ShortcutsShowInTheDesktopsForm)
{
    command("t.save", sectionA, 0, {}, {}, core::ShortcutKey("s", core::Modifier::command | core::Modifier::shift));
    std::unique_ptr<QMenu> menu(ui::RegistryMenus::menu(menuID, *services.registry, services.appContext(), {}, {}));
    ASSERT_NE(menu, nullptr);
    QAction* action = menu->findChild<QAction*>("t.save");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Shift+S"));
}

TEST_F(Menus, ChoosingRunsEnabledCommandsOnlyAndPresentsOnlyRealErrors)
{
    int runs = 0;
    command("t.off", sectionA, 0, [&](core::CommandContext&) -> core::Task<void> { ++runs; co_return; },
            [](core::CommandContext&) { return false; });
    command("t.cancel", sectionA, 1, [](core::CommandContext&) -> core::Task<void> {
        throw core::CancellationError();
        co_return;
    });
    command("t.fail", sectionA, 2, [](core::CommandContext&) -> core::Task<void> {
        throw core::EditError::busy();
        co_return;
    });
    std::vector<std::string> presented;
    auto present = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& error) {
            presented.push_back(error.what());
        }
    };
    std::unique_ptr<QMenu> menu(
        ui::RegistryMenus::menu(menuID, *services.registry, services.appContext(), [] { return true; }, present));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->findChild<QAction*>("t.off")->isEnabled());
    ui::RegistryMenus::run("t.off", *services.registry, services.appContext(), present);
    menu->findChild<QAction*>("t.cancel")->trigger();
    menu->findChild<QAction*>("t.fail")->trigger();
    QTest::qWait(50);
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0], core::EditError::busy().what());
}

TEST_F(Menus, AnItemOfAClosedWindowDoesNothing)
{
    int runs = 0;
    command("t.run", sectionA, 0, [&](core::CommandContext&) -> core::Task<void> { ++runs; co_return; });
    std::unique_ptr<QMenu> menu(
        ui::RegistryMenus::menu(menuID, *services.registry, services.appContext(), [] { return false; }, {}));
    menu->findChild<QAction*>("t.run")->trigger();
    QTest::qWait(20);
    EXPECT_EQ(runs, 0);
}
