// The options bar in its strip, reading a real canvas controller: the first
// tool waits for the window, tool changes follow, and ending the strip
// leaves the controller without the bar's callback.
#include "UI/Tools/CanvasControllerSupport.h"
#include "UI/Hosts/OptionsBarStrip.h"
#include "UI/Widgets/OptionsBar.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::ui;

TEST(OptionsBarStrip, ShowsTheCanvasToolOnlyWhenAskedAndFollowsToolChanges)
{
    ui::testing::CanvasRig rig;
    OptionsBarStrip strip(*rig.controller, rig.registry, {});
    ASSERT_NE(strip.bar(), nullptr);
    EXPECT_TRUE(strip.bar()->stagesFirstBuild);
    EXPECT_EQ(strip.bar()->buildCount(), 0) << "the first tool waits for the window";
    ASSERT_TRUE(bool(rig.controller->onToolChanged));
    strip.show();
    strip.bar()->showCurrentTool();
    ASSERT_FALSE(OptionsBarView::usedToolIDs().empty());
    EXPECT_EQ(OptionsBarView::usedToolIDs().front(), "test.a");
    rig.selection->activate("test.b");
    ASSERT_FALSE(OptionsBarView::usedToolIDs().empty());
    EXPECT_EQ(OptionsBarView::usedToolIDs().front(), "test.b");
    strip.tearDown();
    EXPECT_FALSE(bool(rig.controller->onToolChanged));
}
