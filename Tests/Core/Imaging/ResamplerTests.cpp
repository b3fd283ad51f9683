#include "Core/Imaging/Resampler.h"

#include "Core/Storage/TileGridTurns.h"

#include "Core/Color/Color.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/MemoryMeasurement.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>

using namespace tavrin::core;

namespace {

RGBABuffer noiseBuffer(const PixelRect& rect, std::uint32_t seed = 1)
{
    RGBABuffer b{rect, PixelBuffer<Float4>(std::size_t(rect.width * rect.height))};
    std::uint32_t state = seed;
    for (Float4& p : b.pixels) {
        state = state * 1664525u + 1013904223u;
        const float a = 0.25f + float(state >> 8 & 0xFF) / 340.0f;
        p = {a * float(state >> 16 & 0xFF) / 255.0f, a * float(state >> 24) / 255.0f, a * 0.5f, a};
    }
    return b;
}

TileGrid noiseGrid(const PixelRect& rect) { return TileGrid(TileFormat::rgba16Float).writing(noiseBuffer(rect)); }

TileGrid transform(const TileGrid& grid, const AffineTransform& t, Interpolation kind)
{
    return runSync(Resampler::transformed(grid, t, kind));
}

std::int64_t statusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size()));
    return -1;
}

} // namespace

TEST(Resampler, IdentityAndWholePixelMovesKeepTheTiles)
{
    const TileGrid grid = noiseGrid(PixelRect(0, 0, 300, 200));
    const TileGrid same = transform(grid, AffineTransform::identity(), Interpolation::lanczos);
    EXPECT_TRUE(same.changedTiles(grid).empty());
    const TileGrid moved = transform(grid, AffineTransform::translation(256, 0), Interpolation::lanczos);
    EXPECT_TRUE(moved[TileCoord(1, 0)]->sameRef(*grid[TileCoord(0, 0)]));
    const TileGrid shifted = transform(grid, AffineTransform::translation(3, -5), Interpolation::bicubic);
    for (std::int64_t y : {0, 77, 199})
        for (std::int64_t x : {0, 131, 299}) EXPECT_EQ(shifted.pixel(x + 3, y - 5), grid.pixel(x, y));
}

TEST(Resampler, QuarterTurnsAndMirrorsKeepEveryValue)
{
    const TileGrid grid = noiseGrid(PixelRect(5, 7, 300, 260));
    const AffineTransform cases[] = {{0, 1, -1, 0, 40, -3}, {-1, 0, 0, 1, 900, 0}, {0, -1, -1, 0, 12, 17}};
    for (const AffineTransform& t : cases) {
        const TileGrid turned = transform(grid, t, Interpolation::lanczos);
        for (std::int64_t y = 7; y < 267; y += 13)
            for (std::int64_t x = 5; x < 305; x += 11) {
                // The pixel whose centre lands on the destination pixel's centre.
                const PointF c = t.apply(PointF{double(x) + 0.5, double(y) + 0.5});
                ASSERT_EQ(turned.pixel(std::int64_t(std::floor(c.x)), std::int64_t(std::floor(c.y))), grid.pixel(x, y));
            }
    }
}

TEST(Resampler, TransformsThatCannotBeMadeAreTooLarge)
{
    const TileGrid grid = noiseGrid(PixelRect(0, 0, 64, 64));
    const double nan = std::nan("");
    const AffineTransform cases[] = {
        {nan, 0, 0, 1, 0, 0},                       // not a number
        {1, 0, 0, 1, 1300000, 0},                   // past the coordinate limit
        {46875, 0, 0, 1, 0, 0},                     // 3000000 pixels wide
        {1e-7, 0, 0, 1e-7, 0, 0},                   // flattens the plane
        {1, 1, 1, 1, 0, 0},                         // no inverse at all
        {1, 0, 0, std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const AffineTransform& t : cases) {
        try {
            (void)transform(grid, t, Interpolation::bilinear);
            ADD_FAILURE() << "transform " << t.a << " " << t.d << " " << t.tx << " was made";
        } catch (const EditError& e) {
            EXPECT_EQ(e.kind(), EditError::Kind::tooLarge);
        }
    }
    // An empty grid is only refused for moves past the limit.
    EXPECT_THROW((void)transform(TileGrid(), AffineTransform::translation(0, -1300000), Interpolation::nearest), EditError);
}

TEST(Resampler, EnlargingAHardEdgeOvershootsColourOnlyUpwards)
{
    RGBABuffer edge{PixelRect(0, 0, 16, 4), PixelBuffer<Float4>(64)};
    for (std::int64_t y = 0; y < 4; ++y)
        for (std::int64_t x = 0; x < 16; ++x) edge.pixels[std::size_t(y * 16 + x)] = x < 8 ? Float4{0, 0, 0, 1} : Float4{1, 1, 1, 1};
    const TileGrid grid = TileGrid(TileFormat::rgba16Float, {0, 0, 0, 1}).writing(edge);
    for (Interpolation kind : {Interpolation::bicubic, Interpolation::lanczos}) {
        const RGBABuffer out = Resampler::sampleTransformed(grid, AffineTransform::scale(7.3, 7.3), kind,
                                                            PixelRect(0, 0, 117, 20), 0);
        float highest = 0;
        for (const Float4& p : out.pixels) {
            for (int k = 0; k < 3; ++k) ASSERT_GE(p[std::size_t(k)], 0.0f);
            ASSERT_LE(p[3], 1.0f);
            highest = std::max(highest, p[0]);
        }
        EXPECT_GT(highest, 1.0f);
    }
}

TEST(Resampler, SamplingOutsideTheStoredTilesReadsTheFill)
{
    EXPECT_TRUE(Resampler::sampleTransformed(TileGrid(), AffineTransform::scale(0.5, 0.5), Interpolation::lanczos,
                                             PixelRect(0, 0, 0, 5), 0)
                    .pixels.empty());
    const RGBABuffer clear = Resampler::sampleTransformed(TileGrid(), AffineTransform::rotation(0.3),
                                                          Interpolation::bicubic, PixelRect(-10, -10, 20, 20), 0);
    for (const Float4& p : clear.pixels) ASSERT_EQ(p, (Float4{0, 0, 0, 0}));
    const RGBABuffer full = Resampler::sampleTransformed(TileGrid::mask(1), AffineTransform::scale(0.1, 0.1),
                                                         Interpolation::bilinear, PixelRect(0, 0, 9, 9), 1);
    for (const Float4& p : full.pixels) ASSERT_EQ(p, (Float4{1, 1, 1, 1}));
}

TEST(Resampler, ReductionsAverageWithTheWidenedKernel)
{
    // A constant layer stays constant under any reduction: the weights are normalised.
    const TileGrid grid = TileGrid::filled(RGBAColor(0.25f, 0.5f, 0.75f, 1), PixelRect(0, 0, 1024, 1024));
    for (Interpolation kind : {Interpolation::bilinear, Interpolation::bicubic, Interpolation::lanczos}) {
        const RGBABuffer out = Resampler::sampleTransformed(grid, AffineTransform::scale(0.1, 0.25), kind,
                                                            PixelRect(10, 10, 40, 40), 0);
        for (const Float4& p : out.pixels) {
            ASSERT_NEAR(p[0], 0.25f, 1e-5f);
            ASSERT_NEAR(p[3], 1.0f, 1e-5f);
        }
    }
    // A rotation by an arbitrary angle agrees between the whole-grid path and direct sampling.
    const TileGrid noise = noiseGrid(PixelRect(0, 0, 300, 300));
    const AffineTransform turn = AffineTransform::rotation(0.5).concatenating(AffineTransform::translation(200, 10));
    const TileGrid turned = transform(noise, turn, Interpolation::bicubic);
    const RGBABuffer sampled = Resampler::sampleTransformed(noise, turn, Interpolation::bicubic, PixelRect(0, 0, 256, 256), 0);
    const RGBABuffer stored = turned.readRGBA(PixelRect(0, 0, 256, 256));
    for (std::size_t i = 0; i < sampled.pixels.size(); i += 97)
        for (std::size_t k = 0; k < 4; ++k) ASSERT_NEAR(stored.pixels[i][k], sampled.pixels[i][k], 2e-3f);
}

TEST(Resampler, KernelsHaveTheirShapes)
{
    EXPECT_EQ(Resampler::bilinearKernel(0.25f), 0.75f);
    EXPECT_EQ(Resampler::bicubicKernel(0), 1.0f);
    EXPECT_EQ(Resampler::bicubicKernel(1), 0.0f);
    EXPECT_LT(Resampler::bicubicKernel(1.5f), 0.0f);
    EXPECT_EQ(Resampler::bicubicKernel(2), 0.0f);
    EXPECT_EQ(Resampler::lanczosKernel(0), 1.0f);
    EXPECT_NEAR(Resampler::lanczosKernel(1), 0.0f, 1e-6f);
    EXPECT_EQ(Resampler::lanczosKernel(3), 0.0f);
}

TEST(Resampler, CancellingEndsBeforeTheNextBatchWithoutAResult)
{
    const TileGrid grid = noiseGrid(PixelRect(0, 0, 2048, 2048));
    auto probe = std::make_shared<Resampler::BufferProbe>();
    std::atomic<bool> finished{false};
    std::exception_ptr error;
    std::optional<TileGrid> result;
    auto run = [](TileGrid grid, std::shared_ptr<Resampler::BufferProbe> probe, std::optional<TileGrid>* result,
                  std::exception_ptr* error, std::atomic<bool>* finished) -> Task<void> {
        auto binding = Resampler::bufferProbe.bind(probe);
        try {
            const AffineTransform t = AffineTransform::rotation(0.2);
            *result = co_await Resampler::transformed(std::move(grid), t, Interpolation::lanczos);
        } catch (...) {
            *error = std::current_exception();
        }
        *finished = true;
    };
    const TaskHandle handle = startOnMain(run(grid, probe, &result, &error, &finished));
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe->counts().total > 0; }, 20000));
    handle.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 60000));
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), CancellationError);
    // About 121 tiles of output; at most the running batch was finished.
    const auto counts = probe->counts();
    EXPECT_LT(counts.total, 100);
    EXPECT_EQ(counts.live, 0);
    EXPECT_GE(counts.peak, 1);
}

TEST(Resampler, ShrinkingAHugeLayerKeepsPeakMemoryBounded)
{
    if (!tavrin::core::testing::memoryIsMeasurable()) GTEST_SKIP() << "memory figures mean nothing under the sanitizers";
    // 20000 × 20000 pixels whose tiles share four tile objects, so the layer
    // itself costs a few MiB however often its pixels are read.
    const TileGrid pattern = noiseGrid(PixelRect(0, 0, 512, 512));
    TileMap tiles;
    for (std::int32_t y = 0; y < 79; ++y)
        for (std::int32_t x = 0; x < 79; ++x) tiles.insert_or_assign(TileCoord(x, y), *pattern[TileCoord(x % 2, y % 2)]);
    TileGrid huge(TileFormat::rgba16Float);
    huge.setTiles(std::move(tiles));
    huge = huge.clipped(PixelRect(0, 0, 20000, 20000));

    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const std::int64_t before = statusKiB("VmRSS:");
    const TileGrid small = transform(huge, AffineTransform::scale(0.01, 0.01), Interpolation::lanczos);
    const std::int64_t peak = statusKiB("VmHWM:");
    ASSERT_TRUE(small.occupiedBounds().has_value());
    EXPECT_LE(small.occupiedBounds()->width, 512);
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, 300 * 1024) << "peak grew by " << (peak - before) / 1024 << " MiB";
}

// Wide blocks sum several output pixels side by side; each must come out bit
// for bit as when it is sampled alone, inside the source and at its edges.
TEST(Resampler, PixelsOfAWideBlockMatchThePixelSampledAlone)
{
    const TileGrid grid = noiseGrid(PixelRect(0, 0, 300, 200));
    struct Case {
        AffineTransform transform;
        Interpolation kind;
        PixelRect rect;
    };
    const Case cases[] = {
        {AffineTransform::scale(0.5, 0.5), Interpolation::lanczos, PixelRect(-3, -2, 41, 23)},
        {AffineTransform::scale(0.5, 0.5), Interpolation::lanczos, PixelRect(120, 80, 37, 29)},
        {AffineTransform::scale(0.37, 0.61), Interpolation::bicubic, PixelRect(90, 100, 33, 25)},
        {AffineTransform::scale(1.7, 1.3), Interpolation::lanczos, PixelRect(480, 230, 43, 31)},
        {AffineTransform::scale(0.3, 0.3), Interpolation::bilinear, PixelRect(0, 0, 21, 17)},
    };
    for (const Case& c : cases) {
        const RGBABuffer wide = Resampler::sampleTransformed(grid, c.transform, c.kind, c.rect, 0);
        for (std::int64_t y = 0; y < c.rect.height; ++y)
            for (std::int64_t x = 0; x < c.rect.width; ++x) {
                const RGBABuffer alone = Resampler::sampleTransformed(
                    grid, c.transform, c.kind, PixelRect(c.rect.x + x, c.rect.y + y, 1, 1), 0);
                ASSERT_EQ(std::memcmp(alone.pixels.data(), &wide.pixels[std::size_t(y * c.rect.width + x)], sizeof(Float4)), 0)
                    << "rect " << c.rect.x << "," << c.rect.y << " pixel " << x << "," << y;
            }
    }
}

// A committed transform skips the source rows and columns that hold only the
// fill; what it stores must still be exactly what sampling gives, rounded to
// halves, for any fill and in every direction.
TEST(Resampler, WholeGridTransformsStoreExactlyTheSampledPixels)
{
    MaskBuffer ramp{PixelRect(0, 0, 400, 300), std::vector<float>(400 * 300)};
    for (std::size_t i = 0; i < ramp.values.size(); ++i) ramp.values[i] = float(i * 2654435761u % 1000) / 999.0f;
    const TileGrid tinted = TileGrid(TileFormat::rgba16Float, {0.1f, 0.2f, 0.3f, 0.5f}).writing(noiseBuffer(PixelRect(-37, 11, 700, 530)));
    // Content up to the edges of its tiles, so the stored rows and columns end where it does.
    const TileGrid clear = noiseGrid(PixelRect(0, 0, 512, 256));
    struct Case {
        TileGrid grid;
        AffineTransform transform;
        Interpolation kind;
    };
    const Case cases[] = {
        {tinted, {0.5, 0, 0, 0.5, 0.5, 0}, Interpolation::lanczos},
        {TileGrid::mask(1).writing(ramp), {0.45, 0, 0, 0.7, 3, 1.5}, Interpolation::bicubic},
        {clear, {0.7, 0, 0, -1.3, 10.5, 900.25}, Interpolation::lanczos},
        {clear, {-1.7, 0, 0, 1.3, 0.25, 0.5}, Interpolation::lanczos},
        {tinted, {0.3, 0, 0, 0.3, 0, 0}, Interpolation::bilinear},
    };
    for (const Case& c : cases) {
        const TileGrid whole = transform(c.grid, c.transform, c.kind);
        // The tiles the transform made: those of its destination rectangle.
        const PixelRect destination = PixelRect::enclosing(c.transform.apply(c.grid.occupiedBounds()->rectF())).insetBy(-1, -1);
        std::optional<PixelRect> area;
        for (const TileCoord& t : destination.tileCoords()) area = area ? area->united(t.rect()) : t.rect();
        ASSERT_TRUE(area);
        const RGBABuffer sampled = Resampler::sampleTransformed(c.grid, c.transform, c.kind, *area, 0);
        const RGBABuffer expected = TileGrid(c.grid.format(), c.grid.fill()).writing(sampled).readRGBA(*area);
        const RGBABuffer stored = whole.readRGBA(*area);
        for (std::size_t i = 0; i < expected.pixels.size(); ++i)
            ASSERT_EQ(std::memcmp(&stored.pixels[i], &expected.pixels[i], sizeof(Float4)), 0)
                << "transform " << c.transform.a << " " << c.transform.d << ": pixel "
                << area->x + std::int64_t(i) % area->width << "," << area->y + std::int64_t(i) / area->width;
    }
}

// Quarter turns and mirrors turn whole tiles instead of sampling; every pixel,
// and every pixel around the result, must be what nearest sampling gives, for
// odd sizes, content left of and above the origin, solid tiles and a fill.
TEST(Resampler, TurnedTilesMatchNearestSamplingExactly)
{
    MaskBuffer ramp{PixelRect(-301, -77, 301, 257), std::vector<float>(301 * 257)};
    for (std::size_t i = 0; i < ramp.values.size(); ++i) ramp.values[i] = float(i * 2654435761u % 1000) / 999.0f;
    const TileGrid mask = TileGrid::mask(1).writing(ramp);
    // A solid tile beside stored pixels, a fill that is not transparent.
    const TileGrid colour = TileGrid(TileFormat::rgba16Float, {0.1f, 0.2f, 0.3f, 0.5f})
                                .writing(noiseBuffer(PixelRect(-37, -300, 301, 257)))
                                .writing(RGBABuffer{PixelRect(512, 256, 256, 256),
                                                    PixelBuffer<Float4>(256 * 256, Float4{0.25f, 0, 0, 1})});
    // Turns and mirrors about an odd canvas of 301 × 257 and with odd offsets.
    const AffineTransform cases[] = {
        {0, 1, -1, 0, 257, 0},     // 90° clockwise
        {-1, 0, 0, -1, 301, 257},  // 180°
        {0, -1, 1, 0, 0, 301},     // 90° anticlockwise
        {-1, 0, 0, 1, 301, 0},     // mirrored left to right
        {1, 0, 0, -1, 0, 257},     // mirrored top to bottom
        {0, 1, 1, 0, -13, 7},      // turned and mirrored
    };
    for (const TileGrid* grid : {&colour, &mask})
        for (const AffineTransform& t : cases) {
            const TileGrid turned = transform(*grid, t, Interpolation::bicubic);
            const PixelRect area =
                PixelRect::enclosing(t.apply(grid->occupiedBounds()->rectF())).insetBy(-300, -300);
            const RGBABuffer sampled = Resampler::sampleTransformed(*grid, t, Interpolation::nearest, area, 0);
            const RGBABuffer expected = TileGrid(grid->format(), grid->fill()).writing(sampled).readRGBA(area);
            const RGBABuffer stored = turned.readRGBA(area);
            for (std::size_t i = 0; i < expected.pixels.size(); ++i)
                ASSERT_EQ(std::memcmp(&stored.pixels[i], &expected.pixels[i], sizeof(Float4)), 0)
                    << "matrix " << t.a << " " << t.b << " " << t.c << " " << t.d << ", mask "
                    << (grid == &mask) << ": pixel " << area.x + std::int64_t(i) % area.width << ","
                    << area.y + std::int64_t(i) / area.width;
        }
}

TEST(Resampler, OnlyQuarterTurnsAndMirrorsMapTilesDirectly)
{
    const TileGrid grid = noiseGrid(PixelRect(0, 0, 10, 10));
    struct Case {
        int a, b, c, d;
    };
    const Case refused[] = {{1, 1, 0, 1}, {2, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 0}};
    for (const Case& c : refused) EXPECT_THROW((void)orthogonallyMapped(grid, c.a, c.b, c.c, c.d, 0, 0), Error);
    const TileGrid twice = orthogonallyMapped(orthogonallyMapped(grid, -1, 0, 0, 1, 9, 0), -1, 0, 0, 1, 9, 0);
    EXPECT_TRUE(std::memcmp(twice.readRGBA(PixelRect(0, 0, 10, 10)).pixels.data(),
                            grid.readRGBA(PixelRect(0, 0, 10, 10)).pixels.data(), 100 * sizeof(Float4)) == 0);
}
