// The secondary surfaces of a document window: floating panels by identifier,
// sheets, the side bar with the palette and options bar, the panel items of
// the Window menu, and the jobs pop-over.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Commands/MainMenuBuilder.h"
#include "App/Commands/WindowCommands.h"
#include "App/Windows/WindowSheets.h"
#include "Core/IO/FeatureRegistry.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Hosts/OptionsBarStrip.h"
#include "UI/Widgets/PanelLayoutState.h"
#include "UI/Widgets/PanelSidebar.h"
#include "UI/Widgets/ToolPalette.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::app;

namespace {

struct Sheets : ::testing::Test {
    void SetUp() override
    {
        services.setUp({});
        services.panelLayout->resetWorkspace();
        for (const char* id : {"t.layers", "t.channels"}) {
            core::PanelDescriptor panel;
            panel.id = id;
            panel.title = core::LocalizedString("App", id, id);
            panel.group = core::PanelGroupID("t.group");
            panel.order = std::string(id) == "t.layers" ? 0 : 1;
            services.registry->registerPanel(std::move(panel));
        }
        documents.setServices(&services);
        window = documents.openDefaultDocument()->windowController();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { documents.releaseAll(); }

    std::shared_ptr<core::PanelWindowHandle> present(const std::string& id, const char* title)
    {
        return window->sheets().presentPanel(id, core::LocalizedString("App", title, title), core::ViewRequest());
    }

    DocumentController documents;
    AppServices services{documents};
    DocumentWindowController* window = nullptr;
};

} // namespace

TEST_F(Sheets, PresentingAnOpenPanelAgainBringsItForwardAndKeepsIt)
{
    auto first = present("t.fx", "Blur");
    QWidget* panel = window->sheets().panel("t.fx");
    ASSERT_NE(panel, nullptr);
    auto second = present("t.fx", "Other");
    EXPECT_EQ(window->sheets().panel("t.fx"), panel);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Blur"));
    EXPECT_TRUE(WindowSheets::panelTiming.has_value());
    second->close();
    EXPECT_TRUE(first->isClosed()) << "the panel's closing reaches every handle of it";
    EXPECT_EQ(window->sheets().panel("t.fx"), nullptr);
    present("t.fx", "Again");
    ASSERT_NE(window->sheets().panel("t.fx"), nullptr);
    EXPECT_EQ(window->sheets().panel("t.fx")->windowTitle(), QStringLiteral("Again"));
}

TEST_F(Sheets, ClosingTheWindowClosesItsPanels)
{
    auto handle = present("t.fx", "Blur");
    window->close();
    EXPECT_TRUE(handle->isClosed());
}

TEST_F(Sheets, ASheetIsAWindowModalDialogOfTheWindow)
{
    window->sheets().presentSheet(core::ViewRequest());
    const std::vector<QDialog*> sheets = window->sheets().sheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->parentWidget(), window);
    EXPECT_EQ(sheets[0]->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheets[0]->isVisible(); }));
    sheets[0]->reject();
}

TEST_F(Sheets, TogglingAllPanelsMovesPaletteSideBarAndOptionsTogether)
{
    WindowSheets& sheets = window->sheets();
    ASSERT_FALSE(sheets.isSidebarCollapsed());
    sheets.togglePanels(false);
    EXPECT_TRUE(sheets.isSidebarCollapsed());
    EXPECT_TRUE(window->toolPalette()->isHidden());
    sheets.togglePanels(false);
    EXPECT_FALSE(sheets.isSidebarCollapsed());
    EXPECT_FALSE(window->toolPalette()->isHidden());
    sheets.togglePanels(true);
    EXPECT_TRUE(sheets.isSidebarCollapsed());
    EXPECT_FALSE(window->toolPalette()->isHidden()) << "only the side bar";
}

TEST_F(Sheets, APanelItemHidesTheShownTabAndRevealsOtherwise)
{
    WindowSheets& sheets = window->sheets();
    ui::PanelLayoutState& layout = *services.panelLayout;
    EXPECT_EQ(sheets.isPanelChecked("t.layers"), true);
    EXPECT_EQ(sheets.isPanelChecked("t.unknown"), std::nullopt);
    EXPECT_FALSE(sheets.togglePanel("t.unknown"));

    // The group shows its first panel: choosing it hides the group.
    sheets.togglePanel("t.layers");
    EXPECT_TRUE(layout.collapsed().contains(QStringLiteral("t.group")));
    EXPECT_EQ(sheets.isPanelChecked("t.layers"), false);
    // Chosen again, it is revealed.
    sheets.togglePanel("t.layers");
    EXPECT_FALSE(layout.collapsed().contains(QStringLiteral("t.group")));
    // Another tab of an open group is revealed, not hidden.
    sheets.togglePanel("t.channels");
    EXPECT_FALSE(layout.collapsed().contains(QStringLiteral("t.group")));
    EXPECT_EQ(layout.selectedTab().at(QStringLiteral("t.group")), QStringLiteral("t.channels"));
    // With the side bar hidden, any panel's item shows the side bar.
    sheets.toggleSidebar();
    sheets.togglePanel("t.channels");
    EXPECT_FALSE(sheets.isSidebarCollapsed());
    EXPECT_FALSE(layout.collapsed().contains(QStringLiteral("t.group")));

    QAction item;
    item.setProperty(MainMenuBuilder::actionProperty, QString(MainMenuBuilder::togglePanelAction));
    item.setData(QStringLiteral("t.channels"));
    EXPECT_EQ(window->commands().validateMenuItem(&item), true);
    EXPECT_TRUE(item.isChecked());
}

TEST_F(Sheets, TheCanvasMenuShowsTheKeysOfTheMenuBar)
{
    // A package's command whose own key is the desktop's Save As must not show it in the canvas's menu either.
    services.registry->registerCommand(core::CommandDescriptor(
        "t.sheetsDuplicate", core::LocalizedString("App", "t.sheetsDuplicate", "Duplicate"), std::nullopt,
        core::ShortcutKey::parsing("shift+cmd+s"), {}, {}, {}, {}, {}));
    services.registry->registerMenuItem({"t.sheetsDuplicate", core::MenuSectionID("context.canvas.default#edit"), 90});
    ui::CanvasController canvas(window->session(), *services.registry, *services.toolSelection, *services.colors,
                                *services.settings);
    std::unique_ptr<ui::CanvasContainerView> view(canvas.makeView());
    window->commands().attachCanvas(canvas);
    std::unique_ptr<QMenu> menu(canvas.contextMenuProvider(false));
    ASSERT_NE(menu, nullptr);
    auto* duplicate = menu->findChild<QAction*>("t.sheetsDuplicate");
    auto* paste = menu->findChild<QAction*>("core.paste");
    ASSERT_NE(duplicate, nullptr);
    ASSERT_NE(paste, nullptr);
    EXPECT_FALSE(duplicate->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    EXPECT_EQ(paste->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
    window->commands().detachCanvas(canvas);
    canvas.tearDown();
}

TEST_F(Sheets, EachJobsPopoverIsNewAndTheLatestIsKept)
{
    window->sheets().showJobsPopover();
    QWidget* first = window->sheets().jobsPopover();
    ASSERT_NE(first, nullptr);
    first->close();
    window->sheets().showJobsPopover();
    EXPECT_NE(window->sheets().jobsPopover(), nullptr);
    EXPECT_NE(window->sheets().jobsPopover(), first);
}

TEST_F(Sheets, TheCanvasBringsTheOptionsStripItsMenuAndTabIntoTheWindow)
{
    ui::CanvasController canvas(window->session(), *services.registry, *services.toolSelection, *services.colors,
                                *services.settings);
    std::unique_ptr<ui::CanvasContainerView> view(canvas.makeView());
    window->commands().attachCanvas(canvas);
    auto* strip = qobject_cast<ui::OptionsBarStrip*>(window->optionsBarHost());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->parentWidget(), window);
    ASSERT_TRUE(bool(canvas.contextMenuProvider));
    std::unique_ptr<QMenu> menu(canvas.contextMenuProvider(false));
    ASSERT_NE(menu, nullptr) << "the program's own commands are placed in the canvas's menu";
    EXPECT_FALSE(menu->actions().isEmpty());

    ASSERT_TRUE(bool(canvas.onTogglePanels));
    canvas.onTogglePanels(false);
    EXPECT_TRUE(window->sheets().isSidebarCollapsed());
    EXPECT_TRUE(strip->isHidden()) << "the options strip hides with the panels";
    canvas.onTogglePanels(false);
    EXPECT_FALSE(strip->isHidden());

    window->commands().detachCanvas(canvas);
    EXPECT_FALSE(bool(canvas.contextMenuProvider));
    EXPECT_FALSE(bool(canvas.onTogglePanels));
    EXPECT_FALSE(bool(canvas.onToolChanged)) << "the bar no longer listens to the canvas";
    canvas.tearDown();
}
