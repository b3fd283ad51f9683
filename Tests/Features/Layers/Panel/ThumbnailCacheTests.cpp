// The thumbnail cache: sizes for canvases of every shape, the rounding of
// mask and colour bytes, and the pacing of renders (one waiting job per key,
// two at a time, one start per key every 0.1 s).
#include "Features/Layers/Panel/ThumbnailCache.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

TEST(ThumbnailCache, SizesFollowTheCanvasAndSmallCanvasesAreEnlarged)
{
    struct Case {
        PixelSize canvas;
        QSize size;
    };
    const Case cases[] = {
        {{4000, 3000}, {56, 42}}, {{3000, 4000}, {42, 56}}, {{10, 5}, {56, 28}},
        {{1, 100000}, {1, 56}},   {{0, 0}, {56, 56}},
    };
    for (const Case& c : cases) {
        const auto image = ThumbnailCache::render(TileGrid::mask(1), CanvasInfo(c.canvas, {}, 72), 56, true);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.size) << c.canvas.width << "x" << c.canvas.height;
    }
}

TEST(ThumbnailCache, BytesAreRoundedHalvesUpAndClamped)
{
    struct Case {
        float mask;
        int byte;
    };
    for (const Case& c : {Case{1, 255}, Case{0.5f, 128}, Case{2, 255}, Case{-1, 0}, Case{0, 0}}) {
        const auto image = ThumbnailCache::render(TileGrid::mask(c.mask), CanvasInfo({8, 8}, {}, 72), 56, true);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->constScanLine(3)[5], c.byte) << c.mask;
    }
    const TileGrid color = colorGrid(PixelRect(0, 0, 4, 8), {1, 0.5f, 0, 1});
    const auto image = ThumbnailCache::render(color, CanvasInfo({8, 8}, {}, 56), 8, false);
    ASSERT_TRUE(image);
    const uchar* left = image->constScanLine(2) + 4 * 1;
    EXPECT_EQ((std::vector<int>{left[0], left[1], left[2], left[3]}), (std::vector<int>{255, 128, 0, 255}));
    const uchar* right = image->constScanLine(2) + 4 * 6;
    EXPECT_EQ((std::vector<int>{right[0], right[1], right[2], right[3]}), (std::vector<int>{0, 0, 0, 0}));
}

namespace {

/// A cache whose renders record what they render and wait until released.
struct PacedCache {
    ThumbnailCache cache{56, 2, std::chrono::milliseconds(100)};
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    /// The revision each render was handed (the grids are filled with it).
    std::shared_ptr<std::vector<float>> starts = std::make_shared<std::vector<float>>();
    std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer clock;
    /// Nanoseconds of each start, taken on the main thread as the cache starts it.
    std::vector<qint64> startedAt;

    PacedCache()
    {
        clock.start();
        cache.onStarted = [this](const ThumbnailCache::Key&) { startedAt.push_back(clock.nsecsElapsed()); };
        auto l = lock;
        auto s = starts;
        auto h = hold;
        cache.renderer = [l, s, h](const TileGrid& grid, const CanvasInfo&, int, bool) -> std::optional<QImage> {
            {
                std::lock_guard guard(*l);
                s->push_back(grid.fill()[0]);
            }
            while (h->load()) QThread::msleep(2);
            return QImage(4, 4, QImage::Format_Grayscale8);
        };
    }
    std::size_t started()
    {
        std::lock_guard guard(*lock);
        return starts->size();
    }
};

} // namespace

TEST(ThumbnailCache, ABurstOfRevisionsRendersTheFirstAndTheLastNoSoonerThanTheInterval)
{
    PacedCache paced;
    const ThumbnailCache::Key key{LayerID::make(), true};
    const CanvasInfo canvas({8, 8}, {}, 72);
    paced.hold->store(true);
    for (int revision : {1, 2, 3}) paced.cache.request(key, revision, TileGrid::mask(float(revision)), canvas);
    ASSERT_TRUE(spinUntil([&] { return paced.started() == 1; }));
    paced.hold->store(false);
    ASSERT_TRUE(spinUntil([&] { return paced.cache.storedRevision(key) == 3; }));
    ASSERT_EQ(paced.started(), 2u);
    EXPECT_EQ((*paced.starts)[0], 1.0f);
    EXPECT_EQ((*paced.starts)[1], 3.0f);
    ASSERT_EQ(paced.startedAt.size(), 2u);
    EXPECT_GE(paced.startedAt[1] - paced.startedAt[0], 100'000'000);

    // The same revision again costs nothing.
    paced.cache.request(key, 3, TileGrid::mask(3), canvas);
    spinFor(150);
    EXPECT_EQ(paced.started(), 2u);
    // Without a grid the stored picture goes.
    paced.cache.request(key, 4, std::nullopt, canvas);
    EXPECT_TRUE(paced.cache.image(key).isNull());
}

TEST(ThumbnailCache, ThreeKeysStartTwoRendersAndTheThirdWhenOneFinishes)
{
    PacedCache paced;
    const CanvasInfo canvas({8, 8}, {}, 72);
    paced.hold->store(true);
    std::vector<ThumbnailCache::Key> keys;
    for (int i = 0; i < 3; ++i) {
        keys.push_back({LayerID::make(), false});
        paced.cache.request(keys.back(), 1, TileGrid::mask(float(i)), canvas);
    }
    ASSERT_TRUE(spinUntil([&] { return paced.started() == 2; }));
    spinFor(50);
    EXPECT_EQ(paced.started(), 2u);
    EXPECT_EQ(paced.cache.inFlightCount(), 2);
    paced.hold->store(false);
    ASSERT_TRUE(spinUntil([&] { return paced.started() == 3 && paced.cache.inFlightCount() == 0; }));
    for (const auto& key : keys) EXPECT_FALSE(paced.cache.image(key).isNull());
}
