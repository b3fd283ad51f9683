// The polygonal lasso on a real canvas: the temporary hand keeps the
// polygon, another tool drops it, and while a polygon is built Backspace
// reaches the tool before any shortcut, but only while the canvas has the keyboard.
#include "Features/Selection/SelectionPackage.h"
#include "Features/Selection/Tools/LassoTools.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Tools/NavigationTools.h"
#include "UI/Widgets/ToolSelection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace tavrin::selection {
namespace {

core::HistoryMemoryPool& polygonCanvasPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(1) << 30);
    return pool;
}

struct PolygonCanvasRig {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    core::FeatureRegistry registry;
    core::ColorState colors;
    std::unique_ptr<ui::ToolSelection> selection;
    std::shared_ptr<core::DocumentSession> session;
    std::unique_ptr<ui::CanvasController> controller;
    std::unique_ptr<ui::CanvasContainerView> view;

    PolygonCanvasRig()
    {
        ui::CoreTools::registerTools(registry);
        SelectionPackage::registerIn(registry);
        ui::CoreTools::registerFallbacks(registry);
        selection = std::make_unique<ui::ToolSelection>(
            std::shared_ptr<const core::FeatureRegistry>(&registry, [](const core::FeatureRegistry*) {}));
        const core::LayerID layer = core::LayerID::make();
        core::LayerNode node(layer, "Layer", core::LayerKind::pixel());
        core::LayerPixelMap map;
        map[layer] = {core::TileGrid::filled(core::RGBAColor::white, {0, 0, 200, 100}), std::nullopt};
        session = core::DocumentSession::make(
            core::DocumentState(core::CanvasInfo({200, 100}, {}, 72), {node}, map, std::nullopt, layer), nullptr,
            nullptr, nullptr, "Polygon", &polygonCanvasPool());
        controller = std::make_unique<ui::CanvasController>(session, registry, *selection, colors, settings);
        view.reset(controller->makeView());
        view->resize(600, 400);
        controller->viewDidLayout();
        controller->viewport().setZoom(1);
        selection->activate("selection.polygonalLasso");
    }
    ~PolygonCanvasRig()
    {
        controller->tearDown();
        controller.reset();
        view.reset();
    }
    PolygonLassoTool* tool() { return dynamic_cast<PolygonLassoTool*>(controller->tool("selection.polygonalLasso")); }
    void click(double x, double y)
    {
        core::PointerEvent e;
        e.sample.location = {x, y};
        e.modifiers = core::Modifier::control;
        controller->handlePointerDown(e);
        controller->handlePointerUp(e);
    }
    /// A Backspace press as X delivers it to `target`.
    static void backspaceTo(QWidget* target)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, 22, 0, 0);
        QApplication::sendEvent(target, &press);
    }
};

TEST(PolygonLassoOnCanvas, TheTemporaryHandKeepsThePolygonAndAnotherToolDropsIt)
{
    PolygonCanvasRig rig;
    ASSERT_TRUE(rig.tool());
    rig.click(10, 10);
    rig.click(60, 10);
    ASSERT_EQ(rig.tool()->corners().size(), 2u);
    rig.controller->pushTemporaryTool("core.hand");
    EXPECT_EQ(rig.tool()->corners().size(), 2u);
    EXPECT_FALSE(rig.tool()->hasKeyMonitor());
    rig.controller->popTemporaryTool();
    EXPECT_EQ(rig.tool()->corners().size(), 2u);
    rig.selection->activate("selection.lasso");
    EXPECT_TRUE(rig.tool()->corners().empty());
}

TEST(PolygonLassoOnCanvas, BackspaceGoesToThePolygonOnlyWhileTheCanvasHasTheKeyboard)
{
    PolygonCanvasRig rig;
    auto* field = new QLineEdit(rig.view.get());
    rig.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.view.get()));
    rig.click(10, 10);
    rig.click(60, 10);
    rig.click(60, 60);
    ASSERT_TRUE(rig.tool()->hasKeyMonitor());
    ui::CanvasView* canvas = rig.controller->canvasView();
    canvas->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.view->focusWidget() == canvas; }, 2000));
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Backspace, Qt::NoModifier, 22, 0, 0);
    override.ignore(); // as the shortcut map sends it
    QApplication::sendEvent(canvas, &override);
    EXPECT_TRUE(override.isAccepted()) << "the shortcut of Edit ▸ Delete does not get the key";
    PolygonCanvasRig::backspaceTo(canvas);
    EXPECT_EQ(rig.tool()->corners().size(), 2u);

    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.view->focusWidget() == field; }, 2000));
    QKeyEvent fieldOverride(QEvent::ShortcutOverride, Qt::Key_Backspace, Qt::NoModifier, 22, 0, 0);
    fieldOverride.ignore();
    QApplication::sendEvent(field, &fieldOverride);
    PolygonCanvasRig::backspaceTo(field);
    EXPECT_EQ(rig.tool()->corners().size(), 2u) << "typing in a field leaves the polygon alone";
}

} // namespace
} // namespace tavrin::selection
