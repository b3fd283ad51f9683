// The canvas as a user meets it: Escape goes through the key rule like every
// other key, the brush circle leaves with the pointer, the UI library's own
// tools bring their option bars, the canvas names itself to assistive
// technology, and tiles meet without a seam at any zoom.
#include "CanvasControllerSupport.h"
#include "UI/Canvas/DisplayTestSupport.h"

#include "Core/Model/ViewportModel.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/DisplayRenderer.h"
#include "UI/Tools/ToolOptionViews.h"

#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::ui;
using namespace tavrin::ui::testing;

namespace {

struct GroundHeldStrokes {
    std::vector<std::shared_ptr<HeldStroke>> made;
    GroundHeldStrokes()
    {
        core::DocumentSession::strokeFactory = [this](core::StrokeStart start) {
            auto s = std::make_shared<HeldStroke>(start.host);
            made.push_back(s);
            return s;
        };
    }
    ~GroundHeldStrokes() { core::DocumentSession::strokeFactory = nullptr; }
};

/// Items the overlay shows now (each item is drawn by two layers).
std::size_t shownItems(const CanvasOverlayView& overlay)
{
    std::size_t layers = 0;
    for (const ShapeLayer& layer : overlay.itemLayers()) layers += !layer.hidden;
    return layers / 2;
}

} // namespace

TEST(CanvasEscape, TheToolSeesEscapeAndAHeldBackStrokeReplaysFirst)
{
    const std::string escape = "test.a.key \x1b";
    struct Case {
        bool held, consumed;
        std::vector<std::string> expected;
    } cases[] = {
        {false, false, {escape, "test.a.cancel"}},
        {false, true, {escape}},
        {true, false, {"test.a.down 1", "test.a.drag 2", "test.a.up 3", escape, "test.a.cancel"}},
        {true, true, {"test.a.down 1", "test.a.drag 2", "test.a.up 3", escape}},
    };
    for (const Case& c : cases) {
        GroundHeldStrokes strokes;
        CanvasRig rig;
        ASSERT_TRUE(rig.made.count("test.a"));
        rig.made["test.a"]->consumesKeys = c.consumed;
        std::shared_ptr<HeldStroke> merging;
        if (c.held) {
            auto s = rig.controller->beginStroke(core::BrushStrokeStyle{}, core::StrokeTarget::layerPixels(rig.layer));
            s->end(core::LocalizedString("UI", "t", "t"), std::nullopt, nullptr);
            merging = strokes.made.back();
        }
        rig.log.clear();
        if (c.held) {
            rig.press(1);
            rig.drag(2);
            rig.release(3);
        }
        QTest::keyClick(rig.controller->canvasView(), Qt::Key_Escape);
        if (c.held) {
            EXPECT_TRUE(rig.log.empty()) << "Escape overtook the held-back stroke";
            merging->release();
        }
        EXPECT_EQ(rig.log, c.expected) << "held " << c.held << ", consumed " << c.consumed;
    }
}

TEST(CanvasGround, TheBrushCircleLeavesWithThePointer)
{
    CanvasRig rig;
    rig.selection->activate("core.referenceBrush");
    auto* overlay = rig.view->overlay();
    ASSERT_NE(overlay, nullptr);
    rig.controller->pointerMoved(CanvasRig::at(100, 100));
    EXPECT_EQ(shownItems(*overlay), 1u) << "the size circle under the pointer";
    rig.controller->pointerExited();
    EXPECT_EQ(shownItems(*overlay), 0u) << "the circle stayed where the pointer left the canvas";
    rig.controller->pointerMoved(CanvasRig::at(120, 100));
    EXPECT_EQ(shownItems(*overlay), 1u);
}

TEST(CanvasGround, TheReferenceBrushSliderSetsItsDiameter)
{
    CanvasRig rig;
    rig.selection->activate("core.referenceBrush");
    auto* brush = dynamic_cast<ReferenceBrushTool*>(rig.controller->currentTool());
    ASSERT_NE(brush, nullptr);
    const core::ViewRequest request = brush->optionsView(*rig.controller);
    std::unique_ptr<QWidget> made(ToolOptionViews::make(request));
    auto* options = dynamic_cast<ReferenceBrushOptions*>(made.get());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->valueText(), QStringLiteral("30 px"));
    for (int size : {1, 30, 500}) {
        options->slider()->setValue(size);
        EXPECT_EQ(brush->diameter, float(size));
        EXPECT_EQ(options->valueText(), QString::number(size) + QStringLiteral(" px"));
    }
    EXPECT_EQ(options->slider()->minimum(), 1);
    EXPECT_EQ(options->slider()->maximum(), 500);
}

TEST(CanvasGround, HandAndZoomToolsOfferActualSizeAndFit)
{
    CanvasRig rig(core::PixelSize{3000, 2000});
    core::ViewportModel& viewport = rig.controller->viewport();
    viewport.fitOnScreen();
    const double fit = viewport.zoom();
    ASSERT_LT(fit, 1.0);
    for (const char* id : {"core.hand", "core.zoom"}) {
        core::Tool* tool = rig.controller->tool(id);
        ASSERT_NE(tool, nullptr) << id;
        std::unique_ptr<QWidget> buttons(ToolOptionViews::make(tool->optionsView(*rig.controller)));
        ASSERT_NE(buttons, nullptr) << id;
        auto* actual = buttons->findChild<QPushButton*>(QStringLiteral("ui.zoom.actual"));
        auto* fitButton = buttons->findChild<QPushButton*>(QStringLiteral("ui.zoom.fit"));
        ASSERT_TRUE(actual && fitButton);
        EXPECT_EQ(actual->text(), QStringLiteral("Actual Size"));
        actual->click();
        EXPECT_DOUBLE_EQ(viewport.zoom(), 1.0) << id;
        fitButton->click();
        EXPECT_DOUBLE_EQ(viewport.zoom(), fit) << id;
    }
    EXPECT_EQ(ToolOptionViews::make(core::ViewRequest("other.view")), nullptr);
}

TEST(CanvasGround, TheAccessibleLabelNamesDocumentSizeAndZoom)
{
    CanvasRig rig(core::PixelSize{1920, 1080}, "Poster");
    for (const auto& [zoom, percent] : {std::pair(0.5, 50), std::pair(0.335, 34), std::pair(0.333, 33)}) {
        rig.controller->viewport().setZoom(zoom);
        EXPECT_EQ(rig.controller->accessibilityLabel(),
                  QStringLiteral("Canvas: Poster, 1920 \u00D7 1080 pixels, zoom %1 %").arg(percent));
    }
}

TEST(CanvasGround, TilesMeetWithoutASeamAtTwoAndThreeHundredPercent)
{
    // A dark horizontal ramp: every column a little lighter than the one
    // before, far from the checkerboard's white and light grey.
    CanvasRig rig(core::PixelSize{1300, 700});
    core::DocumentState state = rig.session->state();
    const core::PixelRect all(core::PixelSize{1300, 700});
    core::RGBABuffer ramp = core::RGBABuffer::uninitialized(all);
    for (std::int64_t y = 0; y < 700; ++y)
        for (std::int64_t x = 0; x < 1300; ++x) {
            const float v = 0.05f + 0.4f * float(x) / 1300.0f;
            ramp.pixels[std::size_t(y * 1300 + x)] = {v, v, v, 1};
        }
    state.pixels[rig.layer] = {state.pixels.at(rig.layer).color->writing(ramp), std::nullopt};
    rig.session->commitSynchronously(state, "Ramp", std::nullopt, core::HistoryKind::edit, nullptr);
    rig.view->resize(901, 701);  // an odd view puts the canvas on a half pixel
    rig.view->show();
    CanvasView* canvas = rig.controller->canvasView();
    for (const double zoom : {2.0, 3.0}) {
        rig.controller->viewport().setZoom(zoom);
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return rig.controller->renderer() && !rig.controller->renderer()->isBusy() &&
                   rig.controller->renderer()->framesInFlight() == 0;
        }));
        const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const core::PointF origin = rig.controller->viewport().origin();
        const double dpr = canvas->devicePixelRatioF();
        int checked = 0;
        // Every display tile edge in view, and a few columns either side of it.
        for (int edge = 256; edge < 1300; edge += 256) {
            const int x = int(std::lround((origin.x + edge * rig.controller->viewport().pointsPerPixel()) * dpr));
            if (x < 3 || x + 3 >= shot.width()) continue;
            for (int y = 10; y < shot.height() - 10; y += 37) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int left = qGray(shot.pixel(x + dx - 1, y)), here = qGray(shot.pixel(x + dx, y));
                    ASSERT_LE(std::abs(here - left), 2) << "zoom " << zoom << ", tile edge " << edge << " at column "
                                                        << x + dx << ", row " << y;
                }
                ++checked;
            }
        }
        EXPECT_GT(checked, 10) << "no tile edge was in view";
    }
}

TEST(CanvasGround, AFitMadeBeforeTheWindowIsShownIsMadeAgainAtItsRealSize)
{
    // The rig lays the view out at 800 × 600 without showing it, as a window
    // does before it is shown; the window then opens larger.
    CanvasRig rig(core::PixelSize{3000, 2000});
    core::ViewportModel& viewport = rig.controller->viewport();
    const double provisional = viewport.zoom();
    rig.view->resize(1600, 1000);
    rig.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.view.get()));
    EXPECT_GT(viewport.zoom(), provisional * 1.5);
    viewport.fitOnScreen();
    const double fit = viewport.zoom();
    // Once shown, a zoom the user chose survives hiding and showing again.
    viewport.setZoom(fit / 2);
    rig.view->hide();
    rig.view->show();
    EXPECT_DOUBLE_EQ(viewport.zoom(), fit / 2);
}
