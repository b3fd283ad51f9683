// Solid colour and gradient fill content: the stored models, their
// sanitizing, the gradient's colours along its length and on the canvas,
// and the content handlers.
#include "Features/Layers/Content/GradientFillHandler.h"
#include "Features/Layers/Content/SolidFillModel.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

std::string fillMessage(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

template <class Body>
std::exception_ptr fillCatching(const Body& body)
{
    try {
        body();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TileGrid fillGradientGrid(const GradientFillModel& model, PixelSize size)
{
    const DocumentState state = document(size);
    EditContext edit(state, {}, {}, {});
    return runSync(GradientFillHandler::grid(model.sanitized(), state.canvas, edit));
}

} // namespace

TEST(SolidFill, RasterizesToATilelessGridOfThePremultipliedSanitizedColour)
{
    const SolidFillHandler handler;
    const DocumentState state = document({8, 8});
    EditContext edit(state, {}, {}, {});
    const TileGrid grid =
        runSync(handler.rasterize(*SolidFillModel{{1, 0.5f, 0, 0.5f}}.content(), state.canvas, edit));
    EXPECT_EQ(grid.tiles().size(), 0u);
    expectPixel(grid.fill(), {0.5f, 0.25f, 0, 0.5f});

    const std::vector<std::pair<float, float>> channels{{NAN, 0}, {INFINITY, 0}, {-INFINITY, 0}, {-0.2f, 0},
                                                        {1.7f, 1}, {0.3f, 0.3f}};
    for (const auto& [given, read] : channels) {
        const SolidFillModel model = SolidFillModel{{given, given, given, given}}.sanitized();
        EXPECT_FLOAT_EQ(model.color.r, read) << given;
        EXPECT_FLOAT_EQ(model.color.a, read) << given;
    }
}

TEST(SolidFill, HandlerDescribesMigratesAndRefusesWhatItCannotRead)
{
    const SolidFillHandler handler;
    const OpaqueContent orange = *SolidFillModel{{1, 0.5f, 0, 1}}.content();
    EXPECT_EQ(handler.accessibilitySummary(orange), "Solid color, #FF8000");
    EXPECT_EQ(handler.transformed(orange, AffineTransform::scale(0, 0)), orange);

    const OpaqueContent newer("layers.fillSolid", 2, orange.payload);
    EXPECT_EQ(fillMessage(fillCatching([&] { (void)handler.migrate(newer); })),
              "The layer content has an unsupported version (2).");
    EXPECT_TRUE(handler.canRender(newer));
    const DocumentState state = document({8, 8});
    EditContext edit(state, {}, {}, {});
    expectPixel(runSync(handler.rasterize(newer, state.canvas, edit)).fill(), {1, 0.5f, 0, 1});

    const OpaqueContent noAlpha("layers.fillSolid", 1, R"({"color":{"r":1,"g":0,"b":0}})");
    EXPECT_FALSE(handler.canRender(noAlpha));
    EXPECT_EQ(handler.accessibilitySummary(noAlpha), "Fill layer (unreadable)");
    EXPECT_FALSE(SolidFillModel::of(nullptr));
    const LayerNode gradient(LayerID::make(), "g", LayerKind::content(GradientFillModel::defaultModel().content()));
    EXPECT_FALSE(SolidFillModel::of(&gradient));
}

TEST(GradientFillModel, SanitizingRepairsEveryNumberAndEmptyList)
{
    struct Case {
        double angle;
        float scale, offsetX, offsetY;
        double wantAngle;
        float wantScale, wantX, wantY;
    };
    const std::vector<Case> cases{
        {-450, 0, 7, -9, -90, 1, 4, -4},      {450, 250, 0.5f, NAN, 90, 100, 0.5f, 0},
        {720, -1, 0, 0, 0, 1, 0, 0},          {INFINITY, NAN, 0, 0, 0, 1, 0, 0},
        {10, INFINITY, 0, 0, 10, 1, 0, 0},    {10, 0.001f, 0, 0, 10, 0.001f, 0, 0},
    };
    for (const Case& c : cases) {
        GradientFillModel model = GradientFillModel::defaultModel();
        model.angle = c.angle;
        model.scale = c.scale;
        model.offsetX = c.offsetX;
        model.offsetY = c.offsetY;
        const GradientFillModel s = model.sanitized();
        EXPECT_DOUBLE_EQ(s.angle, c.wantAngle) << c.angle;
        EXPECT_FLOAT_EQ(s.scale, c.wantScale) << c.scale;
        EXPECT_FLOAT_EQ(s.offsetX, c.wantX);
        EXPECT_FLOAT_EQ(s.offsetY, c.wantY);
    }

    GradientFillModel model = GradientFillModel::defaultModel();
    model.stops = {{1, 0.5f, RGBAColor::white}, {-0.3f, 2, RGBAColor::black}, {1, 0.5f, {1, 0, 0, 1}}};
    model.alphaStops = {};
    const GradientFillModel s = model.sanitized();
    ASSERT_EQ(s.stops.size(), 3u);
    EXPECT_EQ(s.stops[0], (GradientFillModel::ColorStop{0, 1, RGBAColor::black}));
    EXPECT_EQ(s.stops[1].color, RGBAColor::white) << "equal locations keep their order";
    EXPECT_EQ(s.alphaStops, (std::vector<GradientFillModel::AlphaStop>{{0, 0.5f, 1}}));
    model.stops = {};
    EXPECT_EQ(model.sanitized().stops, GradientFillModel::defaultModel().stops);
}

TEST(GradientFillModel, OnlyLinearAndRadialWithEveryKeyDecode)
{
    Json j = GradientFillModel::defaultModel();
    EXPECT_EQ(OpaqueContent("layers.fillGradient", 1, j.dump()).decode<GradientFillModel>(),
              GradientFillModel::defaultModel());
    Json diamond = j;
    diamond["kind"] = "diamond";
    Json missing = j;
    missing.erase("alignsWithLayer");
    const GradientFillHandler handler;
    for (const Json& bad : {diamond, missing}) {
        const OpaqueContent content("layers.fillGradient", 1, bad.dump());
        EXPECT_FALSE(handler.canRender(content));
        EXPECT_EQ(handler.accessibilitySummary(content), "Gradient fill layer (unreadable)");
        const DocumentState state = document({8, 8});
        EditContext edit(state, {}, {}, {});
        EXPECT_TRUE(holds<DecodingError>(fillCatching([&] { (void)runSync(handler.rasterize(content, state.canvas, edit)); })));
    }
    EXPECT_EQ(handler.accessibilitySummary(GradientFillModel::defaultModel().content()),
              "Gradient, linear, 2 colour stops");
    EXPECT_FALSE(handler.transformed(GradientFillModel::defaultModel().content(), AffineTransform::identity()));
}

TEST(GradientFillRaster, AMidpointBendsItsSegmentThroughThirtyThreeSamples)
{
    GradientFillModel model = GradientFillModel::defaultModel();
    model.stops[0].midpoint = 0.25f;
    const RGBAColor grey = GradientFillRaster::colorAt(0.25f, model.stops);
    EXPECT_NEAR(grey.r, 0.5f, 1e-5f);
    EXPECT_NEAR(grey.b, 0.5f, 1e-5f);
    const auto samples = GradientFillRaster::rgbaStops(model);
    ASSERT_EQ(samples.size(), 33u);
    for (std::size_t j = 0; j < samples.size(); ++j) EXPECT_FLOAT_EQ(samples[j].location, float(j) / 32);

    model.stops[0].midpoint = 0.5005f;
    EXPECT_EQ(GradientFillRaster::rgbaStops(model).size(), 2u);
    model.stops[0].midpoint = 0.0005f;
    EXPECT_EQ(GradientFillRaster::rgbaStops(model).size(), 33u);
    EXPECT_NEAR(GradientFillRaster::colorAt(0.25f, model.stops).r, 0.25f, 1e-5f) << "too close to 0 to bend";
}

TEST(GradientFillRaster, TheDefaultDrawsBlackAtTheBottomAndWhiteAtTheTop)
{
    const TileGrid grid = fillGradientGrid(GradientFillModel::defaultModel(), {64, 64});
    expectPixel(grid.pixel(32, 63), {0, 0, 0, 1}, 0.02f);
    expectPixel(grid.pixel(32, 0), {1, 1, 1, 1}, 0.02f);
    expectPixel(grid.pixel(10, 32), {0.5f, 0.5f, 0.5f, 1}, 0.02f);
    expectPixel(grid.pixel(64, 10), {0, 0, 0, 0}) ;
    expectPixel(grid.pixel(10, -1), {0, 0, 0, 0});
}

TEST(GradientFillRaster, DirectionsReversalOffsetsAndOpacity)
{
    struct Case {
        const char* name;
        double angle;
        bool reversed;
        std::int64_t x, y;
        float grey;
    };
    const std::vector<Case> cases{{"angle 0 left", 0, false, 0, 50, 0},    {"angle 0 right", 0, false, 99, 50, 1},
                                  {"angle 180 left", 180, false, 0, 50, 1}, {"reversed", 90, true, 50, 99, 1}};
    for (const Case& c : cases) {
        GradientFillModel model = GradientFillModel::defaultModel();
        model.angle = c.angle;
        model.isReversed = c.reversed;
        expectPixel(fillGradientGrid(model, {100, 100}).pixel(c.x, c.y), {c.grey, c.grey, c.grey, 1}, 0.02f);
    }

    GradientFillModel radial = GradientFillModel::defaultModel();
    radial.kind = GradientFillModel::Kind::radial;
    radial.offsetY = 0.25f;
    const TileGrid up = fillGradientGrid(radial, {100, 100});
    expectPixel(up.pixel(50, 25), {0, 0, 0, 1}, 0.02f);
    radial.offsetX = -0.5f;
    radial.offsetY = 0;
    expectPixel(fillGradientGrid(radial, {100, 100}).pixel(0, 50), {0, 0, 0, 1}, 0.02f);
    expectPixel(fillGradientGrid(radial, {1, 1}).pixel(0, 0), {0.5f, 0.5f, 0.5f, 1}, 0.3f);

    GradientFillModel transparentStops = GradientFillModel::defaultModel();
    transparentStops.stops[0].color.a = 0;
    expectPixel(fillGradientGrid(transparentStops, {100, 100}).pixel(50, 99), {0, 0, 0, 1}, 0.02f);
}

TEST(GradientFillRaster, TwoStopsAtOneLocationDrawBlackToRedToWhite)
{
    GradientFillModel model = GradientFillModel::defaultModel();
    model.angle = 0;
    model.stops = {{0, 0.5f, RGBAColor::black}, {0.5f, 0.5f, {1, 0, 0, 1}}, {0.5f, 0.5f, {0, 0, 1, 1}},
                   {1, 0.5f, RGBAColor::white}};
    const auto samples = GradientFillRaster::rgbaStops(model);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[1].color, RGBAColor(1, 0, 0, 1));
    const TileGrid grid = fillGradientGrid(model, {101, 1});
    expectPixel(grid.pixel(50, 0), {1, 0, 0, 1}, 0.03f);
    expectPixel(grid.pixel(25, 0), {0.5f, 0, 0, 1}, 0.03f);
    expectPixel(grid.pixel(75, 0), {1, 0.5f, 0.5f, 1}, 0.03f);
}

TEST(GradientFillHandler, MigrateRefusesNewerVersionsAndSanitizesOlderOnes)
{
    const GradientFillHandler handler;
    GradientFillModel model = GradientFillModel::defaultModel();
    model.angle = -450;
    const OpaqueContent older("layers.fillGradient", 0, model.content().payload);
    EXPECT_EQ(handler.migrate(older).decode<GradientFillModel>().angle, -90);
    EXPECT_EQ(handler.migrate(older).version, 1);
    const OpaqueContent newer("layers.fillGradient", 2, model.content().payload);
    EXPECT_TRUE(holds<ContentError>(fillCatching([&] { (void)handler.migrate(newer); })));
}
