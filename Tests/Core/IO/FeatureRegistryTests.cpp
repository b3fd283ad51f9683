#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/NullCommandContext.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/ImageImporter.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin::core;

namespace {

using Severity = RegistryIssue::Severity;

ToolDescriptor tool(std::string id, std::string group, std::int64_t order = 0)
{
    return {std::move(id), CoreStrings::r("t", "T"), "hammer", ToolGroupID(std::move(group)), order, nullptr};
}

ToolGroupDescriptor group(std::string id, std::optional<char32_t> key = std::nullopt, std::int64_t order = 0)
{
    return {ToolGroupID(std::move(id)), CoreStrings::r("g", "G"), order, key};
}

CommandDescriptor command(std::string id, std::optional<const char*> shortcut = std::nullopt)
{
    CommandDescriptor c{std::move(id), CoreStrings::r("c", "C")};
    if (shortcut) c.shortcut = ShortcutKey::parsing(*shortcut);
    return c;
}

PanelDescriptor panel(std::string id, std::optional<const char*> shortcut = std::nullopt)
{
    PanelDescriptor p{std::move(id), CoreStrings::r("p", "P"), "square", PanelGroupID("layers.layers"), 0, 100, false,
                      std::nullopt, nullptr};
    if (shortcut) p.shortcut = ShortcutKey::parsing(*shortcut);
    return p;
}

class StubImporter final : public DocumentImporter {
public:
    StubImporter(std::string id, std::vector<std::string> types, int priority)
        : descriptor_(std::move(id), CoreStrings::r("i", "I"), std::move(types), false, priority) {}
    FileFormatDescriptor descriptor() const override { return descriptor_; }
    Task<ImportedDocument> read(std::filesystem::path, TileFactory) const override
    {
        throw ImportError::unreadable("x");
        co_return ImportedDocument(CanvasInfo{}, {}, {}, {}, {}, {}, false);
    }

private:
    FileFormatDescriptor descriptor_;
};

std::vector<std::string> texts(const std::vector<RegistryIssue>& issues, Severity severity)
{
    std::vector<std::string> result;
    for (const auto& issue : issues)
        if (issue.severity == severity) result.push_back(issue.description);
    return result;
}

bool has(const std::vector<RegistryIssue>& issues, const std::string& text, Severity severity)
{
    return std::find(issues.begin(), issues.end(), RegistryIssue(text, severity)) != issues.end();
}

using NoContext = tavrin::tests::NullCommandContext;


} // namespace

TEST(FeatureRegistry, FreshRegistryHoldsOnlyTheFrameHandler)
{
    FeatureRegistry registry;
    ASSERT_TRUE(registry.contentHandler("core.frame"));
    EXPECT_EQ(registry.contentHandler("core.frame")->typeID(), "core.frame");
    EXPECT_TRUE(registry.duplicateNotes().empty());
    EXPECT_TRUE(registry.tools().empty());
    EXPECT_TRUE(registry.recordableCommandIDs().empty());
}

TEST(FeatureRegistry, EmptyRegistryReportsOnlyWellKnownWarnings)
{
    FeatureRegistry registry;
    for (bool required : {false, true}) {
        const auto issues = registry.validate(std::nullopt, std::nullopt, required);
        ASSERT_EQ(issues.size(), 17u);
        EXPECT_TRUE(texts(issues, Severity::error).empty());
        EXPECT_EQ(issues.front().description, "WellKnownID core.hand nicht registriert");
        EXPECT_EQ(issues[5].description, "WellKnownID ai.selectSubject nicht registriert");
        EXPECT_EQ(issues.back().description, "WellKnownID layers.properties nicht registriert");
    }
}

TEST(FeatureRegistry, WellKnownIdentifiersOfPresentPackagesAreErrorsWhenRequired)
{
    FeatureRegistry registry;
    registry.registerToolGroup(group("paint.brushes"));
    registry.registerTool(tool("paint.brush", "paint.brushes"));
    const auto issues = registry.validate(std::nullopt, std::nullopt, true);
    EXPECT_EQ(texts(issues, Severity::error),
              (std::vector<std::string>{"WellKnownID paint.eyedropper nicht registriert",
                                        "WellKnownID paint.eraser nicht registriert",
                                        "WellKnownID paint.fillDialog nicht registriert"}));
    EXPECT_TRUE(has(issues, "WellKnownID ai.selectSubject nicht registriert", Severity::warning));
    EXPECT_TRUE(texts(registry.validate(), Severity::error).empty());
}

TEST(FeatureRegistry, DuplicatesAreNotedAndResolvedByFixedRules)
{
    FeatureRegistry registry;
    registry.registerToolGroup(group("core.g"));
    registry.registerTool(tool("core.a", "core.g", 1));
    registry.registerTool(tool("core.a", "core.g", 2));
    EXPECT_EQ(registry.tools().size(), 2u);
    EXPECT_EQ(registry.tool("core.a")->order, 1);  // the earliest wins in lists

    auto first = command("core.c");
    first.symbol = "first";
    auto second = command("core.c");
    second.symbol = "second";
    registry.registerCommand(first);
    registry.registerCommand(second);
    registry.registerCommand(command("core.c"));
    EXPECT_EQ(registry.commands().size(), 1u);
    EXPECT_FALSE(registry.command("core.c")->symbol);  // the latest wins in tables

    int calls = 0;
    registry.registerImportWarningsPresenter([&](const auto&, CommandContext&) { calls = 1; });
    registry.registerImportWarningsPresenter([&](const auto&, CommandContext&) { calls = 2; });
    NoContext context;
    registry.importWarningsPresenter()({}, context);
    EXPECT_EQ(calls, 1);  // the first hook wins

    registry.registerMenuItem({"nobody.command", MenuSectionID("nowhere#x"), 1});
    EXPECT_EQ(registry.duplicateNotes(), (std::vector<std::string>{"tool core.a", "command core.c", "command core.c",
                                                                    "importWarningsPresenter "}));
    const auto issues = registry.validate();
    EXPECT_EQ(issues[0].description, "Doppelte Registrierung: tool core.a");
    EXPECT_EQ(issues[3].description, "Doppelte Registrierung: importWarningsPresenter ");
    EXPECT_EQ(issues[4].description, "Platzierung ohne Befehl: nobody.command → nowhere#x");
}

TEST(FeatureRegistry, OrdersOfToolsGroupsAndRecordableCommands)
{
    FeatureRegistry registry;
    registry.registerTool(tool("core.twenty", "core.g", 20));
    registry.registerTool(tool("core.tenA", "core.g", 10));
    registry.registerTool(tool("core.tenB", "core.g", 10));
    registry.registerTool(tool("core.zero", "core.g", 0));
    std::vector<std::string> order;
    for (const auto& t : registry.tools(ToolGroupID("core.g"))) order.push_back(t.id);
    EXPECT_EQ(order, (std::vector<std::string>{"core.zero", "core.tenA", "core.tenB", "core.twenty"}));

    registry.registerToolGroup(group("core.late", std::nullopt, 5));
    registry.registerToolGroup(group("core.early", std::nullopt, 1));
    EXPECT_EQ(registry.sortedToolGroups().front().id.rawValue, "core.early");

    for (const char* id : {"core.z", "core.a", "core.m"}) {
        auto c = command(id);
        if (std::string(id) != "core.m") c.replay = [](ActionStepContext&) -> Task<void> { co_return; };
        registry.registerCommand(c);
    }
    EXPECT_EQ(registry.recordableCommandIDs(), (std::vector<std::string>{"core.a", "core.z"}));
}

TEST(FeatureRegistry, ShortcutFindings)
{
    FeatureRegistry registry;
    // Registered in the opposite order of their identifiers.
    registry.registerCommand(command("layers.zeta", "shift+cmd+k"));
    registry.registerCommand(command("layers.alpha", "cmd+shift+K"));
    registry.registerCommand(command("layers.quit", "cmd+Q"));
    registry.registerCommand(command("layers.switch", "alt+Tab"));
    registry.registerPanel(panel("layers.panel", "shift+cmd+k"));
    const auto issues = registry.validate();
    EXPECT_EQ(texts(issues, Severity::error),
              (std::vector<std::string>{"Kürzel cmd+q ist vom System reserviert (layers.quit)",
                                        "Kürzel alt+Tab ist vom System reserviert (layers.switch)",
                                        "Kürzel shift+cmd+k doppelt: layers.alpha und layers.zeta",
                                        "Kürzel shift+cmd+k doppelt: layers.alpha und panel layers.panel"}));

    const std::unordered_set<ShortcutKey> allowed{*ShortcutKey::parsing("shift+cmd+k")};
    EXPECT_TRUE(has(registry.validate(allowed),
                    "Kürzel cmd+q (layers.quit) steht nicht in der Kürzeltabelle ARCH §10.4", Severity::error));
}

TEST(FeatureRegistry, ToolGroupKeysAndUnknownGroups)
{
    FeatureRegistry registry;
    registry.registerToolGroup(group("paint.one", U'X'));
    registry.registerToolGroup(group("paint.two", U'b'));
    registry.registerToolGroup(group("paint.three", U'B'));
    registry.registerTool(tool("paint.lost", "paint.none"));
    const auto issues = registry.validate();
    EXPECT_EQ(texts(issues, Severity::error),
              (std::vector<std::string>{"Werkzeugtaste x ist für den Canvas reserviert (paint.one)",
                                        "Werkzeugtaste b doppelt: paint.two und paint.three",
                                        "Werkzeug paint.lost in unbekannter Gruppe paint.none"}));
    const auto withTable = registry.validate(std::nullopt, std::unordered_set<char32_t>{});
    EXPECT_TRUE(has(withTable, "Werkzeugtaste b (paint.two) steht nicht in der Kürzeltabelle ARCH §10.4", Severity::error));
}

TEST(FeatureRegistry, PlacementAndSubmenuFindings)
{
    FeatureRegistry registry;
    registry.registerCommand(command("layers.merge"));
    registry.registerCommand(command("effects.glow"));
    registry.registerMenuItem({"layers.merge", MenuSectionID("layer/new#main"), 1});
    registry.registerMenuItem({"layers.merge", MenuSectionID("layr/new#main"), 1});
    registry.registerMenuItem({"layers.merge", MenuSectionID("effects.extra#main"), 1});
    registry.registerMenuItem({"effects.glow", MenuSectionID("effects.extra#main"), 1});
    registry.registerSubmenu({"filter/blur", CoreStrings::r("s", "S"), MenuSectionID("filter#categories"), 1, {"x"}});
    registry.registerSubmenu({"layers.sub", CoreStrings::r("s", "S"), MenuSectionID("nowhere#main"), 1, {"main"}});
    registry.registerToolbarItem({"layers.button", CoreStrings::r("b", "B"), "star", "layers.missing", 1});
    const auto issues = registry.validate();
    EXPECT_TRUE(has(issues, "Unbekannter Menüabschnitt: layr/new#main (Befehl layers.merge)", Severity::error));
    EXPECT_TRUE(has(issues, "Unbekannter Menüabschnitt: effects.extra#main (Befehl layers.merge)", Severity::warning));
    EXPECT_TRUE(has(issues, "Unbekannter Menüabschnitt: effects.extra#main (Befehl effects.glow)", Severity::error));
    EXPECT_TRUE(has(issues, "Untermenü-ID kollidiert mit dem Gerüst: filter/blur", Severity::error));
    EXPECT_TRUE(has(issues, "Untermenü layers.sub in unbekanntem Abschnitt nowhere#main", Severity::error));
    EXPECT_TRUE(has(issues, "Symbolleisten-Knopf layers.button ohne Befehl layers.missing", Severity::error));
    EXPECT_EQ(std::count_if(issues.begin(), issues.end(),
                            [](const auto& i) { return i.description.find("layer/new#main") != std::string::npos; }),
              0);
    EXPECT_TRUE(registry.allSectionIDs().contains("filter/blur#x"));
    EXPECT_TRUE(registry.allSectionIDs().contains("layers.sub#main"));
}

TEST(FeatureRegistry, SectionOwnerAndPrefixes)
{
    EXPECT_EQ(FeatureRegistry::sectionOwner("layers.frame#main"), "layers");
    EXPECT_EQ(FeatureRegistry::sectionOwner("edit/pasteSpecial#main"), std::nullopt);
    EXPECT_EQ(FeatureRegistry::sectionOwner("paint"), "paint");
    EXPECT_EQ(FeatureRegistry::sectionOwner("layr/new#main"), std::nullopt);

    FeatureRegistry registry;
    registry.registerToolGroup(group("g"));
    for (const char* id : {"example.thing", "core", "Layers.x", "nodots"}) registry.registerTool(tool(id, "g"));
    const auto warnings = texts(registry.validate(), Severity::warning);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "ID ohne Paketpräfix: Layers.x"), warnings.end());
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "ID ohne Paketpräfix: nodots"), warnings.end());
    EXPECT_EQ(std::find(warnings.begin(), warnings.end(), "ID ohne Paketpräfix: example.thing"), warnings.end());
    EXPECT_EQ(std::find(warnings.begin(), warnings.end(), "ID ohne Paketpräfix: core"), warnings.end());
}

TEST(FeatureRegistry, SystemActions)
{
    tests::LogCapture log;
    FeatureRegistry registry;
    registry.registerCommand(command("core.one"));
    registry.registerSystemAction("selectAll:", "core.one");
    registry.registerSystemAction("selectAll:", "core.two");
    EXPECT_EQ(registry.commandID("selectAll:"), "core.one");
    EXPECT_EQ(log.matching("local.tavrin.core", "Selektor selectAll: doppelt zugeordnet: core.one und core.two – es gilt core.one").size(), 1u);
    const auto issues = registry.validate();
    EXPECT_TRUE(has(issues, "Selektor selectAll: doppelt zugeordnet: core.one und core.two", Severity::error));
    EXPECT_TRUE(has(issues, "Selektor selectAll: ohne Befehl core.two", Severity::error));

    // A command moved to another selector frees its old one.
    registry.registerSystemAction("copy:", "core.one");
    EXPECT_EQ(registry.commandID("selectAll:"), std::nullopt);
    EXPECT_EQ(registry.commandID("copy:"), "core.one");
}

TEST(FeatureRegistry, ImporterChoice)
{
    FeatureRegistry registry;
    registry.registerImporter(std::make_shared<StubImporter>("fileio.images", std::vector<std::string>{"public.image"}, 50));
    registry.registerImporter(std::make_shared<StubImporter>("fileio.png", std::vector<std::string>{"public.png"}, 1));
    registry.registerImporter(std::make_shared<StubImporter>("fileio.tiffA", std::vector<std::string>{"public.tiff"}, 0));
    EXPECT_EQ(registry.importer("public.png")->descriptor().id, "fileio.png");  // exact beats a parent type
    EXPECT_EQ(registry.importer("public.jpeg")->descriptor().id, "fileio.images");  // conformance
    EXPECT_FALSE(registry.importer("no.such.type"));
    EXPECT_EQ(registry.preferredImporter("public.jpeg")->descriptor().id, "fileio.images");
    // Priority equal to the platform importer's: the platform importer.
    EXPECT_EQ(registry.preferredImporter("public.tiff")->descriptor().id, ImageIOImporter::formatDescriptor().id);
    EXPECT_EQ(registry.preferredImporter("no.such.type")->descriptor().id, "core.imageio");
}

TEST(FeatureRegistry, InspectorChoice)
{
    FeatureRegistry registry;
    // The inspectors' tests never look at the layer.
    alignas(16) static const char storage[16] = {};
    const auto& layer = *reinterpret_cast<const LayerViewModel*>(storage);
    EXPECT_FALSE(registry.inspector(layer));
    registry.registerInspector({"layers.never", 100, [](const LayerViewModel&) { return false; }, nullptr});
    registry.registerInspector({"layers.first", 5, [](const LayerViewModel&) { return true; }, nullptr});
    registry.registerInspector({"layers.second", 5, [](const LayerViewModel&) { return true; }, nullptr});
    EXPECT_EQ(registry.inspector(layer)->id, "layers.first");
}


TEST(FeatureRegistry, PerformRunsOnlyRegisteredEnabledCommands)
{
    FeatureRegistry registry;
    NoContext context;
    int runs = 0;
    auto counting = command("core.count");
    counting.perform = [&runs](CommandContext&) -> Task<void> {
        ++runs;
        co_return;
    };
    auto disabled = counting;
    disabled.id = "core.disabled";
    disabled.isEnabled = [](CommandContext&) { return false; };
    auto failing = command("core.fail");
    failing.perform = [](CommandContext&) -> Task<void> {
        throw EditError::busy();
        co_return;
    };
    registry.registerCommand(counting);
    registry.registerCommand(disabled);
    registry.registerCommand(failing);

    runSync(registry.perform("core.unknown", context));
    runSync(registry.perform("core.disabled", context));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(registry.isEnabled("core.disabled", context));
    EXPECT_FALSE(registry.isEnabled("core.unknown", context));
    runSync(registry.perform("core.count", context));
    EXPECT_EQ(runs, 1);
    EXPECT_THROW(runSync(registry.perform("core.fail", context)), EditError);
}

TEST(FeatureRegistry, ForeignMappingsAndTranslators)
{
    FeatureRegistry registry;
    registry.registerForeignCommand({ForeignCommandKey("make", "Lyr "), "layers.new"});
    registry.registerForeignCommand({ForeignCommandKey("make", "Lyr "), "layers.other"});
    registry.registerForeignCommand({ForeignCommandKey("make"), "layers.any"});
    EXPECT_EQ(registry.foreignMappings().size(), 2u);
    EXPECT_EQ(registry.foreignMappings().at(ForeignCommandKey("make", "Lyr ")).commandID, "layers.other");
    EXPECT_EQ(registry.duplicateNotes(), std::vector<std::string>{"foreignCommand make [Lyr ]"});

    ForeignAdjustmentCatalog catalog;
    registry.registerForeignAdjustment("levl", [](const ForeignObject*) { return ForeignAdjustmentTranslation{}; },
                                       catalog);
    registry.registerForeignAdjustment("Crv ", [](const ForeignObject* d) {
        if (!d) throw ForeignAdjustmentError::refused("no descriptor");
        return ForeignAdjustmentTranslation{};
    }, catalog);
    registry.registerForeignAdjustment("HStr", [](const ForeignObject*) { return ForeignAdjustmentTranslation{}; },
                                       catalog);
    EXPECT_EQ(catalog.registeredClassIDs(), (std::vector<std::string>{"Crv ", "HStr", "levl"}));
    EXPECT_EQ(registry.foreignAdjustmentTranslators().size(), 3u);
    EXPECT_FALSE(catalog.translate("none", nullptr));
    EXPECT_THROW(catalog.translate("Crv ", nullptr), ForeignAdjustmentError);
    EXPECT_TRUE(catalog.translate("levl", nullptr));
}
