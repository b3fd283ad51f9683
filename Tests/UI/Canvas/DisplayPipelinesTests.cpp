#include "UI/Canvas/DemoReport.h"
#include "UI/Canvas/DisplayPipelines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace tavrin::ui;

namespace {
// Warm-up state lives for the process: every test takes a device of its own.
std::uint64_t freshID()
{
    static std::uint64_t id = 10000;
    return ++id;
}
} // namespace

TEST(PipelineWarmup, StartingTwiceBuildsOnce)
{
    auto device = std::make_shared<DisplayDevice>(freshID());
    const auto before = PipelineWarmup::compileCount();
    PipelineWarmup::start(device);
    PipelineWarmup::start(device);
    auto p = PipelineWarmup::take(device);
    ASSERT_TRUE(p);
    EXPECT_EQ(PipelineWarmup::compileCount() - before, 1);
    EXPECT_NE(p->checker, nullptr);
    EXPECT_EQ(p->nearest.magnification, SamplerFilter::nearest);
    EXPECT_EQ(p->nearest.minification, SamplerFilter::linear);
}

TEST(PipelineWarmup, TakeWithoutStartBuildsHereAndALaterStartDoesNothing)
{
    auto device = std::make_shared<DisplayDevice>(freshID());
    const auto before = PipelineWarmup::compileCount();
    EXPECT_TRUE(PipelineWarmup::take(device));
    PipelineWarmup::start(device);
    EXPECT_TRUE(PipelineWarmup::take(device));
    EXPECT_EQ(PipelineWarmup::compileCount() - before, 1);
}

TEST(PipelineWarmup, AFailedDeviceIsNeverBuiltAgain)
{
    auto device = std::make_shared<DisplayDevice>(freshID(), false);
    PipelineWarmup::start(device);
    EXPECT_FALSE(PipelineWarmup::take(device));
    const auto before = PipelineWarmup::compileCount();
    EXPECT_FALSE(PipelineWarmup::take(device));
    EXPECT_EQ(PipelineWarmup::compileCount(), before);
}

TEST(DisplayShading, CheckerCellsAndGridThreshold)
{
    struct Case {
        double x, y;
        float checker;
        float value;
    };
    const Case cases[] = {
        {0, 0, 16, 1.0f}, {15.9, 0, 16, 1.0f}, {16, 0, 16, 0.8f}, {16, 16, 16, 1.0f},
        {0, 0, 0.5f, 1.0f}, {1, 0, 0.5f, 0.8f},  // at least one pixel wide
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayShading::checkerValue(c.x, c.y, c.checker), c.value) << c.x;
    EXPECT_TRUE(DisplayShading::showsGrid(8, 8));
    EXPECT_FALSE(DisplayShading::showsGrid(7.9f, 8));
    EXPECT_FALSE(DisplayShading::showsGrid(64, 0));
    EXPECT_TRUE(DisplayShading::usesNearest(3, false));
    EXPECT_FALSE(DisplayShading::usesNearest(1.5, false));
    EXPECT_TRUE(DisplayShading::usesNearest(1.5, true));
}

class DemoReportTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("QV_DEMO_REPORT"); }
    QTemporaryDir dir;
};

TEST_F(DemoReportTest, CreatesThenAppendsAndIgnoresMissingFolders)
{
    unsetenv("QV_DEMO_REPORT");
    DemoReport::append("nowhere");  // unset: nothing happens
    const QString path = dir.filePath("report.txt");
    setenv("QV_DEMO_REPORT", path.toUtf8().constData(), 1);
    DemoReport::append("first");
    DemoReport::append("second");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("first\nsecond\n"));
    setenv("QV_DEMO_REPORT", dir.filePath("missing/report.txt").toUtf8().constData(), 1);
    DemoReport::append("lost");
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/report.txt")));
}

TEST_F(DemoReportTest, LinesFromManyThreadsNeverInterleave)
{
    const QString path = dir.filePath("threads.txt");
    setenv("QV_DEMO_REPORT", path.toUtf8().constData(), 1);
    const std::string line(200, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) DemoReport::append(std::to_string(t) + line);
        });
    for (auto& t : threads) t.join();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 8 * 200 + 1);
    for (int i = 0; i < 8 * 200; ++i) ASSERT_EQ(lines[i].size(), 201) << i;
}

TEST(CanvasFrameRecorder, PresentedWithoutCompletionCarriesZero)
{
    CanvasFrameRecorder r;
    const auto t0 = std::chrono::steady_clock::now();
    const auto t1 = t0 + std::chrono::milliseconds(5);
    r.completedHosts[t1] = 42.0;
    r.notePresented(t0, 1.5);
    r.notePresented(t1, 2.5);
    ASSERT_EQ(r.presentedSamples.size(), 2u);
    EXPECT_EQ(r.presentedSamples[0].completedHost, 0.0);
    EXPECT_EQ(r.presentedSamples[1].completedHost, 42.0);
}
