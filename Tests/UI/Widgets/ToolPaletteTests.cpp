#include "UI/Widgets/QuickMaskControl.h"
#include "UI/Widgets/ToolPalette.h"

#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "UI/Widgets/ColorPairView.h"

#include <QAccessible>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace tavrin;
using namespace tavrin::ui;

namespace {

class FakeSelection : public PaletteSelection {
public:
    explicit FakeSelection(const core::FeatureRegistry& registry) : registry_(registry) {}
    std::optional<std::string> activeToolID() const override { return active; }
    void activate(const std::string& id) override
    {
        const core::ToolDescriptor* tool = registry_.tool(id);
        if (!tool) return;
        active = id;
        shown[tool->group.rawValue] = id;
    }
    std::optional<std::string> shownToolID(const core::ToolGroupID& group) const override
    {
        auto found = shown.find(group.rawValue);
        return found == shown.end() ? std::nullopt : std::optional(found->second);
    }
    bool isActive(const core::ToolGroupID& group) const override
    {
        const core::ToolDescriptor* tool = active ? registry_.tool(*active) : nullptr;
        return tool && tool->group == group;
    }

    std::optional<std::string> active;
    std::map<std::string, std::string> shown;

private:
    const core::FeatureRegistry& registry_;
};

core::ToolDescriptor tool(const std::string& id, const std::string& group, std::int64_t order,
                          const std::string& symbol = "paintbrush")
{
    core::ToolDescriptor d;
    d.id = id;
    d.title = core::LocalizedString("UI", "test." + id, id + " title");
    d.symbol = symbol;
    d.group = core::ToolGroupID(group);
    d.order = order;
    return d;
}

core::ToolGroupDescriptor group(const std::string& id, std::int64_t order, std::optional<char32_t> key)
{
    core::ToolGroupDescriptor g;
    g.id = core::ToolGroupID(id);
    g.title = core::LocalizedString("UI", id, id);
    g.order = order;
    g.shortcut = key;
    return g;
}

void registerTools(core::FeatureRegistry& registry)
{
    registry.registerToolGroup(group("paint.brush", 10, U'b'));
    registry.registerToolGroup(group("selection.marquee", 5, std::nullopt));
    registry.registerToolGroup(group("core.empty", 20, U'e'));
    registry.registerTool(tool("paint.eraser", "paint.brush", 3, "eraser"));
    registry.registerTool(tool("paint.brush", "paint.brush", 1));
    registry.registerTool(tool("paint.pencil", "paint.brush", 2));
    registry.registerTool(tool("selection.rect", "selection.marquee", 0, "rectangle.dashed"));
}

ToolGroupButton* button(ToolPalette& palette, const std::string& id)
{
    for (ToolGroupButton* b : palette.buttons())
        if (b->group().id.rawValue == id) return b;
    return nullptr;
}

} // namespace

TEST(ToolPalette, GroupsInOrderAndEmptyGroupsTakeNoSpace)
{
    core::FeatureRegistry registry;
    registerTools(registry);
    FakeSelection selection(registry);
    core::ColorState colors;
    ToolPalette palette(registry, selection, colors, nullptr, {});
    ASSERT_EQ(palette.buttons().size(), 3u);
    EXPECT_EQ(palette.buttons()[0]->group().id.rawValue, "selection.marquee");
    EXPECT_EQ(palette.buttons()[1]->group().id.rawValue, "paint.brush");
    EXPECT_EQ(palette.buttons()[2]->size(), QSize(0, 0));
    EXPECT_FALSE(palette.buttons()[2]->shown());
    EXPECT_EQ(palette.groupList()->objectName(), "qv.toolPalette.groups");
    EXPECT_EQ(palette.width(), 44);
}

TEST(ToolPalette, ButtonsShowTheGroupsToolAndItsTexts)
{
    core::FeatureRegistry registry;
    registerTools(registry);
    FakeSelection selection(registry);
    core::ColorState colors;
    ToolPalette palette(registry, selection, colors, nullptr, {});
    ToolGroupButton* brushes = button(palette, "paint.brush");
    ToolGroupButton* marquee = button(palette, "selection.marquee");
    EXPECT_EQ(brushes->shown()->id, "paint.brush"); // first by order
    EXPECT_TRUE(brushes->hasMenu());
    EXPECT_FALSE(marquee->hasMenu());
    EXPECT_EQ(brushes->toolTip(), "paint.brush title (B)");
    EXPECT_EQ(brushes->accessibleDescription(), "Key B");
    EXPECT_EQ(marquee->toolTip(), "selection.rect title");
    EXPECT_TRUE(marquee->accessibleDescription().isEmpty());

    std::unique_ptr<QMenu> menu(brushes->makeMenu());
    QStringList items;
    for (QAction* action : menu->actions()) items.append(action->text());
    EXPECT_EQ(items, (QStringList{"paint.brush title", "paint.pencil title", "paint.eraser title"}));
    menu->actions()[2]->trigger();
    palette.selectionChanged();
    EXPECT_EQ(selection.active, "paint.eraser");
    EXPECT_EQ(brushes->shown()->id, "paint.eraser");
    EXPECT_EQ(brushes->toolTip(), "paint.eraser title (B)");
    EXPECT_TRUE(brushes->isChecked());

    selection.shown["paint.brush"] = "gone.tool"; // names no tool of the group
    EXPECT_EQ(brushes->shown()->id, "paint.brush");

    // The texts are cached by tool id alone.
    EXPECT_EQ(ToolGroupButton::texts(tool("paint.brush", "paint.brush", 1), group("other", 0, U'z')).tooltip,
              "paint.brush title (B)");
}

TEST(ToolPalette, ClickActivatesTheShownToolAndRedrawsOnlyChangedGroups)
{
    core::FeatureRegistry registry;
    registerTools(registry);
    FakeSelection selection(registry);
    core::ColorState colors;
    ToolPalette palette(registry, selection, colors, nullptr, {});
    button(palette, "selection.marquee")->click();
    palette.selectionChanged();
    EXPECT_EQ(selection.active, "selection.rect");
    EXPECT_EQ(palette.activeGroupID(), "selection.marquee");
    const auto before = ToolPalette::buttonBodyCount();
    button(palette, "paint.brush")->click();
    palette.selectionChanged();
    EXPECT_EQ(ToolPalette::buttonBodyCount() - before, 0); // shown tools did not change, only highlights
    selection.active = "unknown.tool";
    EXPECT_FALSE(palette.activeGroupID());
}

TEST(ToolPalette, QuickMaskButtonOnlyWithAControl)
{
    core::FeatureRegistry registry;
    FakeSelection selection(registry);
    core::ColorState colors;
    ToolPalette without(registry, selection, colors, nullptr, {});
    EXPECT_EQ(without.findChild<QuickMaskButton*>(), nullptr);
    EXPECT_TRUE(without.buttons().empty());
    EXPECT_NE(without.colorPair(), nullptr);
    QuickMaskControl control;
    ToolPalette with(registry, selection, colors, &control, {});
    auto* quick = with.findChild<QuickMaskButton*>();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->objectName(), "qv.toolPalette.quickMask");
}

TEST(QuickMask, ClicksFollowTheControlAndNeverChangeTheMode)
{
    QuickMaskControl control;
    QuickMaskButton button(control);
    EXPECT_EQ(button.symbolName(), "circle.dashed");
    EXPECT_LT(button.symbolColor().alphaF(), 0.5f); // dimmed while disabled
    int toggles = 0;
    int options = 0;
    control.setOnToggle([&] { ++toggles; });
    control.setOnOpenOptions([&] { ++options; });
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    button.openOptions();
    EXPECT_EQ(toggles, 0); // disabled: nothing
    EXPECT_EQ(options, 0);

    control.setEnabled(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggles == 1; }, 2000));
    EXPECT_FALSE(control.isActive());
    QTest::mouseDClick(&button, Qt::LeftButton);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(options, 1);
    EXPECT_EQ(toggles, 1); // a double click opens the options only
    EXPECT_EQ(button.toolTip(), QString::fromUtf8("Quick Mask Mode (Q) – double-click for options"));
    EXPECT_EQ(button.accessibleName(), "Edit in Quick Mask Mode (Q)");

    control.setEnabled(false);
    control.setActive(true); // filled symbol, dimmed colour
    EXPECT_EQ(button.symbolName(), "circle.dashed.inset.filled");
    EXPECT_LT(button.symbolColor().alphaF(), 0.5f);
    EXPECT_EQ(button.accessibleName(), "Edit in Standard Mode (Q)");
    const int refreshes = button.refreshCount();
    control.setActive(true); // unchanged: not announced
    EXPECT_EQ(button.refreshCount(), refreshes);

    control.setEnabled(true);
    control.setOnToggle({});
    QTest::mouseClick(&button, Qt::LeftButton); // no action set: nothing, no failure
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(toggles, 1);
}

namespace {

// Finds a display number whose X socket is free.
int freeDisplay()
{
    for (int display = 90; display < 140; ++display) {
        if (!QFile::exists(QString("/tmp/.X11-unix/X%1").arg(display)) &&
            !QFile::exists(QString("/tmp/.X%1-lock").arg(display)))
            return display;
    }
    return -1;
}

} // namespace

// Draws the palette in a real window on a virtual X display and reads the
// screen back: the active group shows its accent bar left of the glyph.
TEST(ToolPalette, ScreenshotUnderXvfbShowsTheAccentBar)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString self = QCoreApplication::applicationFilePath();
    if (qEnvironmentVariableIsSet("TAVRIN_PALETTE_SHOT")) {
        // The child: runs on the xcb platform inside the virtual display.
        core::FeatureRegistry registry;
        registerTools(registry);
        FakeSelection selection(registry);
        selection.activate("paint.brush");
        core::ColorState colors;
        QuickMaskControl control;
        control.setEnabled(true);
        ToolPalette palette(registry, selection, colors, &control, {});
        palette.setWindowFlag(Qt::FramelessWindowHint);
        palette.resize(44, 300);
        palette.move(0, 0);
        palette.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
        QTest::qWait(200);
        // What the X server shows, not what the widget would paint.
        const QImage shot = palette.screen()->grabWindow(0, 0, 0, 44, 300).toImage();
        ASSERT_TRUE(shot.save(qEnvironmentVariable("TAVRIN_PALETTE_SHOT")));
        return;
    }
    if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed (tools/install-deps installs it)";
    const int display = freeDisplay();
    ASSERT_GE(display, 0);
    QProcess server;
    server.start(xvfb, {QString(":%1").arg(display), "-screen", "0", "320x400x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(5000));
    const qint64 serverPid = server.processId();
    auto stopServer = qScopeGuard([&] {
        ::kill(static_cast<pid_t>(serverPid), SIGTERM);
        server.waitForFinished(5000);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString("/tmp/.X11-unix/X%1").arg(display)); }, 5000));

    QTemporaryDir folder;
    const QString shotPath = folder.filePath("palette.png");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString(":%1").arg(display));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("TAVRIN_PALETTE_SHOT", shotPath);
    child.setProcessEnvironment(environment);
    child.start(self, {"--gtest_filter=ToolPalette.ScreenshotUnderXvfbShowsTheAccentBar"});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    const QImage shot(shotPath);
    ASSERT_FALSE(shot.isNull());
    // Find the accent bar: a column of 2 points at x = 2…3 in the active button's rows.
    const QColor chrome = shot.pixelColor(20, shot.height() - 2);
    int barRows = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const QColor bar = shot.pixelColor(static_cast<int>(2 * shot.devicePixelRatio()) + 1, y);
        const QColor margin = shot.pixelColor(0, y);
        if (bar != margin && bar.saturationF() > 0.3f) ++barRows;
    }
    EXPECT_GE(barRows, 15) << "no accent bar in the palette's left margin";
    EXPECT_NE(chrome, QColor(Qt::black));
}

TEST(ToolPalette, OnlyALaterChangeOfTheActiveGroupScrollsTheList)
{
    core::FeatureRegistry registry;
    for (int i = 0; i < 20; ++i) {
        const std::string id = "paint.group" + std::to_string(i);
        registry.registerToolGroup(group(id, i, std::nullopt));
        registry.registerTool(tool(id + ".tool", id, 0));
    }
    FakeSelection selection(registry);
    selection.activate("paint.group19.tool");
    core::ColorState colors;
    ToolPalette palette(registry, selection, colors, nullptr, {});
    palette.resize(ToolPalette::columnWidth, 300);
    palette.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(palette.groupList()->verticalScrollBar()->value(), 0); // a new palette shows the top

    selection.activate("paint.group18.tool");
    palette.selectionChanged();
    EXPECT_GT(palette.groupList()->verticalScrollBar()->value(), 0);
    const int scrolled = palette.groupList()->verticalScrollBar()->value();
    selection.active.reset(); // no active tool: no scrolling
    palette.selectionChanged();
    EXPECT_EQ(palette.groupList()->verticalScrollBar()->value(), scrolled);
}
