// Recorded free transforms and crops: the records' coding, the box a record
// describes and the replays on a step's working value.
#include "Features/Transform/Actions/RecordedFreeTransform.h"

#include "Core/Actions/ActionStepContext.h"
#include "Features/Transform/TransformTestSupport.h"

#include <cmath>
#include <limits>

namespace tavrin::transform::tests {
namespace {

using TransformCommands::replayCropToSelection;
using TransformCommands::replayFreeTransform;

/// One replayed step on `state` with its own edit context; answers the
/// failure, if any, and leaves the step's working value in `state`.
template <class Record>
std::exception_ptr replayStep(DocumentState& state, const Record& record, Task<void> (*replay)(ActionStepContext&),
                              bool refuseMemory = false)
{
    RecordingContext edit(state, {}, {}, refuseMemory);
    ActionStepContext step(state, edit.context.get(), OpaqueContent::encoding("transform.free", 1, record),
                           RecordedTarget::activeLayer(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const std::exception_ptr failure = runCatching(replay(step));
    state = step.state;
    return failure;
}

const PixelRect kSquare(20, 20, 10, 10);

DocumentState squareDocument(LayerNode& layer)
{
    layer = pixelLayer("Layer 1");
    // A horizontal ramp, so that a move of a pixel is visible.
    RGBABuffer ramp{kSquare, PixelBuffer<Float4>(100)};
    for (std::size_t i = 0; i < 100; ++i) ramp.pixels[i] = {float(i % 10) / 10.0f, 0, 0, 1};
    return document({100, 100}, {layer}, {TileGrid(TileFormat::rgba16Float).writing(ramp)});
}

TEST(RecordedFreeTransform, APureTranslationMovesByWholePixelsWithoutResampling)
{
    LayerNode layer;
    DocumentState state = squareDocument(layer);
    const TileGrid before = *state.pixels.at(layer.id).color;
    RecordedFreeTransform record;
    record.degrees = 360;
    record.offsetX = 10.4;
    record.offsetY = -0.6;
    record.interpolation = "lanczos";
    ASSERT_TRUE(record.isPureTranslation());
    ASSERT_FALSE(replayStep(state, record, replayFreeTransform));
    const TileGrid& moved = *state.pixels.at(layer.id).color;
    for (std::int64_t y = 20; y < 30; ++y)
        for (std::int64_t x = 20; x < 30; ++x) ASSERT_EQ(moved.pixel(x + 10, y - 1), before.pixel(x, y));
    EXPECT_EQ(moved.pixel(20, 29)[3], 0);

    // In percent of the canvas: a tenth of 100 pixels.
    DocumentState percent = squareDocument(layer);
    record.offsetUnit = "percent";
    record.offsetX = 10;
    record.offsetY = 0;
    ASSERT_FALSE(replayStep(percent, record, replayFreeTransform));
    EXPECT_EQ(percent.pixels.at(layer.id).color->pixel(30, 20), before.pixel(20, 20));
}

TEST(RecordedFreeTransform, AHalfDegreeTurnsAboutThePivotAndMovesItExactly)
{
    RecordedFreeTransform record;
    record.degrees = 0.5;
    record.offsetX = 10.4;
    record.offsetY = -0.6;
    EXPECT_FALSE(record.isPureTranslation());
    const CanvasInfo canvas({100, 100}, ColorProfile::sRGB(), 72);
    const FreeTransformBox box = record.box(kSquare.rectF(), canvas);
    const PointF pivot = box.pivotOrigin();
    const PointF moved = box.matrix().apply(pivot);
    EXPECT_DOUBLE_EQ(pivot.x, 25);
    EXPECT_NEAR(moved.x, 35.4, 1e-9);
    EXPECT_NEAR(moved.y, 24.4, 1e-9);

    LayerNode layer;
    DocumentState state = squareDocument(layer);
    ASSERT_FALSE(replayStep(state, record, replayFreeTransform));
    // Resampled: the moved square's middle keeps its colour, its edge is soft.
    EXPECT_NEAR(state.pixels.at(layer.id).color->pixel(35, 24)[3], 1, 0.01);
    EXPECT_EQ(state.pixels.at(layer.id).color->pixel(25, 24)[3], 0);
}

TEST(RecordedFreeTransform, RecordedValuesAreBroughtIntoTheLimits)
{
    const CanvasInfo canvas({100, 100}, ColorProfile::sRGB(), 72);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        RecordedFreeTransform record;
        double pivotX, scaleX, angle, skewHorizontal;
    };
    auto with = [](auto change) {
        RecordedFreeTransform r;
        change(r);
        return r;
    };
    const Case cases[] = {
        {"pivot 10", with([](auto& r) { r.pivotX = 10; }), 4, 1, 0, 0},
        {"pivot NaN", with([&](auto& r) { r.pivotX = nan; }), 0.5, 1, 0, 0},
        {"pivot −∞", with([&](auto& r) { r.pivotX = -inf; }), -4, 1, 0, 0},
        {"scale 0", with([](auto& r) { r.scaleX = 0; }), 0.5, 0.001, 0, 0},
        {"scale 5000", with([](auto& r) { r.scaleX = 5000; }), 0.5, 1000, 0, 0},
        {"scale −1", with([](auto& r) { r.scaleX = -1; }), 0.5, -1, 0, 0},
        {"scale NaN", with([&](auto& r) { r.scaleX = nan; }), 0.5, 1, 0, 0},
        {"scale −∞", with([&](auto& r) { r.scaleX = -inf; }), 0.5, -1000, 0, 0},
        {"skew 90", with([](auto& r) { r.skewHorizontal = 90; }), 0.5, 1, 0, 89},
        {"skew NaN", with([&](auto& r) { r.skewHorizontal = nan; }), 0.5, 1, 0, 0},
        {"degrees 540", with([](auto& r) { r.degrees = 540; }), 0.5, 1, 180, 0},
        {"degrees −180", with([](auto& r) { r.degrees = -180; }), 0.5, 1, 180, 0},
        {"degrees ∞", with([&](auto& r) { r.degrees = inf; }), 0.5, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FreeTransformBox box = c.record.box(kSquare.rectF(), canvas);
        EXPECT_EQ(box.pivotUnit.x, c.pivotX);
        EXPECT_DOUBLE_EQ(box.scaleX, c.scaleX);
        EXPECT_EQ(box.angle, c.angle);
        EXPECT_EQ(box.skewHorizontal, c.skewHorizontal);
    }
}

TEST(RecordedFreeTransform, ABoxRoundTripsThroughItsRecordAndTheJson)
{
    FreeTransformBox box(RectF{10, 20, 100, 50});
    box.scaleX = 1.5;
    box.scaleY = -0.5;
    box.angle = 30;
    box.skewVertical = 12;
    box = box.withPivotUnit({0, 1});
    box.pivotPosition = {box.pivotPosition.x + 7.25, box.pivotPosition.y - 3};
    const RecordedFreeTransform record(box, Interpolation::lanczos);
    EXPECT_EQ(record.interpolation, "lanczos");
    EXPECT_FALSE(record.skewHorizontal);
    EXPECT_DOUBLE_EQ(record.offsetX, box.pivotPosition.x - box.pivotOrigin().x);
    EXPECT_DOUBLE_EQ(record.offsetY, box.pivotPosition.y - box.pivotOrigin().y);
    const Json j = record;
    EXPECT_FALSE(j.contains("skewHorizontal"));
    EXPECT_FALSE(j.contains("duplicatesLayer"));
    EXPECT_EQ(j.get<RecordedFreeTransform>(), record);
    const FreeTransformBox back = record.box(box.bounds, CanvasInfo({500, 500}, ColorProfile::sRGB(), 72));
    const AffineTransform a = box.matrix(), b = back.matrix();
    for (const auto& [x, y] : {std::pair{a.a, b.a}, {a.b, b.b}, {a.c, b.c}, {a.d, b.d}, {a.tx, b.tx}, {a.ty, b.ty}})
        EXPECT_NEAR(x, y, 1e-9);

    Json missing = j;
    missing.erase("pivotX");
    EXPECT_THROW((void)missing.get<RecordedFreeTransform>(), DecodingError);
    Json wrongType = j;
    wrongType["interpolation"] = 3;
    EXPECT_THROW((void)wrongType.get<RecordedFreeTransform>(), DecodingError);
}

TEST(RecordedFreeTransform, NothingToDoSucceedsWithoutAChange)
{
    LayerNode layer;
    DocumentState state = squareDocument(layer);
    const DocumentState before = state;
    RecordedFreeTransform record;
    record.pivotX = 0;
    record.interpolation = "unknown";
    EXPECT_FALSE(replayStep(state, record, replayFreeTransform));
    EXPECT_TRUE(state.pixels.at(layer.id).color->changedTiles(*before.pixels.at(layer.id).color).empty());

    DocumentState empty = document({100, 100});
    EXPECT_EQ(messageOf(replayStep(empty, record, replayFreeTransform)), "No layer is selected.");
}

TEST(RecordedFreeTransform, ADuplicatingReplayTransformsANewCopyAboveTheLayer)
{
    LayerNode layer;
    DocumentState state = squareDocument(layer);
    const TileGrid before = *state.pixels.at(layer.id).color;
    RecordedFreeTransform record;
    record.offsetX = 5;
    record.duplicatesLayer = true;
    ASSERT_FALSE(replayStep(state, record, replayFreeTransform));
    ASSERT_EQ(state.layers.size(), 2u);
    const LayerNode& copy = state.layers[1];
    EXPECT_EQ(copy.name, "Layer 1 copy");
    EXPECT_EQ(state.activeLayerID, copy.id);
    EXPECT_TRUE(state.pixels.at(layer.id).color->changedTiles(before).empty());
    EXPECT_EQ(state.pixels.at(copy.id).color->pixel(25, 20), before.pixel(20, 20));

    // A transform that fails leaves no copy behind.
    DocumentState refused = squareDocument(layer);
    record.degrees = 10;
    EXPECT_TRUE(replayStep(refused, record, replayFreeTransform, true));
    EXPECT_EQ(refused.layers.size(), 1u);
}

TEST(RecordedCrop, FractionsOfTheCanvasBecomeOneWholePixelRectangle)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        RecordedCrop record;
        PixelSize canvas;
        std::optional<PixelRect> expected; ///< none: invalid size
    };
    const Case cases[] = {
        {{0.25, 0, 0.5, 1, false}, {400, 300}, PixelRect(100, 0, 200, 300)},
        {{0, 0, 2, 1, false}, {40000, 300}, std::nullopt},
        {{0, 0, 0, 1, false}, {400, 300}, std::nullopt},
        {{0, 0, 1, -0.5, false}, {400, 300}, std::nullopt},
        {{0, 0, nan, 1, false}, {400, 300}, std::nullopt},
        {{nan, 0, 1, 1, false}, {400, 300}, std::nullopt},
        {{0, 0, 0.001, 1, false}, {400, 300}, PixelRect(0, 0, 1, 300)},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(c.record.pixelRect(c.canvas), *c.expected);
        } else {
            try {
                (void)c.record.pixelRect(c.canvas);
                ADD_FAILURE() << "no failure for width " << c.record.width;
            } catch (const TransformError& e) {
                EXPECT_EQ(std::string(e.what()), "The size must be between 1 and 65,536 pixels.");
            }
        }
    }
}

TEST(RecordedCrop, TheReplayCropsTheWorkingValue)
{
    LayerNode layer = pixelLayer();
    DocumentState state = document({400, 300}, {layer}, {colorGrid(PixelRect(0, 0, 400, 300), kRed)});
    const RecordedCrop record{0.25, 0, 0.5, 1, true};
    EXPECT_EQ(Json(record).get<RecordedCrop>(), record);
    ASSERT_FALSE(replayStep(state, record, replayCropToSelection));
    EXPECT_EQ(state.canvas.size, (PixelSize{200, 300}));

    DocumentState wide = document({40000, 10}, {pixelLayer()});
    EXPECT_EQ(messageOf(replayStep(wide, RecordedCrop{0, 0, 2, 1, false}, replayCropToSelection)),
              "The size must be between 1 and 65,536 pixels.");
    EXPECT_EQ(wide.canvas.size, (PixelSize{40000, 10}));
}

} // namespace
} // namespace tavrin::transform::tests
