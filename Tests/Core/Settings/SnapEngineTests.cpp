#include "Core/Model/SnapEngine.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/IO/ImportedDocument.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Extensibility/DocumentEditingStub.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace tavrin::core;

namespace {

SnapEngine engineWith(std::vector<Guide> guides, double zoom = 1)
{
    SnapEngine e;
    e.guides = std::move(guides);
    e.zoom = zoom;
    e.canvas = PixelRect(0, 0, 1000, 800);
    return e;
}

Guide vertical(double x) { return Guide(QUuid::createUuid(), GuideAxis::vertical, x); }

} // namespace

TEST(SnapEngine, ToleranceFollowsZoom)
{
    for (const auto& [zoom, tolerance] :
         std::vector<std::pair<double, double>>{{1, 8}, {4, 2}, {0, 8}, {NAN, 8}, {-2, 8}}) {
        EXPECT_EQ(engineWith({}, zoom).toleranceInDocumentPixels(), tolerance) << zoom;
    }
}

TEST(SnapEngine, PointSnapsToGuideWithinTolerance)
{
    SnapEngine e = engineWith({vertical(12)});
    e.targets = SnapTargets::guides();
    const SnapResult r = e.snap(PointF{10.2, 50});
    EXPECT_NEAR(r.offset.x, 1.8, 1e-12);
    EXPECT_EQ(r.offset.y, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], (SnapLine{GuideAxis::vertical, 12, SnapTargetKind::guide}));
    EXPECT_NEAR(e.snapped(PointF{10.2, 50}).x, 12, 1e-12);

    EXPECT_FALSE(engineWith({vertical(12)}, 8).snap(PointF{10.2, 50}).didSnap()) << "tolerance 1 at 8 points per pixel";
    EXPECT_TRUE(engineWith({vertical(18)}).snap(PointF{10, 900}).didSnap()) << "exactly at the tolerance";
    e.isEnabled = false;
    EXPECT_EQ(e.snap(PointF{10.2, 50}), SnapResult{});
    e.isEnabled = true;
    EXPECT_EQ(e.snap(PointF{10.2, 50}, SnapAxes::both(), true), SnapResult{});
    EXPECT_FALSE(e.snap(PointF{NAN, 50}).didSnap());
}

TEST(SnapEngine, GuideBeatsLayerEdgeAtEqualDistance)
{
    SnapEngine e = engineWith({vertical(14)});
    e.layerEdgesX = {6};
    const SnapResult r = e.snap(PointF{10, 400}, SnapAxes::x());
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].kind, SnapTargetKind::guide);
}

TEST(SnapEngine, GridLines)
{
    SnapEngine e = engineWith({});
    e.targets = SnapTargets::grid();
    e.gridSpacing = 100;
    e.gridSubdivisions = 4;
    EXPECT_EQ(e.snapped(PointF{30, 30}).x, 25);
    EXPECT_FALSE(e.snap(PointF{12.5, 300}, SnapAxes::x()).didSnap());
    e.gridSpacing = 40;
    EXPECT_EQ(e.snapped(PointF{5, 0}, SnapAxes::x()).x, 10);
    EXPECT_EQ(e.snapped(PointF{-5, 0}, SnapAxes::x()).x, -10);
}

TEST(SnapEngine, RectangleTakesTheClosestOfEdgesAndMiddle)
{
    SnapEngine e = engineWith({vertical(150)});
    e.canvas = PixelRect(0, 0, 200, 1000);
    e.targets = {SnapTargets::guides().rawValue | SnapTargets::documentBounds().rawValue};
    SnapResult r = e.snap(RectF{98, 500, 100, 10}, SnapAxes::x());
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].position, 150) << "the middle comes first";
    EXPECT_EQ(r.offset.x, 2);
    e.guides = {vertical(149.5)};
    r = e.snap(RectF{98, 500, 100, 10}, SnapAxes::x());
    EXPECT_EQ(r.offset.x, 1.5);
    EXPECT_EQ(r.applied(RectF{98, 500, 100, 10}).x, 99.5);

    SnapEngine flat = engineWith({});
    flat.canvas = PixelRect(0, 0, 0, 100);
    EXPECT_FALSE(flat.snap(PointF{1, 50}).lines.size() > 1) << "no canvas-edge candidates on x";
    EXPECT_FALSE(flat.snap(PointF{1, 500}, SnapAxes::x()).didSnap());
}

TEST(SnapEngine, LayerEdgesSkipExcludedHiddenAndNonPixelLayers)
{
    auto layer = [](const std::string& name, LayerKind kind = LayerKind::pixel()) {
        return LayerNode(LayerID::make(), name, std::move(kind));
    };
    LayerNode shown = layer("Shown"), excluded = layer("Excluded"), hidden = layer("Hidden"), empty = layer("Empty");
    hidden.isVisible = false;
    LayerNode inHidden = layer("In hidden group");
    LayerNode group(LayerID::make(), "Group", LayerKind::group({inHidden}, true));
    group.isVisible = false;
    const TileGrid content = TileGrid::filled(RGBAColor{1, 0, 0, 1}, PixelRect(10, 20, 30, 40));
    LayerPixelMap::Map pixels;
    for (const LayerNode* n : {&shown, &excluded, &hidden, &inHidden}) pixels[n->id] = LayerPixels{content, std::nullopt};
    pixels[excluded.id] = LayerPixels{TileGrid::filled(RGBAColor{1, 0, 0, 1}, PixelRect(500, 500, 2, 2)), std::nullopt};
    pixels[hidden.id] = pixels[excluded.id];
    pixels[inHidden.id] = pixels[excluded.id];
    pixels[empty.id] = LayerPixels::emptyColor();
    pixels[group.id] = LayerPixels{};
    DocumentState state(CanvasInfo{PixelSize{1000, 1000}, ColorProfile::sRGB(), 72}, {shown, excluded, hidden, empty, group},
                        pixels);
    const SnapEngine::Edges edges = SnapEngine::layerEdges(state, {excluded.id});
    EXPECT_EQ(edges.x, (std::vector<double>{10, 25, 40}));
    EXPECT_EQ(edges.y, (std::vector<double>{20, 40, 60}));
}

TEST(SnapEngine, FromSettingsHonoursShownGuidesGridAndExtras)
{
    auto defaults = UserDefaults::temporary();
    SettingsStore settings(*defaults);
    DocumentState state(CanvasInfo{PixelSize{400, 300}, ColorProfile::sRGB(), 72}, {}, {});
    state.guides = {vertical(12)};
    const SnapEngine::Edges none;

    SnapEngine e = SnapEngine::fromSettings(settings, state, 1, SnapTargets::all(), none);
    EXPECT_TRUE(e.targets.contains(SnapTargets::guides()));
    EXPECT_FALSE(e.targets.contains(SnapTargets::grid())) << "the grid is hidden by default";
    EXPECT_EQ(e.gridSpacing, 0);
    EXPECT_EQ(e.canvas, PixelRect(0, 0, 400, 300));
    EXPECT_EQ(e.snapped(PointF{10.2, 150}).x, 12);

    settings.set(CoreSettings::showGrid, true);
    settings.set(CoreSettings::gridSpacing, 40.0);
    e = SnapEngine::fromSettings(settings, state, 1, SnapTargets::grid(), none);
    EXPECT_EQ(e.snapped(PointF{5, 0}, SnapAxes::x()).x, 10);
    EXPECT_FALSE(e.targets.contains(SnapTargets::guides())) << "restricted by the caller";

    settings.set(CoreSettings::showGuides, false);
    e = SnapEngine::fromSettings(settings, state, 1, SnapTargets::all(), none);
    EXPECT_FALSE(e.targets.contains(SnapTargets::guides()));
    settings.set(CoreSettings::showExtras, false);
    e = SnapEngine::fromSettings(settings, state, 1, SnapTargets::all(), none);
    EXPECT_FALSE(e.targets.contains(SnapTargets::grid()));
    EXPECT_TRUE(e.targets.contains(SnapTargets::documentBounds()));
    EXPECT_TRUE(e.targets.contains(SnapTargets::layers()));

    for (const auto& [stored, used] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {-3, 1}, {5000, 1000}}) {
        settings.set(CoreSettings::gridSubdivisions, stored);
        EXPECT_EQ(SnapEngine::fromSettings(settings, state, 1, SnapTargets::all(), none).gridSubdivisions, used);
    }
}

namespace {

/// A canvas stand-in: settings, a document with a guide at x 12 and a viewport.
struct SnapEngineToolContext : ToolContext {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore store{*defaults};
    tests::DocumentEditingStub doc;
    ViewportModel view;
    ColorState colorState;

    [[noreturn]] static void unused() { throw std::logic_error("unused"); }
    DocumentEditing& document() override { return doc; }
    ColorState& colors() override { return colorState; }
    ViewportModel& viewport() override { return view; }
    SettingsStore& settings() override { return store; }
    FeatureRegistry& registry() override { unused(); }
    void setNeedsOverlayUpdate() override {}
    std::shared_ptr<StrokeSession> beginStroke(const BrushStrokeStyle&, const StrokeTarget&) override { unused(); }
    void setPreview(const std::optional<LayerPreview>&, const LayerID&) override {}
    PointF documentPoint(PointF p) override { return p; }
    PointF viewPoint(PointF p) override { return p; }
    void showCanvasAccessory(const ViewRequest&, const RectF&) override {}
    void removeCanvasAccessory(const std::string&) override {}
    void showHUD(const LocalizedString&) override {}
    void report(const std::exception&) override {}
    void pushTemporaryTool(const std::string&) override {}
    void popTemporaryTool() override {}
    Task<void> perform(std::string) override { co_return; }
};

/// A tool that moves whatever it drags to where its context's snapping puts it.
struct SnapEngineTestTool : Tool {
    std::optional<PointF> placed;
    void pointerDown(const PointerEvent&, ToolContext&) override {}
    void pointerDragged(const PointerEvent& event, ToolContext& context) override
    {
        placed = context.snapEngine(SnapTargets::all()).snapped(event.sample.location);
    }
    void pointerUp(const PointerEvent&, ToolContext&) override {}
};

} // namespace

TEST(SnapEngine, ToolsSnapThroughTheirContextAsTheCanvasDoes)
{
    SnapEngineToolContext context;
    context.doc.stubState = DocumentState(CanvasInfo{PixelSize{400, 300}, ColorProfile::sRGB(), 72}, {}, {});
    context.doc.stubState.guides = {vertical(12)};
    SnapEngineTestTool tool;
    PointerEvent drag;
    drag.sample.location = {10.2, 150};
    for (const auto& [zoom, x] : std::vector<std::pair<double, double>>{{1, 12}, {8, 10.2}}) {
        SCOPED_TRACE(zoom);
        context.view.setZoom(zoom);
        tool.pointerDragged(drag, context);
        ASSERT_TRUE(tool.placed);
        EXPECT_DOUBLE_EQ(tool.placed->x, x) << "the tolerance is 8 view points";
        const SnapEngine canvas = SnapEngine::fromSettings(context.store, context.doc.state(),
                                                           context.view.pointsPerPixel(), SnapTargets::all(), {});
        EXPECT_EQ(context.snapEngine(SnapTargets::all()).snap(drag.sample.location), canvas.snap(drag.sample.location));
    }
    context.store.set(CoreSettings::showGuides, false);
    context.view.setZoom(1);
    tool.pointerDragged(drag, context);
    EXPECT_DOUBLE_EQ(tool.placed->x, 10.2) << "hidden guides do not snap";
}
