// The shape tools on a real canvas: registration over one options object,
// the models a drag makes under Shift and Alt, names, snapping with Meta,
// the preview and the history entry of a creation.
#include "Features/Text/Model/ShapeLayerModel.h"
#include "Features/Text/TextPackage.h"
#include "Features/Text/Tools/ShapeTool.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Tools/NavigationTools.h"
#include "UI/Widgets/ToolSelection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::text;

namespace {

using core::Modifier::control;
using core::Modifier::option;
using core::Modifier::shift;

core::HistoryMemoryPool& shapeToolPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(4) << 30);
    return pool;
}

/// A 400 × 300 white document on a canvas, the text package registered.
struct ShapeCanvasRig {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    core::FeatureRegistry registry;
    core::ColorState colors;
    std::unique_ptr<ui::ToolSelection> selection;
    core::LayerID background;
    std::shared_ptr<core::DocumentSession> session;
    std::unique_ptr<ui::CanvasController> controller;
    std::unique_ptr<ui::CanvasContainerView> view;

    explicit ShapeCanvasRig(std::vector<core::LayerNode> extra = {}, std::vector<core::Guide> guides = {})
    {
        ui::CoreTools::registerTools(registry);
        TextPackage::registerIn(registry);
        ui::CoreTools::registerFallbacks(registry);
        selection = std::make_unique<ui::ToolSelection>(
            std::shared_ptr<const core::FeatureRegistry>(&registry, [](const core::FeatureRegistry*) {}));
        const core::PixelSize size{400, 300};
        core::LayerNode node(core::LayerID::make(), "Background", core::LayerKind::pixel());
        background = node.id;
        core::LayerPixelMap pixels;
        pixels[node.id] = {core::TileGrid::filled(core::RGBAColor(1, 1, 1, 1), core::PixelRect(size)), std::nullopt};
        std::vector<core::LayerNode> layers{node};
        for (core::LayerNode& n : extra) {
            pixels[n.id] = core::LayerPixels::emptyColor();
            layers.push_back(n);
        }
        core::DocumentState state(core::CanvasInfo(size, {}, 72), layers, pixels, std::nullopt, node.id);
        state.guides = std::move(guides);
        session = core::DocumentSession::make(std::move(state), nullptr, nullptr, nullptr, "Shapes", &shapeToolPool());
        controller = std::make_unique<ui::CanvasController>(session, registry, *selection, colors, settings);
        view.reset(controller->makeView());
        view->resize(800, 600);
        controller->viewDidLayout();
        controller->viewport().setZoom(1);
    }
    ~ShapeCanvasRig()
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
    ShapeTool* use(const std::string& id)
    {
        selection->activate(id);
        return dynamic_cast<ShapeTool*>(controller->currentTool());
    }
    core::ToolContext& context() { return *controller; }
    void drag(ShapeTool& tool, core::PointF from, core::PointF to, core::ModifierFlags modifiers = 0)
    {
        tool.pointerDown(at(from.x, from.y, modifiers), context());
        tool.pointerDragged(at(to.x, to.y, modifiers), context());
        tool.pointerUp(at(to.x, to.y, modifiers), context());
    }
    void settle(const ShapeTool& tool)
    {
        QElapsedTimer t;
        t.start();
        while ((tool.isCreating() || session->isBusy()) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    /// The shape layers, bottom to top, with their models.
    std::vector<std::pair<std::string, ShapeLayerModel>> shapes() const
    {
        std::vector<std::pair<std::string, ShapeLayerModel>> out;
        for (const core::LayerNode& n : session->state().allNodes())
            if (const core::OpaqueContent* payload = n.kind.payload(); payload && payload->typeID == "text.shape")
                out.emplace_back(n.name, decode<ShapeLayerModel>(*payload));
        return out;
    }
};

} // namespace

TEST(ShapeTools, RegisterAsOneGroupOverOneOptionsObjectPerRegistration)
{
    core::FeatureRegistry registry;
    TextPackage::registerIn(registry);
    const core::ToolGroupDescriptor* group = nullptr;
    for (const core::ToolGroupDescriptor& g : registry.toolGroups())
        if (g.id.rawValue == "text.shape") group = &g;
    ASSERT_TRUE(group);
    EXPECT_EQ(group->order, 410);
    EXPECT_EQ(group->shortcut, U'u');
    EXPECT_EQ(group->title.resolved(), "Shapes");
    struct Expected {
        const char* id;
        const char* title;
        const char* symbol;
        std::int64_t order;
        ShapeLayerModel::Kind kind;
    };
    const Expected tools[] = {{"text.rectangle", "Rectangle", "rectangle", 0, ShapeLayerModel::Kind::rectangle},
                              {"text.ellipse", "Ellipse", "circle", 1, ShapeLayerModel::Kind::ellipse},
                              {"text.line", "Line", "line.diagonal", 2, ShapeLayerModel::Kind::line}};
    std::vector<std::unique_ptr<core::Tool>> made;
    for (const Expected& e : tools) {
        const core::ToolDescriptor* d = registry.tool(e.id);
        ASSERT_TRUE(d) << e.id;
        EXPECT_EQ(d->group.rawValue, "text.shape");
        EXPECT_EQ(d->order, e.order);
        EXPECT_EQ(d->symbol, e.symbol);
        EXPECT_EQ(d->title.resolved(), e.title);
        made.push_back(d->make());
        EXPECT_EQ(dynamic_cast<ShapeTool&>(*made.back()).kind(), e.kind);
    }
    made.push_back(registry.tool("text.rectangle")->make());
    auto& first = dynamic_cast<ShapeTool&>(*made[0]);
    auto& again = dynamic_cast<ShapeTool&>(*made[3]);
    EXPECT_NE(&first, &again);
    again.options()->strokeWidth.set(17);
    for (const auto& t : made) EXPECT_EQ(dynamic_cast<ShapeTool&>(*t).options()->strokeWidth.peek(), 17);

    core::FeatureRegistry second;
    TextPackage::registerIn(second);
    auto other = second.tool("text.line")->make();
    EXPECT_NE(dynamic_cast<ShapeTool&>(*other).options(), first.options());
}

TEST(ShapeTools, ModelsOfADrag)
{
    auto options = std::make_shared<ShapeToolOptions>();
    options->cornerRadius.set(7);
    options->strokeWidth.set(5);
    const core::RGBAColor black(0, 0, 0, 1), white(1, 1, 1, 1);
    const ShapeTool rectangle(ShapeLayerModel::Kind::rectangle, options);
    struct Case {
        core::ModifierFlags modifiers;
        core::RectF rect;
    };
    const Case cases[] = {{0, {10, 10, 100, 50}},
                          {shift, {10, 10, 100, 100}},
                          {option, {-90, -40, 200, 100}},
                          {shift | option, {-90, -90, 200, 200}}};
    for (const Case& c : cases) {
        const auto m = rectangle.model({10, 10}, {110, 60}, c.modifiers, black, white);
        ASSERT_TRUE(m) << c.modifiers;
        EXPECT_EQ((core::RectF{m->transform.tx, m->transform.ty, m->width, m->height}), c.rect) << c.modifiers;
        EXPECT_EQ(m->fill, black);
        EXPECT_FALSE(m->stroke);
        EXPECT_EQ(m->strokeWidth, 0);
        EXPECT_EQ(m->cornerRadius, 7);
    }
    // Dragging up and left gives the same standardized rectangle.
    const auto backwards = rectangle.model({110, 60}, {10, 10}, 0, black, white);
    EXPECT_EQ((core::RectF{backwards->transform.tx, backwards->transform.ty, backwards->width, backwards->height}),
              (core::RectF{10, 10, 100, 50}));
    EXPECT_FALSE(rectangle.model({10, 10}, {11.5, 10}, 0, black, white));
    EXPECT_FALSE(rectangle.model({10, 10}, {100, 11}, 0, black, white));

    options->stroke.set(ShapeToolOptions::ColorSource::background);
    options->fill.set(ShapeToolOptions::ColorSource::none);
    const ShapeTool ellipse(ShapeLayerModel::Kind::ellipse, options);
    const auto e = ellipse.model({0, 0}, {40, 30}, 0, black, white);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->cornerRadius, 0);
    EXPECT_EQ(e->stroke, white);
    EXPECT_EQ(e->strokeWidth, 5);
    EXPECT_FALSE(e->fill);

    options->lineColor.set(ShapeToolOptions::ColorSource::none);
    options->lineWidth.set(6);
    const ShapeTool line(ShapeLayerModel::Kind::line, options);
    const auto l = line.model({0, 0}, {100, 30}, shift, black, white);
    ASSERT_TRUE(l);
    EXPECT_NEAR(l->width, std::hypot(100, 30), 1e-9);
    EXPECT_NEAR(l->height, 0, 1e-9);
    EXPECT_EQ(l->stroke, black); // "none" draws in the foreground colour
    EXPECT_EQ(l->strokeWidth, 6);
    EXPECT_FALSE(l->fill);
    const auto diagonal = line.model({0, 0}, {-50, 45}, shift, black, white);
    EXPECT_NEAR(diagonal->width, -diagonal->height, 1e-9);
    EXPECT_FALSE(line.model({5, 5}, {6, 6}, 0, black, white));
    // Alt does not change a line.
    EXPECT_EQ(line.model({0, 0}, {30, 40}, option, black, white), line.model({0, 0}, {30, 40}, 0, black, white));
}

TEST(ShapeTools, NumberedNames)
{
    const auto named = [](const std::vector<std::string>& names) {
        std::vector<core::LayerNode> inner;
        for (std::size_t i = 1; i < names.size(); ++i)
            inner.emplace_back(core::LayerID::make(), names[i], core::LayerKind::pixel());
        std::vector<core::LayerNode> layers;
        if (!names.empty()) layers.emplace_back(core::LayerID::make(), names[0], core::LayerKind::pixel());
        layers.emplace_back(core::LayerID::make(), "Group", core::LayerKind::group(inner, true));
        return core::DocumentState(core::CanvasInfo({10, 10}, {}, 72), layers, {});
    };
    struct Case {
        std::vector<std::string> names;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "Rectangle 1"},
        {{"Rectangle 1", "Rectangle 4", "Rectangle copy"}, "Rectangle 5"},
        {{"Rectangle -5"}, "Rectangle -4"},
        {{"Rectangle -1"}, "Rectangle 0"},
        {{"Rectangle 007", "Rectangle +3"}, "Rectangle 8"},
        {{"Rectangle ", "Rectangle", "Rectangle 5a", "Rectangle 1 2", "Ellipse 9", "rectangle 9"}, "Rectangle 1"},
        {{"Rectangle 9223372036854775807"}, "Rectangle 9223372036854775808"},
        {{"Rectangle 99999999999999999999999"}, "Rectangle 100000000000000000000000"},
        {{"Rectangle -9223372036854775808", "Rectangle -3"}, "Rectangle -2"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShapeTool::numberedName("Rectangle", named(c.names)), c.expected);
}

TEST(ShapeTools, ADragAddsANamedLayerAsOneUndoableEntry)
{
    ShapeCanvasRig rig;
    ShapeTool* tool = rig.use("text.rectangle");
    ASSERT_TRUE(tool);
    EXPECT_FALSE(rig.settings.get(ShapeToolOptions::storageKey()).record);
    const std::size_t entries = rig.session->history().entries().size();

    rig.drag(*tool, {10, 10}, {110, 60});
    rig.settle(*tool);
    auto shapes = rig.shapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].first, "Rectangle 1");
    const ShapeLayerModel& m = shapes[0].second;
    EXPECT_EQ(m.width, 100);
    EXPECT_EQ(m.height, 50);
    EXPECT_EQ(m.transform.tx, 10);
    EXPECT_EQ(m.transform.ty, 10);
    EXPECT_EQ(m.strokeWidth, 0);
    EXPECT_FALSE(m.stroke);
    EXPECT_EQ(m.fill, core::RGBAColor(0, 0, 0, 1));
    // Above the background, and active.
    const auto& layers = rig.session->state().layers;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(rig.session->state().activeLayerID, layers[1].id);
    EXPECT_EQ(rig.session->history().entries().size(), entries + 1);
    EXPECT_EQ(rig.session->history().entries().back().title, "Create Rectangle");
    // The options reached the settings with the shape.
    EXPECT_TRUE(rig.settings.get(ShapeToolOptions::storageKey()).record);

    // A release 1.5 px from the press makes nothing.
    rig.drag(*tool, {200, 200}, {201.5, 200});
    rig.settle(*tool);
    EXPECT_EQ(rig.shapes().size(), 1u);
    // Neither fill nor stroke: previewed, never created.
    tool->options()->fill.set(ShapeToolOptions::ColorSource::none);
    tool->pointerDown(ShapeCanvasRig::at(20, 20), rig.context());
    tool->pointerDragged(ShapeCanvasRig::at(80, 90), rig.context());
    EXPECT_EQ(tool->overlay(rig.context()).size(), 1u);
    tool->pointerUp(ShapeCanvasRig::at(80, 90), rig.context());
    rig.settle(*tool);
    EXPECT_EQ(rig.shapes().size(), 1u);
    EXPECT_TRUE(tool->overlay(rig.context()).empty());

    core::startOnMain(rig.session->undo());
    QElapsedTimer t;
    t.start();
    while (rig.shapes().size() == 1 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(rig.shapes().empty());
}

TEST(ShapeTools, QuickSuccessionKeepsDrawingOrderAndCountsEarlierShapes)
{
    ShapeCanvasRig rig;
    ShapeTool* tool = rig.use("text.ellipse");
    ASSERT_TRUE(tool);
    rig.drag(*tool, {10, 10}, {60, 60});
    rig.drag(*tool, {100, 100}, {130, 160});
    rig.drag(*tool, {200, 20}, {260, 40});
    rig.settle(*tool);
    const auto shapes = rig.shapes();
    ASSERT_EQ(shapes.size(), 3u);
    const char* names[] = {"Ellipse 1", "Ellipse 2", "Ellipse 3"};
    const double xs[] = {10, 100, 200};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shapes[i].first, names[i]);
        EXPECT_EQ(shapes[i].second.transform.tx, xs[i]);
    }
}

TEST(ShapeTools, ExistingNamesAtAnyDepthSetTheNextNumber)
{
    std::vector<core::LayerNode> extra{core::LayerNode(core::LayerID::make(), "Line 4", core::LayerKind::pixel()),
                                       core::LayerNode(core::LayerID::make(), "Line copy", core::LayerKind::pixel())};
    ShapeCanvasRig rig(extra);
    ShapeTool* tool = rig.use("text.line");
    ASSERT_TRUE(tool);
    rig.drag(*tool, {10, 10}, {100, 30});
    rig.settle(*tool);
    ASSERT_EQ(rig.shapes().size(), 1u);
    EXPECT_EQ(rig.shapes()[0].first, "Line 5");
}

TEST(ShapeTools, MetaTurnsSnappingOffAndShiftUpdatesTheRestingPreview)
{
    const core::Guide guide(QUuid::createUuid(), core::GuideAxis::vertical, 50);
    ShapeCanvasRig rig({}, {guide});
    ShapeTool* tool = rig.use("text.rectangle");
    ASSERT_TRUE(tool);
    core::ToolContext& ctx = rig.context();

    // With Meta held the press near the guide is not pulled onto it.
    tool->pointerDown(ShapeCanvasRig::at(53, 120, control), ctx);
    tool->pointerDragged(ShapeCanvasRig::at(150, 200, control), ctx);
    auto items = tool->overlay(ctx);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(53, 120, 97, 80));
    EXPECT_TRUE(tool->snapLines().empty());
    EXPECT_EQ(items[0].style.dash, (std::vector<double>{4, 3}));
    EXPECT_EQ(items[0].style.stroke, core::OverlayStyle::Paint::contrasting());
    EXPECT_TRUE(items[0].inDocumentSpace);

    // Releasing Meta while dragging: both ends snap again, and the guide shows in magenta.
    tool->flagsChanged(0, ctx);
    items = tool->overlay(ctx);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(50, 120, 100, 80));
    EXPECT_EQ(items[1].style.stroke, core::OverlayStyle::Paint::color(core::RGBAColor(1, 0, 1, 1)));
    EXPECT_EQ(tool->snapLines().size(), 1u);

    // Shift while the pointer rests squares the preview at once.
    tool->flagsChanged(shift, ctx);
    items = tool->overlay(ctx);
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(50, 120, 100, 100));

    tool->pointerUp(ShapeCanvasRig::at(150, 200, shift), ctx);
    rig.settle(*tool);
    ASSERT_EQ(rig.shapes().size(), 1u);
    EXPECT_EQ(rig.shapes()[0].second.transform.tx, 50);
    EXPECT_EQ(rig.shapes()[0].second.width, 100);
    EXPECT_TRUE(tool->overlay(ctx).empty());
    EXPECT_FALSE(tool->isDragging());
}

TEST(ShapeTools, OptionsAreRestoredOnceOnFirstActivation)
{
    ShapeCanvasRig rig;
    ShapeToolOptions::Stored stored;
    stored.strokeWidth = 0;
    stored.lineWidth = 12;
    rig.settings.set(ShapeToolOptions::storageKey(), ShapeToolOptions::StoredSlot{stored});
    ShapeTool* line = rig.use("text.line");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->options()->strokeWidth.peek(), 0.1);
    EXPECT_EQ(line->options()->lineWidth.peek(), 12);
    // A sibling tool's first activation keeps what the user set meanwhile.
    line->options()->lineWidth.set(3);
    rig.use("text.rectangle");
    EXPECT_EQ(line->options()->lineWidth.peek(), 3);
    rig.use("text.line");
    EXPECT_EQ(line->options()->lineWidth.peek(), 3);
    EXPECT_EQ(rig.settings.get(ShapeToolOptions::storageKey()).record->lineWidth, 12);
}

TEST(ShapeTools, AModelThatCannotBeStoredAddsNothingAndKeepsTheHistory)
{
    ShapeCanvasRig rig;
    ShapeTool* tool = rig.use("text.rectangle");
    ASSERT_TRUE(tool);
    const std::size_t entries = rig.session->history().entries().size();
    ShapeLayerModel broken;
    broken.width = std::numeric_limits<double>::quiet_NaN();
    broken.height = 20;
    broken.fill = core::RGBAColor(0, 0, 0, 1);
    tool->create(broken, rig.context());
    rig.settle(*tool);
    EXPECT_TRUE(rig.shapes().empty());
    EXPECT_EQ(rig.session->history().entries().size(), entries);
    // The next shape is made as usual.
    rig.drag(*tool, {10, 10}, {60, 40});
    rig.settle(*tool);
    ASSERT_EQ(rig.shapes().size(), 1u);
    EXPECT_EQ(rig.shapes()[0].first, "Rectangle 1");
}
