#include "Features/Effects/Engine/EffectsCI.h"

#include <gtest/gtest.h>

namespace tavrin::effects {
namespace {

using core::Image;
using core::PixelRect;
using core::RectF;

Image filledImage(const PixelRect& rect, std::array<float, 4> premultiplied)
{
    std::vector<float> pixels;
    for (std::int64_t i = 0; i < rect.width * rect.height; ++i)
        pixels.insert(pixels.end(), premultiplied.begin(), premultiplied.end());
    return Image::fromPixels(std::move(pixels), rect);
}

std::array<float, 4> pixelOf(const Image& image, std::int64_t x, std::int64_t y)
{
    const auto v = image.render(PixelRect(x, y, 1, 1));
    return {v[0], v[1], v[2], v[3]};
}

TEST(EffectsCI, WholePixelsKeepsTheWholePixelsInsideOrEnclosesASliver)
{
    struct Case {
        RectF in, out;
    };
    const Case cases[] = {
        {{0.5, 0.5, 10, 10}, {1, 1, 9, 9}},
        {{0, 0, 10, 10}, {0, 0, 10, 10}},
        {{0.0000005, 0, 10, 10}, {0, 0, 10, 10}},
        {{0.2, 0.2, 0.5, 0.5}, {0, 0, 1, 1}},
        {{-3.5, 2, 4, 1.5}, {-3, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        const RectF got = EffectsCI::wholePixels(c.in);
        EXPECT_EQ(got, c.out) << c.in.x << " " << c.in.y << " " << c.in.width << " " << c.in.height;
    }
    EXPECT_TRUE(EffectsCI::wholePixels(RectF::null()).isNull());
    EXPECT_TRUE(EffectsCI::wholePixels(RectF::infinite()).isInfinite());
}

TEST(EffectsCI, AddingTwoHalfTransparentImagesIsOpaqueOverTheFirstExtent)
{
    const Image first = filledImage(PixelRect(0, 0, 4, 4), {0.2f, 0.1f, 0, 0.5f});
    const Image second = filledImage(PixelRect(2, 0, 4, 4), {0.1f, 0.1f, 0.3f, 0.5f});
    const Image sum = EffectsCI::add(first, second);
    EXPECT_EQ(sum.extent(), (RectF{0, 0, 4, 4}));
    const auto both = pixelOf(sum, 3, 1);
    EXPECT_FLOAT_EQ(both[0], 0.3f);
    EXPECT_FLOAT_EQ(both[1], 0.2f);
    EXPECT_FLOAT_EQ(both[2], 0.3f);
    EXPECT_EQ(both[3], 1);
    EXPECT_EQ(pixelOf(sum, 0, 0)[3], 1);
    EXPECT_EQ(pixelOf(sum, 5, 1), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(EffectsCI, ScaledAlphaMaskRestoredAlphaAndClamped)
{
    const PixelRect rect(0, 0, 2, 2);
    const Image half = filledImage(rect, {0.2f, 0.3f, 0.4f, 0.5f});
    EXPECT_EQ(pixelOf(EffectsCI::scaled(half, 0), 1, 1), (std::array<float, 4>{0, 0, 0, 0.5f}));
    const auto same = pixelOf(EffectsCI::scaled(half, 1), 1, 1);
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(same[std::size_t(c)], pixelOf(half, 1, 1)[std::size_t(c)]);

    const Image transparent = filledImage(rect, {0, 0, 0, 0});
    const Image opaque = filledImage(rect, {0.7f, 0.1f, 0.2f, 1});
    EXPECT_EQ(pixelOf(EffectsCI::alphaMask(transparent), 0, 0), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(pixelOf(EffectsCI::alphaMask(opaque), 0, 0), (std::array<float, 4>{1, 1, 1, 1}));

    const Image restored = EffectsCI::restoreAlpha(opaque, transparent);
    EXPECT_EQ(restored.extent(), transparent.extent());
    EXPECT_EQ(pixelOf(restored, 1, 0), (std::array<float, 4>{0, 0, 0, 0}));
    const auto scaledColour = pixelOf(EffectsCI::restoreAlpha(opaque, half), 1, 0);
    EXPECT_FLOAT_EQ(scaledColour[0], 0.35f);
    EXPECT_FLOAT_EQ(scaledColour[3], 0.5f);

    const Image wild = filledImage(rect, {1.5f, -0.5f, NAN, 2});
    EXPECT_EQ(pixelOf(EffectsCI::clamped(wild), 0, 0), (std::array<float, 4>{0.75f, 0, 0, 1}));
}

TEST(EffectsCI, PartialEdgeCoverageKeepsTheInputAlphaInTheFractionalBorder)
{
    const Image input = filledImage(PixelRect(0, 0, 4, 4), {0.5f, 0.5f, 0.5f, 0.5f});
    const Image output = filledImage(PixelRect(-2, -2, 8, 8), {0.8f, 0.4f, 0, 1});
    const Image kept = EffectsCI::keepingPartialEdgeCoverage(output, input, RectF{0, 0, 4, 4});
    EXPECT_EQ(&kept.extent(), &output.extent()) << "an extent on whole pixels returns the output itself";

    const Image edged = EffectsCI::keepingPartialEdgeCoverage(output, input, RectF{0, 0, 3.5, 4});
    // Blended over the edge image, which lies within the input.
    EXPECT_EQ(edged.extent(), input.extent());
    // Inside the whole pixels the output stands; in the partly covered
    // column the output's colour carries the input's alpha.
    EXPECT_EQ(pixelOf(edged, 1, 1), (std::array<float, 4>{0.8f, 0.4f, 0, 1}));
    const auto border = pixelOf(edged, 3, 1);
    EXPECT_FLOAT_EQ(border[0], 0.4f);
    EXPECT_FLOAT_EQ(border[1], 0.2f);
    EXPECT_FLOAT_EQ(border[3], 0.5f);
}

} // namespace
} // namespace tavrin::effects
