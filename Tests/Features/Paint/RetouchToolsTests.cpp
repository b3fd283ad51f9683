// Dodge, burn and sponge, the clone stamp, the healing brush and the spot
// healing brush on a real canvas: registration, their stroke styles and
// refusals, the clone source and crosshair, background finishing, and real
// strokes that change pixels as one history entry each.
#include "Features/Paint/Engine/HealingProcessor.h"
#include "Features/Paint/Engine/SpotHealingProcessor.h"
#include "Features/Paint/Engine/ToneBrushProcessor.h"
#include "Features/Paint/PaintPackage.h"
#include "Features/Paint/Tools/CloneTools.h"
#include "Features/Paint/Tools/ToneTools.h"

#include "Core/Actions/StrokeRecording.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Tools/NavigationTools.h"
#include "UI/Widgets/ToolSelection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tavrin::paint {
namespace {

/// A stroke that notes its style and end and frees the document at its end.
class RetouchNotedStroke : public core::ActiveStroke, public core::StrokeSession {
public:
    explicit RetouchNotedStroke(core::StrokeStart start) : style(start.style), target(start.target), host_(start.host) {}
    std::optional<core::LayerID> layerID() const override { return std::nullopt; }
    core::TileCoordSet touched() const override { return {}; }
    bool isFinishing() const override { return false; }
    std::shared_ptr<const core::StrokeOverlay> overlay() const override { return nullptr; }
    void add(const core::PointerSample&) override {}
    void end(const core::LocalizedString& title, const std::optional<std::string>&,
             const core::StrokePostProcess&) override
    {
        endTitle = title.resolved();
        finish();
    }
    void cancel() override { finish(); }
    bool isFinished() const override { return done_; }

    core::BrushStrokeStyle style;
    core::StrokeTarget target;
    std::string endTitle;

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

struct RetouchNotedStrokes {
    std::vector<std::shared_ptr<RetouchNotedStroke>> made;
    RetouchNotedStrokes()
    {
        core::DocumentSession::strokeFactory = [this](core::StrokeStart start) {
            auto s = std::make_shared<RetouchNotedStroke>(std::move(start));
            made.push_back(s);
            return s;
        };
    }
    ~RetouchNotedStrokes() { core::DocumentSession::strokeFactory = nullptr; }
    core::PointF offset(std::size_t i) const
    {
        return std::get<core::StrokeSource::Clone>(made.at(i)->style.source.value).offset;
    }
};

core::HistoryMemoryPool& retouchPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(4) << 30);
    return pool;
}

/// One canvas of a document with one pixel layer whose pixels `paint` draws.
struct RetouchCanvasRig {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    core::FeatureRegistry registry;
    core::ColorState colors;
    std::unique_ptr<ui::ToolSelection> selection;
    core::LayerID layer;
    std::shared_ptr<core::DocumentSession> session;
    std::unique_ptr<ui::CanvasController> controller;
    std::unique_ptr<ui::CanvasContainerView> view;

    explicit RetouchCanvasRig(core::PixelSize size = {200, 100},
                              std::function<core::RGBAColor(std::int64_t, std::int64_t)> paint = nullptr,
                              bool editMask = false)
    {
        ui::CoreTools::registerTools(registry);
        PaintPackage::registerIn(registry);
        ui::CoreTools::registerFallbacks(registry);
        selection = std::make_unique<ui::ToolSelection>(
            std::shared_ptr<const core::FeatureRegistry>(&registry, [](const core::FeatureRegistry*) {}));
        core::LayerNode node(core::LayerID::make(), "Layer", core::LayerKind::pixel());
        layer = node.id;
        core::TileGrid grid = core::TileGrid::filled(core::RGBAColor(0.5, 0.5, 0.5, 1), core::PixelRect(size));
        if (paint) {
            core::RGBABuffer buffer = grid.readRGBA(core::PixelRect(size));
            for (std::int64_t y = 0; y < size.height; ++y)
                for (std::int64_t x = 0; x < size.width; ++x) {
                    const core::RGBAColor c = paint(x, y);
                    buffer.pixels[std::size_t(y * size.width + x)] = core::Float4{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
                }
            grid = grid.writing(buffer);
        }
        core::LayerPixelMap pixels;
        pixels[node.id] = {grid, editMask ? std::optional(core::TileGrid(core::TileFormat::r16Float)) : std::nullopt};
        core::DocumentState state(core::CanvasInfo(size, {}, 72), {node}, pixels);
        if (editMask) state.activeEditTarget = core::LayerEditTarget::mask;
        session = core::DocumentSession::make(std::move(state), nullptr, nullptr, nullptr, "Retouch", &retouchPool());
        controller = std::make_unique<ui::CanvasController>(session, registry, *selection, colors, settings);
        view.reset(controller->makeView());
        view->resize(600, 400);
        controller->viewDidLayout();
        controller->viewport().setZoom(1);
    }
    ~RetouchCanvasRig()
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
    template <class T>
    T* use(const std::string& id)
    {
        selection->activate(id);
        return dynamic_cast<T*>(controller->currentTool());
    }
    void click(double x, double y, core::ModifierFlags modifiers = 0)
    {
        controller->handlePointerDown(at(x, y, modifiers));
        controller->handlePointerUp(at(x, y, modifiers));
    }
    void drag(core::PointF from, core::PointF to, double step = 2)
    {
        controller->handlePointerDown(at(from.x, from.y));
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        const int n = std::max(1, int(length / step));
        for (int i = 1; i <= n; ++i)
            controller->handlePointerDragged(
                at(from.x + (to.x - from.x) * i / n, from.y + (to.y - from.y) * i / n));
        controller->handlePointerUp(at(to.x, to.y));
    }
    void settle()
    {
        QElapsedTimer t;
        t.start();
        while ((session->activeStroke() || session->isBusy()) && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::string hud() const { return view->overlay()->hudText().toStdString(); }
    core::Float4 pixel(std::int64_t x, std::int64_t y) const
    {
        return session->state().pixels.at(layer).color->pixel(x, y);
    }
};

template <class F>
bool retouchWaitUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// ------------------------------------------------------------ registration

TEST(RetouchTools, ThePaletteGainsTheirGroupsInOrderWithTheirKeys)
{
    core::FeatureRegistry registry;
    PaintPackage::registerIn(registry);
    struct Group {
        const char* id;
        std::int64_t order;
        char32_t key;
        std::vector<std::string> tools;
    };
    const Group groups[] = {{"paint.cloneStamp", 330, U's', {"paint.cloneStamp"}},
                            {"paint.healingBrush", 340, U'j', {"paint.healingBrush", "paint.spotHealingBrush"}},
                            {"paint.dodge", 350, U'o', {"paint.dodge", "paint.burn", "paint.sponge"}}};
    for (const Group& g : groups) {
        const auto it = std::find_if(registry.toolGroups().begin(), registry.toolGroups().end(),
                                     [&](const auto& d) { return d.id.rawValue == g.id; });
        ASSERT_NE(it, registry.toolGroups().end()) << g.id;
        EXPECT_EQ(it->order, g.order);
        EXPECT_EQ(it->shortcut, g.key);
        std::int64_t lastOrder = -1;
        for (const std::string& id : g.tools) {
            const core::ToolDescriptor* d = registry.tool(id);
            ASSERT_TRUE(d) << id;
            EXPECT_EQ(d->group.rawValue, g.id);
            EXPECT_GT(d->order, lastOrder);
            lastOrder = d->order;
        }
    }
    EXPECT_TRUE(dynamic_cast<CloneStampTool*>(registry.tool("paint.cloneStamp")->make().get()));
    EXPECT_TRUE(dynamic_cast<HealingBrushTool*>(registry.tool("paint.healingBrush")->make().get()));
    EXPECT_TRUE(dynamic_cast<SpotHealingBrushTool*>(registry.tool("paint.spotHealingBrush")->make().get()));
    EXPECT_TRUE(dynamic_cast<SpongeTool*>(registry.tool("paint.sponge")->make().get()));
    EXPECT_EQ(CloneStampTool().accessibilityHint()->resolved(),
              "Alt-click sets the source. Left and right bracket change the size.");
}

// ------------------------------------------------------------ tone tools

TEST(ToneTools, TheStrokeOpacityIsExposureTimesThePreviewWeight)
{
    RetouchNotedStrokes strokes;
    // Black on the left, white on the right, transparent from x = 150.
    RetouchCanvasRig rig({200, 100}, [](std::int64_t x, std::int64_t) {
        if (x >= 150) return core::RGBAColor(0, 0, 0, 0);
        return x < 50 ? core::RGBAColor(0, 0, 0, 1) : core::RGBAColor(1, 1, 1, 1);
    });
    struct Case {
        const char* tool;
        ToneRange range;
        SpongeMode sponge;
        double x;
        double weight;
        core::LayerBlendMode blend;
        core::RGBAColor preview;
    };
    const core::RGBAColor white(1, 1, 1, 1), black(0, 0, 0, 1), red(1, 0, 0, 1), grey(0.5, 0.5, 0.5, 1);
    const Case cases[] = {
        {"paint.dodge", ToneRange::highlights, SpongeMode::desaturate, 20, std::exp(-8.0), core::LayerBlendMode::screen, white},
        {"paint.dodge", ToneRange::highlights, SpongeMode::desaturate, 100, 1, core::LayerBlendMode::screen, white},
        {"paint.dodge", ToneRange::shadows, SpongeMode::desaturate, 170, 1, core::LayerBlendMode::screen, white},
        {"paint.burn", ToneRange::midtones, SpongeMode::desaturate, 20, std::exp(-2.0), core::LayerBlendMode::multiply, black},
        {"paint.sponge", ToneRange::highlights, SpongeMode::saturate, 20, 1, core::LayerBlendMode::saturation, red},
        {"paint.sponge", ToneRange::highlights, SpongeMode::desaturate, 20, 1, core::LayerBlendMode::saturation, grey},
    };
    for (const Case& c : cases) {
        strokes.made.clear();
        auto* tool = rig.use<ToneToolBase>(c.tool);
        ASSERT_TRUE(tool) << c.tool;
        tool->options().modify([&](StrokeOptions& o) {
            o.exposure = 0.5;
            o.toneRange = c.range;
            o.spongeMode = c.sponge;
        });
        rig.click(c.x, 50);
        ASSERT_EQ(strokes.made.size(), 1u) << c.tool;
        const core::BrushStrokeStyle& s = strokes.made[0]->style;
        EXPECT_NEAR(s.opacity, 0.5 * c.weight, 1e-6) << c.tool << " at " << c.x;
        EXPECT_EQ(s.blendMode, c.blend) << c.tool;
        EXPECT_EQ(std::get<core::RGBAColor>(s.source.value), c.preview) << c.tool;
        EXPECT_FLOAT_EQ(s.flow, 1);
        EXPECT_FLOAT_EQ(s.tip.spacing, 0.1f);
        EXPECT_TRUE(tool->postProcess(s));
    }
}

TEST(ToneTools, OnAMaskNothingStartsAndNumberKeysSetTheExposure)
{
    RetouchNotedStrokes strokes;
    RetouchCanvasRig rig({200, 100}, nullptr, true);
    for (const char* id : {"paint.dodge", "paint.burn", "paint.sponge"}) {
        ASSERT_TRUE(rig.use<ToneToolBase>(id));
        rig.click(20, 20);
        EXPECT_EQ(rig.hud(), "Dodge, Burn and Sponge don’t work on layer masks.") << id;
    }
    EXPECT_TRUE(strokes.made.empty());

    auto* dodge = rig.use<DodgeTool>("paint.dodge");
    core::KeyEvent seven;
    seven.characters = "7";
    seven.keyCode = 16;
    dodge->uptime = [] { return 100.0; };
    EXPECT_TRUE(rig.controller->handleKeyDown(seven));
    EXPECT_DOUBLE_EQ(dodge->options().value().exposure, 0.7);
}

TEST(ToneTools, TwoActivationsStartOneWarmUp)
{
    // The warm-up runs once per program, however many tools and canvases activate.
    RetouchCanvasRig rig;
    ASSERT_TRUE(rig.use<DodgeTool>("paint.dodge"));
    rig.use<HealingBrushTool>("paint.healingBrush");
    ASSERT_TRUE(rig.use<BurnTool>("paint.burn"));
    RetouchCanvasRig other;
    ASSERT_TRUE(other.use<SpongeTool>("paint.sponge"));
    EXPECT_TRUE(ToneToolBase::prewarmStarted);
    EXPECT_TRUE(retouchWaitUntil([&] { return ToneBrushProcessor::prewarmCount() >= 1; }));
    EXPECT_TRUE(retouchWaitUntil([&] { return HealingProcessor::prewarmCount() >= 1; }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(ToneBrushProcessor::prewarmCount(), 1);
    EXPECT_EQ(HealingProcessor::prewarmCount(), 1);
    rig.use<SpotHealingBrushTool>("paint.spotHealingBrush");
    rig.use<SpotHealingBrushTool>("paint.spotHealingBrush");
    EXPECT_TRUE(retouchWaitUntil([&] { return SpotHealingProcessor::prewarmCount() >= 1; }));
    EXPECT_LE(SpotHealingProcessor::prewarmCount(), 1);
}

TEST(ToneTools, RealStrokesToneTheLayerAsOneHistoryEntryEach)
{
    core::StrokeRecording::installStrokeEngine();
    struct Case {
        const char* tool;
        const char* title;
        bool lighter;
    };
    const Case cases[] = {{"paint.dodge", "Dodge", true}, {"paint.burn", "Burn", false}, {"paint.sponge", "Sponge", false}};
    for (const Case& c : cases) {
        RetouchCanvasRig rig;
        auto* tool = rig.use<ToneToolBase>(c.tool);
        ASSERT_TRUE(tool);
        tool->options().modify([](StrokeOptions& o) {
            o.exposure = 1;
            o.hardness = 1;
            o.toneRange = ToneRange::midtones;
        });
        const core::Float4 before = rig.pixel(60, 50);
        const auto entries = rig.session->history().entries().size();
        rig.drag({20, 50}, {100, 50});
        rig.settle();
        ASSERT_EQ(rig.session->history().entries().size(), entries + 1) << c.tool;
        EXPECT_EQ(rig.session->history().entries().back().title, c.title);
        const core::Float4 after = rig.pixel(60, 50);
        if (std::string(c.tool) == "paint.sponge") {
            EXPECT_NEAR(after[0], before[0], 0.002f);  // grey stays grey
        } else {
            EXPECT_EQ(after[0] > before[0] + 0.1f, c.lighter) << c.tool;
            EXPECT_EQ(after[0] < before[0] - 0.1f, !c.lighter) << c.tool;
        }
        EXPECT_NEAR(rig.pixel(60, 95)[0], before[0], 0.002f) << "outside the stroke";
    }
}

// ------------------------------------------------------------ clone stamp and healing brush

TEST(CloneTools, AlignedStrokesKeepTheirOffsetUnalignedOnesStartAtTheSource)
{
    struct Case {
        bool aligned;
        core::PointF secondFrom;  // where the second stroke copies from
    };
    for (const Case& c : {Case{true, {200, 200}}, Case{false, {100, 100}}}) {
        RetouchNotedStrokes strokes;
        RetouchCanvasRig rig({500, 300});
        auto* clone = rig.use<CloneStampTool>("paint.cloneStamp");
        ASSERT_TRUE(clone);
        clone->options().modify([&](StrokeOptions& o) { o.aligned = c.aligned; });
        rig.click(20, 20);
        EXPECT_TRUE(strokes.made.empty());
        EXPECT_EQ(rig.hud(), "Alt-click to set a source.");

        rig.click(100, 100, core::Modifier::option);
        EXPECT_TRUE(strokes.made.empty());
        ASSERT_TRUE(clone->sourcePoint());
        EXPECT_EQ(*clone->sourcePoint(), (core::PointF{100, 100}));

        rig.click(300, 100);
        rig.click(400, 200);
        ASSERT_EQ(strokes.made.size(), 2u);
        EXPECT_EQ(strokes.offset(0), (core::PointF{-200, 0}));
        EXPECT_EQ(400 + strokes.offset(1).x, c.secondFrom.x);
        EXPECT_EQ(200 + strokes.offset(1).y, c.secondFrom.y);
        EXPECT_EQ(strokes.made[0]->endTitle, "Clone Stamp");
        EXPECT_EQ(clone->offset().has_value(), c.aligned);
        ASSERT_TRUE(clone->lastStrokeOffset());
        EXPECT_EQ(*clone->lastStrokeOffset(), strokes.offset(1));
        const auto& from = std::get<core::StrokeSource::Clone>(strokes.made[0]->style.source.value).from;
        EXPECT_EQ(from, core::SampleSource::ofLayer(rig.layer));

        // A new source starts over.
        rig.click(50, 50, core::Modifier::option);
        EXPECT_FALSE(clone->offset());
        rig.click(250, 50);
        EXPECT_EQ(strokes.offset(2), (core::PointF{-200, 0}));
    }
}

TEST(CloneTools, TheCrosshairHasArmsOfEightScreenPointsAndFollowsTheOffset)
{
    RetouchNotedStrokes strokes;
    RetouchCanvasRig rig({500, 300});
    auto* clone = rig.use<CloneStampTool>("paint.cloneStamp");
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->extraOverlay(*rig.controller).empty());
    rig.click(100, 100, core::Modifier::option);
    for (double zoom : {1.0, 4.0, 0.25}) {
        rig.controller->viewport().setZoom(zoom);
        const auto items = clone->extraOverlay(*rig.controller);
        ASSERT_EQ(items.size(), 1u);
        const QRectF box = items[0].path.boundingRect();
        const double ppp = rig.controller->viewport().pointsPerPixel();
        EXPECT_NEAR(box.width() * ppp, 16, 1e-9) << zoom;
        EXPECT_NEAR(box.height() * ppp, 16, 1e-9) << zoom;
        EXPECT_NEAR(box.center().x(), 100, 1e-9);  // before any stroke: on the source
        EXPECT_TRUE(items[0].inDocumentSpace);
    }
    rig.controller->viewport().setZoom(1);
    rig.click(300, 100);
    rig.controller->pointerMoved(RetouchCanvasRig::at(320, 150));
    const QRectF box = clone->extraOverlay(*rig.controller)[0].path.boundingRect();
    EXPECT_NEAR(box.center().x(), 120, 1e-9);
    EXPECT_NEAR(box.center().y(), 150, 1e-9);
}

TEST(CloneTools, BlendModesMasksAndBackgroundFinishing)
{
    RetouchNotedStrokes strokes;
    CloneStampTool stamp;
    struct Mode {
        BrushPaintMode mode;
        core::LayerBlendMode blend;
    };
    for (const Mode& m : {Mode{BrushPaintMode::behind(), core::LayerBlendMode::normal},
                          Mode{BrushPaintMode::clear(), core::LayerBlendMode::normal},
                          Mode{BrushPaintMode::blend(core::LayerBlendMode::multiply), core::LayerBlendMode::multiply}}) {
        stamp.options().modify([&](StrokeOptions& o) { o.mode = m.mode; });
        EXPECT_EQ(stamp.blendMode(), m.blend);
    }
    HealingBrushTool healing;
    healing.options().modify([](StrokeOptions& o) { o.sampleAllLayers = true; });
    EXPECT_FALSE(healing.samplesAllLayers());

    // On a mask the clone stamp paints; the healing brush refuses.
    RetouchCanvasRig rig({200, 100}, nullptr, true);
    for (const char* id : {"paint.cloneStamp", "paint.healingBrush"}) {
        rig.use<CloneToolBase>(id);
        rig.click(10, 10, core::Modifier::option);
        rig.click(60, 60);
    }
    ASSERT_EQ(strokes.made.size(), 1u);
    EXPECT_EQ(strokes.made[0]->target, core::StrokeTarget::layerMask(rig.layer));
    EXPECT_EQ(rig.hud(), "The Healing Brush doesn’t work on layer masks.");
    rig.use<SpotHealingBrushTool>("paint.spotHealingBrush");
    rig.click(60, 60);
    EXPECT_EQ(strokes.made.size(), 1u);
    EXPECT_EQ(rig.hud(), "The Spot Healing Brush doesn’t work on layer masks.");

    // Sampling all layers: more than 7 estimated tiles finish in the background.
    struct Reach {
        double toX;
        std::size_t tiles;
        bool background;
    };
    for (const Reach& r : {Reach{1776, 7, false}, Reach{1777, 8, true}}) {
        RetouchCanvasRig wide({2048, 256});
        auto* clone = wide.use<CloneStampTool>("paint.cloneStamp");
        clone->options().modify([](StrokeOptions& o) {
            o.sampleAllLayers = true;
            o.size = 30;
        });
        wide.click(5, 100, core::Modifier::option);
        wide.controller->handlePointerDown(RetouchCanvasRig::at(20, 100));
        for (double x = 40; x < r.toX; x += 20) wide.controller->handlePointerDragged(RetouchCanvasRig::at(x, 100));
        wide.controller->handlePointerDragged(RetouchCanvasRig::at(r.toX, 100));
        EXPECT_EQ(clone->estimatedTiles().size(), r.tiles);
        EXPECT_EQ(clone->prefersBackgroundFinish(), r.background);
        const auto& from = std::get<core::StrokeSource::Clone>(strokes.made.back()->style.source.value).from;
        EXPECT_EQ(from, core::SampleSource::composite());
        wide.controller->handlePointerUp(RetouchCanvasRig::at(r.toX, 100));
        clone->options().modify([](StrokeOptions& o) { o.sampleAllLayers = false; });
        EXPECT_FALSE(clone->prefersBackgroundFinish());
    }
}

TEST(CloneTools, ARealCloneCopiesTheSourceAndHealingTakesTheSurroundingColour)
{
    core::StrokeRecording::installStrokeEngine();
    // Grey with a red square at (20…60, 20…60).
    RetouchCanvasRig rig({300, 100}, [](std::int64_t x, std::int64_t y) {
        return x >= 20 && x < 60 && y >= 20 && y < 60 ? core::RGBAColor(1, 0, 0, 1) : core::RGBAColor(0.5, 0.5, 0.5, 1);
    });
    auto* clone = rig.use<CloneStampTool>("paint.cloneStamp");
    clone->options().modify([](StrokeOptions& o) {
        o.size = 20;
        o.hardness = 1;
    });
    rig.click(40, 40, core::Modifier::option);
    const auto entries = rig.session->history().entries().size();
    rig.drag({150, 40}, {155, 40});
    rig.settle();
    ASSERT_EQ(rig.session->history().entries().size(), entries + 1);
    EXPECT_EQ(rig.session->history().entries().back().title, "Clone Stamp");
    EXPECT_GT(rig.pixel(152, 40)[0], 0.99f);
    EXPECT_LT(rig.pixel(152, 40)[1], 0.01f);

    // The healing brush clones the red too, then corrects it to the grey around.
    auto* healing = rig.use<HealingBrushTool>("paint.healingBrush");
    healing->options().modify([](StrokeOptions& o) {
        o.size = 20;
        o.hardness = 1;
    });
    rig.click(40, 40, core::Modifier::option);
    rig.drag({240, 50}, {245, 50});
    rig.settle();
    ASSERT_EQ(rig.session->history().entries().size(), entries + 2);
    EXPECT_EQ(rig.session->history().entries().back().title, "Healing Brush");
    const core::Float4 healed = rig.pixel(242, 50);
    EXPECT_NEAR(healed[0], 0.5f, 0.03f);
    EXPECT_NEAR(healed[1], 0.5f, 0.03f);
}

// ------------------------------------------------------------ spot healing brush

TEST(SpotHealingBrush, AStrokeOverADarkDotLeavesTheGreyAsOneHistoryEntry)
{
    core::StrokeRecording::installStrokeEngine();
    RetouchCanvasRig rig({200, 100}, [](std::int64_t x, std::int64_t y) {
        return (x - 100) * (x - 100) + (y - 50) * (y - 50) <= 16 ? core::RGBAColor(0.05, 0.05, 0.05, 1)
                                                                   : core::RGBAColor(0.5, 0.5, 0.5, 1);
    });
    for (SpotHealMode mode : {SpotHealMode::contentAware, SpotHealMode::proximity}) {
        auto* spot = rig.use<SpotHealingBrushTool>("paint.spotHealingBrush");
        ASSERT_TRUE(spot);
        spot->options().modify([&](StrokeOptions& o) {
            o.size = 20;
            o.hardness = 1;
            o.spotMode = mode;
        });
        const auto entries = rig.session->history().entries().size();
        rig.drag({98, 50}, {102, 50}, 1);
        rig.settle();
        ASSERT_EQ(rig.session->history().entries().size(), entries + 1);
        EXPECT_EQ(rig.session->history().entries().back().title, "Spot Healing Brush");
        for (const auto& [x, y] : {std::pair{100, 50}, {97, 52}, {103, 48}}) {
            const core::Float4 p = rig.pixel(x, y);
            EXPECT_NEAR(p[0], 0.5f, 0.01f) << x << "," << y;  // neither the dot nor the grey 0.45 of the stroke
            EXPECT_NEAR(p[3], 1.f, 1e-3f);
        }
    }
}

} // namespace
} // namespace tavrin::paint
