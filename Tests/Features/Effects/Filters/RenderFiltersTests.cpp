#include "Features/Effects/Engine/Generators.h"
#include "Features/Effects/Filters/RenderFilters.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tavrin::effects {
namespace {

using core::Image;
using core::PixelRect;

core::FilterRenderContext renderContext(const PixelRect& canvas, double scale = 1, std::uint64_t seed = 0)
{
    return core::FilterRenderContext(scale, seed, canvas.rectF(), core::AffineTransform::identity());
}

Image renderFlat(const PixelRect& rect, std::array<float, 4> premultiplied)
{
    return Image::solid(premultiplied).cropped(rect.rectF());
}

Image renderRamp(const PixelRect& rect, float alpha)
{
    std::vector<float> pixels;
    for (std::int64_t y = rect.maxY() - 1; y >= rect.y; --y)
        for (std::int64_t x = rect.x; x < rect.maxX(); ++x) {
            const float v = float((x * 7 + y * 3) % 23) / 22.0f;
            pixels.insert(pixels.end(), {v * alpha, (1 - v) * alpha, 0.5f * alpha, alpha});
        }
    return Image::fromPixels(std::move(pixels), rect);
}

TEST(Clouds, GridsFollowTheCanvasLongerSide)
{
    const core::RectF hd{0, 0, 1920, 1080};
    const std::array<std::int64_t, 2> expected[] = {{4, 3}, {8, 5}, {16, 9}, {32, 18}, {64, 36}, {128, 72}};
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(EffectsCI::fractalGridSize(hd, k), expected[k - 1]) << "octave " << k;
    EXPECT_EQ(EffectsCI::fractalGridSize(core::RectF{0, 0, 10, 1000}, 1), (std::array<std::int64_t, 2>{2, 4}));
    // One octave normalised by its own weight is its grid stretched: values stay in 0 … 1.
    const auto v = EffectsCI::fractalNoise(hd, core::RectF{0, 0, 64, 64}, 1, 3, 6).render(PixelRect(0, 0, 64, 64));
    for (std::size_t i = 0; i < v.size(); ++i) {
        ASSERT_GE(v[i], 0.0f);
        ASSERT_LE(v[i], 1.0f);
    }
}

TEST(Clouds, TilesScalesAndSeedsGiveOnePattern)
{
    const PixelRect canvas(0, 0, 192, 108);
    const Image layer = renderRamp(canvas, 1);
    const CloudsParameters plain;
    const Image whole = CloudsFilter().apply(layer, plain, renderContext(canvas, 1, 5));
    const auto all = whole.render(canvas);
    const PixelRect tile(70, 30, 64, 50);
    EXPECT_EQ(CloudsFilter().apply(layer.cropped(tile.rectF()), plain, renderContext(canvas, 1, 5)).render(tile),
              whole.render(tile));
    EXPECT_EQ(CloudsFilter().apply(layer, plain, renderContext(canvas, 0.5, 5)).render(canvas), all)
        << "the scale does not enter the pattern";
    EXPECT_NE(CloudsFilter().apply(layer, plain, renderContext(canvas, 1, 6)).render(canvas), all)
        << "seed 0 follows the context";
    CloudsParameters seeded;
    seeded.seed = 9;
    EXPECT_EQ(CloudsFilter().apply(layer, seeded, renderContext(canvas, 1, 1)).render(canvas),
              CloudsFilter().apply(layer, seeded, renderContext(canvas, 1, 2)).render(canvas));
    EXPECT_EQ(CloudsFilter().margin(plain, 1), 0);
    // The clouds vary and span much of black to white, grey in red, green and blue alike.
    float lo = 1, hi = 0;
    for (std::size_t i = 0; i < all.size(); i += 4) {
        ASSERT_EQ(all[i], all[i + 1]);
        ASSERT_EQ(all[i + 3], 1.0f);
        lo = std::min(lo, all[i]);
        hi = std::max(hi, all[i]);
    }
    EXPECT_GT(hi - lo, 0.3f);
}

TEST(Clouds, OpaqueOverTransparencyAndDifferenceOverBlack)
{
    const PixelRect canvas(0, 0, 80, 60);
    const auto context = renderContext(canvas, 1, 21);
    const auto plain = CloudsFilter().apply(renderFlat(canvas, {0, 0, 0, 0}), {}, context).render(canvas);
    for (std::size_t i = 3; i < plain.size(); i += 4) ASSERT_EQ(plain[i], 1.0f);
    CloudsParameters difference;
    difference.difference = true;
    EXPECT_EQ(CloudsFilter().apply(renderFlat(canvas, {0, 0, 0, 1}), difference, context).render(canvas), plain);
    // Over white the difference is the inverse.
    const auto inverse = CloudsFilter().apply(renderFlat(canvas, {1, 1, 1, 1}), difference, context).render(canvas);
    for (std::size_t i = 0; i < plain.size(); i += 4) ASSERT_NEAR(inverse[i], 1 - plain[i], 1e-6f);
    CloudsParameters red;
    red.fromColor = red.toColor = core::RGBAColor(1, 0, 0, 1);
    for (std::size_t i = 0; const float v : CloudsFilter().apply(renderFlat(canvas, {0, 0, 0, 0}), red, context)
                                                .render(PixelRect(0, 0, 8, 8)))
        ASSERT_EQ(v, (std::array<float, 4>{1, 0, 0, 1})[i++ % 4]);
}

TEST(Clouds, RecordsDecodeMissingKeysAsDefaults)
{
    EXPECT_EQ(core::json::parse("{}").get<CloudsParameters>(), CloudsParameters{});
    EXPECT_EQ(core::json::parse("{}").get<CloudsParameters>().toColor, core::RGBAColor::white);
    EXPECT_THROW(core::json::parse(R"({"difference":"yes"})").get<CloudsParameters>(), std::exception);
    CloudsParameters p;
    p.seed = -3;
    p.usesToolColors = true;
    EXPECT_EQ(core::json::parse(core::json::dump(core::Json(p))).get<CloudsParameters>(), p);
    EXPECT_THROW(core::json::parse(R"({"amount":10})").get<VignetteParameters>(), std::exception);
}

/// Where a pixel centre lies between the canvas centre (0) and the ellipse through its corners (1).
double vignetteReach(const PixelRect& canvas, std::int64_t x, std::int64_t y)
{
    const double rx = canvas.width / 2.0 * std::sqrt(2.0), ry = canvas.height / 2.0 * std::sqrt(2.0);
    const double dx = (x + 0.5 - canvas.x - canvas.width / 2.0) / rx, dy = (y + 0.5 - canvas.y - canvas.height / 2.0) / ry;
    return std::sqrt(dx * dx + dy * dy);
}

TEST(Vignette, CornersCentreAndMidpoint)
{
    const PixelRect canvas(0, 0, 100, 60);
    const auto context = renderContext(canvas);
    const Image input = renderRamp(canvas, 0.5f);
    const auto in = input.render(canvas);
    EXPECT_EQ(VignetteFilter().apply(input, {0, 50}, context).render(canvas), in);
    EXPECT_EQ(VignetteFilter().apply(input, {-150, 50}, context).render(canvas),
              VignetteFilter().apply(input, {-100, 50}, context).render(canvas));
    const auto dark = VignetteFilter().apply(input, {-100, 50}, context).render(canvas);
    const auto light = VignetteFilter().apply(input, {100, 50}, context).render(canvas);
    const std::size_t corner = 0;  // top-left pixel
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(dark[corner + std::size_t(c)], 0.0f, 0.01f);
        EXPECT_NEAR(light[corner + std::size_t(c)], 0.5f, 0.01f) << "white at the pixel's alpha";
    }
    EXPECT_EQ(dark[corner + 3], 0.5f);
    EXPECT_EQ(light[corner + 3], 0.5f);
    const std::size_t centre = std::size_t((30 * 100 + 50) * 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(dark[centre + std::size_t(c)], in[centre + std::size_t(c)]);
        EXPECT_EQ(light[centre + std::size_t(c)], in[centre + std::size_t(c)]);
    }
    const auto late = VignetteFilter().apply(input, {-100, 100}, context).render(canvas);
    bool cornerChanged = false;
    for (std::int64_t row = 0; row < 60; ++row)
        for (std::int64_t x = 0; x < 100; ++x) {
            const std::size_t i = std::size_t((row * 100 + x) * 4);
            const bool changed = late[i] != in[i] || late[i + 1] != in[i + 1];
            if (vignetteReach(canvas, x, 59 - row) < 0.949) {
                ASSERT_FALSE(changed) << x << "," << row;
            }
            cornerChanged = cornerChanged || changed;
        }
    EXPECT_TRUE(cornerChanged);
}

TEST(Vignette, ATileIsPlacedByTheCanvas)
{
    const PixelRect canvas(0, 0, 120, 90), tile(80, 0, 40, 30);
    const auto context = renderContext(canvas);
    const Image input = renderRamp(canvas, 1);
    const Image whole = VignetteFilter().apply(input, {-60, 20}, context);
    EXPECT_EQ(VignetteFilter().apply(input.cropped(tile.rectF()), {-60, 20}, context).render(tile), whole.render(tile));
    EXPECT_EQ(VignetteFilter().margin({}, 1), 0);
}

} // namespace
} // namespace tavrin::effects
