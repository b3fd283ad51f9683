#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/InputEvents.h"
#include "Core/Extensibility/MenuSkeleton.h"
#include "Core/Extensibility/Overlay.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Extensibility/WellKnownID.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin::core;

TEST(MenuSectionID, MenuPathCutsAtTheFirstNumberSign)
{
    const std::pair<const char*, const char*> cases[] = {
        {"edit/pasteSpecial#main", "edit/pasteSpecial"}, {"file", "file"}, {"", ""}, {"#main", "main"},
        {"a#b#c", "a"}, {"##x#y", "x"},
    };
    for (const auto& [raw, path] : cases) EXPECT_EQ(MenuSectionID(raw).menuPath(), path) << raw;
    EXPECT_EQ(MenuSectionID("x#y"), MenuSectionID("x#y"));
    EXPECT_EQ(std::hash<MenuSectionID>()(MenuSectionID("x#y")), std::hash<MenuSectionID>()(MenuSectionID("x#y")));
    EXPECT_EQ(PanelGroupID("workspace.color"), PanelGroupID("workspace.color"));
}

TEST(CommandDescriptor, DefaultsAndRecordability)
{
    CommandDescriptor command{"core.test", CoreStrings::r("test.title", "Test")};
    EXPECT_TRUE(command.isEnabled);
    EXPECT_FALSE(command.isRecordable());
    command.replay = [](ActionStepContext&) -> Task<void> { co_return; };
    EXPECT_TRUE(command.isRecordable());
}

TEST(PanelWindowHandle, ClosesAtMostOnce)
{
    int closes = 0;
    PanelWindowHandle twice([&] { ++closes; });
    twice.close();
    twice.close();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(twice.isClosed());

    PanelWindowHandle marked([&] { ++closes; });
    marked.markClosed();
    marked.close();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(marked.isClosed());
}

TEST(MenuSkeleton, HasTheMenusSectionsAndSubmenusInOrder)
{
    std::vector<std::string> menus;
    for (const auto& m : MenuSkeleton::menus()) menus.push_back(m.id);
    EXPECT_EQ(menus, (std::vector<std::string>{"file", "edit", "image", "layer", "select", "filter", "ai", "view",
                                               "window", "help"}));
    std::vector<std::string> contexts;
    for (const auto& m : MenuSkeleton::contextMenus()) contexts.push_back(m.id);
    EXPECT_EQ(contexts, (std::vector<std::string>{"context.canvas.selection", "context.canvas.default", "context.layer"}));

    std::vector<std::string> layerSections;
    for (const auto& s : MenuSkeleton::menus()[3].sections) layerSections.push_back(s.name);
    EXPECT_EQ(layerSections, (std::vector<std::string>{"new", "adjustment", "style", "mask", "rasterize", "group",
                                                       "arrange", "lock", "merge", "select"}));

    const auto& submenus = MenuSkeleton::allSubmenus();
    ASSERT_EQ(submenus.size(), 25u);
    EXPECT_EQ(submenus.front().id, "file/export");
    EXPECT_EQ(submenus.back().id, "view/snapTo");
    EXPECT_EQ(submenus[1].title.key(), "menu.edit.pasteSpecial");
    EXPECT_EQ(submenus[1].order, 45);

    const auto& filter = MenuSkeleton::menus()[5].sections[1];
    ASSERT_EQ(filter.submenus.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(filter.submenus[i].order, std::int64_t(10 * (i + 1)));
    EXPECT_EQ(filter.submenus.front().id, "filter/blur");
    EXPECT_EQ(filter.submenus.back().id, "filter/other");
    for (const auto& section : MenuSkeleton::menus()[8].sections) EXPECT_TRUE(section.submenus.empty());

    // Only the two AI sections have headers, and the local one names this computer.
    int headers = 0;
    for (const auto* list : {&MenuSkeleton::menus(), &MenuSkeleton::contextMenus()})
        for (const auto& m : *list)
            for (const auto& s : m.sections) headers += s.header ? 1 : 0;
    EXPECT_EQ(headers, 2);
    const auto& local = *MenuSkeleton::menus()[6].sections[0].header;
    EXPECT_EQ(local.key(), "menu.ai.local");
    EXPECT_EQ(local.englishDefault(), "On This Computer");
}

TEST(MenuSkeleton, SectionIdentifiers)
{
    const auto& ids = MenuSkeleton::allSectionIDs();
    EXPECT_EQ(ids.size(), 83u);
    for (const char* id : {"file#new", "edit/transform#scaleRotate", "layer/mask#apply", "filter/other#main", "view#ui",
                           "help#main", "context.canvas.selection#ai", "context.layer#mask", "layer#new",
                           "layer/new#main"})
        EXPECT_TRUE(ids.contains(id)) << id;
    EXPECT_FALSE(ids.contains("ai#On This Computer"));
}

TEST(PackagePrefix, Owner)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", std::nullopt},          {"...", std::nullopt},         {"core", "core"},
        {"selection.deselect", "selection"}, {"Core.hand", std::nullopt}, {".paint.x", "paint"},
        {"example.shape", std::nullopt},     {"paint.eraser", "paint"},   {"transform.free", "transform"},
    };
    for (const auto& [id, owner] : cases) EXPECT_EQ(PackagePrefix::owner(id), owner) << id;
    EXPECT_EQ(WellKnownID::Tool::all.size(), 5u);
    EXPECT_EQ(WellKnownID::Command::all[9], "paint.fillDialog");
    EXPECT_EQ(WellKnownID::FoundationCommand::holdpoints.front(), "core.addHoldpoint");
}

TEST(PointerSample, RoundTripsThroughItsCodedForm)
{
    const PointerSample sample{{12.5, -3.25}, 1234.5, 0.75f, {0.25f, -0.5f}, 30, -0.125f};
    const Json coded = sample;
    EXPECT_EQ(coded.size(), 6u);
    EXPECT_EQ(coded.get<PointerSample>(), sample);

    for (const char* key : {"location", "timestamp", "pressure", "tilt", "rotation", "tangentialPressure"}) {
        Json missing = coded;
        missing.erase(key);
        EXPECT_THROW(missing.get<PointerSample>(), DecodingError) << key;
    }
    Json extra = coded;
    extra["speed"] = 3;
    EXPECT_EQ(extra.get<PointerSample>(), sample);

    PointerSample broken = sample;
    broken.pressure = std::nanf("");
    EXPECT_THROW((void)Json(broken), EncodingError);
    EXPECT_NE(broken, broken);
}

TEST(PointerSample, SignedZerosAreEqualAndHashAlike)
{
    PointerSample a, b;
    a.rotation = 0.0f;
    b.rotation = -0.0f;
    b.location = {-0.0, 0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<PointerSample>()(a), std::hash<PointerSample>()(b));
}

TEST(ScrollEvent, ZoomGestureDecision)
{
    EXPECT_TRUE(ScrollEvent::wantsZoom(true, false, 0));
    EXPECT_FALSE(ScrollEvent::wantsZoom(true, false, Modifier::option));
    EXPECT_FALSE(ScrollEvent::wantsZoom(true, true, 0));
    EXPECT_TRUE(ScrollEvent::wantsZoom(true, true, Modifier::option));
    EXPECT_FALSE(ScrollEvent::wantsZoom(false, false, 0));
    EXPECT_TRUE(ScrollEvent::wantsZoom(false, false, Modifier::option));
}

TEST(OverlayStyle, PresetsCompareAsSpecified)
{
    using Paint = OverlayStyle::Paint;
    EXPECT_EQ(OverlayStyle(), (OverlayStyle{std::nullopt, std::nullopt, 1, {}, false, false}));
    EXPECT_FALSE(OverlayStyle().stroke || OverlayStyle().fill);
    EXPECT_EQ(OverlayStyle::outline(), OverlayStyle::brushCursor());
    EXPECT_EQ(std::hash<OverlayStyle>()(OverlayStyle::outline()), std::hash<OverlayStyle>()(OverlayStyle::brushCursor()));
    EXPECT_NE(OverlayStyle::outline(), OverlayStyle::marchingAnts());
    EXPECT_NE(OverlayStyle::outline(), OverlayStyle::handle());
    EXPECT_FALSE(OverlayStyle::cropShade().stroke);
    EXPECT_EQ(OverlayStyle::cropShade().fill, Paint::shade(0.6f));
    EXPECT_TRUE(OverlayStyle::cropShade().evenOddFill);
    EXPECT_EQ(OverlayStyle::marchingAnts().dash, (std::vector<double>{4, 4}));
    EXPECT_TRUE(OverlayStyle::marchingAnts().animatedDash);

    OverlayStyle longer = OverlayStyle::marchingAnts();
    longer.dash = {4, 4, 4, 4};
    EXPECT_NE(longer, OverlayStyle::marchingAnts());
    EXPECT_NE(Paint::shade(0), Paint::color({0, 0, 0, 0}));
}

namespace {

struct PointerOnlyTool : Tool {
    void pointerDown(const PointerEvent&, ToolContext&) override {}
    void pointerDragged(const PointerEvent&, ToolContext&) override {}
    void pointerUp(const PointerEvent&, ToolContext&) override {}
};

struct OptionsTool : PointerOnlyTool {
    ViewRequest optionsView(ToolContext&) override { return ViewRequest("test.options"); }
};

// The defaults of a tool never touch their context.
struct UnusedContext : ToolContext {
    [[noreturn]] static void unused() { throw std::logic_error("unused"); }
    DocumentEditing& document() override { unused(); }
    ColorState& colors() override { unused(); }
    ViewportModel& viewport() override { unused(); }
    SettingsStore& settings() override { unused(); }
    FeatureRegistry& registry() override { unused(); }
    void setNeedsOverlayUpdate() override { unused(); }
    std::shared_ptr<StrokeSession> beginStroke(const BrushStrokeStyle&, const StrokeTarget&) override { unused(); }
    void setPreview(const std::optional<LayerPreview>&, const LayerID&) override { unused(); }
    PointF documentPoint(PointF) override { unused(); }
    PointF viewPoint(PointF) override { unused(); }
    void showCanvasAccessory(const ViewRequest&, const RectF&) override { unused(); }
    void removeCanvasAccessory(const std::string&) override { unused(); }
    void showHUD(const LocalizedString&) override { unused(); }
    void report(const std::exception&) override { unused(); }
    void pushTemporaryTool(const std::string&) override { unused(); }
    void popTemporaryTool() override { unused(); }
    Task<void> perform(std::string) override { unused(); }
};

} // namespace

TEST(Tool, DefaultsOfATool)
{
    PointerOnlyTool tool;
    UnusedContext context;
    EXPECT_TRUE(tool.overlay(context).empty());
    EXPECT_EQ(tool.cursor(context).shape(), Qt::CrossCursor);
    EXPECT_FALSE(tool.keyDown(KeyEvent{}, context));
    EXPECT_FALSE(tool.scrollWheel(ScrollEvent{}, context));
    EXPECT_FALSE(tool.magnify(MagnifyEvent{}, context));
    EXPECT_FALSE(tool.accessibilityHint());
    EXPECT_TRUE(tool.allowsTemporaryMove());
    EXPECT_FALSE(tool.layerTransferOnLeavingCanvas(PointerEvent{}, context));
    const auto groups = tool.optionsGroups(context);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].id, "main");
    EXPECT_EQ(groups[0].priority, 0);
    EXPECT_TRUE(groups[0].view.isEmpty());
    context.announce("no window: nothing happens");
    EXPECT_FALSE(context.isTornDown());

    OptionsTool withOptions;
    const auto own = withOptions.optionsGroups(context);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].view.viewID, "test.options");
    EXPECT_EQ(ToolGroupID("a"), ToolGroupID("a"));
    EXPECT_EQ(std::hash<ToolGroupID>()(ToolGroupID("a")), std::hash<ToolGroupID>()(ToolGroupID("a")));
}
