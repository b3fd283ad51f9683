#include "Features/Effects/Filters/EdgeFilters.h"
#include "Features/Effects/Filters/Morphology.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin::effects {
namespace {

using core::Image;
using core::PixelRect;

constexpr double edgeNaN = std::numeric_limits<double>::quiet_NaN();

core::FilterRenderContext edgeContext(const PixelRect& canvas, double scale = 1)
{
    return core::FilterRenderContext(scale, 0, canvas.rectF(), core::AffineTransform::identity());
}

/// Premultiplied pixels from straight (r, g, b) given by `color(x, y)` (y up) and one alpha.
template <class F>
Image edgeImage(const PixelRect& rect, F color, float alpha = 1)
{
    std::vector<float> pixels;
    for (std::int64_t row = rect.maxY() - 1; row >= rect.y; --row)
        for (std::int64_t x = rect.x; x < rect.maxX(); ++x) {
            const std::array<float, 3> c = color(x, row);
            pixels.insert(pixels.end(), {c[0] * alpha, c[1] * alpha, c[2] * alpha, alpha});
        }
    return Image::fromPixels(std::move(pixels), rect);
}

std::array<float, 4> edgePixel(const Image& image, std::int64_t x, std::int64_t y)
{
    const auto v = image.render(PixelRect(x, y, 1, 1));
    return {v[0], v[1], v[2], v[3]};
}

TEST(EdgeFilters, FindEdgesDrawsAStepDarkOnWhiteWithoutAFrame)
{
    const PixelRect canvas(0, 0, 8, 6);
    const Image uniform = edgeImage(canvas, [](auto, auto) { return std::array<float, 3>{0.3f, 0.6f, 0.9f}; }, 0.5f);
    const Image white = FindEdgesFilter().apply(uniform, {}, edgeContext(canvas));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 5}, std::pair{3, 2}}) {
        const auto p = edgePixel(white, x, y);
        EXPECT_NEAR(p[0], 0.5f, 1e-6f) << x << "," << y << ": white at the input's alpha";
        EXPECT_NEAR(p[2], 0.5f, 1e-6f);
        EXPECT_NEAR(p[3], 0.5f, 1e-6f);
    }
    // A vertical step from 0 to 1 in red between columns 3 and 4.
    const Image step = edgeImage(canvas, [](auto x, auto) { return std::array<float, 3>{x < 4 ? 0.0f : 1.0f, 0, 0}; });
    const Image edges = FindEdgesFilter().apply(step, {}, edgeContext(canvas));
    const float expected[8] = {1, 1, 1, 0, 0, 1, 1, 1};
    for (int x = 0; x < 8; ++x) {
        EXPECT_NEAR(edgePixel(edges, x, 3)[0], expected[x], 1e-5f) << "column " << x;
        EXPECT_NEAR(edgePixel(edges, x, 0)[0], expected[x], 1e-5f) << "column " << x << " on the canvas edge";
        EXPECT_NEAR(edgePixel(edges, x, 3)[1], 1.0f, 1e-5f) << "green has no edge";
    }
}

TEST(EdgeFilters, ImagesWithoutFinitePixelsPassThrough)
{
    const PixelRect canvas(0, 0, 4, 4);
    const auto context = edgeContext(canvas);
    for (const Image& input : {Image::empty(), Image::solid({0.2f, 0.2f, 0.2f, 1})}) {
        EXPECT_EQ(FindEdgesFilter().apply(input, {}, context).extent(), input.extent());
        EXPECT_EQ(SharpenEdgesFilter().apply(input, {}, context).extent(), input.extent());
        EXPECT_EQ(MaximumFilter().apply(input, {3, "squareness"}, context).extent(), input.extent());
        EXPECT_EQ(MinimumFilter().apply(input, {3, "roundness"}, context).extent(), input.extent());
    }
}

TEST(EdgeFilters, RecordsAndLimits)
{
    EXPECT_EQ(core::json::dump(core::Json(FindEdgesParameters{})), "{}");
    EXPECT_NO_THROW(core::json::parse(R"({"anything":[1,2]})").get<FindEdgesParameters>());
    EXPECT_EQ(core::json::dump(core::Json(SharpenEdgesParameters{})), R"({"amount":100,"threshold":8})");
    EXPECT_ANY_THROW(core::json::parse(R"({"amount":100})").get<SharpenEdgesParameters>());
    EXPECT_EQ(FindEdgesFilter().margin({}, 4), 1);
    EXPECT_EQ(SharpenEdgesFilter().margin({}, 0.25), 2);
    EXPECT_EQ(SharpenEdgesFilter().descriptor().category, core::FilterCategory::sharpen);
    EXPECT_FALSE(FindEdgesFilter().descriptor().hasDialog);
}

TEST(EdgeFilters, SharpenEdgesActsOnlyAboveItsThreshold)
{
    const PixelRect canvas(0, 0, 8, 6);
    const Image step =
        edgeImage(canvas, [](auto x, auto) { return std::array<float, 3>{x < 4 ? 0.2f : 0.8f, 0.5f, 0.5f}; });
    const auto context = edgeContext(canvas);
    const auto before = step.render(canvas);
    EXPECT_EQ(SharpenEdgesFilter().apply(step, {0, 8}, context).render(canvas), before) << "amount 0";
    const auto held = SharpenEdgesFilter().apply(step, {100, 100}, context).render(canvas);
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(held[i], before[i], 1e-6f) << "threshold 100, " << i;
    const Image sharp = SharpenEdgesFilter().apply(step, {100, 0}, context);
    EXPECT_LT(edgePixel(sharp, 3, 3)[0], 0.2f);
    EXPECT_GT(edgePixel(sharp, 4, 3)[0], 0.8f);
    EXPECT_NEAR(edgePixel(sharp, 0, 3)[0], 0.2f, 1e-6f) << "flat areas stay";
}

TEST(Morphology, RoundNeighbourhoodsOfFractionalRadii)
{
    struct Case {
        double r;
        std::vector<std::int64_t> widths;
    };
    for (const Case& c : {Case{0.4, {0}}, Case{0.5, {0, 1, 0}}, Case{1, {1, 1, 1}}, Case{1.5, {0, 1, 2, 1, 0}},
                          Case{2, {1, 2, 2, 2, 1}}, Case{2.5, {0, 2, 2, 3, 2, 2, 0}}})
        EXPECT_EQ(Morphology::roundHalfWidths(c.r), c.widths) << c.r;
}

TEST(Morphology, MaximumSpreadsADotByItsNeighbourhood)
{
    const PixelRect canvas(0, 0, 15, 15);
    const Image dot = edgeImage(canvas, [](auto x, auto y) {
        const float v = x == 7 && y == 7 ? 1.0f : 0.0f;
        return std::array<float, 3>{v, v, v};
    });
    const auto context = edgeContext(canvas);
    const auto litSide = [&](const MorphologyParameters& p) {
        const auto pixels = MaximumFilter().apply(dot, p, context).render(canvas);
        std::int64_t lit = 0, corner = 0;
        for (std::int64_t i = 0; i < 15 * 15; ++i) lit += pixels[std::size_t(i * 4)] > 0.5f;
        corner = pixels[std::size_t((4 * 15 + 4) * 4)] > 0.5f;  // offset (−3, 3) from the dot
        return std::pair{lit, corner};
    };
    struct Case {
        MorphologyParameters p;
        std::int64_t lit, corner;
    };
    for (const Case& c : {Case{{2.5, "squareness"}, 49, 1}, Case{{2.4, "squareness"}, 25, 0},
                          Case{{0.5, "squareness"}, 9, 0}, Case{{0.5, "roundness"}, 5, 0},
                          Case{{2.5, "Squareness"}, 29, 0}, Case{{0.4, "squareness"}, 1, 0}}) {
        const auto [lit, corner] = litSide(c.p);
        EXPECT_EQ(lit, c.lit) << c.p.radius << " " << c.p.shape;
        EXPECT_EQ(corner, c.corner) << c.p.radius << " " << c.p.shape;
    }
    const auto minimum = MinimumFilter().apply(dot, {1, "squareness"}, context);
    EXPECT_EQ(edgePixel(minimum, 7, 7)[0], 0) << "erosion removes the dot";
    EXPECT_EQ(edgePixel(minimum, 7, 7)[3], 1);
}

TEST(Morphology, ContentOutsideTheDocumentDoesNotSpreadIn)
{
    const PixelRect canvas(0, 0, 10, 10);
    // The layer reaches two pixels beyond the left edge with bright content there.
    const Image layer = edgeImage(PixelRect(-2, 0, 12, 10), [](auto x, auto) {
        const float v = x < 0 ? 1.0f : 0.25f;
        return std::array<float, 3>{v, v, v};
    });
    const Image grown = MaximumFilter().apply(layer, {3, "squareness"}, edgeContext(canvas));
    EXPECT_NEAR(edgePixel(grown, 0, 5)[0], 0.25f, 1e-6f);
    EXPECT_NEAR(edgePixel(grown, 2, 5)[0], 0.25f, 1e-6f);
}

TEST(Morphology, MarginsAndRecords)
{
    struct Case {
        double radius, scale;
        std::int64_t maximum, highPass;
    };
    for (const Case& c : {Case{0.4, 1, 2, 3}, Case{150, 1, 101, 451}, Case{edgeNaN, 1, 2, 10}, Case{3, 0.5, 3, 6},
                          Case{300, 1, 101, 751}}) {
        EXPECT_EQ(MaximumFilter().margin({c.radius, "roundness"}, c.scale), c.maximum) << c.radius;
        EXPECT_EQ(MinimumFilter().margin({c.radius, "roundness"}, c.scale), c.maximum) << c.radius;
        EXPECT_EQ(HighPassFilter().margin({c.radius}, c.scale), c.highPass) << c.radius;
    }
    EXPECT_EQ(core::json::dump(core::Json(MorphologyParameters{})), R"({"radius":1,"shape":"roundness"})");
    EXPECT_ANY_THROW(core::json::parse(R"({"radius":1})").get<MorphologyParameters>());
    EXPECT_ANY_THROW(core::json::parse(R"({"shape":"roundness"})").get<MorphologyParameters>());
    EXPECT_ANY_THROW(core::json::parse("{}").get<HighPassParameters>());
}

TEST(HighPass, FlatAreasTurnMiddleGreyAndDetailRises)
{
    const PixelRect canvas(0, 0, 9, 9);
    const Image flat = edgeImage(canvas, [](auto, auto) { return std::array<float, 3>{0.9f, 0.1f, 0.4f}; }, 0.5f);
    const auto context = edgeContext(canvas);
    for (const double radius : {0.0, 3.0, edgeNaN}) {
        const auto p = edgePixel(HighPassFilter().apply(flat, {radius}, context), 0, 0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[std::size_t(c)], 0.25f, 1e-5f) << radius << " grey at alpha 0.5";
        EXPECT_NEAR(p[3], 0.5f, 1e-6f);
    }
    const Image dot = edgeImage(canvas, [](auto x, auto y) {
        const float v = x == 4 && y == 4 ? 1.0f : 0.0f;
        return std::array<float, 3>{v, v, v};
    });
    const auto peak = edgePixel(HighPassFilter().apply(dot, {1}, context), 4, 4);
    EXPECT_GT(peak[0], 0.5f);
    EXPECT_LE(peak[0], 1.0f);
}

} // namespace
} // namespace tavrin::effects
