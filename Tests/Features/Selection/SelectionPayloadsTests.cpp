// The stored form of recorded selection steps and the tool option records:
// sorted and stable JSON, refused values, frames and limits.
#include "Features/Selection/Model/SelectionOptions.h"
#include "Features/Selection/Model/SelectionPayloads.h"

#include "Core/Settings/Settings.h"
#include "Core/Support/Json.h"
#include "Core/Support/UserDefaults.h"

#include <gtest/gtest.h>

namespace tavrin::selection {
namespace {

template <class Record>
Record decoded(const std::string& text)
{
    return core::json::parse(text).get<Record>();
}

template <class Record>
std::string encoded(const Record& record)
{
    return core::json::dump(core::Json(record));
}

TEST(SelectionPayloads, AreWrittenWithSortedKeysAndReadBack)
{
    RecordedWandClick click{0.5, 0.25, RecordedLengthFrame::fraction, 40, true, std::nullopt, false,
                            SelectionModeOption::add};
    const std::string text = encoded(click);
    EXPECT_EQ(text, R"({"antiAlias":true,"frame":"fraction","mode":"add","sampleAllLayers":false,"tolerance":40,)"
                    R"("x":0.5,"y":0.25})");
    EXPECT_EQ(encoded(decoded<RecordedWandClick>(text)), text);
    EXPECT_EQ(decoded<RecordedWandClick>(text), click);
    EXPECT_EQ(encoded(RecordedSavedSelection{"A", true, SelectionModeOption::subtract}),
              R"({"intoExisting":true,"mode":"subtract","name":"A"})");
    EXPECT_EQ(encoded(RecordedGrow{}), "{}");
    EXPECT_EQ(encoded(RecordedShapeSelection{RecordedShapeSelection::Shape::ellipse, {{1, 2}, {3, 4}},
                                             RecordedLengthFrame::points, false, SelectionModeOption::newSelection}),
              R"({"antiAlias":false,"frame":"points","mode":"new","points":[{"x":1,"y":2},{"x":3,"y":4}],)"
              R"("shape":"ellipse"})");
}

TEST(SelectionPayloads, RefuseWhatTheStoredFormDoesNotList)
{
    const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
        {R"({"name":"A","mode":"replace"})", [](const std::string& t) { decoded<RecordedLoadSelection>(t); }},
        {R"({"kind":"mask"})", [](const std::string& t) { decoded<RecordedEditTarget>(t); }},
        {R"({})", [](const std::string& t) { decoded<RecordedModification>(t); }},
        {R"({"name":null})", [](const std::string& t) { decoded<RecordedChannelName>(t); }},
        {R"({"tolerance":2.5})", [](const std::string& t) { decoded<RecordedGrow>(t); }},
        {R"([1])", [](const std::string& t) { decoded<RecordedLayerMaskSelection>(t); }},
        {R"({"dx":"1","dy":2})", [](const std::string& t) { decoded<RecordedSelectionOffset>(t); }},
    };
    for (const auto& [text, decode] : cases) EXPECT_ANY_THROW(decode(text)) << text;
    EXPECT_EQ(decoded<RecordedEditTarget>(R"({"kind":"layerMask"})").kind, RecordedEditTarget::Kind::layerMask);
    EXPECT_EQ(decoded<RecordedChannelName>(R"({"name":"B","extra":1})").name, "B");
    EXPECT_FALSE(decoded<RecordedGrow>("{}").tolerance);
}

TEST(SelectionPayloads, WandClicksLandByTheirFrame)
{
    struct Case {
        RecordedLengthFrame frame;
        double x, y;
        core::CanvasInfo canvas;
        core::PointF expected;
    };
    const Case cases[] = {
        {RecordedLengthFrame::fraction, 0.5, 0.25, core::CanvasInfo({1000, 600}, {}, 72), {500, 150}},
        {RecordedLengthFrame::fraction, 0.5, 0.25, core::CanvasInfo({2000, 1200}, {}, 72), {1000, 300}},
        {RecordedLengthFrame::points, 72, 36, core::CanvasInfo({10, 10}, {}, 300), {300, 150}},
        {RecordedLengthFrame::points, 72, 36, core::CanvasInfo({10, 10}, {}, 72), {72, 36}},
        {RecordedLengthFrame::pixels, 2500, 10, core::CanvasInfo({1000, 600}, {}, 72), {2500, 10}},
    };
    for (const Case& c : cases) {
        RecordedWandClick click;
        click.frame = c.frame;
        click.x = c.x;
        click.y = c.y;
        EXPECT_EQ(click.point(c.canvas), c.expected) << c.x;
    }
    RecordedWandClick infinite;
    infinite.x = 1e308;
    infinite.frame = RecordedLengthFrame::fraction;
    EXPECT_FALSE(infinite.point(core::CanvasInfo({1000, 600}, {}, 72)));
}

TEST(SelectionPayloads, ShapesAndOffsetsOnACanvas)
{
    const core::CanvasInfo canvas({2000, 1000}, {}, 72);
    RecordedShapeSelection rect{RecordedShapeSelection::Shape::rectangle, {{1.1, 0.7}, {0.1, 0.2}},
                                RecordedLengthFrame::fraction, true, SelectionModeOption::newSelection};
    const auto path = rect.path(canvas);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->boundingRect(), QRectF(200, 200, 2000, 500));
    rect.points[0].x = 0.1;
    EXPECT_FALSE(rect.path(canvas));
    RecordedShapeSelection line{RecordedShapeSelection::Shape::polygon, {{0, 5}, {10, 5}, {20, 5}},
                                RecordedLengthFrame::pixels, true, SelectionModeOption::newSelection};
    EXPECT_FALSE(line.path(canvas));

    struct Offset {
        RecordedSelectionOffset offset;
        core::CanvasInfo canvas;
        std::pair<std::int64_t, std::int64_t> expected;
    };
    const Offset offsets[] = {
        {{12.5, -3.5, RecordedLengthFrame::pixels}, canvas, {13, -4}},
        {{0.5, 0.25, RecordedLengthFrame::fraction}, core::CanvasInfo({801, 400}, {}, 72), {401, 100}},
        {{36, 72, RecordedLengthFrame::points}, core::CanvasInfo({10, 10}, {}, 144), {72, 144}},
        {{1e300, -1e300, RecordedLengthFrame::pixels}, canvas, {1200000, -1200000}},
        {{std::nan(""), 2, RecordedLengthFrame::pixels}, canvas, {0, 2}},
    };
    for (const Offset& o : offsets) EXPECT_EQ(o.offset.pixels(o.canvas), o.expected) << o.offset.dx;

    EXPECT_EQ(decoded<RecordedSelectionOffset>(R"({"dx":1,"dy":2,"relative":true})").frame,
              RecordedLengthFrame::fraction);
    EXPECT_EQ(decoded<RecordedSelectionOffset>(R"({"dx":1,"dy":2})").frame, RecordedLengthFrame::pixels);
    EXPECT_EQ(encoded(RecordedSelectionOffset{1, 2, RecordedLengthFrame::pixels}),
              R"({"dx":1,"dy":2,"frame":"pixels"})");
}

TEST(SelectionOptions, StoredRecordsAreSanitizedOrIgnored)
{
    auto defaults = core::UserDefaults::temporary();
    core::SettingsStore store(*defaults);
    EXPECT_EQ(store.get(SelectionSettings::wand), WandOptions{});
    EXPECT_EQ(store.get(SelectionSettings::marquee), MarqueeOptions{});

    MarqueeOptions odd;
    odd.feather = -5;
    odd.ratioWidth = 0;
    odd.fixedWidth = 0;
    odd.fixedHeight = 250000;
    store.set(SelectionSettings::marquee, odd);
    const MarqueeOptions used = store.get(SelectionSettings::marquee).sanitized();
    EXPECT_EQ(used.feather, 0);
    EXPECT_EQ(used.ratioWidth, 0.001);
    EXPECT_EQ(used.fixedWidth, 1);
    EXPECT_EQ(used.fixedHeight, 100000);
    EXPECT_EQ(store.get(SelectionSettings::marquee), odd); // round trip

    EXPECT_ANY_THROW(decoded<WandOptions>(R"({"mode":"new","sampleSize":2,"tolerance":32,"antiAlias":true,)"
                                          R"("contiguous":true,"sampleAllLayers":false})"));
    EXPECT_ANY_THROW(decoded<LassoOptions>(R"({"mode":"new","feather":0})"));
    EXPECT_EQ(title(WandSampleSize::threeByThree).resolved(), "3 × 3 Average");
}

} // namespace
} // namespace tavrin::selection
