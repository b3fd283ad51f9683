#include "Core/Testing/TestSupport.h"
#include "Core/Testing/ProbeContexts.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Observation.h"
#include "Core/Support/Pasteboard.h"

#include <QMimeData>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace tavrin::core;
namespace Kit = tavrin::core::TestSupport;

namespace {

/// Records the order of the pointer calls a drag makes.
struct KitRecordingTool : Tool {
    std::vector<std::string> calls;
    void pointerDown(const PointerEvent&, ToolContext&) override { calls.push_back("down"); }
    void pointerDragged(const PointerEvent&, ToolContext&) override { calls.push_back("dragged"); }
    void pointerUp(const PointerEvent&, ToolContext&) override { calls.push_back("up"); }
};

} // namespace

TEST(TestSupport, GridsReadBackPremultipliedAndOutsideAsTheirFill)
{
    const PixelRect rect(2, 3, 4, 2);
    const TileGrid red = Kit::solid(RGBAColor{1, 0, 0, 0.5f}, rect);
    for (const Float4& p : Kit::pixels(red, rect)) EXPECT_EQ(p, (Float4{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(Kit::pixels(red, PixelRect(0, 0, 1, 1)), (Kit::PixelList{Float4{0, 0, 0, 0}}));

    const TileGrid painted = Kit::mask(PixelSize{2, 2}, {5, 5}, 0.3f,
                                       [](std::int64_t x, std::int64_t) { return x == 5 ? 1.0f : 0.5f; });
    const auto read = Kit::values(painted, PixelRect(4, 5, 3, 1));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_NEAR(read[0], 0.3f, 1e-3);  // half-float storage
    EXPECT_EQ(read[1], 1.0f);
    EXPECT_EQ(read[2], 0.5f);
    const TileGrid box = Kit::rectMask(PixelRect(1, 1, 2, 2));
    EXPECT_EQ(Kit::values(box, PixelRect(0, 1, 2, 1)), (std::vector<float>{0, 1}));

    const TileGrid empty = Kit::grid(PixelSize{0, 0}, {0, 0}, [](std::int64_t, std::int64_t) { return RGBAColor{}; });
    EXPECT_TRUE(Kit::sameTiles(empty, TileGrid(TileFormat::rgba16Float)));
}

TEST(TestSupport, ComparisonsSeeChannelsAndTileStorage)
{
    const PixelRect rect(0, 0, 3, 3);
    const TileGrid a = Kit::solid(RGBAColor{1, 1, 1, 1}, rect);
    const TileGrid b = Kit::solid(RGBAColor{1, 0.75f, 1, 1}, rect);
    EXPECT_FLOAT_EQ(Kit::maxDifference(a, b, rect), 0.25f);
    EXPECT_EQ(Kit::maxDifference(a, b, PixelRect(0, 0, 0, 0)), 0);
    EXPECT_TRUE(Kit::bitEqual(a, a, rect));
    EXPECT_FALSE(Kit::bitEqual(a, b, rect));

    EXPECT_TRUE(Kit::sameTiles(std::nullopt, std::nullopt));
    EXPECT_FALSE(Kit::sameTiles(a, std::nullopt));
    const TileGrid copy = a;
    EXPECT_TRUE(Kit::sameTiles(a, copy));
    EXPECT_FALSE(Kit::sameTiles(TileGrid(TileFormat::r16Float, Float4{0, 0, 0, 0}),
                                TileGrid(TileFormat::r16Float, Float4{1, 0, 0, 0})));
}

TEST(TestSupport, CompositesClampTheLevelAndCoverTheCanvas)
{
    const auto session = Kit::document(PixelSize{4, 2}, {{"Unten", RGBAColor{0, 0, 1, 1}}});
    const auto whole = Kit::compositePixels(session->state(), nullptr, std::nullopt, CompositeSource::visible(), -1);
    ASSERT_EQ(whole.size(), 8u);
    EXPECT_EQ(whole.front(), (Float4{0, 0, 1, 1}));
    const auto deep = Kit::compositePixels(session->state(), nullptr, PixelRect(0, 0, 1, 1),
                                           CompositeSource::visible(), 9);
    EXPECT_EQ(deep.size(), 1u);
}

TEST(TestSupport, DocumentsStackTheirLayersWithTheLastOnTopAndActive)
{
    const auto none = Kit::document(PixelSize{8, 8}, {});
    EXPECT_FALSE(none->state().activeLayerID);
    EXPECT_EQ(none->displayName(), "Test");

    const auto two = Kit::document(PixelSize{8, 8}, {{"Unten", RGBAColor{1, 0, 0, 1}}, {"Oben", std::nullopt}});
    const DocumentState& state = two->state();
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_EQ(state.layers[0].name, "Unten");
    EXPECT_EQ(state.layers[1].name, "Oben");
    EXPECT_EQ(state.activeLayerID, state.layers[1].id);
    EXPECT_EQ(state.selectedLayerIDs, std::vector<LayerID>{state.layers[1].id});
}

TEST(TestSupport, PointerEventsRunFromStartToEndAt120PerSecond)
{
    struct Case {
        int steps;
        std::size_t events;
    };
    for (const Case& c : {Case{0, 2}, Case{1, 2}, Case{4, 5}}) {
        const auto events = Kit::pointerEvents(PointF{0, 0}, PointF{8, 4}, c.steps, 0.5f);
        ASSERT_EQ(events.size(), c.events) << c.steps;
        EXPECT_EQ(events.front().location(), (PointF{0, 0}));
        EXPECT_EQ(events.back().location(), (PointF{8, 4}));
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_DOUBLE_EQ(events[i].sample.timestamp, static_cast<double>(i) / 120.0);
            EXPECT_EQ(events[i].sample.pressure, 0.5f);
            EXPECT_EQ(events[i].viewLocation, events[i].location());
        }
    }

    KitRecordingTool tool;
    MockToolContext context(Kit::document(PixelSize{4, 4}, {{"Eins", std::nullopt}}));
    Kit::drag(tool, context, PointF{0, 0}, PointF{1, 1}, 1);
    EXPECT_EQ(tool.calls, (std::vector<std::string>{"down", "up"}));
    tool.calls.clear();
    Kit::drag(tool, context, PointF{0, 0}, PointF{1, 1}, 3);
    EXPECT_EQ(tool.calls, (std::vector<std::string>{"down", "dragged", "dragged", "up"}));
}

TEST(TestSupport, TheRunFolderHoldsFreshFilesAndSuites)
{
    const auto folder = Kit::temporaryDirectory();
    EXPECT_EQ(folder.filename().string().rfind("tavdoc-testrun-" + std::to_string(QCoreApplication::applicationPid()) +
                                                   "-",
                                               0),
              0u);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    const auto plain = Kit::temporaryURL("", "probe");
    EXPECT_EQ(plain.parent_path(), folder);
    EXPECT_EQ(plain.filename().string().find('.'), std::string::npos);
    EXPECT_EQ(Kit::temporaryURL("png", "probe").extension(), ".png");
    EXPECT_TRUE(std::filesystem::is_directory(Kit::temporaryFolder("made")));

    const std::filesystem::path first = TestDefaultsFolder::newSuite();
    const std::filesystem::path second = Kit::settingsSuitePath();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), second.parent_path());
    EXPECT_EQ(first.parent_path(), folder / "defaults");
}

TEST(TestSupport, TheSweepRemovesFoldersOfDeadProcessesOnly)
{
    // An id above the system's largest process id belongs to no process.
    std::int64_t pidMax = 4194304;
    std::ifstream("/proc/sys/kernel/pid_max") >> pidMax;
    const std::filesystem::path temporary = std::filesystem::path(QDir::tempPath().toStdString());
    struct Case {
        std::string name;
        bool swept;
    };
    const std::vector<Case> cases{
        {"tavdoc-testrun-" + std::to_string(getppid()) + "-live", false},
        {"tavdoc-testrun-notanumber-x", false},
        {"tavdoc-testrun-12345", false},
        {"tavdoc-testrun-" + std::to_string(pidMax + 1) + "-dead", true},
    };
    for (const Case& c : cases) std::filesystem::create_directories(temporary / c.name / "defaults");

    // The sweep runs before a run's folder is made: make one in a new process.
    QProcess run;
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=TestSupport.TheRunFolderHoldsFreshFilesAndSuites"});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(temporary / c.name), !c.swept) << c.name;
        std::filesystem::remove_all(temporary / c.name);
    }
}

TEST(TestSupport, InvalidatesOnlyWhenTheReadPropertyChanges)
{
    Observable<int> watched(1);
    Observable<int> other(1);
    EXPECT_TRUE(Kit::invalidates([&] { (void)watched.get(); }, [&] { watched.set(2); }));
    EXPECT_FALSE(Kit::invalidates([&] { (void)watched.get(); }, [&] { other.set(2); }));
    EXPECT_FALSE(Kit::invalidates([&] { (void)watched.get(); }, [&] { watched.set(2); }));
}

TEST(TestSupport, DragPasteboardsAreNamedEmptyAndReadByDragInfo)
{
    auto pasteboard = Kit::dragPasteboard("files");
    EXPECT_EQ(pasteboard->name(), "qv.test.drag.files");
    auto data = std::make_unique<QMimeData>();
    data->setText("x");
    pasteboard->setMimeData(std::move(data));
    Kit::DragInfo info(PointF{3, 4}, pasteboard);
    EXPECT_EQ(info.draggingPasteboard().mimeData()->text(), "x");
    EXPECT_EQ(info.draggingSourceOperationMask, 1u);
    info.draggingLocation = PointF{7, 8};
    EXPECT_EQ(info.draggedImageLocation(), (PointF{7, 8}));
    EXPECT_EQ(Kit::dragPasteboard("files")->mimeData(), nullptr);
}

TEST(TestSupport, HeavyWorkIsCountedInTheBodysTaskOnly)
{
    const auto count = runSync(Kit::heavyWorkOnMain([]() -> Task<void> {
        CoreDiagnostics::heavyWorkProbe().get()->record();
        CoreDiagnostics::heavyWorkProbe().get()->record();
        co_return;
    }));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(CoreDiagnostics::heavyWorkProbe().get(), nullptr);
    EXPECT_THROW(runSync(Kit::heavyWorkOnMain([]() -> Task<void> {
                     throw std::runtime_error("body");
                     co_return;
                 })),
                 std::runtime_error);
    EXPECT_TRUE(Kit::isOnMainThread());
}

TEST(TestSupportPerformance, VerdictsFollowLoadAndAcceptance)
{
    struct Case {
        const char* value;
        bool acceptance;
    };
    for (const Case& c : {Case{"1", true}, Case{"true", false}, Case{"01", false}, Case{"", false}}) {
        setenv("QV_ACCEPTANCE", c.value, 1);
        EXPECT_EQ(Kit::Performance::isAcceptanceRun(), c.acceptance) << c.value;
        EXPECT_EQ(Kit::Performance::enforcesReleaseOnlyBudgets(), c.acceptance) << c.value;
        if (c.acceptance) {
            EXPECT_TRUE(Kit::Performance::enforcesTimeBudgets());
        }
    }
    unsetenv("QV_ACCEPTANCE");
    EXPECT_FALSE(Kit::Performance::isAcceptanceRun());
    EXPECT_EQ(Kit::Performance::enforcesTimeBudgets(), Kit::Performance::loadAverage() < 8.0);
    EXPECT_EQ(Kit::Performance::testHostWatchdogText(), "120 ms (Test-Host, E59)");
    EXPECT_NE(Kit::Performance::skipReason().find("(Grenze 8)"), std::string::npos);
    EXPECT_NE(Kit::Performance::guidelineNote("x", 1.25, 2, "1, 2").find("Median 1.2 ms gegen 2.0 ms, alle 1, 2 ms"),
              std::string::npos);

    int calls = 0;
    EXPECT_EQ(Kit::Performance::best(0, [&] { return ++calls, 5.0; }), 5.0);
    EXPECT_EQ(calls, 1);
    std::vector<double> results{3, std::nan(""), 1, 2};
    std::size_t next = 0;
    EXPECT_EQ(Kit::Performance::best(4, [&] { return results[next++]; }), 1.0);
}
