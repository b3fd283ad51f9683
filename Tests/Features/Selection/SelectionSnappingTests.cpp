// Snapping of the selection tools: the one-slot cache of layer edges, the
// drawn snap lines, and the registered tools and groups.
#include "Features/Selection/Tools/MarqueeTool.h"
#include "Features/Selection/Tools/SelectionSnapping.h"

#include "SelectionToolRig.h"

#include <gtest/gtest.h>

namespace tavrin::selection {
namespace {

using core::PixelRect;
using testing::SelectionToolRig;

/// Makes one snap drag and waits until its layer edges are there.
void snapDragUntilPrepared(SelectionToolRig& rig)
{
    const auto drag = SelectionSnapDrag::make(rig.context);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drag->isPreparing(); }, 20000));
    EXPECT_FALSE(drag->engine.layerEdgesX.empty());
}

TEST(SelectionSnapping, LayerEdgesAreComputedOncePerDocumentState)
{
    SelectionToolRig rig(std::make_unique<MarqueeTool>(MarqueeTool::Shape::rectangle));
    rig.doc.select(PixelRect(10, 10, 5, 5));
    const std::int64_t start = SelectionSnapping::edgeComputationCount();
    snapDragUntilPrepared(rig);
    snapDragUntilPrepared(rig);
    EXPECT_EQ(SelectionSnapping::edgeComputationCount(), start + 1);
    core::runSync(rig.doc.session->undo());
    snapDragUntilPrepared(rig);
    EXPECT_EQ(SelectionSnapping::edgeComputationCount(), start + 2);
}

TEST(SelectionSnapping, WithoutTheLayersTargetNoEdgesAreComputed)
{
    SelectionToolRig rig(std::make_unique<MarqueeTool>(MarqueeTool::Shape::rectangle));
    rig.doc.settings.set(core::CoreSettings::snapTargets, core::SnapTargets::guides());
    const auto drag = SelectionSnapDrag::make(rig.context);
    EXPECT_FALSE(drag->isPreparing());
    EXPECT_TRUE(drag->engine.layerEdgesX.empty());
}

TEST(SelectionSnapping, IdenticalLinesAreDrawnOnceAcrossTheCanvas)
{
    SelectionToolRig rig(std::make_unique<MarqueeTool>(MarqueeTool::Shape::rectangle));
    using core::GuideAxis;
    using core::SnapTargetKind;
    const std::vector<core::SnapLine> lines{{GuideAxis::vertical, 10, SnapTargetKind::layer},
                                            {GuideAxis::vertical, 10, SnapTargetKind::layer},
                                            {GuideAxis::vertical, 10, SnapTargetKind::guide},
                                            {GuideAxis::horizontal, 5, SnapTargetKind::documentBounds}};
    const auto items = SelectionSnapping::overlayItems(lines, rig.context);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path.elementCount(), 6);
    EXPECT_EQ(items[0].style, SelectionSnapping::snapLineStyle());
    EXPECT_TRUE(SelectionSnapping::overlayItems({}, rig.context).empty());
    // The view here reaches beyond the canvas: the lines span what it shows.
    EXPECT_GE(items[0].path.boundingRect().height(), 100);
}

TEST(SelectionPackage, ToolGroupsAndToolsInTheirOrder)
{
    testing::SelectionRig rig;
    struct Case {
        const char* group;
        std::int64_t order;
        char32_t key;
        std::vector<std::string> tools;
    };
    const Case cases[] = {
        {"selection.group.marquee", 200, U'm', {"selection.rectangularMarquee", "selection.ellipticalMarquee"}},
        {"selection.group.lasso", 210, U'l', {"selection.lasso", "selection.polygonalLasso"}},
        {"selection.group.wand", 220, U'w', {"selection.magicWand"}},
    };
    for (const Case& c : cases) {
        const core::ToolGroupDescriptor* group = rig.registry.toolGroup(core::ToolGroupID(c.group));
        ASSERT_TRUE(group) << c.group;
        EXPECT_EQ(group->order, c.order);
        EXPECT_EQ(group->shortcut, c.key);
        std::vector<std::string> ids;
        for (const auto& tool : rig.registry.tools(core::ToolGroupID(c.group))) ids.push_back(tool.id);
        EXPECT_EQ(ids, c.tools) << c.group;
    }
    const core::ToolDescriptor* lasso = rig.registry.tool("selection.lasso");
    ASSERT_TRUE(lasso);
    EXPECT_NE(lasso->make().get(), nullptr);
    EXPECT_NE(lasso->make(), lasso->make());
}

} // namespace
} // namespace tavrin::selection
