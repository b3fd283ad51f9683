#include "Features/Effects/Filters/RadialBlurFilter.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tavrin::effects {
namespace {

using core::Image;
using core::PixelRect;

core::FilterRenderContext radialContext(const PixelRect& canvas, double scale = 1)
{
    return core::FilterRenderContext(scale, 0, canvas.rectF(), core::AffineTransform::identity());
}

/// Opaque grey given by `value(dx, dy)` of each pixel centre's offset from (cx, cy).
template <class F>
Image radialPicture(const PixelRect& rect, double cx, double cy, F value)
{
    std::vector<float> pixels;
    for (std::int64_t y = rect.maxY() - 1; y >= rect.y; --y)
        for (std::int64_t x = rect.x; x < rect.maxX(); ++x) {
            const auto v = float(value(x + 0.5 - cx, y + 0.5 - cy));
            pixels.insert(pixels.end(), {v, v, v, 1});
        }
    return Image::fromPixels(std::move(pixels), rect);
}

TEST(RadialBlur, MarginsCopiesAndCentres)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double amount, scale;
        std::int64_t margin;
    } margins[] = {{10, 1, 6}, {10, 0.5, 4}, {250, 1, 51}, {nan, 1, 6}, {0, 1, 1}, {-4, 1, 1}};
    for (const auto& m : margins) {
        RadialBlurParameters p;
        p.amount = m.amount;
        EXPECT_EQ(RadialBlurFilter().margin(p, m.scale), m.margin) << m.amount << " at " << m.scale;
    }
    const struct {
        const char* quality;
        int copies;
    } qualities[] = {{"draft", 8}, {"good", 16}, {"best", 32}, {"Best", 16}, {"", 16}};
    for (const auto& q : qualities) {
        RadialBlurParameters p;
        p.quality = q.quality;
        EXPECT_EQ(RadialBlurFilter::copies(p), q.copies) << q.quality;
    }
    const core::RectF doc{10, 20, 200, 100};
    const struct {
        double cx, cy;
        core::PointF expected;
    } centres[] = {{50, 50, {110, 70}}, {0, 0, {10, 120}}, {0, 100, {10, 20}}, {-150, 50, {-190, 70}},
                   {300, nan, {410, 70}}};
    for (const auto& c : centres) {
        RadialBlurParameters p;
        p.centerX = c.cx;
        p.centerY = c.cy;
        EXPECT_EQ(RadialBlurFilter::center(p, doc), c.expected) << c.cx << ", " << c.cy;
    }
    RadialBlurParameters corner;
    corner.centerX = corner.centerY = 0;
    EXPECT_DOUBLE_EQ(RadialBlurFilter::maxRadius(corner, doc), std::hypot(200.0, 100.0));
    EXPECT_EQ(title(RadialBlurQuality::best).resolved(), "Best");
    EXPECT_THROW(core::json::parse(R"({"method":"spin","amount":1,"centerX":1,"centerY":1})")
                     .get<RadialBlurParameters>(),
                 std::exception);
}

TEST(RadialBlur, SpinFollowsCirclesAndZoomFollowsRays)
{
    const PixelRect canvas(0, 0, 64, 64);
    const auto context = radialContext(canvas);
    // Rings: constant along circles about the centre, so a spin keeps them.
    const Image rings = radialPicture(canvas, 32, 32, [](double dx, double dy) {
        return 0.5 + 0.4 * std::sin(std::hypot(dx, dy) / 4);
    });
    // Spokes: constant along rays from the centre, so a zoom keeps them.
    const Image spokes = radialPicture(canvas, 32, 32, [](double dx, double dy) {
        return 0.5 + 0.4 * std::sin(3 * std::atan2(dy, dx));
    });
    RadialBlurParameters spin;
    spin.amount = 100;
    RadialBlurParameters zoom = spin;
    zoom.method = "zoom";
    zoom.amount = 40;  // scale factors 1 ± 0.44 about the centre
    auto largestChange = [&](const Image& input, const RadialBlurParameters& p) {
        const auto a = input.render(canvas);
        const auto b = RadialBlurFilter().apply(input, p, context).render(canvas);
        double largest = 0;
        for (std::int64_t row = 8; row < 56; ++row)
            for (std::int64_t x = 8; x < 56; ++x) {
                const std::size_t i = std::size_t((row * 64 + x) * 4);
                if (std::hypot(x + 0.5 - 32, row + 0.5 - 32) < 4) continue;  // sampling near the centre
                largest = std::max(largest, double(std::fabs(a[i] - b[i])));
            }
        return largest;
    };
    EXPECT_LT(largestChange(rings, spin), 0.03);
    EXPECT_GT(largestChange(spokes, spin), 0.15);
    EXPECT_LT(largestChange(spokes, zoom), 0.03);
    EXPECT_GT(largestChange(rings, zoom), 0.15);
}

TEST(RadialBlur, WhatLeavesTheImageAndWhatActsAsWhat)
{
    const PixelRect canvas(0, 0, 48, 40);
    const Image input = radialPicture(canvas, 0, 0, [](double dx, double dy) {
        return std::fmod(std::floor(dx / 5) + std::floor(dy / 7), 2.0) * 0.6 + 0.2;
    });
    const auto in = input.render(canvas);
    auto run = [&](const RadialBlurParameters& p, double scale = 1) {
        return RadialBlurFilter().apply(input, p, radialContext(canvas, scale)).render(canvas);
    };
    RadialBlurParameters none;
    none.amount = 0;
    EXPECT_EQ(run(none), in);
    RadialBlurParameters faint;
    faint.amount = 0.1;
    EXPECT_EQ(run(faint, 0.25), in) << "0.025 image pixels of strength";
    RadialBlurParameters many, most;
    many.amount = 250;
    most.amount = 100;
    EXPECT_EQ(run(many), run(most));
    RadialBlurParameters upper = RadialBlurParameters{}, plain = RadialBlurParameters{};
    upper.method = "Zoom";
    EXPECT_EQ(run(upper), run(plain));
    RadialBlurParameters odd;
    odd.quality = "superb";
    EXPECT_EQ(run(odd), run(plain));
    EXPECT_NE(run(plain), in);
    // Every copy is edge-clamped: an opaque image stays opaque inside the document.
    RadialBlurParameters off;
    off.centerX = -100;
    off.centerY = 200;
    off.method = "zoom";
    for (const auto& p : {plain, most, off}) {
        const auto out = run(p);
        for (std::size_t i = 3; i < out.size(); i += 4) ASSERT_NEAR(out[i], 1.0f, 1e-5f);
    }
}

// A zoom whose amount exceeds the distance to the farthest corner shrinks its
// smallest copies towards the centre, never through it: the dark left half of
// a picture split at the centre gets nothing of the bright right half.
TEST(RadialBlur, AZoomStrongerThanTheDocumentNeverMirrorsItsCopies)
{
    const PixelRect canvas(0, 0, 48, 40);
    const Image halves = radialPicture(canvas, 24, 20, [](double dx, double) { return dx > 0 ? 1.0 : 0.0; });
    RadialBlurParameters strong;
    strong.amount = 100;  // 100 pixels at a corner 31.2 pixels from the centre
    strong.method = "zoom";
    const auto out = RadialBlurFilter().apply(halves, strong, radialContext(canvas)).render(canvas);
    for (std::int64_t row = 0; row < canvas.height; ++row)
        for (std::int64_t x = 0; x < 22; ++x) {
            const std::size_t i = std::size_t(row * canvas.width + x) * 4;
            ASSERT_LT(out[i], 0.02f) << "pixel " << x << ", row " << row;
            ASSERT_NEAR(out[i + 3], 1.0f, 1e-5f);
        }
}

} // namespace
} // namespace tavrin::effects
