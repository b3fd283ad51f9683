// The hand, zoom and reference brush tools and their registration.
#include "UI/Tools/CanvasControllerSupport.h"

#include "Core/Actions/StrokeRecording.h"
#include "Core/Support/Task.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::ui;
using namespace tavrin::ui::testing;

TEST(CoreToolsRegistration, HandAndZoomThenTheBrushOnlyWhenNoGroupTakesB)
{
    core::FeatureRegistry registry;
    CoreTools::registerTools(registry);
    ASSERT_EQ(registry.toolGroups().size(), 2u);
    ASSERT_EQ(registry.tools().size(), 2u);
    EXPECT_EQ(registry.toolGroups()[0].id.rawValue, "core.hand");
    EXPECT_EQ(registry.toolGroups()[0].order, 900);
    EXPECT_EQ(registry.toolGroups()[0].shortcut, U'h');
    EXPECT_EQ(registry.toolGroups()[1].id.rawValue, "core.zoom");
    EXPECT_EQ(registry.toolGroups()[1].shortcut, U'z');
    EXPECT_EQ(registry.tools()[0].id, "core.hand");
    EXPECT_EQ(registry.tools()[0].symbol, "hand.raised");
    EXPECT_EQ(registry.tools()[1].id, "core.zoom");
    EXPECT_EQ(registry.tools()[1].symbol, "magnifyingglass");
    EXPECT_NE(registry.tools()[0].make(), registry.tools()[0].make());

    struct Case {
        std::optional<char32_t> shortcut;
        bool adds;
    };
    for (const Case c : {Case{U'B', false}, Case{U'b', false}, Case{U'k', true}, Case{std::nullopt, true}}) {
        core::FeatureRegistry r;
        r.registerToolGroup({core::ToolGroupID("pkg.g"), core::LocalizedString("UI", "g", "G"), 1, c.shortcut});
        CoreTools::registerFallbacks(r);
        EXPECT_EQ(r.tools().size(), c.adds ? 1u : 0u);
        if (c.adds) {
            EXPECT_EQ(r.toolGroups().back().id.rawValue, "core.referenceBrush");
            EXPECT_EQ(r.toolGroups().back().order, 300);
            EXPECT_EQ(r.tools().back().symbol, "paintbrush.pointed");
        }
    }
}

TEST(ReferenceBrush, BracketSteps)
{
    struct Case {
        float from;
        bool grow;
        float to;
    };
    const Case cases[] = {{9, true, 10},   {10, true, 20},    {95, true, 105},  {100, true, 125},
                          {4990, true, 5000}, {5000, true, 5000}, {1, false, 1},  {10, false, 1},
                          {110, false, 85}, {100, false, 75}};
    for (const Case& c : cases) EXPECT_EQ(ReferenceBrushTool::steppedDiameter(c.from, c.grow), c.to) << c.from;
    EXPECT_EQ(ReferenceBrushTool::steppedDiameter(std::nanf(""), true), 1);
}

TEST(ReferenceBrush, KeysByCharacterOrKeyCodeAndTheSizeCircle)
{
    CanvasRig rig;
    rig.selection->activate("core.referenceBrush");
    auto* brush = dynamic_cast<ReferenceBrushTool*>(rig.controller->currentTool());
    ASSERT_TRUE(brush);
    EXPECT_EQ(brush->diameter, 30);
    EXPECT_FLOAT_EQ(brush->hardness, 0.8f);
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("]")));
    EXPECT_EQ(brush->diameter, 40);
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("[", false, 0, core::KeyEvent::keyCodeRightBracket)));
    EXPECT_EQ(brush->diameter, 50);
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("ü", false, 0, core::KeyEvent::keyCodeLeftBracket)));
    EXPECT_EQ(brush->diameter, 40);
    EXPECT_TRUE(brush->overlay(*rig.controller).empty());
    rig.controller->pointerMoved(CanvasRig::at(50, 60));
    const auto items = brush->overlay(*rig.controller);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].inDocumentSpace);
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(30, 40, 40, 40));
}

TEST(ReferenceBrush, PaintingChangesThePixelsAsOneUndoableStep)
{
    core::StrokeRecording::installStrokeEngine();
    CanvasRig rig;
    rig.selection->activate("core.referenceBrush");
    rig.colors.setForeground(core::RGBAColor(1, 0, 0, 1));
    const auto before = rig.session->history().entries().size();
    rig.press(50);
    for (int x = 52; x <= 150; x += 2) rig.drag(x);
    rig.release(150);
    QElapsedTimer t;
    t.start();
    while ((rig.session->activeStroke() || rig.session->isBusy()) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(rig.session->history().entries().size(), before + 1);
    EXPECT_EQ(rig.session->history().entries().back().title, "Brush Stroke");
    const auto& grid = *rig.session->state().pixels.at(rig.layer).color;
    EXPECT_LT(grid.pixel(100, 0)[1], 0.5f);
    EXPECT_GT(grid.pixel(100, 0)[0], 0.9f);
    EXPECT_GT(grid.pixel(300, 200)[1], 0.99f);
    core::runSync(rig.session->undo());
    EXPECT_GT(rig.session->state().pixels.at(rig.layer).color->pixel(100, 0)[1], 0.99f);
}

TEST(ReferenceBrush, ARefusedStrokeIsReportedAndTheReleaseDoesNothing)
{
    core::DocumentSession::strokeFactory = nullptr;
    CanvasRig rig;
    rig.selection->activate("core.referenceBrush");
    const auto before = rig.session->history().entries().size();
    rig.press(50);
    rig.drag(60);
    rig.release(60);
    auto* brush = dynamic_cast<ReferenceBrushTool*>(rig.controller->currentTool());
    ASSERT_TRUE(brush);
    EXPECT_FALSE(brush->stroke);
    EXPECT_TRUE(rig.controller->containerView()->overlay()->hudVisible() ||
                !rig.controller->containerView()->overlay()->hudText().isEmpty());
    EXPECT_EQ(rig.session->history().entries().size(), before);
}

TEST(NavigationTools, HandPansExactlyAndADoubleClickFits)
{
    CanvasRig rig;
    rig.selection->activate("core.hand");
    core::ViewportModel& vp = rig.controller->viewport();
    const core::PointF start = vp.origin();
    rig.press(100);
    for (int i = 1; i <= 10; ++i) {
        core::PointerEvent e = CanvasRig::at(100 + i, 0);
        e.viewLocation = {100.0 + i, 0.5 * i};
        rig.controller->handlePointerDragged(e);
    }
    rig.release(110);
    EXPECT_DOUBLE_EQ(vp.origin().x - start.x, 10);
    EXPECT_DOUBLE_EQ(vp.origin().y - start.y, 5);

    auto* hand = dynamic_cast<HandTool*>(rig.controller->currentTool());
    ASSERT_TRUE(hand);
    vp.setZoom(4, core::PointF{0, 0});
    rig.controller->handlePointerDown(CanvasRig::at(5, 5, core::PointerDevice::mouse, 2));
    EXPECT_FALSE(hand->last);
    const core::PointF fitted = vp.origin();
    const double fitZoom = vp.zoom();
    rig.controller->handlePointerDragged(CanvasRig::at(50, 50));
    rig.controller->handlePointerUp(CanvasRig::at(50, 50));
    EXPECT_EQ(vp.origin(), fitted);
    EXPECT_NEAR(fitZoom, std::min((vp.viewSize().width - 48) / 400, (vp.viewSize().height - 48) / 300), 1e-9);
    // A triple click pans like a single one.
    rig.controller->handlePointerDown(CanvasRig::at(5, 5, core::PointerDevice::mouse, 3));
    rig.controller->handlePointerDragged(CanvasRig::at(8, 5));
    rig.controller->handlePointerUp(CanvasRig::at(8, 5));
    EXPECT_DOUBLE_EQ(vp.origin().x - fitted.x, 3);
}

TEST(NavigationTools, ZoomStepsAboutThePointAndADoubleClickShowsActualPixels)
{
    CanvasRig rig;
    rig.selection->activate("core.zoom");
    core::ViewportModel& vp = rig.controller->viewport();
    vp.setZoom(1, core::PointF{0, 0});
    const core::PointF anchorDoc = vp.documentPoint({200, 100});
    rig.controller->handlePointerDown(CanvasRig::at(200, 100));
    rig.controller->handlePointerUp(CanvasRig::at(200, 100));
    EXPECT_DOUBLE_EQ(vp.zoom(), 2);
    EXPECT_NEAR(vp.documentPoint({200, 100}).x, anchorDoc.x, 1e-9);
    core::PointerEvent out = CanvasRig::at(200, 100);
    out.modifiers = core::Modifier::option;
    rig.controller->handlePointerDown(out);
    rig.controller->handlePointerUp(out);
    EXPECT_DOUBLE_EQ(vp.zoom(), 1);
    vp.setZoom(0.25, core::PointF{0, 0});
    rig.controller->handlePointerDown(CanvasRig::at(10, 10));
    rig.controller->handlePointerUp(CanvasRig::at(10, 10));
    rig.controller->handlePointerDown(CanvasRig::at(10, 10, core::PointerDevice::mouse, 2));
    rig.controller->handlePointerUp(CanvasRig::at(10, 10));
    EXPECT_DOUBLE_EQ(vp.zoom(), 1);
    // The table's ends hold.
    vp.setZoom(32, core::PointF{0, 0});
    rig.controller->handlePointerDown(CanvasRig::at(10, 10));
    rig.controller->handlePointerUp(CanvasRig::at(10, 10));
    EXPECT_DOUBLE_EQ(vp.zoom(), 32);
    vp.setZoom(0.01, core::PointF{0, 0});
    rig.controller->handlePointerDown(out);
    rig.controller->handlePointerUp(out);
    EXPECT_DOUBLE_EQ(vp.zoom(), 0.01);
    EXPECT_TRUE(rig.controller->currentTool()->allowsTemporaryMove());
    EXPECT_TRUE(rig.controller->currentTool()->overlay(*rig.controller).empty());
}
