#include "Core/Examples/ExamplePackage.h"
#include "Core/Editing/EditContext.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/NullCommandContext.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/DocumentEditingStub.h"
#include "Core/Model/ColorState.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

#include <cstddef>

#include <cmath>
#include <limits>

using namespace tavrin::core;

TEST(ExamplePackage, RegistersOneOfEachKind)
{
    FeatureRegistry registry;
    ExamplePackage::registerIn(registry);
    EXPECT_EQ(registry.filters().size(), 1u);
    EXPECT_EQ(registry.adjustments().size(), 2u);
    EXPECT_EQ(registry.layerEffects().size(), 2u);
    EXPECT_EQ(registry.contentHandlers().size(), 2u);
    EXPECT_TRUE(registry.contentHandler("core.frame") && registry.contentHandler("example.shape"));
    EXPECT_EQ(registry.toolGroups().size(), 1u);
    EXPECT_EQ(registry.tools().size(), 1u);
    EXPECT_EQ(registry.commands().size(), 1u);
    EXPECT_EQ(registry.placements().size(), 2u);
    EXPECT_EQ(registry.submenus().size(), 1u);
    EXPECT_TRUE(registry.duplicateNotes().empty());
    EXPECT_FALSE(registry.command("example.invertSelection")->isRecordable());
    EXPECT_EQ(registry.command("example.invertSelection")->shortcut->description(), "shift+cmd+i");
    for (const auto& issue : registry.validate()) {
        EXPECT_EQ(issue.description.find("ID ohne Paketpräfix"), std::string::npos) << issue.description;
        EXPECT_EQ(issue.severity, RegistryIssue::Severity::warning) << issue.description;
    }
    EXPECT_TRUE(registry.allSectionIDs().contains("example.sub#main"));
}

TEST(ExamplePackage, RegisteringTwiceNotesTenDuplicatesInOrder)
{
    FeatureRegistry registry;
    ExamplePackage::registerIn(registry);
    ExamplePackage::registerIn(registry);
    EXPECT_EQ(registry.duplicateNotes(),
              (std::vector<std::string>{"filter example.gaussianBlur", "adjustment example.exposure",
                                        "adjustment example.spatialBlur", "contentHandler example.shape",
                                        "layerEffect example.style.offset", "layerEffect example.style.dropShadow",
                                        "toolGroup example.brush", "tool example.brush", "command example.invertSelection",
                                        "submenu example.sub"}));
    EXPECT_EQ(registry.placements().size(), 4u);
    EXPECT_EQ(registry.tools().size(), 2u);
    EXPECT_EQ(registry.commands().size(), 1u);
}

TEST(ExamplePackage, Margins)
{
    const ExampleGaussianBlur blur;
    const ExampleExposure exposure;
    const ExampleOffsetStyle offset;
    const ExampleDropShadowStyle shadow;
    EXPECT_EQ(blur.margin({4}, 1), 12);
    EXPECT_EQ(blur.margin({4}, 0.5), 6);
    EXPECT_EQ(blur.margin({0.1}, 1), 1);
    EXPECT_EQ(exposure.margin({3}, 7), 0);
    EXPECT_EQ(offset.margin({-3.5}, 2), 7);
    EXPECT_EQ(shadow.margin({}, 1), 60);
    EXPECT_EQ(shadow.margin({20, -5}, 1), 65);
    // Huge and non-finite values stay within the coordinate limit; NaN gives 0.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(blur.margin({1e300}, 1), DocumentLimits::maxCoordinate);
    EXPECT_EQ(blur.margin({inf}, 1), DocumentLimits::maxCoordinate);
    EXPECT_EQ(blur.margin({std::nan("")}, 1), 0);
    EXPECT_EQ(shadow.margin({std::nan(""), 0}, 1), 0);
    EXPECT_EQ(offset.margin({-inf}, 1), DocumentLimits::maxCoordinate);
    EXPECT_EQ(shadow.marginErased(OpaqueContent("example.style.dropShadow", 1, R"({"offset":0,"sigma":1e308})"), 10),
              DocumentLimits::maxCoordinate);
}

TEST(ExamplePackage, ParametersAndTheirStoredForm)
{
    EXPECT_EQ(ExampleOffsetStyleParameters().offset, 1);
    EXPECT_EQ(ExampleDropShadowStyleParameters().sigma, 20);
    EXPECT_EQ(ExampleDropShadowStyleParameters().offset, 0);
    EXPECT_EQ(Json::parse(R"({"radius":2})").get<ExampleGaussianBlurParameters>().radius, 2);
    EXPECT_THROW(Json::object().get<ExampleGaussianBlurParameters>(), DecodingError);
    EXPECT_THROW(Json::parse(R"({"sigma":2})").get<ExampleDropShadowStyleParameters>(), DecodingError);
    EXPECT_THROW(Json::parse(R"({"radius":"2"})").get<ExampleGaussianBlurParameters>(), DecodingError);
    const ExampleDropShadowStyle shadow;
    EXPECT_EQ(shadow.content({}), OpaqueContent("example.style.dropShadow", 1, R"({"offset":0,"sigma":20})"));
}

TEST(ExamplePackage, ShapeContent)
{
    const ExampleShapeContent shapes;
    const auto content = OpaqueContent::encoding("example.shape", 1, ExampleShapeContent::Model{{1, 2, 3, 4}, {1, 0, 0, 1}});
    auto rectOf = [](const std::optional<OpaqueContent>& c) { return c->decode<ExampleShapeContent::Model>().rect; };

    const auto moved = shapes.transformed(content, {2, 0, 0, 2, 10, 0});
    ASSERT_TRUE(moved);
    EXPECT_EQ(rectOf(moved), (RectF{12, 4, 6, 8}));
    EXPECT_EQ(moved->typeID, "example.shape");
    EXPECT_EQ(rectOf(shapes.transformed(content, {-1, 0, 0, 1, 0, 0})), (RectF{-4, 2, 3, 4}));
    EXPECT_FALSE(shapes.transformed(content, AffineTransform::rotation(M_PI / 2)));
    EXPECT_FALSE(shapes.transformed(OpaqueContent("example.shape", 1, "{}"), AffineTransform::identity()));
    EXPECT_EQ(shapes.accessibilitySummary(OpaqueContent()), "Rectangle");
    EXPECT_EQ(Json::parse(content.payload)["rect"], Json::parse("[[1,2],[3,4]]"));

    const DocumentState state = tests::document({8, 8});
    EditContext context(state, AdjustmentResolver{}, {}, LayerEffectResolver{});
    const auto before = ExampleShapeContent::rasterizeCount;
    EXPECT_THROW(runSync(shapes.rasterize(OpaqueContent("example.shape", 1, "[]"), CanvasInfo{}, context)),
                 DecodingError);
    EXPECT_EQ(ExampleShapeContent::rasterizeCount, before + 1);

    // The rectangle (1, 2) 3 × 4 in red, and one reaching past the 8 × 8 canvas drawn in full.
    const TileGrid drawn = runSync(shapes.rasterize(content, state.canvas, context));
    EXPECT_EQ(ExampleShapeContent::rasterizeCount, before + 2);
    tests::expectPixel(drawn.pixel(1, 2), {1, 0, 0, 1});
    tests::expectPixel(drawn.pixel(3, 5), {1, 0, 0, 1});
    tests::expectPixel(drawn.pixel(0, 2), {0, 0, 0, 0});
    tests::expectPixel(drawn.pixel(4, 2), {0, 0, 0, 0});
    const auto wide = OpaqueContent::encoding("example.shape", 1, ExampleShapeContent::Model{{6, 6, 10, 4}, {0, 0, 1, 0.5}});
    const TileGrid past = runSync(shapes.rasterize(wide, state.canvas, context));
    tests::expectPixel(past.pixel(14, 8), {0, 0, 0.5f, 0.5f});
}

TEST(ExamplePackage, InvertCommandInvertsTheSelection)
{
    const PixelRect inside(10, 10, 20, 20);
    DocumentState state = tests::document({100, 100}, {tests::pixelLayer()});
    auto session = tests::makeSession(state);
    FeatureRegistry registry;
    ExamplePackage::registerIn(registry);
    const auto command = registry.command("example.invertSelection");

    struct Context : tavrin::tests::NullCommandContext {
        DocumentEditing* doc = nullptr;
        DocumentEditing* document() override { return doc; }
    } context;
    EXPECT_FALSE(command->isEnabled(context)) << "no document";
    runSync(command->perform(context));
    context.doc = session.get();
    EXPECT_FALSE(command->isEnabled(context)) << "no selection";
    runSync(command->perform(context));
    EXPECT_FALSE(session->state().selection) << "nothing to invert";

    DocumentSession::Body select = [inside](DocumentState& s, EditContext& c) {
        return c.setSelection(tests::maskGrid(inside, 1), SelectionMode::replace, s);
    };
    runSync(session->perform(LocalizedString("Core", "test.select", "Select"), std::nullopt, HistoryKind::selection,
                             std::move(select)));
    ASSERT_TRUE(command->isEnabled(context));
    runSync(command->perform(context));
    ASSERT_TRUE(session->state().selection);
    const TileGrid& mask = session->state().selection->mask;
    EXPECT_EQ(mask.value(15, 15), 0);
    EXPECT_EQ(mask.value(50, 50), 1);
    EXPECT_EQ(mask.value(5, 5), 1);
    EXPECT_EQ(session->history().entries().back().title, "Inverse");
    EXPECT_EQ(session->history().entries().back().kind, HistoryKind::selection);
}

TEST(ExamplePackage, JobAddsAResultLayerNamedAfterTheWidth)
{
    auto session = tests::makeSession(tests::document({64, 64}, {tests::pixelLayer("Below")}), nullptr,
                                      std::make_shared<JobCenter>());
    const auto handle = exampleRunJob(*session, QImage(1920, 4, QImage::Format_RGBA8888));
    ASSERT_TRUE(handle);
    ASSERT_TRUE(tests::spinUntil([&] { return session->state().layers.size() == 2; }, 20000));
    const LayerNode& top = session->state().layers.back();
    EXPECT_EQ(top.name, "Result 1920");
    EXPECT_EQ(top.kind.kind(), LayerKind::Case::pixel);
    EXPECT_TRUE(top.extensions->contains("example.meta"));
    EXPECT_EQ(top.extensions->at("example.meta").typeID, "example.meta");
    ASSERT_TRUE(session->state().pixels.get(top.id));
    EXPECT_TRUE(session->state().pixels.get(top.id)->color->tiles().empty());
    EXPECT_EQ(session->history().entries().back().title, "Example");
}

TEST(ExamplePackage, DropShadowLiesUnderTheLayerBlack)
{
    const ExampleDropShadowStyle shadow;
    const Image alpha = Image::fromPixels(std::vector<float>(4 * 4, 1.0f), PixelRect{100, 100, 2, 2});
    const Image result = shadow.render(alpha, alpha, {}, FilterRenderContext());
    const auto pixels = result.render(PixelRect{100, 100, 2, 2});
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i], 0);
        EXPECT_EQ(pixels[i + 1], 0);
        EXPECT_EQ(pixels[i + 2], 0);
        EXPECT_GT(pixels[i + 3], 0);
    }
    // Symmetric about the layer: offset 0.
    EXPECT_FLOAT_EQ(result.render(PixelRect{80, 101, 1, 1})[3], result.render(PixelRect{121, 101, 1, 1})[3]);
}

namespace {

struct FakeDocument : tests::DocumentEditingStub {
    std::optional<LayerID> layer;
    LayerEditTarget target = LayerEditTarget::pixels;
    std::optional<LayerID> activeLayerID() const override { return layer; }
    LayerEditTarget activeEditTarget() const override { return target; }
    std::optional<PixelRect> selectionBounds() const override { return std::nullopt; }
};

struct FakeStroke : StrokeSession {
    std::vector<PointerSample> samples;
    int ends = 0, cancels = 0;
    std::string title;
    void add(const PointerSample& s) override { samples.push_back(s); }
    void end(const LocalizedString& t, const std::optional<std::string>&, const StrokePostProcess&) override
    {
        ++ends;
        title = t.englishDefault();
    }
    void cancel() override { ++cancels; }
    bool isFinished() const override { return ends + cancels > 0; }
};

struct FakeToolContext : ToolContext {
    FakeDocument doc;
    ColorState colorState;
    std::shared_ptr<FakeStroke> lastStroke;
    std::optional<StrokeTarget> lastTarget;
    std::optional<BrushStrokeStyle> lastStyle;
    std::vector<std::string> reports;
    bool refuse = false;

    [[noreturn]] static void unused() { throw std::logic_error("unused"); }
    DocumentEditing& document() override { return doc; }
    ColorState& colors() override { return colorState; }
    ViewportModel& viewport() override { unused(); }
    SettingsStore& settings() override { unused(); }
    FeatureRegistry& registry() override { unused(); }
    void setNeedsOverlayUpdate() override {}
    std::shared_ptr<StrokeSession> beginStroke(const BrushStrokeStyle& style, const StrokeTarget& target) override
    {
        if (refuse) throw EditError::busy();
        lastStyle = style;
        lastTarget = target;
        lastStroke = std::make_shared<FakeStroke>();
        return lastStroke;
    }
    void setPreview(const std::optional<LayerPreview>&, const LayerID&) override {}
    PointF documentPoint(PointF p) override { return p; }
    PointF viewPoint(PointF p) override { return p; }
    void showCanvasAccessory(const ViewRequest&, const RectF&) override {}
    void removeCanvasAccessory(const std::string&) override {}
    void showHUD(const LocalizedString&) override {}
    void report(const std::exception& error) override { reports.push_back(error.what()); }
    void pushTemporaryTool(const std::string&) override {}
    void popTemporaryTool() override {}
    Task<void> perform(std::string) override { co_return; }
};

PointerEvent at(double x)
{
    PointerEvent e;
    e.sample.location = {x, 0};
    return e;
}

} // namespace

TEST(ExampleBrushTool, StrokesFromDownToUp)
{
    FakeToolContext context;
    ExampleBrushTool brush;
    brush.pointerDown(at(1), context);
    ASSERT_EQ(context.reports.size(), 1u);  // no active layer
    EXPECT_FALSE(brush.isStroking());

    const LayerID layer = LayerID::make();
    context.doc.layer = layer;
    context.doc.target = LayerEditTarget::mask;
    context.colorState.setForeground({0.2f, 0.4f, 0.6f, 1});
    brush.pointerDown(at(1), context);
    brush.pointerDragged(at(2), context);
    EXPECT_EQ(context.lastTarget, StrokeTarget::layerMask(layer));
    EXPECT_EQ(context.lastStyle->tip.diameter, 30);
    EXPECT_EQ(context.lastStyle->tip.hardness, 0.8f);
    EXPECT_TRUE(context.lastStyle->pressureSize);
    EXPECT_EQ(std::get<RGBAColor>(context.lastStyle->source.value), RGBAColor(0.2f, 0.4f, 0.6f, 1));
    brush.deactivate(context);  // leaving mid-stroke commits it
    EXPECT_EQ(context.lastStroke->samples.size(), 2u);
    EXPECT_EQ(context.lastStroke->ends, 1);
    EXPECT_EQ(context.lastStroke->title, "Brush Stroke");

    brush.pointerUp(at(3), context);  // no stroke: nothing
    EXPECT_EQ(context.lastStroke->ends, 1);

    brush.pointerDown(at(1), context);
    brush.cancel(context);
    EXPECT_EQ(context.lastStroke->cancels, 1);
    EXPECT_EQ(context.lastStroke->ends, 0);

    context.refuse = true;
    brush.pointerDown(at(1), context);
    EXPECT_EQ(context.reports.size(), 2u);
    EXPECT_FALSE(brush.isStroking());
}

TEST(ExamplePackage, HeavyWorkAnswersTheWidth)
{
    EXPECT_EQ(runSync(exampleHeavyWork(QImage(1920, 4, QImage::Format_RGBA8888))), 1920);
}
