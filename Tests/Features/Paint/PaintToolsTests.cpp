// The paint tools on a real canvas: registration, strokes from the options,
// size and hardness by drag and keys, the eraser's targets, the eyedropper's
// picks and the Alt hand-over to it.
#include "Features/Paint/PaintPackage.h"
#include "Features/Paint/Tools/EyedropperTool.h"
#include "Features/Paint/Tools/PaintingTools.h"

#include "Core/Actions/StrokeRecording.h"
#include "Core/Extensibility/BrushMaskSource.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Tools/NavigationTools.h"
#include "UI/Widgets/ToolSelection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::paint {
namespace {

using core::Modifier::option;
using core::Modifier::control;
using core::Modifier::command;
using core::Modifier::shift;

/// A stroke that notes what it was given and frees the document at its end.
class NotingPaintStroke : public core::ActiveStroke, public core::StrokeSession {
public:
    NotingPaintStroke(core::StrokeStart start) : style(start.style), target(start.target), host_(start.host) {}
    std::optional<core::LayerID> layerID() const override { return std::nullopt; }
    core::TileCoordSet touched() const override { return {}; }
    bool isFinishing() const override { return false; }
    std::shared_ptr<const core::StrokeOverlay> overlay() const override { return nullptr; }
    void add(const core::PointerSample& s) override { samples.push_back(s); }
    void end(const core::LocalizedString& title, const std::optional<std::string>&,
             const core::StrokePostProcess&) override
    {
        endTitle = title.resolved();
        finish();
    }
    void cancel() override
    {
        cancelled = true;
        finish();
    }
    bool isFinished() const override { return done_; }

    core::BrushStrokeStyle style;
    core::StrokeTarget target;
    std::vector<core::PointerSample> samples;
    std::string endTitle;
    bool cancelled = false;

private:
    void finish()
    {
        if (done_) return;
        done_ = true;
        if (auto h = host_.lock()) h->strokeFinished(*this);
    }
    std::weak_ptr<core::StrokeHost> host_;
    bool done_ = false;
};

core::HistoryMemoryPool& paintToolsPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(4) << 30);
    return pool;
}

/// One canvas of a document with one pixel layer, the paint package registered.
struct PaintCanvasRig {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    core::FeatureRegistry registry;
    core::ColorState colors;
    std::unique_ptr<ui::ToolSelection> selection;
    core::LayerID layer;
    std::shared_ptr<core::DocumentSession> session;
    std::unique_ptr<ui::CanvasController> controller;
    std::unique_ptr<ui::CanvasContainerView> view;

    explicit PaintCanvasRig(core::RGBAColor fill = core::RGBAColor(1, 1, 1, 1),
                            std::optional<core::PixelRect> filled = std::nullopt, core::LayerLocks locks = {})
    {
        ui::CoreTools::registerTools(registry);
        PaintPackage::registerIn(registry);
        ui::CoreTools::registerFallbacks(registry);
        selection = std::make_unique<ui::ToolSelection>(
            std::shared_ptr<const core::FeatureRegistry>(&registry, [](const core::FeatureRegistry*) {}));
        const core::PixelSize size{200, 100};
        core::LayerNode node(core::LayerID::make(), "Layer", core::LayerKind::pixel());
        node.locks = locks;
        layer = node.id;
        core::LayerPixelMap pixels;
        pixels[node.id] = {core::TileGrid::filled(fill, filled.value_or(core::PixelRect(size))), std::nullopt};
        session = core::DocumentSession::make(core::DocumentState(core::CanvasInfo(size, {}, 72), {node}, pixels),
                                              nullptr, nullptr, nullptr, "Paint", &paintToolsPool());
        controller = std::make_unique<ui::CanvasController>(session, registry, *selection, colors, settings);
        view.reset(controller->makeView());
        view->resize(600, 400);
        controller->viewDidLayout();
        controller->viewport().setZoom(1);
    }
    ~PaintCanvasRig()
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
    static core::KeyEvent key(std::string characters, std::uint16_t code, core::ModifierFlags modifiers = 0)
    {
        core::KeyEvent k;
        k.characters = std::move(characters);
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
    void settle()
    {
        QElapsedTimer t;
        t.start();
        while ((session->activeStroke() || session->isBusy()) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void waitForPicks(EyedropperTool& tool)
    {
        QElapsedTimer t;
        t.start();
        while (tool.isPicking() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

/// Installs noting strokes for the test's lifetime.
struct NotedPaintStrokes {
    std::vector<std::shared_ptr<NotingPaintStroke>> made;
    NotedPaintStrokes()
    {
        core::DocumentSession::strokeFactory = [this](core::StrokeStart start) {
            auto s = std::make_shared<NotingPaintStroke>(std::move(start));
            made.push_back(s);
            return s;
        };
    }
    ~NotedPaintStrokes() { core::DocumentSession::strokeFactory = nullptr; }
};

// ------------------------------------------------------------ registration

TEST(PaintPackage, RegistersTheGroupsAndToolsWithTheirKeysAndOrders)
{
    core::FeatureRegistry registry;
    PaintPackage::registerIn(registry);
    struct Group {
        const char* id;
        std::int64_t order;
        char32_t key;
    };
    const Group groups[] = {{"paint.eyedropper", 240, U'i'},   {"paint.brush", 300, U'b'},
                            {"paint.eraser", 310, U'e'},       {"paint.gradient", 320, U'g'},
                            {"paint.cloneStamp", 330, U's'},   {"paint.healingBrush", 340, U'j'},
                            {"paint.dodge", 350, U'o'}};
    ASSERT_EQ(registry.toolGroups().size(), std::size(groups));
    for (std::size_t i = 0; i < std::size(groups); ++i) {
        EXPECT_EQ(registry.toolGroups()[i].id.rawValue, groups[i].id);
        EXPECT_EQ(registry.toolGroups()[i].order, groups[i].order);
        EXPECT_EQ(registry.toolGroups()[i].shortcut, groups[i].key);
    }
    const core::ToolDescriptor* pencil = registry.tool("paint.pencil");
    ASSERT_TRUE(pencil);
    EXPECT_EQ(pencil->order, 10);
    EXPECT_EQ(pencil->group.rawValue, "paint.brush");
    EXPECT_EQ(pencil->symbol, "pencil");
    for (std::string_view id : {core::WellKnownID::Tool::eyedropper, core::WellKnownID::Tool::eraser}) {
        const core::ToolDescriptor* d = registry.tool(std::string(id));
        ASSERT_TRUE(d) << id;
        auto a = d->make(), b = d->make();
        EXPECT_NE(a.get(), b.get());
    }
    EXPECT_TRUE(dynamic_cast<EyedropperTool*>(registry.tool("paint.eyedropper")->make().get()));
    EXPECT_TRUE(dynamic_cast<EraserTool*>(registry.tool("paint.eraser")->make().get()));
    const core::ToolDescriptor* bucket = registry.tool("paint.bucket");
    ASSERT_TRUE(bucket);
    EXPECT_EQ(bucket->group.rawValue, "paint.gradient");
    EXPECT_EQ(bucket->order, 10);
    EXPECT_EQ(bucket->symbol, "drop.halffull");
    EXPECT_EQ(registry.tool("paint.gradient")->order, 0);
    EXPECT_TRUE(core::BrushMaskSource::provider());
    EXPECT_EQ(core::BrushMaskSource::provider()("not a uuid"), nullptr);
}

// ------------------------------------------------------------ strokes

TEST(PaintStrokeTools, AClickIsAStrokeOfOneSampleInTheOptionsStyle)
{
    NotedPaintStrokes strokes;
    PaintCanvasRig rig;
    rig.colors.setForeground(core::RGBAColor(0, 0, 1, 1));
    auto* brush = rig.use<BrushTool>("paint.brush");
    ASSERT_TRUE(brush);
    brush->options().modify([](StrokeOptions& o) { o.mode = BrushPaintMode::blend(core::LayerBlendMode::multiply); });
    rig.controller->handlePointerDown(PaintCanvasRig::at(20, 20));
    rig.controller->handlePointerUp(PaintCanvasRig::at(20, 20));
    ASSERT_EQ(strokes.made.size(), 1u);
    const NotingPaintStroke& s = *strokes.made[0];
    EXPECT_EQ(s.samples.size(), 1u);
    EXPECT_EQ(s.endTitle, "Brush Stroke");
    EXPECT_EQ(s.style.blendMode, core::LayerBlendMode::multiply);
    EXPECT_EQ(s.style.tip.diameter, 30);
    EXPECT_FLOAT_EQ(s.style.tip.hardness, 0.8f);
    EXPECT_FLOAT_EQ(s.style.smoothing, 0.1f);
    EXPECT_EQ(std::get<core::RGBAColor>(s.style.source.value), core::RGBAColor(0, 0, 1, 1));
    EXPECT_EQ(s.target, core::StrokeTarget::layerPixels(rig.layer));
    EXPECT_FALSE(brush->estimatedTiles().empty());

    auto* pencil = rig.use<PencilTool>("paint.pencil");
    ASSERT_TRUE(pencil);
    pencil->options().modify([](StrokeOptions& o) {
        o.hardness = 0.2;
        o.flow = 0.3;
        o.smoothing = 0.5;
        o.mode = BrushPaintMode::clear();
    });
    rig.controller->handlePointerDown(PaintCanvasRig::at(30, 30));
    rig.controller->handlePointerDragged(PaintCanvasRig::at(40, 30));
    rig.controller->handlePointerUp(PaintCanvasRig::at(40, 30));
    ASSERT_EQ(strokes.made.size(), 2u);
    const core::BrushStrokeStyle& p = strokes.made[1]->style;
    EXPECT_EQ(p.tip.diameter, 1);
    EXPECT_EQ(p.tip.hardness, 1);
    EXPECT_EQ(p.flow, 1);
    EXPECT_EQ(p.smoothing, 0);
    EXPECT_TRUE(p.hardEdgePencil);
    EXPECT_EQ(p.mode, core::StrokeMode::erase);
    EXPECT_EQ(strokes.made[1]->endTitle, "Pencil Stroke");
}

TEST(PaintStrokeTools, TheEraserPaintsTheBackgroundWherePixelsMustStay)
{
    NotedPaintStrokes strokes;
    struct Case {
        core::LayerLocks locks;
        EraserKind kind;
        core::StrokeMode mode;
        bool background;
    };
    const Case cases[] = {{{}, EraserKind::brush, core::StrokeMode::erase, false},
                          {core::LayerLocks::transparency, EraserKind::brush, core::StrokeMode::paint, true},
                          {{}, EraserKind::pencil, core::StrokeMode::erase, false}};
    for (const Case& c : cases) {
        strokes.made.clear();
        PaintCanvasRig rig(core::RGBAColor(1, 1, 1, 1), std::nullopt, c.locks);
        rig.colors.setBackground(core::RGBAColor(0, 1, 0, 1));
        auto* eraser = rig.use<EraserTool>("paint.eraser");
        ASSERT_TRUE(eraser);
        eraser->options().modify([&](StrokeOptions& o) {
            o.eraserKind = c.kind;
            o.hardness = 0.3;
            o.flow = 0.4;
            o.opacity = 0.6;
        });
        rig.controller->handlePointerDown(PaintCanvasRig::at(10, 10));
        rig.controller->handlePointerUp(PaintCanvasRig::at(10, 10));
        ASSERT_EQ(strokes.made.size(), 1u);
        const core::BrushStrokeStyle& s = strokes.made[0]->style;
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(std::get<core::RGBAColor>(s.source.value) == core::RGBAColor(0, 1, 0, 1), c.background);
        EXPECT_FLOAT_EQ(s.opacity, 0.6f);
        const bool pencil = c.kind == EraserKind::pencil;
        EXPECT_FLOAT_EQ(s.tip.hardness, pencil ? 1.f : 0.3f);
        EXPECT_FLOAT_EQ(s.flow, pencil ? 1.f : 0.4f);
        EXPECT_EQ(eraser->barFeatures(), 0x140CFu);
        EXPECT_EQ(strokes.made[0]->endTitle, "Eraser");
    }
}

TEST(PaintStrokeTools, MasksAreTargetedForTheMaskEditAndMaskedAdjustments)
{
    core::LayerNode pixel(core::LayerID::make(), "P", core::LayerKind::pixel());
    core::LayerNode adjustment(core::LayerID::make(), "A",
                               core::LayerKind::adjustment(core::OpaqueContent("test.adjust", 1, "{}")));
    core::LayerNode bare(core::LayerID::make(), "B",
                         core::LayerKind::adjustment(core::OpaqueContent("test.adjust", 1, "{}")));
    core::LayerPixelMap pixels;
    pixels[pixel.id] = core::LayerPixels::emptyColor();
    pixels[adjustment.id] = {std::nullopt, core::TileGrid(core::TileFormat::r16Float)};
    core::DocumentState state(core::CanvasInfo({10, 10}, {}, 72), {pixel, adjustment, bare}, pixels);
    EXPECT_EQ(StrokeToolBase::strokeTarget(pixel.id, state), core::StrokeTarget::layerPixels(pixel.id));
    EXPECT_EQ(StrokeToolBase::strokeTarget(adjustment.id, state), core::StrokeTarget::layerMask(adjustment.id));
    EXPECT_EQ(StrokeToolBase::strokeTarget(bare.id, state), core::StrokeTarget::layerPixels(bare.id));
    state.activeEditTarget = core::LayerEditTarget::mask;
    EXPECT_EQ(StrokeToolBase::strokeTarget(pixel.id, state), core::StrokeTarget::layerMask(pixel.id));
}

TEST(PaintStrokeTools, ARealBrushStrokeChangesPixelsAsOneHistoryStep)
{
    core::StrokeRecording::installStrokeEngine();
    PaintCanvasRig rig;
    rig.colors.setForeground(core::RGBAColor(1, 0, 0, 1));
    ASSERT_TRUE(rig.use<BrushTool>("paint.brush"));
    const auto before = rig.session->history().entries().size();
    rig.controller->handlePointerDown(PaintCanvasRig::at(20, 50));
    for (int x = 22; x <= 120; x += 2) rig.controller->handlePointerDragged(PaintCanvasRig::at(x, 50));
    rig.controller->handlePointerUp(PaintCanvasRig::at(120, 50));
    rig.settle();
    ASSERT_EQ(rig.session->history().entries().size(), before + 1);
    EXPECT_EQ(rig.session->history().entries().back().title, "Brush Stroke");
    const auto& grid = *rig.session->state().pixels.at(rig.layer).color;
    EXPECT_LT(grid.pixel(70, 50)[1], 0.5f);
    EXPECT_GT(grid.pixel(70, 95)[1], 0.99f);
}

// ------------------------------------------------------------ drag and keys

TEST(PaintStrokeTools, MetaAltDragSetsSizeAndHardnessAndCancelRestoresThem)
{
    NotedPaintStrokes strokes;
    PaintCanvasRig rig;
    auto* brush = rig.use<BrushTool>("paint.brush");
    ASSERT_TRUE(brush);
    brush->options().modify([](StrokeOptions& o) { o.hardness = 0.5; });
    rig.controller->handlePointerDown(PaintCanvasRig::at(100, 60, control | option | shift));
    rig.controller->handlePointerDragged(PaintCanvasRig::at(150, 60, control | option));
    EXPECT_EQ(brush->options().value().size, 130);
    rig.controller->handlePointerDragged(PaintCanvasRig::at(150, -40, control | option));
    EXPECT_DOUBLE_EQ(brush->options().value().hardness, 1.0);
    EXPECT_EQ(brush->overlay(*rig.controller).size(), 2u);
    rig.controller->cancelTool();
    EXPECT_EQ(brush->options().value().size, 30);
    EXPECT_DOUBLE_EQ(brush->options().value().hardness, 0.5);
    EXPECT_TRUE(strokes.made.empty());
}

TEST(PaintStrokeTools, DigitAndBracketKeysSetOpacityFlowSizeAndHardness)
{
    PaintCanvasRig rig;
    auto* brush = rig.use<BrushTool>("paint.brush");
    ASSERT_TRUE(brush);
    double now = 100;
    brush->uptime = [&] { return now; };
    auto press = [&](std::string chars, std::uint16_t code, core::ModifierFlags m = 0) {
        return rig.controller->handleKeyDown(PaintCanvasRig::key(std::move(chars), code, m));
    };
    EXPECT_TRUE(press("0", 19));
    EXPECT_DOUBLE_EQ(brush->options().value().opacity, 1.0);
    now += 1;
    press("4", 83);  // keypad 4
    now += 0.3;
    press("5", 14);  // main-row 5
    EXPECT_DOUBLE_EQ(brush->options().value().opacity, 0.45);
    now += 1;
    press("4", 13);
    now += 0.7;
    press("5", 14);
    EXPECT_DOUBLE_EQ(brush->options().value().opacity, 0.5);
    now += 1;
    press("&", 16, shift);
    EXPECT_DOUBLE_EQ(brush->options().value().flow, 0.7);
    EXPECT_FALSE(press("7", 16, command));
    press("}", 35, shift);
    EXPECT_DOUBLE_EQ(brush->options().value().hardness, 1.0);
    press("]", 35);
    EXPECT_EQ(brush->options().value().size, 40);
    press("ü", 34);
    EXPECT_EQ(brush->options().value().size, 30);

    auto* pencil = rig.use<PencilTool>("paint.pencil");
    ASSERT_TRUE(pencil);
    pencil->uptime = [&] { return now; };
    now += 1;
    EXPECT_TRUE(press("&", 16, shift));
    EXPECT_DOUBLE_EQ(pencil->options().value().flow, 1.0);
    EXPECT_TRUE(press("}", 35, shift));
    EXPECT_DOUBLE_EQ(pencil->options().value().hardness, 1.0);
}

TEST(PaintStrokeTools, TheBrushCircleHidesUnderCapsLockAndWhenTiny)
{
    PaintCanvasRig rig;
    auto* brush = rig.use<BrushTool>("paint.brush");
    ASSERT_TRUE(brush);
    rig.controller->pointerMoved(PaintCanvasRig::at(50, 50));
    ASSERT_EQ(brush->overlay(*rig.controller).size(), 1u);
    EXPECT_EQ(brush->overlay(*rig.controller)[0].path.boundingRect(), QRectF(35, 35, 30, 30));
    rig.controller->flagsChanged(core::Modifier::capsLock);
    EXPECT_TRUE(brush->overlay(*rig.controller).empty());
    rig.controller->flagsChanged(0);
    brush->options().modify([](StrokeOptions& o) { o.size = 3; });
    EXPECT_TRUE(brush->overlay(*rig.controller).empty());
}

// ------------------------------------------------------------ eyedropper

TEST(EyedropperPicks, OpaqueAndHalfTransparentPicksAndAltForTheBackground)
{
    PaintCanvasRig rig(core::RGBAColor(1, 0, 0, 1), core::PixelRect(0, 0, 100, 100));
    auto* dropper = rig.use<EyedropperTool>("paint.eyedropper");
    ASSERT_TRUE(dropper);
    rig.controller->handlePointerDown(PaintCanvasRig::at(10, 10));
    rig.waitForPicks(*dropper);
    EXPECT_EQ(rig.colors.foreground(), core::RGBAColor(1, 0, 0, 1));
    ASSERT_TRUE(dropper->ring());
    const auto items = dropper->overlay(*rig.controller);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_DOUBLE_EQ(items[0].path.boundingRect().width(), 72);
    rig.controller->handlePointerUp(PaintCanvasRig::at(10, 10));
    EXPECT_FALSE(dropper->ring());
    // Transparent: nothing changes.
    rig.controller->handlePointerDown(PaintCanvasRig::at(150, 10, option));
    rig.waitForPicks(*dropper);
    EXPECT_EQ(rig.colors.background(), core::RGBAColor(1, 1, 1, 1));
    rig.controller->handlePointerUp(PaintCanvasRig::at(150, 10));
    rig.controller->handlePointerDown(PaintCanvasRig::at(10, 10, option | shift));
    rig.waitForPicks(*dropper);
    EXPECT_EQ(rig.colors.background(), core::RGBAColor(1, 0, 0, 1));
    rig.controller->handlePointerUp(PaintCanvasRig::at(10, 10));

    PaintCanvasRig half(core::RGBAColor(0.2f, 0.6f, 1, 0.5f), core::PixelRect(0, 0, 100, 100));
    auto* second = half.use<EyedropperTool>("paint.eyedropper");
    ASSERT_TRUE(second);
    half.controller->handlePointerDown(PaintCanvasRig::at(10, 10));
    half.waitForPicks(*second);
    const core::RGBAColor picked = half.colors.foreground();
    EXPECT_NEAR(picked.r, 0.2, 0.002);
    EXPECT_NEAR(picked.g, 0.6, 0.002);
    EXPECT_NEAR(picked.b, 1.0, 0.002);
    EXPECT_EQ(picked.a, 1);
}

TEST(EyedropperPicks, PicksApplyInTheOrderOfTheEvents)
{
    PaintCanvasRig rig(core::RGBAColor(1, 0, 0, 1), core::PixelRect(0, 0, 100, 100));
    auto* dropper = rig.use<EyedropperTool>("paint.eyedropper");
    ASSERT_TRUE(dropper);
    rig.controller->handlePointerDown(PaintCanvasRig::at(10, 10));
    rig.controller->handlePointerDragged(PaintCanvasRig::at(150, 10));  // transparent: skipped
    rig.controller->handlePointerDragged(PaintCanvasRig::at(20, 10));
    rig.controller->handlePointerUp(PaintCanvasRig::at(20, 10));
    rig.colors.setForeground(core::RGBAColor(0, 0, 0, 1));
    rig.waitForPicks(*dropper);
    EXPECT_EQ(rig.colors.foreground(), core::RGBAColor(1, 0, 0, 1));
}

TEST(TemporaryEyedropperHandOver, AltShowsItBracketsSizeTheBrushAndReleasingReturns)
{
    PaintCanvasRig rig(core::RGBAColor(1, 0, 0, 1), core::PixelRect(0, 0, 100, 100));
    auto* brush = rig.use<BrushTool>("paint.brush");
    ASSERT_TRUE(brush);
    rig.controller->flagsChanged(option);
    EXPECT_EQ(rig.controller->effectiveToolID(), "paint.eyedropper");
    auto* dropper = dynamic_cast<EyedropperTool*>(rig.controller->currentTool());
    ASSERT_TRUE(dropper);
    EXPECT_EQ(dropper->cursor(*rig.controller).shape(), Qt::BitmapCursor);
    EXPECT_EQ(dropper->cursor(*rig.controller).hotSpot(), QPoint(2, 20));
    rig.controller->handlePointerDown(PaintCanvasRig::at(10, 10, option));
    rig.waitForPicks(*dropper);
    rig.controller->handlePointerUp(PaintCanvasRig::at(10, 10, option));
    EXPECT_EQ(rig.colors.foreground(), core::RGBAColor(1, 0, 0, 1));
    EXPECT_EQ(rig.colors.background(), core::RGBAColor(1, 1, 1, 1));
    EXPECT_TRUE(rig.controller->handleKeyDown(PaintCanvasRig::key("]", 35, option)));
    EXPECT_EQ(brush->options().value().size, 40);
    rig.controller->flagsChanged(0);
    EXPECT_EQ(rig.controller->effectiveToolID(), "paint.brush");

    // Ctrl joining Alt ends the hand-over; Alt during a stroke does nothing.
    rig.controller->flagsChanged(option);
    EXPECT_EQ(rig.controller->effectiveToolID(), "paint.eyedropper");
    rig.controller->flagsChanged(option | command);
    EXPECT_NE(rig.controller->effectiveToolID(), "paint.eyedropper");
    rig.controller->flagsChanged(0);
    EXPECT_EQ(rig.controller->effectiveToolID(), "paint.brush");
    NotedPaintStrokes strokes;
    rig.controller->handlePointerDown(PaintCanvasRig::at(50, 50));
    rig.controller->flagsChanged(option);
    EXPECT_EQ(rig.controller->effectiveToolID(), "paint.brush");
    rig.controller->handlePointerUp(PaintCanvasRig::at(50, 50));
    rig.controller->flagsChanged(0);
    EXPECT_EQ(rig.controller->effectiveToolID(), "paint.brush");
}

} // namespace
} // namespace tavrin::paint
