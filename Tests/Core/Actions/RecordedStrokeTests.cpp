#include "Core/Actions/RecordedStroke.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;

namespace {

PointerSample sampleAt(double x, double y)
{
    PointerSample s;
    s.location = {x, y};
    s.timestamp = x;
    s.pressure = 0.5f;
    return s;
}

CanvasInfo canvasOf(std::int64_t w, std::int64_t h) { return CanvasInfo(PixelSize{w, h}, ColorProfile::sRGB(), 72); }

std::optional<RecordedStroke> capture(const std::vector<PointerSample>& raw, std::int64_t w = 1000, std::int64_t h = 500,
                                      StrokeCoordinateSpace space = StrokeCoordinateSpace::relativeToCanvas)
{
    return RecordedStroke::make(BrushStyleRef(), RecordedTarget::activeLayer(), 42, space, canvasOf(w, h), false, raw);
}

std::vector<double> xs(const std::vector<PointerSample>& samples)
{
    std::vector<double> out;
    for (const auto& s : samples) out.push_back(s.location.x);
    return out;
}

} // namespace

TEST(RecordedStroke, CaptureThinsTheTrackKeepingFirstAndLast)
{
    struct Case {
        std::vector<double> raw;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {{}, {}},
        {{5}, {5}},
        {{0, 0.5}, {0, 0.5}},
        {{0, 1, 2, 3}, {0, 2, 3}},
        {{0, 1.999, 2.0, 3.0, 3.5}, {0, 2.0, 3.5}},
    };
    for (const Case& c : cases) {
        std::vector<PointerSample> raw;
        for (double x : c.raw) raw.push_back(sampleAt(x, 0));
        auto stroke = capture(raw, 1, 1, StrokeCoordinateSpace::absolute);
        ASSERT_TRUE(stroke);
        EXPECT_EQ(xs(stroke->samples), c.kept);
    }
    // Kept samples are unchanged apart from their position.
    auto stroke = capture({sampleAt(500, 250)});
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->samples[0].pressure, 0.5f);
    EXPECT_EQ(stroke->samples[0].timestamp, 500);
}

TEST(RecordedStroke, MoreThanTheLimitOfKeptSamplesIsRefusedNotTruncated)
{
    std::vector<PointerSample> raw;
    for (std::size_t i = 0; i < RecordedStroke::maxSamples; ++i) raw.push_back(sampleAt(double(i) * 2, 0));
    auto exact = capture(raw, 100000, 10);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->samples.size(), RecordedStroke::maxSamples);
    raw.push_back(sampleAt(double(RecordedStroke::maxSamples) * 2, 0));
    EXPECT_FALSE(capture(raw, 100000, 10));
}

TEST(RecordedStroke, ReplayFitsTheTrackUniformlyAndCentred)
{
    auto stroke = capture({sampleAt(500, 250)});
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->samples[0].location.x, 0.5);
    EXPECT_EQ(stroke->samples[0].location.y, 0.5);
    EXPECT_EQ(stroke->canvasSize, (PixelSize{1000, 500}));

    struct Case {
        std::int64_t w, h;
        double x, y, scale;
        bool aspectDiffers;
    };
    const Case cases[] = {
        {1000, 500, 500, 250, 1, false},
        {2000, 500, 1000, 250, 1, true},
        {500, 250, 250, 125, 0.5, false},
    };
    for (const Case& c : cases) {
        const auto samples = stroke->documentSamples(canvasOf(c.w, c.h));
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_DOUBLE_EQ(samples[0].location.x, c.x) << c.w;
        EXPECT_DOUBLE_EQ(samples[0].location.y, c.y) << c.w;
        EXPECT_EQ(stroke->scale(canvasOf(c.w, c.h)), c.scale);
        EXPECT_EQ(stroke->aspectRatioDiffers(canvasOf(c.w, c.h), 0.01), c.aspectDiffers) << c.w;
        EXPECT_EQ(stroke->matchesRecordedCanvas(canvasOf(c.w, c.h)), c.w == 1000 && c.h == 500);
    }
}

TEST(RecordedStroke, DegenerateCanvasSizesNeverDivideByZero)
{
    auto stroke = capture({sampleAt(0.5, 0.25)}, 0, 0);
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->samples[0].location.x, 0.5);
    EXPECT_EQ(stroke->canvasSize, (PixelSize{0, 0}));
    EXPECT_EQ(stroke->scale(canvasOf(1, 1)), 1);
    const auto placed = stroke->documentSamples(canvasOf(0, 0));
    EXPECT_TRUE(std::isfinite(placed[0].location.x));
    EXPECT_FALSE(stroke->aspectRatioDiffers(canvasOf(1, 0), 0.01));
}

TEST(RecordedStroke, AbsoluteStrokesReplayWhereTheyWereRecorded)
{
    auto stroke = capture({sampleAt(10, 20)}, 1000, 500, StrokeCoordinateSpace::absolute);
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->documentSamples(canvasOf(3000, 100))[0].location.x, 10);
    EXPECT_EQ(stroke->scale(canvasOf(3000, 100)), 1);
    EXPECT_FALSE(stroke->aspectRatioDiffers(canvasOf(3000, 100), 0.01));
}

TEST(BrushStyleRef, DescribesColourStrokesOnlyAndRestoresTheStyle)
{
    BrushStrokeStyle style;
    style.tip.diameter = 10;
    style.tip.hardness = 0.5f;
    style.source = StrokeSource::color(RGBAColor(1, 0, 0, 1));
    style.opacity = 0.75f;
    style.mode = StrokeMode::erase;
    auto ref = BrushStyleRef::make(style);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->color, RGBAColor(1, 0, 0, 1));
    EXPECT_FALSE(ref->tipMaskID);

    BrushStrokeStyle clone = style;
    clone.source = StrokeSource::clone(SampleSource::composite(), PointF{3, 4});
    EXPECT_FALSE(BrushStyleRef::make(clone));

    struct Case {
        float diameter, scale, expected;
    };
    for (const Case& c : {Case{10, 0, 10}, Case{10, 1000, 5000}, Case{0.2f, 1, 1}, Case{10, 0.5f, 5},
                          Case{std::numeric_limits<float>::infinity(), 1, 1}}) {
        BrushStyleRef r = *ref;
        r.diameter = c.diameter;
        EXPECT_EQ(r.style(nullptr, c.scale).style.tip.diameter, c.expected) << c.diameter << " × " << c.scale;
    }
    const auto restored = ref->style(nullptr, 1);
    EXPECT_FALSE(restored.maskMissing);
    EXPECT_EQ(restored.style.mode, StrokeMode::erase);
    EXPECT_EQ(restored.style.opacity, 0.75f);
    EXPECT_EQ(std::get<RGBAColor>(restored.style.source.value), RGBAColor(1, 0, 0, 1));
}

TEST(BrushStyleRef, AMissingBitmapTipFallsBackToTheRoundTip)
{
    BrushStyleRef ref;
    ref.diameter = 10;
    ref.tipMaskID = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    EXPECT_TRUE(ref.style(nullptr, 1).maskMissing);
    BrushStyleRef::MaskLookup none = [](const std::string&) { return std::shared_ptr<const BrushTipMask>(); };
    auto missing = ref.style(&none, 1);
    EXPECT_TRUE(missing.maskMissing);
    EXPECT_FALSE(missing.style.tip.mask);
    auto mask = BrushTipMask::make(*ref.tipMaskID, 1, 1, {255});
    ASSERT_TRUE(mask);
    BrushStyleRef::MaskLookup found = [&](const std::string& id) { return id == *ref.tipMaskID ? mask : nullptr; };
    auto withMask = ref.style(&found, 1);
    EXPECT_FALSE(withMask.maskMissing);
    EXPECT_EQ(withMask.style.tip.mask, mask);
    ref.tipMaskID.reset();
    EXPECT_FALSE(ref.style(&none, 1).maskMissing);
}

TEST(RecordedStrokeCoding, RoundTripsAndReadsTheSelectionFlagLeniently)
{
    auto stroke = capture({sampleAt(500, 250), sampleAt(600, 300)});
    ASSERT_TRUE(stroke);
    stroke->seed = std::numeric_limits<std::uint64_t>::max();
    const Json j = Json(*stroke);
    EXPECT_EQ(json::dump(j.at("samples")[0].at("location")), "[0.5,0.5]");
    EXPECT_EQ(j.at("coordinates"), "relativeToCanvas");
    EXPECT_FALSE(j.at("style").contains("tipMaskID"));
    const RecordedStroke read = json::parse(json::dump(j)).get<RecordedStroke>();
    EXPECT_EQ(read, *stroke);
    EXPECT_EQ(std::hash<RecordedStroke>{}(read), std::hash<RecordedStroke>{}(*stroke));

    Json withoutFlag = j;
    withoutFlag.erase("wasClippedBySelection");
    EXPECT_FALSE(withoutFlag.get<RecordedStroke>().wasClippedBySelection);
    EXPECT_EQ(Json(withoutFlag.get<RecordedStroke>()).at("wasClippedBySelection"), false);
    withoutFlag["wasClippedBySelection"] = nullptr;
    EXPECT_FALSE(withoutFlag.get<RecordedStroke>().wasClippedBySelection);
}

TEST(RecordedStrokeCoding, RefusesBadValues)
{
    auto stroke = capture({sampleAt(500, 250)});
    ASSERT_TRUE(stroke);
    const Json good = Json(*stroke);
    struct Case {
        const char* pointer;
        Json value;
    };
    const Case cases[] = {
        {"/coordinates", "pixels"},
        {"/style/mode", "Paint"},
        {"/style/blendMode", "Normal"},
        {"/seed", -1},
        {"/seed", 1.8446744073709552e19},
        {"/seed", "7"},
        {"/canvasSize/width", 2.5},
        {"/style/tipMaskID", "nope"},
    };
    for (const Case& c : cases) {
        Json bad = good;
        bad[Json::json_pointer(c.pointer)] = c.value;
        EXPECT_THROW(bad.get<RecordedStroke>(), DecodingError) << c.pointer;
    }
    for (const char* pointer : {"/style/smoothing", "/samples", "/seed", "/target", "/style/color"}) {
        Json bad = good;
        const Json::json_pointer p(pointer);
        bad[p.parent_pointer()].erase(p.back());
        EXPECT_THROW(bad.get<RecordedStroke>(), DecodingError) << pointer;
    }
    Json withMask = good;
    withMask["style"]["tipMaskID"] = "0f8fad5b-d9cb-469f-a165-70867728950e";
    EXPECT_EQ(withMask.get<RecordedStroke>().style.tipMaskID, "0F8FAD5B-D9CB-469F-A165-70867728950E");
}
