// The program-wide tool selection over a small registry of two groups.
#include "Core/IO/FeatureRegistry.h"
#include "UI/Widgets/ToolSelection.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

std::shared_ptr<core::FeatureRegistry> twoGroups()
{
    auto registry = std::make_shared<core::FeatureRegistry>();
    auto group = [](std::string id, std::int64_t order, char32_t key) {
        core::ToolGroupDescriptor g;
        g.id = core::ToolGroupID(std::move(id));
        g.order = order;
        g.shortcut = key;
        return g;
    };
    auto tool = [](std::string id, std::string group, std::int64_t order) {
        core::ToolDescriptor t;
        t.id = std::move(id);
        t.group = core::ToolGroupID(std::move(group));
        t.order = order;
        return t;
    };
    registry->registerToolGroup(group("paint", 20, U'b'));
    registry->registerToolGroup(group("move", 10, U'v'));
    registry->registerTool(tool("paint.brush", "paint", 1));
    registry->registerTool(tool("paint.pencil", "paint", 2));
    registry->registerTool(tool("move.move", "move", 1));
    return registry;
}

} // namespace

TEST(ToolSelection, StartsOnTheFirstToolOfTheFirstGroup)
{
    ui::ToolSelection selection(twoGroups());
    EXPECT_EQ(selection.activeToolID(), "move.move");
    EXPECT_TRUE(selection.isActive(core::ToolGroupID("move")));
    EXPECT_FALSE(selection.isActive(core::ToolGroupID("paint")));
    EXPECT_EQ(selection.shownToolID(core::ToolGroupID("paint")), "paint.brush");
}

TEST(ToolSelection, ActivatingRemembersTheGroupAndTellsObserversOnce)
{
    ui::ToolSelection selection(twoGroups());
    std::vector<std::optional<std::string>> told;
    const QUuid token = selection.observe([&](const std::optional<std::string>& id) { told.push_back(id); });
    selection.activate("paint.pencil");
    selection.activate("paint.pencil");  // no change, no call
    selection.activate("unknown.tool");  // ignored
    EXPECT_EQ(selection.activeToolID(), "paint.pencil");
    EXPECT_EQ(told, (std::vector<std::optional<std::string>>{"paint.pencil"}));
    selection.activate("move.move");
    EXPECT_EQ(selection.shownToolID(core::ToolGroupID("paint")), "paint.pencil");
    // The group key returns to the tool last used in the group, in either case.
    EXPECT_TRUE(selection.activateGroup(U'B'));
    EXPECT_EQ(selection.activeToolID(), "paint.pencil");
    EXPECT_FALSE(selection.activateGroup(U'z'));
    selection.removeObserver(token);
    selection.activate("move.move");
    EXPECT_EQ(told.size(), 3u);
}

TEST(ToolSelection, AnEmptyRegistryHasNoActiveTool)
{
    ui::ToolSelection selection(std::make_shared<core::FeatureRegistry>());
    EXPECT_EQ(selection.activeToolID(), std::nullopt);
    selection.activate("any");
    EXPECT_EQ(selection.activeToolID(), std::nullopt);
}
