// The pattern tiler: scale limits, materialised and sampled enlargements,
// reductions by box average, and seamless repetition from the document origin.
#include "Features/Paint/Engine/PatternTiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace tavrin::paint {
namespace {

core::PatternImage tilerPattern(std::int64_t w, std::int64_t h)
{
    std::vector<std::uint8_t> rgba(std::size_t(w * h * 4));
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint8_t* p = rgba.data() + (y * w + x) * 4;
            p[0] = std::uint8_t((x * 7 + y * 3) % 256);
            p[1] = std::uint8_t((x * y + 11) % 256);
            p[2] = std::uint8_t((x ^ y) % 256);
            p[3] = 255;
        }
    return *core::PatternImage::make(w, h, std::move(rgba));
}

/// The document pixels of `region` as the tiler's image renders them, top row first.
std::vector<float> tilerRender(const PatternTiler& tiler, const core::PixelRect& region, std::int64_t canvasHeight)
{
    const core::Image image = tiler.image(region, canvasHeight);
    const core::PixelRect engine(region.x, canvasHeight - (region.y + region.height), region.width, region.height);
    return image.render(engine);
}

TEST(PatternTiler, ScaleIsLimitedAndSidesRounded)
{
    const core::PatternImage image = tilerPattern(100, 50);
    struct Case {
        double scale;
        std::int64_t width, height;
    };
    const Case cases[] = {
        {1, 100, 50}, {0, 1, 1}, {-3, 1, 1}, {0.01, 1, 1}, {25, 1000, 500}, {10, 1000, 500},
        {std::numeric_limits<double>::quiet_NaN(), 100, 50}, {std::numeric_limits<double>::infinity(), 100, 50},
        {0.25, 25, 13},  // 12.5 rounds away from zero
    };
    for (const Case& c : cases) {
        const std::optional<PatternTiler> tiler = PatternTiler::make(image, c.scale);
        ASSERT_TRUE(tiler) << c.scale;
        EXPECT_EQ(tiler->width(), c.width) << c.scale;
        EXPECT_EQ(tiler->height(), c.height) << c.scale;
        EXPECT_TRUE(tiler->isMaterialized());
    }
    core::PatternImage broken = image;
    broken.rgba.pop_back();
    EXPECT_FALSE(PatternTiler::make(broken, 1));
    EXPECT_FALSE(PatternTiler::make(std::shared_ptr<const core::PatternImage>(), 1));
}

TEST(PatternTiler, ScaleOneRepeatsExactCopiesFromTheDocumentOrigin)
{
    const auto image = std::make_shared<const core::PatternImage>(tilerPattern(5, 3));
    const PatternTiler tiler = *PatternTiler::make(image, 1);
    EXPECT_EQ(tiler.data(), image->rgba.data());  // shared, not copied

    const std::vector<float> pixels = tilerRender(tiler, core::PixelRect(0, 0, 10, 6), 20);
    ASSERT_EQ(pixels.size(), std::size_t(10 * 6 * 4));
    for (std::int64_t y = 0; y < 6; ++y)
        for (std::int64_t x = 0; x < 10; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(pixels[std::size_t((y * 10 + x) * 4 + k)],
                          float(image->rgba[std::size_t(((y % 3) * 5 + x % 5) * 4 + k)]) / 255.0f)
                    << x << "," << y;
}

TEST(PatternTiler, AnyRegionShowsThePatternPixelOfItsDocumentPosition)
{
    const core::PatternImage image = tilerPattern(7, 4);
    const PatternTiler tiler = *PatternTiler::make(image, 1);
    for (const core::PixelRect region : {core::PixelRect(-13, -9, 20, 11), core::PixelRect(1003, 77, 9, 5)}) {
        const std::vector<float> pixels = tilerRender(tiler, region, 50);
        for (std::int64_t i = 0; i < region.height; ++i)
            for (std::int64_t j = 0; j < region.width; ++j) {
                const std::int64_t X = region.x + j, Y = region.y + i;
                const std::int64_t px = ((X % 7) + 7) % 7, py = ((Y % 4) + 4) % 4;
                ASSERT_EQ(pixels[std::size_t((i * region.width + j) * 4)],
                          float(image.rgba[std::size_t((py * 7 + px) * 4)]) / 255.0f)
                    << X << "," << Y;
            }
    }
    EXPECT_TRUE(tiler.image(core::PixelRect(0, 0, 0, 10), 10).isEmpty());
    EXPECT_TRUE(tiler.image(core::PixelRect(0, 0, 10, -1), 10).isEmpty());
}

TEST(PatternTiler, ReductionIsTheRoundedBoxAverage)
{
    const core::PatternImage image = tilerPattern(3, 3);
    const PatternTiler tiler = *PatternTiler::make(image, 0.1);
    ASSERT_EQ(tiler.width(), 1);
    ASSERT_EQ(tiler.height(), 1);
    for (int k = 0; k < 4; ++k) {
        unsigned sum = 0;
        for (int p = 0; p < 9; ++p) sum += image.rgba[std::size_t(p * 4 + k)];
        EXPECT_EQ(tiler.data()[k], (sum + 4) / 9) << k;
    }
}

TEST(PatternTiler, EnlargementWrapsAroundSoTilesMeetWithoutASeam)
{
    // Two columns, black and white: the outermost target columns blend with the opposite edge.
    std::vector<std::uint8_t> rgba = {0, 0, 0, 255, 255, 255, 255, 255};
    const core::PatternImage image = *core::PatternImage::make(2, 1, rgba);
    const std::vector<std::uint8_t> big = PatternTiler::resampled(image, 4, 1);
    EXPECT_EQ(big[0], 64);    // a quarter of the way from white (the wrapped left neighbour) to black
    EXPECT_EQ(big[12], 191);  // the last column leans towards black, the first column of the next tile
}

TEST(PatternTiler, LargeEnlargementIsSampledAsTheMaterialisedOneBeforeRounding)
{
    const auto image = std::make_shared<const core::PatternImage>(tilerPattern(1000, 1000));
    const PatternTiler sampled = *PatternTiler::make(image, 5);
    EXPECT_FALSE(sampled.isMaterialized());
    EXPECT_EQ(sampled.width(), 5000);
    EXPECT_EQ(sampled.data(), image->rgba.data());

    // The materialised enlargement of the same pixels, before rounding to
    // bytes, computed from its own formula in doubles.
    const auto reference = [&](std::int64_t x, std::int64_t y, int k) {
        const auto at = [&](std::int64_t px, std::int64_t py) {
            px = ((px % 1000) + 1000) % 1000;
            py = ((py % 1000) + 1000) % 1000;
            return double(image->rgba[std::size_t((py * 1000 + px) * 4 + k)]) / 255.0;
        };
        const double sx = (x + 0.5) * 1000 / 5000 - 0.5, sy = (y + 0.5) * 1000 / 5000 - 0.5;
        const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
        const auto x0 = std::int64_t(std::floor(sx)), y0 = std::int64_t(std::floor(sy));
        const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
        const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
        return top + (bottom - top) * fy;
    };
    std::vector<float> row(std::size_t(300 * 4));
    for (const std::int64_t y : {0LL, 2LL, 2501LL, 4999LL, -1LL}) {
        sampled.writeRow(row.data(), 300, 4850, y);
        for (std::int64_t i = 0; i < 300; ++i)
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(row[std::size_t(i * 4 + k)], reference((4850 + i) % 5000, ((y % 5000) + 5000) % 5000, k), 1e-5)
                    << i << "," << y;
    }

}

TEST(PatternTiler, RowsFromManyThreadsAgree)
{
    const PatternTiler tiler = *PatternTiler::make(std::make_shared<const core::PatternImage>(tilerPattern(1000, 1000)), 5);
    const core::Image image = tiler.image(core::PixelRect(0, 0, 1200, 700), 700);
    const std::vector<float> parallel = image.render(core::PixelRect(0, 0, 1200, 700));
    const std::vector<float> single = image.render(core::PixelRect(0, 0, 1200, 700), core::Threading::single);
    EXPECT_EQ(parallel, single);
    std::vector<float> row(1200 * 4);
    tiler.writeRow(row.data(), 1200, 0, 5);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), parallel.begin() + std::ptrdiff_t(5 * 1200 * 4)));
}

} // namespace
} // namespace tavrin::paint
