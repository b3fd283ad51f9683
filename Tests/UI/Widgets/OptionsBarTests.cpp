#include "UI/Widgets/OptionsBar.h"

#include "Core/IO/FeatureRegistry.h"
#include "UI/Widgets/FakeToolContext.h"
#include "UI/Widgets/HostRelease.h"

#include <QLabel>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::ui;

namespace {

struct GroupSpec {
    std::string id;
    std::int64_t priority;
    int width;
};

// A tool that only describes its option groups; each group's view names its width.
class GroupsTool : public core::Tool {
public:
    explicit GroupsTool(std::vector<GroupSpec> groups) : groups_(std::move(groups)) {}
    void pointerDown(const core::PointerEvent&, core::ToolContext&) override {}
    void pointerDragged(const core::PointerEvent&, core::ToolContext&) override {}
    void pointerUp(const core::PointerEvent&, core::ToolContext&) override {}
    std::vector<core::ToolOptionsGroup> optionsGroups(core::ToolContext&) override
    {
        ++calls;
        std::vector<core::ToolOptionsGroup> result;
        for (const GroupSpec& g : groups_)
            result.push_back({g.id, g.priority, core::ViewRequest("w" + std::to_string(g.width))});
        return result;
    }
    int calls = 0;

private:
    std::vector<GroupSpec> groups_;
};

// Waits in a real event loop, which sleeps between events as the
// application's does, so the bar's idle passes are not held back as "busy".
bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

QWidget* makeSized(const core::ViewRequest& request)
{
    auto* view = new QWidget;
    view->setFixedSize(std::stoi(request.viewID.substr(1)), 20);
    return view;
}

class FakeController : public OptionsBarController {
public:
    std::optional<std::string> effectiveToolID() const override { return active; }
    core::Tool* tool(const std::string& id) override
    {
        auto found = tools.find(id);
        return found == tools.end() ? nullptr : found->second.get();
    }
    core::ToolContext& toolContext() override { return context; }
    void setOnToolChanged(std::function<void()> callback) override { onToolChanged = std::move(callback); }

    void switchTo(std::string id)
    {
        active = std::move(id);
        if (onToolChanged) onToolChanged();
    }

    std::optional<std::string> active;
    std::map<std::string, std::unique_ptr<GroupsTool>> tools;
    std::function<void()> onToolChanged;
    fakes::FakeToolContext context;
};

core::ToolDescriptor descriptor(const std::string& id, const std::string& title)
{
    core::ToolDescriptor tool;
    tool.id = id;
    tool.title = core::LocalizedString("UI", id, title);
    tool.symbol = "paintbrush";
    tool.group = core::ToolGroupID(id);
    return tool;
}

struct Fixture {
    Fixture()
    {
        for (const auto& [id, groups] : std::map<std::string, std::vector<GroupSpec>>{
                 {"paint.brush", {{"size", 0, 100}, {"flow", 0, 100}, {"mode", 0, 100}}},
                 {"paint.wide", {{"main", 0, 900}}},
                 {"paint.none", {}}}) {
            registry.registerTool(descriptor(id, id));
            controller->tools[id] = std::make_unique<GroupsTool>(groups);
        }
    }
    core::FeatureRegistry registry;
    std::shared_ptr<FakeController> controller = std::make_shared<FakeController>();
};

} // namespace

TEST(OptionsBar, OverflowOrder)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        std::vector<std::int64_t> priorities;
        int available;
        std::set<std::size_t> expected;
    };
    const Case cases[] = {
        {"all fit", {100, 100}, {0, 0}, 212, {}},
        {"equal priorities: the later overflows first", {100, 100, 100}, {0, 0, 0}, 300, {2}},
        {"lowest priority leaves first", {100, 100, 100}, {5, 0, 5}, 300, {1}},
        {"a single group too wide stays", {900}, {0}, 100, {}},
        {"no room keeps the highest priority", {50, 50, 50}, {0, 3, 3}, 0, {0, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptionsBarView::overflowedGroups(c.widths, c.priorities, c.available), c.expected) << c.name;
}

TEST(OptionsBar, ShowsTheToolAndOverflowsTheLaterGroups)
{
    Fixture f;
    f.controller->active = "paint.brush";
    OptionsBarView bar(f.controller, f.registry, makeSized, false);
    bar.resize(800, OptionsBarView::barHeight);
    bar.show();
    EXPECT_EQ(bar.nameLabel()->text(), "paint.brush");
    auto state = bar.debugState();
    EXPECT_EQ(state.contentWidth, 324);
    EXPECT_FALSE(state.overflowVisible);

    // Icon, name and divider take name width + 53; leave room for two groups only.
    const int x0 = bar.nameLabel()->width() + 53;
    bar.resize(x0 + 10 + 212 + 26 + 20, OptionsBarView::barHeight);
    state = bar.debugState();
    EXPECT_TRUE(state.overflowVisible);
    EXPECT_EQ(state.overflowedGroups, 1);
    const auto hosts = bar.hosts("paint.brush");
    ASSERT_EQ(hosts.size(), 3u);
    EXPECT_FALSE(hosts[0]->isHidden());
    EXPECT_FALSE(hosts[1]->isHidden());
    EXPECT_TRUE(hosts[2]->isHidden());

    bar.showOverflow();
    ASSERT_NE(bar.popover(), nullptr);
    EXPECT_NE(bar.popover()->findChild<QWidget*>("mode"), nullptr);
    bar.popover()->close();
}

TEST(OptionsBar, ASingleWideGroupStaysVisibleWithTheButton)
{
    Fixture f;
    f.controller->active = "paint.wide";
    OptionsBarView bar(f.controller, f.registry, makeSized, false);
    bar.resize(400, OptionsBarView::barHeight);
    bar.show();
    const auto state = bar.debugState();
    EXPECT_EQ(state.overflowedGroups, 0);
    EXPECT_TRUE(state.overflowVisible);
    EXPECT_FALSE(bar.hosts("paint.wide")[0]->isHidden());
}

TEST(OptionsBar, SwitchingBackBuildsNothingAndToolsWithoutGroupsShowOnlyTheirName)
{
    Fixture f;
    f.controller->active = "paint.brush";
    OptionsBarView bar(f.controller, f.registry, makeSized, false);
    f.controller->switchTo("paint.none");
    EXPECT_EQ(bar.currentID(), "paint.none");
    EXPECT_TRUE(bar.overflowButton()->isHidden());
    EXPECT_TRUE(bar.hosts("paint.brush")[0]->isHidden());
    f.controller->switchTo("paint.brush");
    EXPECT_EQ(bar.buildCount(), 2);
    EXPECT_EQ(f.controller->tools["paint.brush"]->calls, 1);
    EXPECT_EQ(OptionsBarView::usedToolIDs().front(), "paint.brush");
    f.controller->switchTo("unknown.tool"); // no descriptor: icon and name cleared
    EXPECT_TRUE(bar.nameLabel()->text().isEmpty());
}

TEST(OptionsBar, StagedFirstBuildCompletesLater)
{
    Fixture f;
    f.controller->active = "paint.brush";
    OptionsBarView bar(f.controller, f.registry, makeSized, true);
    bar.stagesFirstBuild = true;
    bar.showCurrentTool();
    EXPECT_GE(bar.hosts("paint.brush").size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return bar.hosts("paint.brush").size() == 3; }, 2000));
    EXPECT_EQ(bar.pendingPrebuildCount(), 0);
}

TEST(OptionsBar, PrebuildQueuesEachToolOnceAndBuildsOffScreen)
{
    Fixture f;
    f.controller->active = "paint.none";
    OptionsBarView bar(f.controller, f.registry, makeSized, false);
    bar.prebuild({"paint.brush", "paint.brush", "paint.none"}, true);
    EXPECT_EQ(bar.pendingPrebuildCount(), 1); // paint.none already has its entry
    EXPECT_TRUE(waitUntil([&] { return bar.pendingPrebuildCount() == 0; }, 5000));
    EXPECT_EQ(bar.hosts("paint.brush").size(), 3u);
    EXPECT_EQ(bar.detachedHostCount(), 0);
    EXPECT_TRUE(OptionsBarView::warmedToolIDs().contains("paint.brush"));
    EXPECT_EQ(bar.prebuildSteps().size(), 7u); // one tool step, three group steps, three layout steps
    EXPECT_EQ(bar.prebuildSteps().front().first, "prebuild paint.brush (Paket paint)");
    for (OptionsHost* host : bar.hosts("paint.brush")) EXPECT_TRUE(host->isHidden());
}

TEST(OptionsBar, TearDownReleasesTheHostsAndStopsEverything)
{
    Fixture f;
    f.controller->active = "paint.brush";
    OptionsBarView bar(f.controller, f.registry, makeSized, false);
    std::vector<QPointer<OptionsHost>> hosts;
    for (OptionsHost* host : bar.hosts("paint.brush")) hosts.emplace_back(host);
    bar.tearDown();
    EXPECT_FALSE(f.controller->onToolChanged);
    bar.showCurrentTool();
    bar.showOverflow();
    EXPECT_EQ(bar.popover(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([] { return HostRelease::pending() == 0; }, 2000));
    for (auto& host : hosts) EXPECT_TRUE(host.isNull());
}

TEST(OptionsBar, LayoutStatsResetWhenTaken)
{
    OptionsBarView::takeGroupLayoutStats();
    const auto second = OptionsBarView::takeGroupLayoutStats();
    EXPECT_EQ(second.first.count(), 0);
    EXPECT_EQ(second.second, 0);
}

TEST(OptionsBar, AToolChangeInAHiddenWindowWaitsUntilItIsShown)
{
    Fixture f;
    f.controller->active = "paint.none";
    QWidget window;
    auto* bar = new OptionsBarView(f.controller, f.registry, makeSized, false, &window);
    f.controller->switchTo("paint.brush"); // the window is not shown: nothing is built
    EXPECT_TRUE(bar->deferredToolChange());
    EXPECT_TRUE(bar->hosts("paint.brush").empty());
    window.show();
    bar->showCurrentTool(); // the window controller asks again once the window shows
    EXPECT_FALSE(bar->deferredToolChange());
    EXPECT_EQ(bar->hosts("paint.brush").size(), 3u);
}
