#include "DisplayTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin::ui;
using namespace tavrin::ui::testing;
using tavrin::core::PixelSize;
using tavrin::core::PointF;
using tavrin::core::SizeF;
using tavrin::core::TileCoord;
using tavrin::core::TileCoordSet;

namespace {

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        renderer = DisplayRenderer::make(DisplayDevice::systemDefault());
        ASSERT_TRUE(renderer);
        viewport.setViewSize({512, 512});
        renderer->session = &source;
        renderer->viewport = &viewport;
        renderer->view = &surface;
        surface.renderer = renderer.get();
    }
    void TearDown() override
    {
        source.gate.release();
        settle();
    }
    bool settle() { return waitUntil([&] { return !renderer->isBusy(); }); }
    int texturesAt(int level) const
    {
        int n = 0;
        for (const auto& [key, t] : renderer->textures()) n += key.level == level;
        return n;
    }

    FakeSource source{PixelSize{1024, 1024}};
    ViewportModel viewport;
    FakeSurface surface;
    std::unique_ptr<DisplayRenderer> renderer;
};

} // namespace

TEST_F(RendererTest, FirstCompositeFillsTheVisibleTilesOfLevelZero)
{
    renderer->scheduleComposite();
    ASSERT_TRUE(settle());
    EXPECT_EQ(texturesAt(0), 4);
    EXPECT_FALSE(renderer->allDirty());
    EXPECT_TRUE(renderer->dirty().empty());
    for (const TileCoord& c : renderer->visibleTiles(0)) EXPECT_TRUE(renderer->isCurrentOrPending({0, c}));
    // Four tiles of four 128-pixel regions each.
    EXPECT_EQ(source.renders.load(), 16);
}

TEST_F(RendererTest, ZoomToPointFourShowsLevelOneAndKeepsLevelZeroUntilItIsComplete)
{
    renderer->scheduleComposite();
    ASSERT_TRUE(settle());
    source.gate.close();
    viewport.setZoom(0.4, {0, 0});
    renderer->scheduleComposite();
    EXPECT_EQ(renderer->level(), 1);
    EXPECT_EQ(source.level, 1);
    EXPECT_EQ(texturesAt(0), 4);
    auto frame = renderer->encodeFrame({512, 512});
    ASSERT_TRUE(frame);
    ASSERT_FALSE(frame->quads.empty());
    for (const DisplayQuad& q : frame->quads) EXPECT_TRUE(q.fallback);
    source.gate.release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(texturesAt(0), 0);  // all retired in one step
    EXPECT_EQ(texturesAt(1), 4);
}

TEST_F(RendererTest, MissingTileShowsTheSixteenthOfACoarserTextureAboveIt)
{
    viewport.setZoom(0.25, {0, 0});
    renderer->scheduleComposite();
    ASSERT_TRUE(settle());
    ASSERT_EQ(renderer->level(), 2);
    ASSERT_EQ(texturesAt(2), 1);
    source.gate.close();
    viewport.setZoom(1, {0, 0});
    viewport.setOrigin({-256, -256});
    renderer->scheduleComposite();
    ASSERT_EQ(renderer->level(), 0);
    auto frame = renderer->encodeFrame({512, 512});
    ASSERT_TRUE(frame);
    bool found = false;
    for (const DisplayQuad& q : frame->quads) {
        if (q.documentRect.x != 256 || q.documentRect.y != 256) continue;
        found = true;
        EXPECT_TRUE(q.fallback);
        EXPECT_EQ(q.level, 2);
        EXPECT_EQ(q.documentRect.width, 256);
        EXPECT_DOUBLE_EQ(q.subRect.x, 0.25);
        EXPECT_DOUBLE_EQ(q.subRect.y, 0.25);
        EXPECT_DOUBLE_EQ(q.subRect.width, 0.25);
    }
    EXPECT_TRUE(found);
}

TEST_F(RendererTest, RequestsDuringACompositeGiveExactlyOneMore)
{
    source.gate.close();
    renderer->invalidate();
    ASSERT_TRUE(renderer->computing());
    renderer->invalidate(TileCoordSet{TileCoord(0, 0)});
    renderer->invalidate(TileCoordSet{TileCoord(1, 1)});
    renderer->invalidate();
    renderer->scheduleComposite();
    EXPECT_TRUE(renderer->pending());
    source.gate.release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(renderer->compositesStarted(), 2);
}

TEST_F(RendererTest, PartialInvalidationOfAPendingTileStillRecomposites)
{
    renderer->scheduleComposite();
    ASSERT_TRUE(settle());
    const int before = source.renders.load();
    renderer->invalidate(TileCoordSet{TileCoord(1, 0)});
    ASSERT_TRUE(settle());
    EXPECT_EQ(source.renders.load() - before, 4);  // one tile, four regions
    EXPECT_EQ(renderer->generation(), 0);
}

// A stroke's change names the pixels it touched: an installed tile is then
// composited again only over the 128-pixel squares that region meets, while
// anything that made the tile wholly dirty keeps it whole.
TEST_F(RendererTest, RegionChangesCompositeOnlyTheSquaresTheyMeet)
{
    using tavrin::core::PixelRect;
    struct Case {
        const char* name;
        std::vector<std::optional<PixelRect>> changes;  // none: the whole tile
        int renders;
    };
    const std::vector<Case> cases{
        {"inside one square", {PixelRect(20, 30, 10, 10)}, 1},
        {"across the corner of four squares", {PixelRect(120, 120, 20, 20)}, 4},
        {"two regions joined", {PixelRect(10, 10, 5, 5), PixelRect(200, 10, 5, 5)}, 2},
        {"whole, then a region", {std::nullopt, PixelRect(20, 30, 10, 10)}, 4},
        {"a region, then whole", {PixelRect(20, 30, 10, 10), std::nullopt}, 4},
    };
    renderer->scheduleComposite();
    ASSERT_TRUE(settle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextureRef before = renderer->textures().at({0, TileCoord(0, 0)});
        // A composite of another tile held at the gate lets the changes gather.
        source.gate.close();
        renderer->invalidate(TileCoordSet{TileCoord(1, 1)});
        ASSERT_TRUE(renderer->computing());
        for (const auto& change : c.changes) renderer->invalidate(TileCoordSet{TileCoord(0, 0)}, change);
        const int start = source.renders.load();
        source.gate.release();
        ASSERT_TRUE(settle());
        EXPECT_EQ(source.renders.load() - start, 4 + c.renders);
        const TextureRef after = renderer->textures().at({0, TileCoord(0, 0)});
        EXPECT_NE(after, before) << "a new texture, never the one a frame may be drawing";
        EXPECT_EQ(after->coarse.size(), kCoarseValues);
        EXPECT_TRUE(renderer->dirty().empty());
    }
}

TEST_F(RendererTest, RegionIsPatchedIntoAPendingTileButATileWithoutTextureIsCompositedWhole)
{
    using tavrin::core::PixelRect;
    // Still being composited: the patch goes in after that result.
    source.gate.close();
    renderer->scheduleComposite();
    renderer->invalidate(TileCoordSet{TileCoord(0, 0)}, PixelRect(20, 30, 10, 10));
    source.gate.release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(source.renders.load(), 16 + 1);

    // Tile (2, 0) is out of view and has no texture: when it comes into view
    // its region cannot be patched into anything, so all of it is composited.
    renderer->invalidate(TileCoordSet{TileCoord(2, 0)}, PixelRect(600, 30, 10, 10));
    ASSERT_TRUE(settle());
    EXPECT_EQ(source.renders.load(), 17);
    viewport.setOrigin({-256, 0});
    renderer->scheduleComposite();
    ASSERT_TRUE(settle());
    EXPECT_EQ(source.renders.load(), 17 + 4 + 4);  // tiles (2, 0) and (2, 1)
    EXPECT_EQ(renderer->textures().at({0, TileCoord(2, 0)})->coarse.size(), kCoarseValues);
}

TEST(DisplayRenderer, FrameDamageIsWhereTexturesChangedOrNoneWhenTheLayoutChanged)
{
    using tavrin::core::PixelRect;
    using tavrin::core::RectF;
    DisplayDevice device(904);
    const TextureRef a = device.makeTexture(), b = device.makeTexture(), c = device.makeTexture();
    DisplayFrame before;
    before.origin = {10, 20};
    before.pointsPerPixel = 0.5;
    before.quads = {{RectF{0, 0, 256, 256}, {0, 0, 1, 1}, a, 0, false},
                    {RectF{256, 0, 256, 256}, {0, 0, 1, 1}, b, 0, false}};
    std::unordered_map<DisplayKey, PixelRect, DisplayKeyHash> changed;

    DisplayFrame same = before;
    auto damage = DisplayRenderer::frameDamage(before, same, changed);
    ASSERT_TRUE(damage);
    EXPECT_TRUE(damage->empty());

    // The second tile's texture changed over a patch: only the patch, in view points.
    DisplayFrame patched = before;
    patched.quads[1].texture = c;
    changed[{0, TileCoord(1, 0)}] = PixelRect(288, 16, 32, 16);
    damage = DisplayRenderer::frameDamage(before, patched, changed);
    ASSERT_TRUE(damage);
    ASSERT_EQ(damage->size(), 1u);
    EXPECT_EQ(damage->front(), (RectF{10 + 144, 20 + 8, 16, 8}));

    // Changed without a known part: the whole quad.
    changed.clear();
    damage = DisplayRenderer::frameDamage(before, patched, changed);
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->front(), (RectF{10 + 128, 20, 128, 128}));

    DisplayFrame scrolled = before;
    scrolled.origin = {11, 20};
    EXPECT_FALSE(DisplayRenderer::frameDamage(before, scrolled, changed));
    DisplayFrame zoomed = before;
    zoomed.uniforms.zoom = 2;
    EXPECT_FALSE(DisplayRenderer::frameDamage(before, zoomed, changed));
    DisplayFrame fewer = before;
    fewer.quads.pop_back();
    EXPECT_FALSE(DisplayRenderer::frameDamage(before, fewer, changed));
}

TEST_F(RendererTest, EmptyVisibleAreaCompositesNothing)
{
    viewport.setOrigin({5000, 5000});
    renderer->scheduleComposite();
    EXPECT_FALSE(renderer->computing());
    EXPECT_FALSE(renderer->pending());
    EXPECT_TRUE(renderer->allDirty());
    EXPECT_EQ(source.snapshots, 0);
}

TEST_F(RendererTest, EdgeTileGetsJobsOnlyInsideTheCanvas)
{
    source.size = PixelSize{300, 100};
    renderer->scheduleComposite();
    ASSERT_TRUE(settle());
    // 300 × 100: tile 0 holds the regions at x 0 and 128, tile 1 the one at 256.
    EXPECT_EQ(source.renders.load(), 3);
}

TEST_F(RendererTest, CanvasChangeEmptiesTheCacheAndRaisesTheGeneration)
{
    renderer->scheduleComposite();
    ASSERT_TRUE(settle());
    source.gate.close();
    renderer->canvasChanged();
    EXPECT_TRUE(renderer->textures().empty());
    EXPECT_EQ(renderer->generation(), 1);
}

TEST_F(RendererTest, ShrunkenCanvasDropsTexturesAtTheNextInstall)
{
    renderer->scheduleComposite();
    ASSERT_TRUE(settle());
    source.size = PixelSize{200, 200};
    renderer->invalidate(TileCoordSet{TileCoord(0, 0)});
    ASSERT_TRUE(settle());
    EXPECT_EQ(texturesAt(0), 1);
}

TEST_F(RendererTest, PurgeKeepsOnlyVisibleTilesOfTheCurrentLevel)
{
    renderer->scheduleComposite();
    ASSERT_TRUE(settle());
    renderer->texturePool().retire({DisplayDevice::systemDefault()->makeTexture()});
    viewport.setOrigin({-256, 0});  // columns 1 and 2 show; only column 1 has textures
    renderer->purgeInvisibleTextures();
    EXPECT_EQ(texturesAt(0), 2);
    EXPECT_TRUE(renderer->texturePool().snapshot().free.empty());
}

TEST(DisplayRenderer, WorkerCountAndReportLine)
{
    EXPECT_EQ(DisplayRenderer::workerCount(1), 1);
    EXPECT_EQ(DisplayRenderer::workerCount(2), 1);
    EXPECT_EQ(DisplayRenderer::workerCount(8), 6);
    EXPECT_EQ(DisplayRenderer::compositeReportLine(4, 1, 3.14159), "composite 4 Kacheln L1 3.14 ms");
    EXPECT_EQ(DisplayRenderer::documentRect({2, TileCoord(1, 0)}), tavrin::core::PixelRect(1024, 0, 1024, 1024));
}

TEST(DisplayRenderer, NoRendererForADeviceThatCannotDraw)
{
    EXPECT_FALSE(DisplayRenderer::make(std::make_shared<DisplayDevice>(777, false)));
}

TEST_F(RendererTest, DemoReportGetsOneLinePerComposite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("demo.txt");
    setenv("QV_DEMO_REPORT", path.toUtf8().constData(), 1);
    DisplayRenderer::debugStrokeDemo() = true;
    renderer->scheduleComposite();
    ASSERT_TRUE(settle());
    DisplayRenderer::debugStrokeDemo() = false;
    unsetenv("QV_DEMO_REPORT");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(QRegularExpression("^composite 4 Kacheln L0 \\d+\\.\\d\\d ms\\n$").match(text).hasMatch()) << text.toStdString();
}

// ------------------------------------------------------------------ frame loop

TEST_F(RendererTest, PausedViewWithARequestDrawsOnceThenPausesAfterThirtyIdleTicks)
{
    surface.paused = true;
    renderer->requestFrame();
    EXPECT_FALSE(surface.paused);
    renderer->render();
    EXPECT_EQ(renderer->framesCommitted(), 1);
    surface.finishFrames();
    for (int i = 0; i < 29; ++i) renderer->render();
    EXPECT_FALSE(surface.paused);
    renderer->render();
    EXPECT_TRUE(surface.paused);
    EXPECT_EQ(renderer->idleFrames(), 0);
    EXPECT_EQ(renderer->framesCommitted(), 1);
}

TEST_F(RendererTest, TwoFramesInFlightSkipUntilHundredMillisecondsThenReset)
{
    // Shared with the clock, which the renderer still reads while the fixture
    // settles after this body has returned.
    auto time = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    auto& t = *time;
    renderer->clock = [time] { return *time; };
    CanvasFrameRecorder recorder;
    CanvasFrameRecorder::current = &recorder;
    surface.paused = false;
    for (int i = 0; i < 2; ++i) {
        renderer->requestFrame();
        renderer->render();
    }
    ASSERT_EQ(renderer->framesInFlight(), 2);
    renderer->requestFrame();
    t += std::chrono::milliseconds(50);
    renderer->render();
    EXPECT_EQ(recorder.skippedFrames, 1);
    EXPECT_TRUE(renderer->drawRequested());
    t += std::chrono::milliseconds(50);
    renderer->render();
    EXPECT_EQ(renderer->framesCommitted(), 3);
    EXPECT_EQ(renderer->framesInFlight(), 1);
    CanvasFrameRecorder::current = nullptr;
    EXPECT_EQ(recorder.drawSamples.size(), 3u);
}

TEST_F(RendererTest, EachFrameIsReportedOnceByPresentationOrByCompletion)
{
    surface.paused = false;
    renderer->render();
    EXPECT_EQ(renderer->framesInFlight(), 1);
    surface.finishFrames();  // visible: by presentation only
    EXPECT_EQ(renderer->framesInFlight(), 0);

    surface.visible = false;
    surface.onScreen = false;  // off every screen: not occluded, keeps drawing
    renderer->requestFrame();
    renderer->render();
    EXPECT_EQ(renderer->framesInFlight(), 1);
    surface.finishFrames();  // by completion
    EXPECT_EQ(renderer->framesInFlight(), 0);
}

TEST_F(RendererTest, HiddenWindowOnAScreenPausesTheView)
{
    surface.paused = false;
    surface.visible = false;
    surface.onScreen = true;
    renderer->render();
    EXPECT_TRUE(surface.paused);
    EXPECT_EQ(renderer->framesCommitted(), 0);
    surface.visible = true;
    renderer->occlusionDidChange();
    EXPECT_FALSE(surface.paused);
    EXPECT_EQ(renderer->framesCommitted(), 1);
}

namespace {
QStringList* capturedLog = nullptr;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedLog) capturedLog->push_back(message);
}
} // namespace

TEST(DisplayRenderer, TileWhoseImageCannotBeMadeStaysBlankAndIsLogged)
{
    FakeSource source(PixelSize{1024, 1024});
    ViewportModel viewport;
    viewport.setViewSize({512, 512});
    FakeSurface surface;
    // This device runs out of memory after two tile images.
    auto renderer = DisplayRenderer::make(std::make_shared<DisplayDevice>(4242, true, 2));
    ASSERT_TRUE(renderer);
    renderer->session = &source;
    renderer->viewport = &viewport;
    renderer->view = &surface;
    QStringList log;
    capturedLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    renderer->scheduleComposite();
    const bool settled = waitUntil([&] { return !renderer->isBusy(); });
    qInstallMessageHandler(previous);
    capturedLog = nullptr;
    ASSERT_TRUE(settled);
    EXPECT_EQ(renderer->textures().size(), 2u);
    EXPECT_EQ(log.filter("Kachel-Textur konnte nicht angelegt werden").size(), 2);
    // The missing tiles keep their pending mark until the next invalidation.
    for (const TileCoord& c : renderer->visibleTiles(0)) EXPECT_TRUE(renderer->isCurrentOrPending({0, c}));
}

TEST(DisplayRenderer, ResultsOfARendererThatWentAwayAreDropped)
{
    FakeSource source(PixelSize{1024, 1024});
    ViewportModel viewport;
    viewport.setViewSize({512, 512});
    FakeSurface surface;
    auto renderer = DisplayRenderer::make(DisplayDevice::systemDefault());
    renderer->session = &source;
    renderer->viewport = &viewport;
    renderer->view = &surface;
    source.gate.close();
    renderer->scheduleComposite();
    renderer.reset();
    source.gate.release();
    // The composite finishes, its upload prepares, and both find nobody to hand to.
    EXPECT_TRUE(waitUntil([&] { return source.renders.load() == 16; }));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(surface.presents, 0);
}
