// The paint bucket and the gradient tool on a real canvas: what a click or a
// drag paints, what it leaves alone, its history entry, typed opacity, the
// Alt hand-over and the drag's overlay.
#include "Features/Paint/PaintPackage.h"
#include "Features/Paint/Tools/BucketTool.h"
#include "Features/Paint/Tools/GradientTool.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Tools/NavigationTools.h"
#include "UI/Widgets/ToolSelection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace tavrin::paint {
namespace {

using core::RGBAColor;

core::HistoryMemoryPool& fillToolsPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(4) << 30);
    return pool;
}

/// One canvas of a 200 × 100 document with one pixel layer.
struct FillToolRig {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    core::FeatureRegistry registry;
    core::ColorState colors;
    std::unique_ptr<ui::ToolSelection> selection;
    core::LayerID layer = core::LayerID::make();
    std::shared_ptr<core::DocumentSession> session;
    std::unique_ptr<ui::CanvasController> controller;
    std::unique_ptr<ui::CanvasContainerView> view;

    explicit FillToolRig(core::TileGrid pixels = core::TileGrid::filled(RGBAColor::white, {0, 0, 200, 100}))
    {
        ui::CoreTools::registerTools(registry);
        PaintPackage::registerIn(registry);
        ui::CoreTools::registerFallbacks(registry);
        selection = std::make_unique<ui::ToolSelection>(
            std::shared_ptr<const core::FeatureRegistry>(&registry, [](const core::FeatureRegistry*) {}));
        core::LayerNode node(layer, "Layer", core::LayerKind::pixel());
        core::LayerPixelMap map;
        map[layer] = {std::move(pixels), std::nullopt};
        session = core::DocumentSession::make(
            core::DocumentState(core::CanvasInfo({200, 100}, {}, 72), {node}, map, std::nullopt, layer), nullptr,
            nullptr, nullptr, "Fill tools", &fillToolsPool());
        controller = std::make_unique<ui::CanvasController>(session, registry, *selection, colors, settings);
        view.reset(controller->makeView());
        view->resize(600, 400);
        controller->viewDidLayout();
        controller->viewport().setZoom(1);
    }
    ~FillToolRig()
    {
        controller->tearDown();
        controller.reset();
        view.reset();
    }
    static core::PointerEvent at(double x, double y, core::ModifierFlags modifiers = 0)
    {
        core::PointerEvent e;
        e.sample.location = {x, y};
        e.viewLocation = {x, y};
        e.modifiers = modifiers;
        return e;
    }
    static core::KeyEvent digit(std::uint16_t code, core::ModifierFlags modifiers = 0)
    {
        core::KeyEvent k;
        k.keyCode = code;
        k.modifiers = modifiers;
        return k;
    }
    template <class T>
    T* use(const std::string& id)
    {
        selection->activate(id);
        return dynamic_cast<T*>(controller->currentTool());
    }
    void wait(const std::optional<core::TaskHandle>& handle)
    {
        if (!handle) return;
        QElapsedTimer t;
        t.start();
        while (!handle->isFinished() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void drag(GradientTool& tool, core::PointF from, core::PointF to, core::ModifierFlags modifiers = 0)
    {
        controller->handlePointerDown(at(from.x, from.y));
        controller->handlePointerDragged(at(to.x, to.y, modifiers));
        controller->handlePointerUp(at(to.x, to.y, modifiers));
        wait(tool.pending());
    }
    core::Float4 pixel(std::int64_t x, std::int64_t y) const
    {
        return session->state().pixels.at(layer).color->pixel(x, y);
    }
    std::size_t entries() const { return session->history().current() + 1; }
    std::string lastTitle() const { return session->history().entries()[session->history().current()].title; }
    std::optional<std::string> lastSymbol() const
    {
        return session->history().entries()[session->history().current()].symbol;
    }
};

void expectToolPixel(core::Float4 p, core::Float4 expected, const std::string& where, float tolerance = 3e-3f)
{
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], expected[c], tolerance) << where << " channel " << c;
}

/// Grey columns: 0.5 on the left, 32 levels lighter in the middle, 33 lighter on
/// the right; and a separate 0.5 block at the far right.
core::TileGrid toleranceStrips()
{
    core::TileGrid g = core::TileGrid::filled(RGBAColor{0.5f, 0.5f, 0.5f, 1}, {0, 0, 50, 100});
    const float in = 0.5f + 32.0f / 255, out = 0.5f + 33.0f / 255;
    core::RGBABuffer buffer{core::PixelRect(0, 0, 200, 100), core::PixelBuffer<core::Float4>(200 * 100)};
    for (std::int64_t y = 0; y < 100; ++y)
        for (std::int64_t x = 0; x < 200; ++x) {
            const float v = x < 50 ? 0.5f : x < 100 ? in : x < 150 ? out : 0.5f;
            buffer.pixels[std::size_t(y * 200 + x)] = {v, v, v, 1};
        }
    return g.writing(buffer);
}

TEST(PaintBucket, FillsPixelsWithinTheToleranceConnectedOrAll)
{
    struct Case {
        bool contiguous;
        const char* row;  // columns 10, 60, 120, 170: '#' filled
    };
    const Case cases[] = {{true, "##.."}, {false, "##.#"}};
    for (const Case& c : cases) {
        FillToolRig rig(toleranceStrips());
        rig.colors.setForeground(RGBAColor{1, 0, 0, 1});
        auto* bucket = rig.use<BucketTool>("paint.bucket");
        ASSERT_TRUE(bucket);
        bucket->options().modify([&](BucketOptions& o) {
            o.contiguous = c.contiguous;
            o.antiAlias = false;
        });
        rig.controller->handlePointerDown(FillToolRig::at(10.7, 40.2));
        rig.controller->handlePointerUp(FillToolRig::at(10.7, 40.2));
        rig.wait(bucket->pending());
        std::string row;
        for (std::int64_t x : {10, 60, 120, 170}) row += rig.pixel(x, 40)[1] < 0.01f ? '#' : '.';
        EXPECT_EQ(row, c.row) << "contiguous " << c.contiguous;
        EXPECT_EQ(rig.lastTitle(), "Paint Bucket");
        EXPECT_EQ(rig.lastSymbol(), "drop.halffull");
    }
}

TEST(PaintBucket, AClickOutsideTheCanvasOrTheSelectionAddsNoEntry)
{
    FillToolRig rig;
    auto* bucket = rig.use<BucketTool>("paint.bucket");
    ASSERT_TRUE(bucket);
    for (const core::PointF p : {core::PointF{-0.5, 10}, core::PointF{200, 10}, core::PointF{10, 100.2}}) {
        rig.controller->handlePointerDown(FillToolRig::at(p.x, p.y));
        rig.controller->handlePointerUp(FillToolRig::at(p.x, p.y));
        rig.wait(bucket->pending());
        EXPECT_EQ(rig.entries(), 1u) << p.x << "," << p.y;
    }
    // A selection the filled region never reaches: nothing to do.
    FillToolRig strips(toleranceStrips());
    core::MaskBuffer buffer{core::PixelRect(160, 10, 20, 20), std::vector<float>(400, 1.0f)};
    core::DocumentEditing::Body select = [buffer](core::DocumentState& s, core::EditContext&) -> core::Task<void> {
        s.selection = core::Selection(core::TileGrid::mask(0).writing(buffer), buffer.rect);
        co_return;
    };
    core::runSync(strips.session->perform(core::LocalizedString("Core", "t", "Select"), std::nullopt,
                                          core::HistoryKind::selection, 0, nullptr, select));
    auto* b = strips.use<BucketTool>("paint.bucket");
    strips.controller->handlePointerDown(FillToolRig::at(10, 40));
    strips.controller->handlePointerUp(FillToolRig::at(10, 40));
    strips.wait(b->pending());
    EXPECT_EQ(strips.entries(), 2u);
    EXPECT_EQ(strips.view->overlay()->hudText(), QString());
}

TEST(PaintBucket, TypedDigitsSetTheOpacityButNotWithShift)
{
    FillToolRig rig;
    auto* bucket = rig.use<BucketTool>("paint.bucket");
    ASSERT_TRUE(bucket);
    double now = 100;
    bucket->uptime = [&now] { return now; };
    EXPECT_TRUE(rig.controller->handleKeyDown(FillToolRig::digit(14)));  // "5"
    EXPECT_DOUBLE_EQ(bucket->options().value().opacity, 0.5);
    now += 1;
    EXPECT_FALSE(bucket->keyDown(FillToolRig::digit(14, core::Modifier::shift), *rig.controller));  // Shift+5
    EXPECT_DOUBLE_EQ(bucket->options().value().opacity, 0.5);
    now += 1;
    EXPECT_TRUE(bucket->keyDown(FillToolRig::digit(19), *rig.controller));  // "0"
    EXPECT_DOUBLE_EQ(bucket->options().value().opacity, 1.0);
}

TEST(PaintBucket, APatternThatLeftTheLibraryShowsAMessageAndNoEntry)
{
    FillToolRig rig;
    auto* bucket = rig.use<BucketTool>("paint.bucket");
    ASSERT_TRUE(bucket);
    bucket->options().modify([](BucketOptions& o) { o.pattern = PatternSelection{core::Uuid::random(), core::Uuid::random()}; });
    EXPECT_FALSE(bucket->fill({10, 10}, *rig.controller));
    EXPECT_EQ(rig.view->overlay()->hudText(), QString("The selected pattern is no longer in the library."));
    EXPECT_EQ(rig.entries(), 1u);
}

TEST(PaintBucket, AltAloneCallsUpTheEyedropper)
{
    FillToolRig rig;
    rig.use<BucketTool>("paint.bucket");
    rig.controller->flagsChanged(core::Modifier::option | core::Modifier::command);
    EXPECT_EQ(rig.controller->effectiveToolID(), "paint.bucket");
    rig.controller->flagsChanged(0);
    rig.controller->flagsChanged(core::Modifier::option | core::Modifier::shift);
    EXPECT_EQ(rig.controller->effectiveToolID(), "paint.eyedropper");
    rig.controller->flagsChanged(0);
}

// ------------------------------------------------------------ gradient tool

TEST(GradientTool, ShiftSnapsToFortyFiveDegreesKeepingTheLength)
{
    const core::PointF flat = GradientTool::constrained({0, 0}, {10, 3}, true);
    EXPECT_NEAR(flat.x, std::hypot(10.0, 3.0), 1e-9);
    EXPECT_NEAR(flat.y, 0, 1e-9);
    const core::PointF diagonal = GradientTool::constrained({0, 0}, {10, 6}, true);
    EXPECT_NEAR(diagonal.x, 8.246, 1e-3);
    EXPECT_NEAR(diagonal.y, 8.246, 1e-3);
    EXPECT_EQ(GradientTool::constrained({0, 0}, {10, 6}, false), (core::PointF{10, 6}));
    EXPECT_EQ(GradientTool::constrained({4, 4}, {4, 4}, true), (core::PointF{4, 4}));
}

TEST(GradientTool, ADragOfAtLeastOnePixelDrawsOneGradientEntry)
{
    FillToolRig rig;
    auto* tool = rig.use<GradientTool>("paint.gradient");
    ASSERT_TRUE(tool);
    rig.drag(*tool, {10, 10}, {10.5, 10.5});
    EXPECT_EQ(rig.entries(), 1u);
    rig.drag(*tool, {10, 10}, {11, 10});
    EXPECT_EQ(rig.entries(), 2u);
    EXPECT_EQ(rig.lastTitle(), "Gradient");
    EXPECT_EQ(rig.lastSymbol(), "square.lefthalf.filled");

    // Releasing after a cancel draws nothing.
    rig.controller->handlePointerDown(FillToolRig::at(0, 0));
    rig.controller->handlePointerDragged(FillToolRig::at(50, 0));
    tool->cancel(*rig.controller);
    rig.controller->handlePointerUp(FillToolRig::at(50, 0));
    rig.wait(tool->pending());
    EXPECT_EQ(rig.entries(), 2u);
}

TEST(GradientTool, PresetsTakeTheirColoursAndPixelsBeyondTheEndOfATransparentRunStay)
{
    struct Case {
        GradientPreset preset;
        core::Float4 atStart;
        core::Float4 beyondEnd;
    };
    const Case cases[] = {
        {GradientPreset::foregroundToTransparent, {1, 0, 0, 1}, {1, 1, 1, 1}},
        {GradientPreset::foregroundToBackground, {1, 0, 0, 1}, {0, 0, 1, 1}},
        {GradientPreset::blackToWhite, {0, 0, 0, 1}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        FillToolRig rig;
        rig.colors.setForeground(RGBAColor{1, 0, 0, 1});
        rig.colors.setBackground(RGBAColor{0, 0, 1, 1});
        auto* tool = rig.use<GradientTool>("paint.gradient");
        tool->options().modify([&](GradientOptions& o) {
            o.preset = c.preset;
            o.dither = false;
        });
        rig.drag(*tool, {0, 50}, {100, 50});
        const std::string name = std::to_string(int(c.preset));
        expectToolPixel(rig.pixel(0, 50), c.atStart, name + " start", 0.02f);
        expectToolPixel(rig.pixel(150, 50), c.beyondEnd, name + " beyond");
    }
}

TEST(GradientTool, ASelectionKeepsThePixelsOutsideIt)
{
    FillToolRig rig;
    core::MaskBuffer buffer{core::PixelRect(0, 0, 100, 100), std::vector<float>(10000, 1.0f)};
    core::DocumentEditing::Body select = [buffer](core::DocumentState& s, core::EditContext&) -> core::Task<void> {
        s.selection = core::Selection(core::TileGrid::mask(0).writing(buffer), buffer.rect);
        co_return;
    };
    core::runSync(rig.session->perform(core::LocalizedString("Core", "t", "Select"), std::nullopt,
                                       core::HistoryKind::selection, 0, nullptr, select));
    auto* tool = rig.use<GradientTool>("paint.gradient");
    tool->options().modify([](GradientOptions& o) { o.preset = GradientPreset::blackToWhite; });
    rig.drag(*tool, {0, 0}, {200, 0});
    EXPECT_LT(rig.pixel(50, 50)[0], 0.5f);
    expectToolPixel(rig.pixel(150, 50), {1, 1, 1, 1}, "outside the selection");
}

TEST(GradientTool, OpacityDigitsAndTheAltHandOverOnlyWhileIdle)
{
    FillToolRig rig;
    auto* tool = rig.use<GradientTool>("paint.gradient");
    ASSERT_TRUE(tool);
    EXPECT_TRUE(rig.controller->handleKeyDown(FillToolRig::digit(16)));  // "7"
    EXPECT_DOUBLE_EQ(tool->options().value().opacity, 0.7);

    rig.controller->handlePointerDown(FillToolRig::at(10, 10));
    rig.controller->flagsChanged(core::Modifier::option);
    EXPECT_EQ(rig.controller->effectiveToolID(), "paint.gradient");
    rig.controller->flagsChanged(0);
    rig.controller->handlePointerUp(FillToolRig::at(10, 10));
    rig.controller->flagsChanged(core::Modifier::option);
    EXPECT_EQ(rig.controller->effectiveToolID(), "paint.eyedropper");
    rig.controller->flagsChanged(0);
}

TEST(GradientTool, TheDragShowsALineAndHandlesOfThreeScreenPoints)
{
    EXPECT_DOUBLE_EQ(GradientTool::handleRadius(1), 3);
    EXPECT_DOUBLE_EQ(GradientTool::handleRadius(4), 0.75);
    FillToolRig rig;
    auto* tool = rig.use<GradientTool>("paint.gradient");
    EXPECT_TRUE(tool->overlay(*rig.controller).empty());
    rig.controller->viewport().setZoom(4);
    rig.controller->handlePointerDown(FillToolRig::at(10, 10));
    rig.controller->handlePointerDragged(FillToolRig::at(30, 10));
    const std::vector<core::OverlayItem> items = tool->overlay(*rig.controller);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].style, core::OverlayStyle::outline());
    EXPECT_EQ(items[1].style, core::OverlayStyle::handle());
    EXPECT_NEAR(items[1].path.boundingRect().height(), 1.5, 1e-9);
    EXPECT_NEAR(items[1].path.boundingRect().left(), 9.25, 1e-9);
    tool->cancel(*rig.controller);
    EXPECT_TRUE(tool->overlay(*rig.controller).empty());
}

} // namespace
} // namespace tavrin::paint
