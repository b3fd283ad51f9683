// The foundation command table: identifiers, titles, shortcuts, placements and
// standard actions; what is enabled without a document; undo and redo titles
// and toggling the last state; zoom; the file commands' actions; the
// workspace reset; the fallback new-document command; and the View menu the
// guide commands make.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Commands/FoundationCommands.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Model/ViewportModel.h"
#include "App/CommandTestSupport.h"
#include "Core/Extensibility/MenuSkeleton.h"
#include "UI/Hosts/RegistryMenus.h"
#include "App/Windows/WindowSheets.h"
#include "UI/Widgets/PanelLayoutState.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace tavrin;
using tavrin::tests::TestCommandContext;

namespace {

struct TableRow {
    const char* id;
    const char* titleKey;
    const char* title;
    const char* shortcut;
    const char* section;
    std::int64_t order;
    const char* systemAction;
};

const std::vector<TableRow>& table()
{
    static const std::vector<TableRow> rows = {
        {"core.open", "cmd.open", "Open\u2026", "cmd+o", "file#new", 20, "openDocument:"},
        {"core.close", "cmd.close", "Close", "cmd+w", "file#close", 10, "performClose:"},
        {"core.closeAll", "cmd.closeAll", "Close All", "alt+cmd+w", "file#close", 20, nullptr},
        {"core.save", "cmd.save", "Save", "cmd+s", "file#save", 10, "saveDocument:"},
        {"core.duplicate", "cmd.duplicate", "Duplicate", "shift+cmd+s", "file#save", 15, "duplicateDocument:"},
        {"core.saveAs", "cmd.saveAs", "Save As\u2026", "alt+shift+cmd+s", "file#save", 20, "saveDocumentAs:"},
        {"core.saveTo", "cmd.saveTo", "Save a Copy\u2026", nullptr, "file#save", 30, "saveDocumentTo:"},
        {"core.revert", "cmd.revert", "Revert to Saved", nullptr, "file#save", 40, "revertDocumentToSaved:"},
        {"core.undo", "cmd.undo", "Undo", "cmd+z", "edit#undo", 10, "undo:"},
        {"core.redo", "cmd.redo", "Redo", "shift+cmd+z", "edit#undo", 20, "redo:"},
        {"core.toggleLastState", "cmd.toggleLastState", "Toggle Last State", "alt+cmd+z", "edit#undo", 30, nullptr},
        {"core.cut", "cmd.cut", "Cut", "cmd+x", "edit#clipboard", 10, "cut:"},
        {"core.copy", "cmd.copy", "Copy", "cmd+c", "edit#clipboard", 20, "copy:"},
        {"core.copyMerged", "cmd.copyMerged", "Copy Merged", "shift+cmd+c", "edit#clipboard", 30, nullptr},
        {"core.paste", "cmd.paste", "Paste", "cmd+v", "edit#clipboard", 40, "paste:"},
        {"core.pasteInPlace", "cmd.pasteInPlace", "Paste in Place", "shift+cmd+v", "edit/pasteSpecial#main", 10, nullptr},
        {"core.pasteIntoFrame", "cmd.pasteIntoFrame", "Paste into Frame", nullptr, "edit/pasteSpecial#main", 20, nullptr},
        {"core.zoomIn", "cmd.zoomIn", "Zoom In", "cmd++", "view#zoom", 10, nullptr},
        {"core.zoomOut", "cmd.zoomOut", "Zoom Out", "cmd+-", "view#zoom", 20, nullptr},
        {"core.fitOnScreen", "cmd.fitOnScreen", "Fit on Screen", "cmd+0", "view#zoom", 30, nullptr},
        {"core.actualPixels", "cmd.actualPixels", "100%", "cmd+1", "view#zoom", 40, nullptr},
        {"core.zoom200", "cmd.zoom200", "200%", "cmd+2", "view#zoom", 50, nullptr},
        {"core.togglePanels", "cmd.togglePanels", "Panels", nullptr, "view#ui", 10, nullptr},
        {"core.resetWorkspace", "cmd.resetWorkspace", "Reset Workspace", nullptr, "window#workspace", 10, nullptr},
        {"core.showJobs", "cmd.showJobs", "AI Tasks", nullptr, "window#tasks", 10, nullptr},
    };
    return rows;
}

std::vector<core::MenuItemPlacement> placementsOf(const core::FeatureRegistry& registry, const std::string& id)
{
    std::vector<core::MenuItemPlacement> found;
    for (const core::MenuItemPlacement& placement : registry.placements())
        if (placement.commandID == id) found.push_back(placement);
    return found;
}

core::Task<void> renameFirstLayer(core::DocumentState& state, core::EditContext&)
{
    state.layers[0].name = "Renamed";
    co_return;
}

struct Foundation : ::testing::Test {
    void SetUp() override { app::FoundationCommands::registerIn(registry); }

    bool enabled(const std::string& id, core::CommandContext& context) { return registry.isEnabled(id, context); }

    core::FeatureRegistry registry;
};

} // namespace

TEST_F(Foundation, EveryRowIsRegisteredWithItsTitlePlacementShortcutAndAction)
{
    for (const TableRow& row : table()) {
        SCOPED_TRACE(row.id);
        const core::CommandDescriptor* command = registry.command(row.id);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->title.table(), "App");
        EXPECT_EQ(command->title.key(), row.titleKey);
        EXPECT_EQ(command->title.englishDefault(), row.title);
        EXPECT_FALSE(command->symbol.has_value());
        EXPECT_FALSE(command->state);
        if (row.shortcut) {
            const auto parsed = core::ShortcutKey::parsing(row.shortcut);
            ASSERT_TRUE(parsed.has_value()) << "unreadable shortcut " << row.shortcut;
            EXPECT_EQ(command->shortcut, parsed);
        } else {
            EXPECT_FALSE(command->shortcut.has_value());
        }
        const auto placements = placementsOf(registry, row.id);
        ASSERT_FALSE(placements.empty());
        EXPECT_EQ(placements.front().section.rawValue, row.section);
        EXPECT_EQ(placements.front().order, row.order);
        EXPECT_TRUE(core::MenuSkeleton::allSectionIDs().contains(row.section));
        if (row.systemAction)
            EXPECT_EQ(registry.commandID(row.systemAction), std::optional<std::string>(row.id));
        else
            EXPECT_FALSE(registry.systemActions().contains(row.id));
    }
}

TEST_F(Foundation, TheCanvasMenuOffersPasteAndTheTwoZooms)
{
    const std::vector<std::tuple<std::string, std::string, std::int64_t>> expected = {
        {"core.paste", "context.canvas.default#edit", 10},
        {"core.fitOnScreen", "context.canvas.default#view", 10},
        {"core.actualPixels", "context.canvas.default#view", 20},
    };
    std::vector<std::tuple<std::string, std::string, std::int64_t>> found;
    for (const core::MenuItemPlacement& placement : registry.placements())
        if (placement.section.rawValue.starts_with("context."))
            found.emplace_back(placement.commandID, placement.section.rawValue, placement.order);
    EXPECT_EQ(found, expected);
}

TEST_F(Foundation, OnlyClipboardGuideSnapshotQuickMaskAndActionReplayCommandsAreRecordable)
{
    const std::vector<std::string> recordable = registry.recordableCommandIDs();
    const std::set<std::string> expected = {
        "core.addHoldpoint", "core.clearGuides", "core.copy", "core.copyMerged", "core.cut",
        "core.deleteHoldpoint", "core.lockGuides", "core.newGuide", "core.paste", "core.pasteInPlace",
        "core.pasteIntoFrame", "core.quickMask", "core.renameHoldpoint", "core.restoreHoldpoint",
        // Replay-only commands of imported Photoshop steps.
        "core.action.stop", "core.action.quickMask", "core.action.crop", "core.action.imageResolution",
        "core.action.fade", "core.action.selectPreviousState", "core.action.imageResample",
        "core.action.convertMode", "core.action.applyImage"};
    EXPECT_EQ(std::set<std::string>(recordable.begin(), recordable.end()), expected);
}

TEST_F(Foundation, EverythingRegisteredValidatesWithoutErrors)
{
    for (const core::RegistryIssue& issue : registry.validate())
        EXPECT_NE(issue.severity, core::RegistryIssue::Severity::error) << issue.description;
}

TEST(FoundationShortcuts, PlusAndMinusParseAsTheirKeysWithCommand)
{
    const auto plus = core::ShortcutKey::parsing("cmd++");
    const auto minus = core::ShortcutKey::parsing("cmd+-");
    ASSERT_TRUE(plus && minus);
    EXPECT_EQ(plus->key, "+");
    EXPECT_EQ(minus->key, "-");
    EXPECT_EQ(plus->modifiers, core::ShortcutKey::parsing("cmd+z")->modifiers);
}

namespace {
std::vector<QString>* faults = nullptr;
void collectFaults(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (faults && text.contains(QStringLiteral("doppelt zugeordnet"))) faults->push_back(text);
}
} // namespace

TEST_F(Foundation, ALaterClaimOfUndoKeepsTheFoundationOwnerAndLogsAFault)
{
    std::vector<QString> lines;
    faults = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(collectFaults);
    registry.registerCommand(core::CommandDescriptor("paint.undoStroke", core::CoreStrings::r("x", "Undo Stroke")));
    registry.registerSystemAction("undo:", "paint.undoStroke");
    qInstallMessageHandler(previous);
    faults = nullptr;

    EXPECT_EQ(registry.commandID("undo:"), std::optional<std::string>("core.undo"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("core.undo"))) << lines[0].toStdString();
}

TEST_F(Foundation, WithoutADocumentOnlyTheApplicationCommandsAreEnabled)
{
    TestCommandContext context(registry);
    const std::set<std::string> enabledWithoutDocument = {"core.open", "core.close", "core.resetWorkspace",
                                                          "core.showJobs"};
    for (const TableRow& row : table()) {
        if (row.id != std::string("core.closeAll")) {
            EXPECT_EQ(enabled(row.id, context), enabledWithoutDocument.contains(row.id)) << row.id;
        }
    }
    // Nothing to show the panels or jobs of: running them changes nothing.
    EXPECT_EQ(tavrin::tests::runCommand(registry, "core.showJobs", context), nullptr);
}

TEST_F(Foundation, CopyAndCutNeedAnActiveLayerWhileCopyMergedDoesNot)
{
    core::DocumentState state = core::tests::document({64, 64});
    auto session = core::tests::makeSession(state);
    TestCommandContext context(registry, session);
    EXPECT_FALSE(enabled("core.copy", context));
    EXPECT_FALSE(enabled("core.cut", context));
    EXPECT_TRUE(enabled("core.copyMerged", context));
}

TEST_F(Foundation, UndoAndRedoNameTheStepAndToggleLastStateGoesBackAndForth)
{
    core::DocumentState state = core::tests::document({64, 64}, {core::tests::pixelLayer("Background")});
    auto session = core::tests::makeSession(state);
    TestCommandContext context(registry, session);
    const core::CommandDescriptor& undo = *registry.command("core.undo");
    const core::CommandDescriptor& redo = *registry.command("core.redo");

    // Only the opening state: nothing to undo, redo or toggle.
    EXPECT_EQ(undo.menuTitle(context), "Undo");
    EXPECT_FALSE(enabled("core.undo", context));
    EXPECT_FALSE(enabled("core.toggleLastState", context));

    core::runSync(session->perform(core::CoreStrings::r("t.rename", "Rename Layer"), std::nullopt,
                                   core::HistoryKind::edit, renameFirstLayer));
    EXPECT_EQ(undo.menuTitle(context), "Undo \u201CRename Layer\u201D");
    EXPECT_EQ(redo.menuTitle(context), "Redo");
    EXPECT_TRUE(enabled("core.toggleLastState", context));

    ASSERT_EQ(tavrin::tests::runCommand(registry, "core.toggleLastState", context), nullptr);
    EXPECT_EQ(session->state().layers[0].name, "Background");
    EXPECT_EQ(redo.menuTitle(context), "Redo \u201CRename Layer\u201D");
    ASSERT_EQ(tavrin::tests::runCommand(registry, "core.toggleLastState", context), nullptr);
    EXPECT_EQ(session->state().layers[0].name, "Renamed");
}

TEST_F(Foundation, ZoomCommandsWorkOnTheContextsViewport)
{
    core::ViewportModel viewport;
    viewport.configure({800, 600}, 1, {4000, 3000});
    TestCommandContext context(registry);
    context.viewportModel = &viewport;

    const std::vector<std::pair<const char*, double>> cases = {
        {"core.actualPixels", 1.0}, {"core.zoom200", 2.0}, {"core.zoomIn", 3.0}, {"core.zoomOut", 2.0}};
    for (const auto& [id, zoom] : cases) {
        ASSERT_TRUE(enabled(id, context)) << id;
        ASSERT_EQ(tavrin::tests::runCommand(registry, id, context), nullptr) << id;
        EXPECT_DOUBLE_EQ(viewport.zoom(), zoom) << id;
    }
    ASSERT_EQ(tavrin::tests::runCommand(registry, "core.fitOnScreen", context), nullptr);
    EXPECT_LT(viewport.zoom(), 1.0);
}

TEST_F(Foundation, FileCommandsSendTheirStandardAction)
{
    core::DocumentState state = core::tests::document({64, 64});
    auto session = core::tests::makeSession(state);
    TestCommandContext context(registry, session);
    std::vector<std::string> sent;
    app::FoundationCommands::sendAction = [&sent](const std::string& selector) { sent.push_back(selector); };
    for (const char* id : {"core.open", "core.close", "core.save", "core.duplicate", "core.saveAs", "core.saveTo",
                           "core.revert"})
        EXPECT_EQ(tavrin::tests::runCommand(registry, id, context), nullptr) << id;
    app::FoundationCommands::sendAction = nullptr;
    EXPECT_EQ(sent, (std::vector<std::string>{"openDocument:", "performClose:", "saveDocument:", "duplicateDocument:",
                                              "saveDocumentAs:", "saveDocumentTo:", "revertDocumentToSaved:"}));
    // Nobody to take the action: nothing happens, and no error.
    EXPECT_EQ(tavrin::tests::runCommand(registry, "core.save", context), nullptr);
}

TEST(FoundationFallbacks, TheDefaultDocumentCommandComesOnlyWithoutAPackagesOne)
{
    core::FeatureRegistry withPackage;
    withPackage.registerCommand(core::CommandDescriptor("workspace.newDocument", core::CoreStrings::r("x", "New")));
    app::FoundationCommands::registerFallbacks(withPackage);
    EXPECT_FALSE(withPackage.isRegistered("core.newDefaultDocument"));

    core::FeatureRegistry registry;
    app::FoundationCommands::registerIn(registry);
    app::FoundationCommands::registerFallbacks(registry);
    ASSERT_TRUE(registry.isRegistered("core.newDefaultDocument"));
    const auto placements = placementsOf(registry, "core.newDefaultDocument");
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].section.rawValue, "file#new");
    EXPECT_EQ(placements[0].order, 10);
    EXPECT_EQ(registry.command("core.newDefaultDocument")->title.englishDefault(), "New Document (1920 \u00D7 1080)");

    TestCommandContext context(registry);
    ASSERT_EQ(tavrin::tests::runCommand(registry, "core.newDefaultDocument", context), nullptr);
    ASSERT_EQ(context.opener.canvases.size(), 1u);
    EXPECT_EQ(context.opener.canvases[0].size, (core::PixelSize{1920, 1080}));
    EXPECT_EQ(context.opener.canvases[0].dpi, 72);
    EXPECT_EQ(context.opener.canvases[0].profile, core::ColorProfile::sRGB());
    EXPECT_EQ(context.opener.backgrounds[0], std::optional<core::RGBAColor>(core::RGBAColor::white));
}

TEST(FoundationWorkspace, ResetLeavesNothingCollapsedNoTabChoiceAndTheSidebarShown)
{
    app::DocumentController documents;
    app::AppServices services(documents);
    app::AppServices* const previous = app::AppServices::shared;
    app::AppServices::shared = &services;
    services.setUp({});
    ui::PanelLayoutState& layout = *services.panelLayout;
    layout.setCollapsed({QStringLiteral("layers")});
    layout.setSelectedTab({{QStringLiteral("layers"), QStringLiteral("layers.properties")}});
    layout.setSidebarVisible(false);

    TestCommandContext context(*services.registry);
    EXPECT_TRUE(services.registry->isEnabled("core.resetWorkspace", context));
    EXPECT_FALSE(services.registry->isEnabled("core.closeAll", context));
    const std::exception_ptr error = tavrin::tests::runCommand(*services.registry, "core.resetWorkspace", context);
    app::AppServices::shared = previous;
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(layout.collapsed().empty());
    EXPECT_TRUE(layout.selectedTab().empty());
    EXPECT_TRUE(layout.isSidebarVisible());
    // The foundation commands came before the fallbacks: the default document exists.
    EXPECT_TRUE(services.registry->isRegistered("core.newDefaultDocument"));
}

TEST_F(Foundation, TheViewMenuReadsAsTheGuideCommandsPlaceIt)
{
    core::DocumentState state = core::tests::document({64, 64});
    auto session = core::tests::makeSession(state);
    TestCommandContext context(registry, session);
    const std::vector<ui::RegistryMenuEntry> view = ui::RegistryMenus::entries("view", registry, context);

    // The sections come one after another, divided by separators.
    std::vector<std::vector<std::string>> sections(1);
    for (const ui::RegistryMenuEntry& entry : view) {
        if (entry.kind == ui::RegistryMenuEntry::Kind::separator)
            sections.emplace_back();
        else
            sections.back().push_back(entry.title.toStdString());
    }
    const auto has = [&](const std::vector<std::string>& wanted) {
        return std::find(sections.begin(), sections.end(), wanted) != sections.end();
    };
    EXPECT_TRUE(has({"Extras", "Show"}));
    EXPECT_TRUE(has({"Rulers", "Snap", "Snap To", "New Guide\u2026", "Clear Guides", "Lock Guides"}));

    const auto submenu = [&](const char* title) {
        std::vector<std::string> titles;
        for (const ui::RegistryMenuEntry& entry : view)
            if (entry.kind == ui::RegistryMenuEntry::Kind::submenu && entry.title == QString::fromUtf8(title))
                for (const ui::RegistryMenuEntry& inner : entry.entries) titles.push_back(inner.title.toStdString());
        return titles;
    };
    EXPECT_EQ(submenu("Show"), (std::vector<std::string>{"Guides", "Grid", "Selection Edges"}));
    EXPECT_EQ(submenu("Snap To"), (std::vector<std::string>{"Guides", "Grid", "Layers", "Document Bounds"}));
}

TEST(FoundationWindowCommands, PanelsJobsAndCloseAllActOnTheDocumentsWindow)
{
    app::DocumentController documents;
    app::AppServices services(documents);
    app::AppServices* const previous = app::AppServices::shared;
    app::AppServices::shared = &services;
    services.setUp({});
    documents.setServices(&services);
    app::TavrinDocument* document = documents.openDefaultDocument();
    ASSERT_NE(document, nullptr);
    QPointer<app::DocumentWindowController> window = document->windowController();
    ASSERT_TRUE(window);
    core::FeatureRegistry& registry = *services.registry;
    TestCommandContext context(registry, document->session());

    const bool hiddenBefore = window->sheets().isSidebarCollapsed();
    EXPECT_TRUE(registry.isEnabled("core.togglePanels", context));
    EXPECT_EQ(tavrin::tests::runCommand(registry, "core.togglePanels", context), nullptr);
    EXPECT_NE(window->sheets().isSidebarCollapsed(), hiddenBefore);

    EXPECT_EQ(tavrin::tests::runCommand(registry, "core.showJobs", context), nullptr);
    EXPECT_NE(window->sheets().jobsPopover(), nullptr);

    EXPECT_TRUE(registry.isEnabled("core.closeAll", context));
    EXPECT_EQ(tavrin::tests::runCommand(registry, "core.closeAll", context), nullptr);
    core::tests::spinUntil([&] { return documents.documents().empty(); });
    EXPECT_TRUE(documents.documents().empty());
    app::AppServices::shared = previous;
    documents.releaseAll();
}
