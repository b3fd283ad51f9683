// Paint tool options: tolerant and strict decoding, the size steps, and the
// store whose changes are written 400 ms after the last one.
#include "Features/Paint/Model/PaintOptions.h"

#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace tavrin::paint {
namespace {

using core::Json;

StrokeOptions decodedStroke(const std::string& text)
{
    return core::json::parse(text).get<StrokeOptions>();
}

TEST(StrokeOptionsCoding, MissingAndBadTolerantFieldsTakeTheirDefaults)
{
    EXPECT_EQ(decodedStroke("{}"), StrokeOptions{});
    EXPECT_EQ(decodedStroke("{}").size, 30);
    const StrokeOptions unknownMode = decodedStroke(R"({"mode": {"blend": {"_0": "sparkle"}}, "flow": 0.3})");
    EXPECT_EQ(unknownMode.mode, BrushPaintMode::blend(core::LayerBlendMode::normal));
    EXPECT_EQ(unknownMode.flow, 0.3);
    EXPECT_EQ(decodedStroke(R"({"mode": {"behind": {}, "clear": {}}})").mode, BrushPaintMode{});
    EXPECT_EQ(decodedStroke(R"({"mode": {"clear": {}}})").mode, BrushPaintMode::clear());
    EXPECT_EQ(decodedStroke(R"({"mode": {"blend": {"_0": "multiply"}}})").mode,
              BrushPaintMode::blend(core::LayerBlendMode::multiply));
    EXPECT_EQ(decodedStroke(R"({"eraserKind": "chalk", "toneRange": 3})").eraserKind, EraserKind::brush);
    EXPECT_THROW(decodedStroke(R"({"size": "big"})"), std::exception);
    EXPECT_THROW(decodedStroke(R"({"pressureSize": 1})"), std::exception);
    EXPECT_THROW(decodedStroke("[]"), std::exception);
}

TEST(StrokeOptionsCoding, TipAngleIsReducedAndRoundnessClamped)
{
    struct Case {
        const char* json;
        double angle, roundness;
    };
    const Case cases[] = {{R"({"tipRoundness": 0})", 0, 0.01},   {R"({"tipRoundness": 5})", 0, 1},
                          {R"({"tipAngle": 360})", 0, 1},        {R"({"tipAngle": 725})", 5, 1},
                          {R"({"tipAngle": -30})", -30, 1},      {R"({"tipAngle": "x", "tipRoundness": "y"})", 0, 1}};
    for (const Case& c : cases) {
        const StrokeOptions o = decodedStroke(c.json);
        EXPECT_DOUBLE_EQ(o.tipAngle, c.angle) << c.json;
        EXPECT_DOUBLE_EQ(o.tipRoundness, c.roundness) << c.json;
    }
}

TEST(StrokeOptionsCoding, EncodingRoundTripsAndLeavesAnAbsentTipOut)
{
    StrokeOptions o;
    o.mode = BrushPaintMode::behind();
    o.size = 12.5;
    const Json j = o;
    EXPECT_FALSE(j.contains("tipSelection"));
    EXPECT_EQ(j.at("mode"), Json::parse(R"({"behind": {}})"));
    EXPECT_EQ(j.get<StrokeOptions>(), o);
    o.tipSelection = BrushTipSelection{core::Uuid::random(), core::Uuid::random()};
    EXPECT_EQ(Json(o).get<StrokeOptions>(), o);
}

TEST(EyedropperOptionsCoding, DecodesStrictly)
{
    const auto good = Json::parse(R"({"sampleSize": 5, "allLayers": false, "showRing": true})").get<EyedropperOptions>();
    EXPECT_EQ(good.sampleSize, SampleSize::five);
    EXPECT_FALSE(good.allLayers);
    EXPECT_THROW(Json::parse(R"({"sampleSize": 7, "allLayers": true, "showRing": true})").get<EyedropperOptions>(),
                 std::exception);
    EXPECT_THROW(Json::parse(R"({"sampleSize": 1, "allLayers": true})").get<EyedropperOptions>(), std::exception);
    EXPECT_EQ(Json(EyedropperOptions{}), Json::parse(R"({"sampleSize": 1, "allLayers": true, "showRing": true})"));
}

TEST(StrokeOptionsSteps, SizesStepByTheirMagnitude)
{
    struct Case {
        double from;
        bool larger;
        double to;
    };
    const Case cases[] = {{9, true, 10},    {10, true, 20},   {100, true, 125}, {4990, true, 5000}, {9.6, true, 20},
                          {10, false, 9},   {125, false, 100}, {101, false, 76}, {1, false, 1},      {20, false, 10},
                          {100, false, 90}, {5000, true, 5000}};
    for (const Case& c : cases)
        EXPECT_EQ(StrokeOptions::steppedSize(c.from, c.larger), c.to) << c.from << (c.larger ? " larger" : " smaller");
}

// ------------------------------------------------------------ store and delayed saving

/// A clock the test moves by hand, with the sleeps it was asked for.
class ManualPaintClock {
public:
    ManualPaintClock()
    {
        PendingToolOptions::setTiming({[this] { return now_; },
                                       [this](PendingToolOptions::Clock::duration d, std::function<void()> wake) {
                                           sleeps_.emplace(now_ + d, std::move(wake));
                                       }});
    }
    ~ManualPaintClock()
    {
        PendingToolOptions::flush();
        PendingToolOptions::setTiming({});
    }
    /// Moves time on, waking every sleep that falls due on the way.
    void advance(std::chrono::milliseconds by)
    {
        const auto end = now_ + by;
        while (!sleeps_.empty() && sleeps_.begin()->first <= end) {
            auto node = sleeps_.extract(sleeps_.begin());
            now_ = node.key();
            node.mapped()();
        }
        now_ = end;
    }
    PendingToolOptions::Clock::time_point now() const { return now_; }

private:
    PendingToolOptions::Clock::time_point now_{std::chrono::hours(1)};
    std::multimap<PendingToolOptions::Clock::time_point, std::function<void()>> sleeps_;
};

struct PaintStoreFixture : ::testing::Test {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    ManualPaintClock clock;
    std::vector<std::pair<std::string, std::int64_t>> writes;  // key and the count after it

    PaintStoreFixture()
    {
        QObject::connect(defaults.get(), &core::UserDefaults::valueChanged, defaults.get(),
                         [this](const QString& key) { writes.emplace_back(key.toStdString(), 0); });
    }
    double storedSize(const core::SettingKey<StrokeOptions>& key)
    {
        core::SettingsStore fresh(*defaults);
        return fresh.get(key).size;
    }
};

TEST(PendingToolOptionsTiming, AChangeQueuedOnTheOldTimerIsWrittenThroughTheNewOne)
{
    // A change queued on the real timer, whose wake never comes while no event
    // loop runs, must not keep a later test clock from writing.
    auto defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    ToolOptionsStore<StrokeOptions> brush(PaintSettings::brush);
    brush.attach(settings);
    brush.modify([](StrokeOptions& o) { o.size = 41; });
    {
        ManualPaintClock clock;
        brush.modify([](StrokeOptions& o) { o.size = 42; });
        clock.advance(PendingToolOptions::delay + std::chrono::milliseconds(1));
        EXPECT_EQ(PendingToolOptions::entry("qv.paint.brush#" + std::to_string(settings.identity())), nullptr);
        EXPECT_EQ(core::SettingsStore(*defaults).get(PaintSettings::brush).size, 42);
    }
}

TEST_F(PaintStoreFixture, ADragOfChangesWritesOnceAfterTheLastChange)
{
    ToolOptionsStore<StrokeOptions> brush(PaintSettings::brush);
    brush.attach(settings);
    for (int i = 1; i <= 40; ++i) {
        brush.modify([&](StrokeOptions& o) { o.size = 30 + i; });
        clock.advance(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(writes.empty());
    clock.advance(std::chrono::milliseconds(340));
    EXPECT_TRUE(writes.empty());
    clock.advance(std::chrono::milliseconds(20));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(storedSize(PaintSettings::brush), 70);
}

TEST_F(PaintStoreFixture, TwoToolsAreWrittenInOneFlushInKeyOrder)
{
    ToolOptionsStore<StrokeOptions> brush(PaintSettings::brush), eraser(PaintSettings::eraser);
    brush.attach(settings);
    eraser.attach(settings);
    const auto before = PendingToolOptions::writeCount();
    brush.modify([](StrokeOptions& o) { o.size = 11; });
    clock.advance(std::chrono::milliseconds(100));
    eraser.modify([](StrokeOptions& o) { o.size = 12; });
    clock.advance(std::chrono::milliseconds(399));
    EXPECT_TRUE(writes.empty());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].first, "qv.paint.brush");
    EXPECT_EQ(writes[1].first, "qv.paint.eraser");
    EXPECT_EQ(PendingToolOptions::writeCount(), before + 2);
}

TEST_F(PaintStoreFixture, AnEqualValueQueuesNothingAndNotifiesNobody)
{
    ToolOptionsStore<StrokeOptions> brush(PaintSettings::brush);
    brush.attach(settings);
    int notified = 0;
    const auto subscription = brush.property().observe([&] { ++notified; });
    const auto before = PendingToolOptions::writeCount();
    brush.setValue(brush.value());
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(PendingToolOptions::entry("qv.paint.brush#" + std::to_string(settings.identity())), nullptr);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(PendingToolOptions::writeCount(), before);
}

TEST_F(PaintStoreFixture, ASecondStoreTakesThePendingValueAndTheFirstKeepsItsOwn)
{
    ToolOptionsStore<StrokeOptions> first(PaintSettings::brush), second(PaintSettings::brush);
    first.attach(settings);
    first.modify([](StrokeOptions& o) { o.size = 50; });
    clock.advance(std::chrono::milliseconds(200));
    second.attach(settings);
    EXPECT_EQ(second.value().size, 50);
    first.attach(settings);
    EXPECT_EQ(first.value().size, 50);
    clock.advance(std::chrono::milliseconds(300));
    ToolOptionsStore<StrokeOptions> third(PaintSettings::brush);
    third.attach(settings);
    EXPECT_EQ(third.value().size, 50);
    EXPECT_EQ(storedSize(PaintSettings::brush), 50);
}

TEST_F(PaintStoreFixture, UndecodableRecordsGiveEachToolItsOwnDefault)
{
    defaults->set("qv.paint.pencil", QString(R"({"size": "wide"})"));
    defaults->set("qv.paint.brush", QString(R"({"size": "wide"})"));
    defaults->set("qv.paint.eraser", QString("{}"));
    ToolOptionsStore<StrokeOptions> pencil(PaintSettings::pencil), brush(PaintSettings::brush),
        eraser(PaintSettings::eraser);
    pencil.modify([](StrokeOptions& o) { o.size = 7; });  // before any attach: kept in memory only
    pencil.attach(settings);
    brush.attach(settings);
    eraser.attach(settings);
    EXPECT_EQ(pencil.value().size, 1);
    EXPECT_EQ(pencil.value().hardness, 1);
    EXPECT_EQ(brush.value().size, 30);
    EXPECT_EQ(brush.value().hardness, 0.8);
    EXPECT_EQ(eraser.value(), StrokeOptions{});
}

TEST_F(PaintStoreFixture, QuittingSoonAfterAChangeStillWritesIt)
{
    ToolOptionsStore<StrokeOptions> brush(PaintSettings::brush);
    brush.attach(settings);
    brush.modify([](StrokeOptions& o) { o.size = 77; });
    clock.advance(std::chrono::milliseconds(100));
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    defaults->synchronize();
    QSettings file(defaults->fileName(), QSettings::IniFormat);
    EXPECT_TRUE(file.value("qv.paint.brush").toString().contains("\"size\":77"));
}

TEST_F(PaintStoreFixture, WritesForASettingsStoreThatIsGoneAreDropped)
{
    auto other = std::make_unique<core::SettingsStore>(*defaults);
    ToolOptionsStore<StrokeOptions> brush(PaintSettings::brush);
    brush.attach(*other);
    brush.modify([](StrokeOptions& o) { o.size = 90; });
    other.reset();
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(writes.empty());
    brush.modify([](StrokeOptions& o) { o.size = 91; });
    EXPECT_TRUE(writes.empty());
}

} // namespace
} // namespace tavrin::paint
