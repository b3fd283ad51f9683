#include "StrokeTestSupport.h"

#include "Core/Extensibility/BrushMaskSource.h"
#include "Core/Imaging/Image.h"
#include "Core/Painting/PrefilledProvider.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstring>

using namespace tavrin::core;
using namespace tavrin::core::testing;

namespace {

std::unique_ptr<BrushStrokeSession> stroke(const BrushStrokeStyle& style, const StrokeDoc& doc,
                                           std::shared_ptr<StrokeHost> host = nullptr, bool records = false,
                                           std::optional<StrokeTarget> target = std::nullopt)
{
    return std::make_unique<BrushStrokeSession>(style, target.value_or(StrokeTarget::layerPixels(doc.layer)),
                                                doc.state, host, AdjustmentResolver{},
                                                LayerEffectResolver{}, std::uint64_t(11), records);
}

TileGrid serialMerge(const BrushStrokeSession::MergeJob& job)
{
    TileGrid grid = job.base;
    for (const TileCoord& c : job.coords) {
        RGBABuffer b = job.base.readRGBA(c.rect());
        job.overlay.apply(b);
        grid.setEntry(c, job.base.tileRef(b, c));
    }
    return grid;
}

const TileGrid& colorOf(const DocumentState& s, const LayerID& id) { return *s.pixels.at(id).color; }

RGBABuffer solid(const PixelRect& r, Float4 v) { return {r, PixelBuffer<Float4>(std::size_t(r.width * r.height), v)}; }

} // namespace

TEST(StrokeMerge, ParallelAndSerialMergesAgree)
{
    const PixelRect canvas(0, 0, 1024, 1024);
    const StrokeDoc doc = strokeDoc({1024, 1024}, TileGrid(TileFormat::rgba16Float).writing(solid(PixelRect(0, 0, 700, 700), {0, 0.2f, 0.4f, 0.5f})));
    BrushStrokeStyle style = roundStyle(40, 0.3f, 0.1f);
    style.blendMode = LayerBlendMode::multiply;
    style.opacity = 0.8f;
    for (const auto& [from, to, tiles] : {std::tuple{PointF{250, 100}, PointF{262, 100}, 2u},
                                          std::tuple{PointF{30, 30}, PointF{900, 900}, 3u}}) {
        auto s = stroke(style, doc);
        for (int i = 0; i <= 20; ++i)
            s->add(at(from.x + (to.x - from.x) * i / 20, from.y + (to.y - from.y) * i / 20));
        const auto job = s->mergeJob(doc.state, nullptr);
        EXPECT_GE(job.coords.size(), tiles);
        if (tiles == 2u) {
            EXPECT_EQ(job.coords.size(), 2u);
        }
        const TileGrid merged = job.run();
        EXPECT_EQ(gridHash(merged, canvas), gridHash(serialMerge(job), canvas));
        EXPECT_EQ(gridHash(job.run(), canvas), gridHash(merged, canvas));
        EXPECT_NE(gridHash(merged, canvas), gridHash(doc.state.pixels.at(doc.layer).color.value(), canvas));
        EXPECT_TRUE(job.isBase(job.base));
        EXPECT_FALSE(job.isBase(merged));
        TileGrid otherFill = job.base;
        otherFill.setFill({0, 0, 0, 1});
        EXPECT_FALSE(job.isBase(otherFill));
    }
}

TEST(StrokeMerge, FullEraseDropsTheTileAndSolidPaintIsSolid)
{
    const PixelRect tile(0, 0, 256, 256);
    const StrokeDoc doc = strokeDoc({512, 512}, TileGrid(TileFormat::rgba16Float).writing(solid(tile, {0.1f, 0.2f, 0.3f, 0.6f})));
    BrushStrokeStyle big = roundStyle(800, 1, 0.5f);
    big.hardEdgePencil = true;
    big.mode = StrokeMode::erase;
    auto erase = stroke(big, doc);
    erase->add(at(128, 128));
    const TileGrid erased = erase->mergeJob(doc.state, nullptr).run();
    EXPECT_FALSE(erased[TileCoord(0, 0)].has_value());

    big.mode = StrokeMode::paint;
    auto paint = stroke(big, doc);
    paint->add(at(128, 128));
    const TileGrid painted = paint->mergeJob(doc.state, nullptr).run();
    ASSERT_TRUE(painted[TileCoord(0, 0)].has_value());
    EXPECT_FALSE(painted[TileCoord(0, 0)]->isTile());
    EXPECT_EQ(painted.pixel(10, 10), (Float4{1, 0, 0, 1}));
}

TEST(StrokeOverlayApply, ModesThatMustChangeNothing)
{
    const PixelRect r(0, 0, 64, 64);
    const Float4 opaque{0.2f, 0.4f, 0.6f, 1};
    const Float4 clear{0, 0, 0, 0};
    const StrokeDoc doc = strokeDoc();
    struct Case {
        const char* name;
        StrokeMode mode;
        bool preserveAlpha;
        Float4 under;
    };
    for (const Case& c : {Case{"erase, alpha locked", StrokeMode::erase, true, opaque},
                          Case{"behind over opaque", StrokeMode::behind, false, opaque},
                          Case{"paint, alpha locked, over nothing", StrokeMode::paint, true, clear}}) {
        StrokeDoc locked = doc;
        if (c.preserveAlpha) locked.state.update(doc.layer, [](LayerNode& n) { n.locks = LayerLocks::transparency; });
        BrushStrokeStyle style = roundStyle(30, 1, 0.1f);
        style.mode = c.mode;
        auto s = stroke(style, locked);
        for (int i = 0; i < 10; ++i) s->add(at(5 + 5 * i, 30));
        RGBABuffer b = solid(r, c.under);
        s->liveOverlay().apply(b);
        for (const Float4& p : b.pixels) ASSERT_EQ(p, c.under) << c.name;
    }
    {
        // Behind over nothing lays the colour down by the alpha.
        BrushStrokeStyle style = roundStyle(30);
        style.mode = StrokeMode::behind;
        auto s = stroke(style, doc);
        s->add(at(30, 30));
        RGBABuffer b = solid(r, clear);
        s->liveOverlay().apply(b);
        EXPECT_EQ(b.pixels[std::size_t(30 * 64 + 30)], (Float4{1, 0, 0, 1}));
    }
}

TEST(StrokeOverlayApply, DissolveDependsOnlyOnThePosition)
{
    const StrokeDoc doc = strokeDoc();
    BrushStrokeStyle style = roundStyle(60, 0.2f, 0.1f);
    style.blendMode = LayerBlendMode::dissolve;
    style.opacity = 0.5f;
    const PixelRect r(100, 100, 64, 64);
    const Float4 under{0, 0, 0.5f, 0.5f};
    auto a = stroke(style, doc), b = stroke(style, doc);
    a->add(at(130, 130));
    for (int i = 0; i < 5; ++i) b->add(at(70 + 15 * i, 130));  // another path over the same pixels
    RGBABuffer pa = solid(r, under), pb = solid(r, under);
    a->liveOverlay().apply(pa);
    b->liveOverlay().apply(pb);
    int shown = 0;
    for (std::size_t i = 0; i < pa.pixels.size(); ++i) {
        ASSERT_TRUE(pa.pixels[i] == under || pa.pixels[i] == (Float4{1, 0, 0, 1}));
        const float alphaA = a->liveOverlay().alpha(r)->values[i], alphaB = b->liveOverlay().alpha(r)->values[i];
        if (alphaA == alphaB) {
            EXPECT_EQ(pa.pixels[i], pb.pixels[i]) << i;
        }
        shown += pa.pixels[i] != under;
    }
    EXPECT_GT(shown, 0);
}

TEST(StrokeOverlayApply, MasksClipsAndClones)
{
    StrokeDoc doc = strokeDoc();
    doc.state.selection = Selection(TileGrid::mask(0).writing(MaskBuffer{PixelRect(0, 0, 40, 100), std::vector<float>(4000, 1)}),
                                    PixelRect(0, 0, 40, 100));
    BrushStrokeStyle style = roundStyle(20);
    auto s = stroke(style, doc);
    s->add(at(40, 50));
    RGBABuffer b = solid(PixelRect(0, 0, 100, 100), {0, 0, 0, 0});
    s->liveOverlay().apply(b);
    EXPECT_EQ(b.pixels[50 * 100 + 39][3], 1.0f);
    EXPECT_EQ(b.pixels[50 * 100 + 41][3], 0.0f);  // outside the selection
    RGBABuffer far = solid(PixelRect(300, 300, 10, 10), {0, 0, 0, 0});
    s->liveOverlay().apply(far);
    EXPECT_EQ(far.pixels[0][3], 0.0f);

    // A mask stroke drives values toward the grey of the colour, erase toward 1.
    doc.state.pixels[doc.layer].mask = TileGrid::mask(0.2f);
    for (auto [mode, target] : {std::pair{StrokeMode::paint, 0.5f}, {StrokeMode::erase, 1.0f}}) {
        BrushStrokeStyle grey = roundStyle(20);
        grey.source = StrokeSource::color(RGBAColor{0.5f, 0.5f, 0.5f, 1});
        grey.mode = mode;
        auto m = stroke(grey, doc, nullptr, false, StrokeTarget::layerMask(doc.layer));
        m->add(at(20, 50));
        MaskBuffer values{PixelRect(20, 50, 1, 1), {0.2f}};
        m->liveOverlay().apply(values);
        EXPECT_NEAR(values.values[0], target, 1e-6);
    }

    // A layer clone source reads its grid at the offset; a missing tile reads the fill.
    StrokeDoc plain = strokeDoc({512, 512}, TileGrid(TileFormat::rgba16Float).writing(solid(PixelRect(0, 0, 256, 256), {0, 1, 0, 1})));
    BrushStrokeStyle clone = roundStyle(20);
    clone.source = StrokeSource::clone(SampleSource::ofLayer(plain.layer), PointF{-200.4, 0});
    auto c = stroke(clone, plain);
    c->add(at(300, 100));
    const auto src = c->liveOverlay().sourcePixels(PixelRect(300, 100, 1, 1));
    EXPECT_EQ(src->pixels[0], (Float4{0, 1, 0, 1}));
    EXPECT_EQ(c->liveOverlay().sourcePixels(PixelRect(600, 100, 1, 1))->pixels[0], (Float4{0, 0, 0, 0}));
}

TEST(StrokeFinishing, EndCommitsOnceAndReleases)
{
    const StrokeDoc doc = strokeDoc();
    auto host = std::make_shared<RecordingHost>(doc.state);
    auto s = stroke(roundStyle(20), doc, host, true);
    host->active = s.get();
    s->add(at(10, 10));
    s->add(at(60, 10));
    s->end(LocalizedString("Core", "x", "Brush"), std::nullopt, nullptr);
    EXPECT_EQ(host->titles, std::vector<std::string>{"Brush"});
    EXPECT_EQ(host->finishedCalls, 1);
    EXPECT_EQ(s->recordedStep(doc.state)->seed, 11u);
    EXPECT_GT(colorOf(host->state, doc.layer).pixel(30, 10)[3], 0.9f);
    s->cancel();
    s->end(LocalizedString("Core", "x", "Brush"), std::nullopt, nullptr);
    EXPECT_EQ(host->finishedCalls, 1);
    EXPECT_FALSE(s->finishInBackground({}, std::nullopt, nullptr, nullptr).has_value());

    // No dab: nothing committed, the document still released.
    auto empty = stroke(roundStyle(20), doc, host);
    empty->end({}, std::nullopt, nullptr);
    EXPECT_EQ(host->titles.size(), 1u);
    EXPECT_EQ(host->finishedCalls, 2);

    // The layer went away meanwhile.
    auto gone = stroke(roundStyle(20), doc, host);
    gone->add(at(10, 10));
    host->state.remove({doc.layer});
    try {
        gone->end({}, std::nullopt, nullptr);
        ADD_FAILURE();
    } catch (const EditError& e) {
        EXPECT_EQ(std::string(e.what()), "The layer no longer exists.");
    }
    EXPECT_EQ(host->finishedCalls, 3);
    EXPECT_EQ(host->titles.size(), 1u);
}

TEST(StrokeFinishing, EditDuringBackgroundMergeIsAConflict)
{
    for (const bool sameLayer : {true, false}) {
        StrokeDoc doc = strokeDoc();
        LayerNode other(LayerID::make(), "other", LayerKind::pixel());
        doc.state.insert(other, LayerPixels::emptyColor(), LayerTreePosition::top());
        auto host = std::make_shared<RecordingHost>(doc.state);
        auto s = stroke(roundStyle(20), doc, host);
        host->active = s.get();
        s->add(at(10, 10));
        // The second read comes after the merge left the main thread.
        host->changeOnRead = host->reads + 2;
        const LayerID changed = sameLayer ? doc.layer : other.id;
        host->change = [changed](DocumentState& state) {
            state.pixels[changed].color = TileGrid(TileFormat::rgba16Float).writing(solid(PixelRect(0, 0, 8, 8), {0, 0, 1, 1}));
        };
        int errors = 0;
        std::string message;
        auto handle = s->finishInBackground(LocalizedString("Core", "x", "Brush"), std::nullopt, nullptr,
                                            [&](std::exception_ptr e) {
                                                ++errors;
                                                try {
                                                    std::rethrow_exception(e);
                                                } catch (const std::exception& error) {
                                                    message = error.what();
                                                }
                                            });
        ASSERT_TRUE(handle.has_value());
        EXPECT_TRUE(s->isFinishing());
        QElapsedTimer clock;
        clock.start();
        while (!handle->isFinished() && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        ASSERT_TRUE(handle->isFinished());
        EXPECT_FALSE(s->isFinishing());
        EXPECT_EQ(host->finishedCalls, 1);
        if (sameLayer) {
            EXPECT_EQ(errors, 1);
            EXPECT_EQ(message, "The document changed during the action. Please try again.");
            EXPECT_TRUE(host->titles.empty());
        } else {
            EXPECT_EQ(errors, 0) << message;
            EXPECT_EQ(host->titles.size(), 1u);
        }
    }
}

TEST(StrokeFinishing, EndWaitsForTheDisplayThenFinishesOnce)
{
    const StrokeDoc doc = strokeDoc();
    auto host = std::make_shared<RecordingHost>(doc.state);
    host->mayWait = true;
    host->catchingUp = true;
    auto s = stroke(roundStyle(20), doc, host);
    host->active = s.get();
    s->add(at(10, 10));
    s->end(LocalizedString("Core", "x", "Brush"), std::nullopt, nullptr);
    EXPECT_TRUE(s->isFinished());
    EXPECT_TRUE(s->isFinishing());
    EXPECT_TRUE(host->titles.empty());  // committed later, after the display
    QElapsedTimer clock;
    clock.start();
    while (s->isFinishing() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    EXPECT_FALSE(s->isFinishing());
    EXPECT_EQ(host->waitedFor, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(50)});
    EXPECT_EQ(host->titles, std::vector<std::string>{"Brush"});
    EXPECT_EQ(host->finishedCalls, 1);
}

TEST(StrokeFinishing, SelectionStrokeAfterDeselectStillSetsTheSelection)
{
    StrokeDoc doc = strokeDoc();
    doc.state.selection = Selection(TileGrid::mask(0).writing(MaskBuffer{PixelRect(0, 0, 64, 64), std::vector<float>(4096, 1)}),
                                    PixelRect(0, 0, 64, 64));
    auto host = std::make_shared<RecordingHost>(doc.state);
    BrushStrokeStyle white = roundStyle(20);
    white.source = StrokeSource::color(RGBAColor{1, 1, 1, 1});
    auto s = stroke(white, doc, host, false, StrokeTarget::selection());
    host->active = s.get();
    s->add(at(200, 200));
    host->changeOnRead = host->reads + 2;
    host->change = [](DocumentState& state) { state.selection.reset(); };
    runSync(s->finish(LocalizedString("Core", "x", "Brush"), std::nullopt, nullptr));
    ASSERT_EQ(host->titles.size(), 1u) << host->reads << " " << host->finishedCalls;
    ASSERT_TRUE(host->state.selection.has_value());
    EXPECT_EQ(host->state.selection->mask.value(200, 200), 1.0f);
    EXPECT_EQ(host->state.selection->mask.value(10, 10), 1.0f);  // the selection the stroke began with
    EXPECT_EQ(host->finishedCalls, 1);
}

TEST(StrokeFinishing, NoTimingLinesWithoutTheSwitch)
{
    if (BrushStrokeSession::diagEnabled()) GTEST_SKIP() << "QV_DIAG_STROKE_END is set for this run";
    QTemporaryDir dir;
    const QString path = dir.filePath("report.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("QV_DEMO_REPORT", path.toUtf8());
    BrushStrokeSession::diag("mischen 3 Kacheln", std::chrono::steady_clock::now());
    qunsetenv("QV_DEMO_REPORT");
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(StrokePostProcess, RunsMixBackAndPrefill)
{
    const std::vector<TileCoord> coords = {{0, 0}, {1, 0}, {3, 0}, {0, 1}};
    const auto runs = BrushStrokeSession::tileRuns(coords);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].size(), 2u);

    std::vector<TileCoord> many;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) many.emplace_back(x, y);
    const PixelRect region(0, 0, 12 * 256, 12 * 256);
    int fills = 0;
    PrefilledProvider provider(region, PrefilledProvider::neededArea(many, 1),
                               [&](const PixelRect& r, float* out, std::int64_t stride) {
                                   ++fills;
                                   for (std::int64_t y = 0; y < r.height; ++y)
                                       for (std::int64_t x = 0; x < r.width; ++x)
                                           for (int k = 0; k < 4; ++k) out[y * stride + x * 4 + k] = float(r.x + x + r.y + y);
                               });
    EXPECT_EQ(provider.prefilledKeys().size(), 36u);  // 6 × 6 blocks of 512: under the cap
    std::vector<float> out(600 * 600 * 4);
    provider.provide(512, 512, 600, 600, out.data(), 600 * 4);  // larger than the block: filled directly
    EXPECT_EQ(out[(10 * 600 + 20) * 4], float(512 + 20 + 512 + 10));

    // A closure returning its painted input: original + (painted − original) × alpha.
    const StrokeDoc doc = strokeDoc({512, 512}, TileGrid(TileFormat::rgba16Float).writing(solid(PixelRect(0, 0, 512, 512), {0, 0, 0.5f, 0.5f})));
    BrushStrokeStyle style = roundStyle(30, 0.3f);
    style.opacity = 0.5f;
    auto s = stroke(style, doc);
    s->add(at(100, 100));
    auto job = s->mergeJob(doc.state, [](const Image& painted, const Image&, const Image&, const FilterRenderContext&) {
        return painted;
    });
    const TileGrid plain = s->mergeJob(doc.state, nullptr).run();
    const TileGrid post = job.run();
    const TileGrid& original = colorOf(doc.state, doc.layer);
    const auto alpha = s->liveOverlay().alpha(PixelRect(100, 100, 1, 1))->values[0];
    const Float4 o = original.pixel(100, 100), p = plain.pixel(100, 100), q = post.pixel(100, 100);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], o[k] + (p[k] - o[k]) * alpha, 2e-3) << k;
    EXPECT_EQ(post.pixel(300, 300), plain.pixel(300, 300));
}

TEST(BrushMaskSourceTests, LookupFollowsTheProvider)
{
    BrushMaskSource::setProvider({});
    EXPECT_FALSE(BrushMaskSource::lookup());
    const auto mask = BrushTipMask::make("", 1, 1, {255});
    BrushMaskSource::setProvider([mask](const std::string& id) { return id == mask->id() ? mask : nullptr; });
    const auto lookup = BrushMaskSource::lookup();
    ASSERT_TRUE(lookup);
    EXPECT_EQ(lookup(mask->id()), mask);
    EXPECT_EQ(lookup("unknown"), nullptr);
    const auto other = BrushTipMask::make("", 1, 1, {1});
    BrushMaskSource::setProvider([other](const std::string&) { return other; });
    EXPECT_EQ(lookup(mask->id()), other);
    BrushMaskSource::setProvider({});
    EXPECT_EQ(lookup(mask->id()), nullptr);
}
