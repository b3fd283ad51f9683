#include "Features/Effects/Filters/BlurSharpenFilters.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::effects {
namespace {

using core::Image;
using core::PixelRect;
using core::RectF;

constexpr double blurNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double blurInf = std::numeric_limits<double>::infinity();

core::FilterRenderContext blurContext(const PixelRect& canvas, double scale = 1)
{
    return core::FilterRenderContext(scale, 0, canvas.rectF(), core::AffineTransform::identity());
}

/// An opaque grey image whose value at (x, y) is `value(x, y)`, y up.
template <class F>
Image greyImage(const PixelRect& rect, F value, float alpha = 1)
{
    std::vector<float> pixels;
    for (std::int64_t row = rect.maxY() - 1; row >= rect.y; --row)
        for (std::int64_t x = rect.x; x < rect.maxX(); ++x) {
            const float v = float(value(x, row)) * alpha;
            pixels.insert(pixels.end(), {v, v, v, alpha});
        }
    return Image::fromPixels(std::move(pixels), rect);
}

std::array<float, 4> blurPixel(const Image& image, std::int64_t x, std::int64_t y)
{
    const auto v = image.render(PixelRect(x, y, 1, 1));
    return {v[0], v[1], v[2], v[3]};
}

TEST(BlurSharpenFilters, MarginsCoverWhatTheFiltersRead)
{
    const GaussianBlurFilter gaussian;
    const UnsharpMaskFilter unsharp;
    const MotionBlurFilter motion;
    struct Case {
        double radius, scale;
        std::int64_t margin;
    };
    for (const Case& c : {Case{4, 1, 13}, Case{4, 0.5, 7}, Case{300, 1, 751}, Case{0, 1, 1}, Case{-3, 1, 1},
                          Case{blurNaN, 1, 1}}) {
        EXPECT_EQ(gaussian.margin({c.radius}, c.scale), c.margin) << c.radius << " at " << c.scale;
        EXPECT_EQ(unsharp.margin({50, c.radius, 0}, c.scale), c.margin) << c.radius << " at " << c.scale;
    }
    struct MotionCase {
        double distance;
        std::int64_t margin, samples;
    };
    for (const MotionCase& c : {MotionCase{10, 6, 11}, MotionCase{0.4, 2, 1}, MotionCase{100, 51, 64},
                                MotionCase{blurNaN, 6, 11}, MotionCase{blurInf, 6, 11}, MotionCase{5000, 1001, 64}}) {
        EXPECT_EQ(motion.margin({0, c.distance}, 1), c.margin) << c.distance;
        EXPECT_EQ(MotionBlurFilter::samples({0, c.distance}, 1), c.samples) << c.distance;
    }
    EXPECT_EQ(SharpenFilter().margin({}, 1), 1);
}

TEST(BlurSharpenFilters, RecordsEncodeTheirKeysAndDecodeStrictly)
{
    EXPECT_EQ(core::json::dump(core::Json(UnsharpMaskParameters{})), R"({"amount":50,"radius":1,"threshold":0})");
    EXPECT_EQ(core::json::dump(core::Json(MotionBlurParameters{})), R"({"angle":0,"distance":10})");
    EXPECT_EQ(core::json::dump(core::Json(GaussianBlurParameters{})), R"({"radius":4})");
    EXPECT_EQ(core::json::dump(core::Json(SharpenParameters{})), R"({"amount":100})");
    EXPECT_ANY_THROW(core::json::parse(R"({"amount":50,"radius":1})").get<UnsharpMaskParameters>());
    EXPECT_ANY_THROW(core::json::parse(R"({"radius":"4"})").get<GaussianBlurParameters>());
    EXPECT_EQ(core::json::parse(R"({"angle":90,"distance":3})").get<MotionBlurParameters>(),
              (MotionBlurParameters{90, 3}));
}

TEST(BlurSharpenFilters, DescriptorsPlaceTheFiltersInTheirMenus)
{
    EXPECT_EQ(GaussianBlurFilter().descriptor().id, "effects.gaussianBlur");
    EXPECT_EQ(GaussianBlurFilter().descriptor().title.resolved(), "Gaussian Blur");
    EXPECT_EQ(MotionBlurFilter().descriptor().order, 20);
    EXPECT_EQ(UnsharpMaskFilter().descriptor().category, core::FilterCategory::sharpen);
    EXPECT_EQ(SharpenFilter().descriptor().order, 5);
    EXPECT_TRUE(SharpenFilter().descriptor().hasDialog);
}

TEST(BlurSharpenFilters, GaussianBlurRepeatsTheCanvasEdgeAndTilesLikeTheWhole)
{
    const PixelRect canvas(0, 0, 40, 30);
    const Image uniform = greyImage(canvas, [](auto, auto) { return 0.5; });
    const Image blurred = GaussianBlurFilter().apply(uniform, {4}, blurContext(canvas));
    for (const auto& p : {blurPixel(blurred, 0, 0), blurPixel(blurred, 39, 29), blurPixel(blurred, 20, 15)}) {
        EXPECT_NEAR(p[0], 0.5f, 1e-5f) << "nothing outside the canvas darkens the edge";
        EXPECT_NEAR(p[3], 1.0f, 1e-5f);
    }
    // A varied image rendered in tiles with the filter's margin equals the whole render.
    const Image varied = greyImage(canvas, [](auto x, auto y) { return ((x * 7 + y * 3) % 11) / 10.0; });
    const Image whole = GaussianBlurFilter().apply(varied, {4}, blurContext(canvas));
    const auto all = whole.render(canvas);
    const std::int64_t m = GaussianBlurFilter().margin({4}, 1);
    for (const PixelRect tile : {PixelRect(0, 0, 20, 15), PixelRect(20, 15, 20, 15), PixelRect(13, 7, 9, 11)}) {
        const PixelRect grown = tile.insetBy(-m, -m).intersection(canvas).value();
        const Image part = greyImage(grown, [](auto x, auto y) { return ((x * 7 + y * 3) % 11) / 10.0; });
        const Image partBlurred = GaussianBlurFilter().apply(part, {4}, blurContext(canvas));
        const auto got = partBlurred.render(tile);
        for (std::int64_t row = 0; row < tile.height; ++row)
            for (std::int64_t x = 0; x < tile.width; ++x) {
                const std::int64_t wholeRow = canvas.maxY() - tile.maxY() + row;
                ASSERT_NEAR(got[std::size_t((row * tile.width + x) * 4)],
                            all[std::size_t((wholeRow * canvas.width + tile.x + x) * 4)], 1e-5f)
                    << "tile " << tile.x << "," << tile.y << " pixel " << x << "," << row;
            }
    }
    // Too small a sigma blurs nothing.
    const Image untouched = GaussianBlurFilter().apply(varied, {0.04}, blurContext(canvas));
    EXPECT_EQ(untouched.render(canvas), varied.render(canvas));
}

TEST(BlurSharpenFilters, MotionBlurAveragesCopiesAlongItsAngle)
{
    const PixelRect canvas(0, 0, 9, 9);
    const auto column = [](auto x, auto) { return x == 4 ? 0.9 : 0.0; };
    const Image stripe = greyImage(canvas, column);
    // Distance 2: three copies at −1, 0 and +1 pixel, so the bright column spreads to its neighbours by a third.
    const Image across = MotionBlurFilter().apply(stripe, {0, 2}, blurContext(canvas));
    EXPECT_NEAR(blurPixel(across, 3, 4)[0], 0.3f, 1e-5f);
    EXPECT_NEAR(blurPixel(across, 4, 4)[0], 0.3f, 1e-5f);
    EXPECT_NEAR(blurPixel(across, 6, 4)[0], 0.0f, 1e-5f);
    // At 90 degrees copies move only vertically: a vertical stripe stays as it was.
    const Image along = MotionBlurFilter().apply(stripe, {90, 6}, blurContext(canvas));
    EXPECT_NEAR(blurPixel(along, 4, 4)[0], 0.9f, 1e-5f);
    EXPECT_NEAR(blurPixel(along, 3, 4)[0], 0.0f, 1e-5f);
    // Shorter than a pixel: the input itself.
    EXPECT_EQ(MotionBlurFilter().apply(stripe, {0, 0.4}, blurContext(canvas)).render(canvas), stripe.render(canvas));
}

TEST(BlurSharpenFilters, SharpenPushesAPixelAwayFromItsFourNeighbours)
{
    const PixelRect canvas(0, 0, 3, 3);
    const Image dot = greyImage(canvas, [](auto x, auto y) { return x == 1 && y == 1 ? 0.3 : 0.25; });
    struct Case {
        double amount;
        float centre, edge;
    };
    // Centre: 0.3 + s (4 × 0.3 − 4 × 0.25). Edge middle (1, 0): its missing neighbour repeats itself.
    for (const Case& c : {Case{100, 0.5f, 0.2f}, Case{blurNaN, 0.5f, 0.2f}, Case{50, 0.4f, 0.225f},
                          Case{2000, 1.0f, 0.0f}}) {
        const Image got = SharpenFilter().apply(dot, {c.amount}, blurContext(canvas));
        EXPECT_NEAR(blurPixel(got, 1, 1)[0], c.centre, 1e-5f) << c.amount;
        EXPECT_NEAR(blurPixel(got, 1, 0)[0], c.edge, 1e-5f) << c.amount;
        EXPECT_NEAR(blurPixel(got, 1, 0)[3], 1.0f, 1e-6f);
    }
    EXPECT_EQ(SharpenFilter().apply(dot, {1000}, blurContext(canvas)).render(canvas),
              SharpenFilter().apply(dot, {2000}, blurContext(canvas)).render(canvas));
}

TEST(BlurSharpenFilters, UnsharpMaskLimitsAmountAndSkipsWhatChangesNothing)
{
    const PixelRect canvas(0, 0, 12, 12);
    const Image edge = greyImage(canvas, [](auto x, auto) { return x < 6 ? 0.2 : 0.7; });
    const auto context = blurContext(canvas);
    const UnsharpMaskFilter usm;
    EXPECT_EQ(usm.apply(edge, {0, 1, 0}, context).render(canvas), edge.render(canvas));
    EXPECT_EQ(usm.apply(edge, {50, 0, 0}, context).render(canvas), edge.render(canvas));
    EXPECT_EQ(usm.apply(edge, {600, 2, 0}, context).render(canvas), usm.apply(edge, {500, 2, 0}, context).render(canvas));
    const Image sharp = usm.apply(edge, {100, 1, 0}, context);
    EXPECT_LT(blurPixel(sharp, 5, 6)[0], 0.2f) << "the dark side darkens at the step";
    EXPECT_GT(blurPixel(sharp, 6, 6)[0], 0.7f) << "the bright side brightens at the step";
    EXPECT_NEAR(blurPixel(sharp, 0, 6)[0], 0.2f, 1e-4f) << "far from the step nothing changes";
    // A threshold above the step's luma difference leaves every pixel as it was.
    const Image held = usm.apply(edge, {100, 1, 255}, context);
    EXPECT_NEAR(blurPixel(held, 5, 6)[0], 0.2f, 1e-4f);
    EXPECT_NEAR(blurPixel(held, 6, 6)[0], 0.7f, 1e-4f);
}

TEST(BlurSharpenFilters, TransparentPixelsStayTransparent)
{
    const PixelRect canvas(0, 0, 6, 6);
    std::vector<float> pixels;
    for (std::int64_t i = 0; i < 36; ++i) {
        const bool clear = i % 6 < 3;
        pixels.insert(pixels.end(), clear ? std::initializer_list<float>{0, 0, 0, 0}
                                          : std::initializer_list<float>{0.8f, 0.4f, 0.1f, 1});
    }
    const Image half = Image::fromPixels(std::move(pixels), canvas);
    const auto context = blurContext(canvas);
    for (const Image& got : {UnsharpMaskFilter().apply(half, {200, 2, 0}, context),
                             SharpenFilter().apply(half, {300}, context),
                             MotionBlurFilter().apply(half, {0, 4}, context)}) {
        EXPECT_EQ(blurPixel(got, 2, 3), (std::array<float, 4>{0, 0, 0, 0}));
        EXPECT_EQ(blurPixel(got, 3, 3)[3], 1);
    }
}

} // namespace
} // namespace tavrin::effects
