#include "Features/Effects/Filters/PixelateFilters.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace tavrin::effects {
namespace {

using core::Image;
using core::PixelRect;

constexpr double pixelateNaN = std::numeric_limits<double>::quiet_NaN();

core::FilterRenderContext pixelateContext(const PixelRect& canvas, double scale = 1)
{
    return core::FilterRenderContext(scale, 0, canvas.rectF(), core::AffineTransform::identity());
}

/// Random straight colours, one alpha, premultiplied.
Image pixelatePicture(const PixelRect& rect, float alpha, std::uint32_t seed = 17)
{
    std::vector<float> pixels;
    for (std::int64_t i = 0; i < rect.width * rect.height; ++i) {
        for (int c = 0; c < 3; ++c) {
            seed = seed * 1664525u + 1013904223u;
            pixels.push_back(alpha * float(seed >> 8) / float(1u << 24));
        }
        pixels.push_back(alpha);
    }
    return Image::fromPixels(std::move(pixels), rect);
}

using PixelateApply = std::function<Image(const Image&, const core::FilterRenderContext&)>;

struct PixelateCase {
    const char* name;
    PixelateApply apply;
    std::int64_t margin;
};

const std::vector<PixelateCase>& pixelateCases()
{
    static const std::vector<PixelateCase> cases{
        {"Mosaic", [](const Image& i, const auto& c) { return MosaicFilter().apply(i, {6}, c); }, 7},
        {"Crystallize", [](const Image& i, const auto& c) { return CrystallizeFilter().apply(i, {5}, c); }, 11},
        {"Pointillize", [](const Image& i, const auto& c) { return PointillizeFilter().apply(i, {4}, c); }, 9},
        {"Color Halftone", [](const Image& i, const auto& c) { return ColorHalftoneFilter().apply(i, {6, 30, 0.7}, c); }, 7},
    };
    return cases;
}

TEST(Pixelate, SizesAndMargins)
{
    const struct {
        double v, scale, maximum, size;
    } sizes[] = {{1, 1, 200, 1}, {0.2, 1, 200, 1}, {2, 0.5, 200, 1}, {1.5, 1, 200, 1.5}, {500, 1, 200, 200},
                 {500, 1, 300, 300}, {pixelateNaN, 1, 200, 3}, {10, 0.01, 200, 1}};
    for (const auto& s : sizes) EXPECT_DOUBLE_EQ(Pixelate::cellSize(s.v, s.scale, s.maximum), s.size) << s.v;
    EXPECT_EQ(MosaicFilter().margin({500}, 1), 201);
    for (const auto& c : pixelateCases()) EXPECT_GT(c.margin, 0) << c.name;
    EXPECT_EQ(MosaicFilter().margin({6}, 1), 7);
    EXPECT_EQ(CrystallizeFilter().margin({5}, 1), 11);
    EXPECT_EQ(PointillizeFilter().margin({4}, 1), 9);
    EXPECT_EQ(ColorHalftoneFilter().margin({6, 30, 0.7}, 1), 7);
    EXPECT_EQ(CrystallizeFilter().margin({500}, 1), 601);
    EXPECT_EQ(PointillizeFilter().margin({500}, 1), 601);
    EXPECT_EQ(MosaicFilter().margin({pixelateNaN}, 1), 4);
    EXPECT_EQ(CrystallizeFilter().margin({pixelateNaN}, 1), 7);
    const struct {
        double radius, scale, width;
    } widths[] = {{2, 1, 4}, {200, 1, 127}, {pixelateNaN, 1, 8}, {4, 0.25, 1}, {10, 0.5, 5}};
    for (const auto& w : widths)
        EXPECT_DOUBLE_EQ(ColorHalftoneFilter::dotWidth({w.radius, 0, 0}, w.scale), w.width) << w.radius;
    EXPECT_EQ(ColorHalftoneFilter().margin({200, 0, 0}, 1), 128);
}

TEST(Pixelate, CellsOfOnePixelReturnTheInput)
{
    const PixelRect canvas(0, 0, 16, 12);
    const Image input = pixelatePicture(canvas, 0.7f);
    const auto in = input.render(canvas);
    EXPECT_EQ(MosaicFilter().apply(input, {1}, pixelateContext(canvas)).render(canvas), in);
    EXPECT_EQ(MosaicFilter().apply(input, {2}, pixelateContext(canvas, 0.5)).render(canvas), in);
    EXPECT_EQ(CrystallizeFilter().apply(input, {0.5}, pixelateContext(canvas)).render(canvas), in);
    EXPECT_EQ(ColorHalftoneFilter().apply(input, {4, 0, 1}, pixelateContext(canvas, 0.25)).render(canvas), in);
}

TEST(Pixelate, MosaicCellsAreSquaresFromTheDocumentOrigin)
{
    const PixelRect canvas(0, 0, 24, 16);
    const auto out = MosaicFilter().apply(pixelatePicture(canvas, 1), {8}, pixelateContext(canvas)).render(canvas);
    auto at = [&](std::int64_t x, std::int64_t row) { return out[std::size_t((row * 24 + x) * 4)]; };
    for (std::int64_t row = 0; row < 16; ++row)
        for (std::int64_t x = 0; x < 24; ++x) ASSERT_EQ(at(x, row), at(x / 8 * 8, row / 8 * 8)) << x << "," << row;
    EXPECT_NE(at(7, 0), at(8, 0));
    EXPECT_NE(at(0, 7), at(0, 8));
}

TEST(Pixelate, TheGridStaysOnTheDocumentForPartsAndLayersThatStartElsewhere)
{
    const PixelRect canvas(0, 0, 60, 44), part(13, 9, 31, 23), wide(-9, -7, 80, 60);
    const auto context = pixelateContext(canvas);
    const Image layer = pixelatePicture(canvas, 1);
    // The same pixels inside the document, other content outside it.
    const Image bigger = layer.composited(pixelatePicture(wide, 1, 99));
    for (const auto& c : pixelateCases()) {
        const auto whole = c.apply(layer, context);
        // A partial render gets the region and its margin of the layer.
        const Image around = layer.cropped(part.insetBy(-c.margin, -c.margin).rectF());
        EXPECT_EQ(c.apply(around, context).render(part), whole.render(part)) << c.name;
        EXPECT_EQ(c.apply(bigger, context).render(canvas), whole.render(canvas)) << c.name;
    }
}

TEST(Pixelate, OpaqueCellsKeepTheLayerAlpha)
{
    const PixelRect canvas(0, 0, 30, 30);
    const auto context = pixelateContext(canvas);
    for (const auto& c : pixelateCases()) {
        const auto out = c.apply(pixelatePicture(canvas, 0.5f), context).render(canvas);
        for (std::size_t i = 0; i < out.size(); i += 4) {
            ASSERT_EQ(out[i + 3], 0.5f) << c.name;
            for (int k = 0; k < 3; ++k) ASSERT_LE(out[i + std::size_t(k)], 0.5f + 1e-6f) << c.name;
        }
    }
}

TEST(Pixelate, CellsTakeColoursOfTheImage)
{
    const PixelRect canvas(0, 0, 40, 40);
    const auto context = pixelateContext(canvas);
    const auto in = pixelatePicture(canvas, 1).render(canvas);
    std::set<std::array<float, 3>> colours;
    for (std::size_t i = 0; i < in.size(); i += 4) colours.insert({in[i], in[i + 1], in[i + 2]});
    const auto crystals = CrystallizeFilter().apply(pixelatePicture(canvas, 1), {5}, context).render(canvas);
    std::set<std::array<float, 3>> cells;
    for (std::size_t i = 0; i < crystals.size(); i += 4) {
        const std::array<float, 3> rgb{crystals[i], crystals[i + 1], crystals[i + 2]};
        ASSERT_TRUE(colours.count(rgb));
        cells.insert(rgb);
    }
    EXPECT_GT(cells.size(), 40u) << "about one cell per 5 × 5 square";
    EXPECT_LT(cells.size(), 100u);
    const auto dots = PointillizeFilter().apply(pixelatePicture(canvas, 1), {4}, context).render(canvas);
    std::size_t paper = 0;
    for (std::size_t i = 0; i < dots.size(); i += 4) {
        const std::array<float, 3> rgb{dots[i], dots[i + 1], dots[i + 2]};
        if (rgb == std::array<float, 3>{1, 1, 1}) ++paper;
        else ASSERT_TRUE(colours.count(rgb));
    }
    EXPECT_GT(paper, 0u);
    EXPECT_LT(paper, dots.size() / 4);
}

TEST(Pixelate, HalftoneScreensInks)
{
    const PixelRect canvas(0, 0, 40, 40);
    const auto context = pixelateContext(canvas);
    auto flat = [&](float v) { return Image::solid({v, v, v, 1}).cropped(canvas.rectF()); };
    for (const float v : ColorHalftoneFilter().apply(flat(1), {}, context).render(canvas)) ASSERT_EQ(v, 1.0f);
    const auto black = ColorHalftoneFilter().apply(flat(0), {}, context).render(canvas);
    double mean = 0;
    for (std::size_t i = 0; i < black.size(); i += 4) mean += black[i];
    EXPECT_LT(mean / double(black.size() / 4), 0.3) << "black ink covers most of the paper";
    auto run = [&](const ColorHalftoneParameters& p) {
        return ColorHalftoneFilter().apply(pixelatePicture(canvas, 1), p, context).render(canvas);
    };
    EXPECT_EQ(run({8, 30, 1.7}), run({8, 30, 1}));
    EXPECT_EQ(run({8, 30, -0.2}), run({8, 30, 0}));
    EXPECT_EQ(run({8, pixelateNaN, 0.5}), run({8, 0, 0.5}));
    EXPECT_EQ(run({8, 30, pixelateNaN}), run({8, 30, 0.7}));
    EXPECT_NE(run({8, 30, 0.7}), run({8, 60, 0.7}));
}

TEST(Pixelate, RecordsNeedEveryKey)
{
    EXPECT_EQ(core::json::dump(core::Json(ColorHalftoneParameters{})), R"({"angle":108,"radius":8,"sharpness":0.7})");
    EXPECT_THROW(core::json::parse(R"({"radius":8,"angle":1})").get<ColorHalftoneParameters>(), std::exception);
    EXPECT_THROW(core::json::parse("{}").get<MosaicParameters>(), std::exception);
    EXPECT_THROW(core::json::parse("{}").get<CrystallizeParameters>(), std::exception);
    EXPECT_THROW(core::json::parse("{}").get<PointillizeParameters>(), std::exception);
    EXPECT_EQ(core::json::parse(R"({"cellSize":3.5})").get<PointillizeParameters>(), PointillizeParameters{3.5});
}

} // namespace
} // namespace tavrin::effects
