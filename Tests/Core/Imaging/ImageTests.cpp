#include "Core/Imaging/CoreImageBridge.h"
#include "Core/Imaging/Image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <random>

using namespace tavrin::core;

namespace {

using Px = std::array<float, 4>;

// A w × h image at (x, y) whose pixel at engine (px, py) is (px, py, 0, 1),
// so every rendered value names the pixel it came from.
Image coordinateImage(const PixelRect& rect)
{
    std::vector<float> pixels;
    for (std::int64_t row = 0; row < rect.height; ++row) {
        const std::int64_t y = rect.maxY() - 1 - row;
        for (std::int64_t x = rect.x; x < rect.maxX(); ++x)
            pixels.insert(pixels.end(), {float(x), float(y), 0, 1});
    }
    return Image::fromPixels(std::move(pixels), rect);
}

Px pixel(const std::vector<float>& buffer, const PixelRect& region, std::int64_t x, std::int64_t y)
{
    const std::size_t i = std::size_t(((region.maxY() - 1 - y) * region.width + (x - region.x)) * 4);
    return {buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3]};
}

std::vector<float> noise(std::int64_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> v(std::size_t(count) * 4);
    for (std::size_t i = 0; i < v.size(); i += 4) {
        const float a = unit(random);
        v[i] = unit(random) * a, v[i + 1] = unit(random) * a, v[i + 2] = unit(random) * a, v[i + 3] = a;
    }
    return v;
}

} // namespace

TEST(Image, RenderStoresTheTopRowFirstAndIsTransparentOutsideTheExtent)
{
    const PixelRect rect(2, 3, 3, 2);
    const Image image = coordinateImage(rect);
    EXPECT_EQ(image.extent(), (RectF{2, 3, 3, 2}));
    const PixelRect region(1, 2, 5, 4);
    const auto out = image.render(region);
    ASSERT_EQ(out.size(), 5u * 4 * 4);
    // Buffer row 0 is engine row 5 (outside), row 1 is engine row 4.
    EXPECT_EQ((Px{out[4], out[5], out[6], out[7]}), (Px{0, 0, 0, 0}));
    EXPECT_EQ(pixel(out, region, 2, 4), (Px{2, 4, 0, 1}));
    EXPECT_EQ((Px{out[20 + 4], out[20 + 5], out[20 + 6], out[20 + 7]}), (Px{2, 4, 0, 1}));
    EXPECT_EQ(pixel(out, region, 4, 3), (Px{4, 3, 0, 1}));
    EXPECT_EQ(pixel(out, region, 5, 3), (Px{0, 0, 0, 0}));
    EXPECT_EQ(pixel(out, region, 1, 3), (Px{0, 0, 0, 0}));
    EXPECT_TRUE(image.render(PixelRect(0, 0, 0, 5)).empty());
}

TEST(Image, PixelsThatDoNotMatchTheRectAreRefused)
{
    EXPECT_THROW(Image::fromPixels(std::vector<float>(10), PixelRect(0, 0, 2, 2)), std::invalid_argument);
    EXPECT_TRUE(Image::fromPixels({}, PixelRect(0, 0, 0, 2)).isEmpty());
}

TEST(Image, WholePixelTranslationMovesPixelsExactly)
{
    const Image moved = coordinateImage(PixelRect(0, 0, 4, 4)).transformed(AffineTransform::translation(10, -3),
                                                                           Sampling::bilinear);
    EXPECT_EQ(moved.extent(), (RectF{10, -3, 4, 4}));
    const PixelRect region(10, -3, 4, 4);
    const auto out = moved.render(region);
    EXPECT_EQ(pixel(out, region, 10, -3), (Px{0, 0, 0, 1}));
    EXPECT_EQ(pixel(out, region, 13, 0), (Px{3, 3, 0, 1}));
}

TEST(Image, TransformSamplesTheMappedPixelCentre)
{
    const Image image = coordinateImage(PixelRect(0, 0, 4, 4));
    const PixelRect region(0, 0, 5, 4);
    // Half a pixel right: the centre 1.5 maps to 1.0, halfway between pixels 0 and 1.
    const auto half = AffineTransform::translation(0.5, 0);
    const auto linear = image.transformed(half, Sampling::bilinear).render(region);
    EXPECT_FLOAT_EQ(pixel(linear, region, 1, 2)[0], 0.5f);
    EXPECT_FLOAT_EQ(pixel(linear, region, 1, 2)[3], 1.0f);
    EXPECT_FLOAT_EQ(pixel(linear, region, 0, 2)[3], 0.5f);  // the left edge fades into transparency
    const auto nearest = image.transformed(half, Sampling::nearest).render(region);
    EXPECT_EQ(pixel(nearest, region, 1, 2), (Px{1, 2, 0, 1}));
    // A quarter turn about the origin: (x, y) → (−y, x).
    const Image turned = image.transformed(AffineTransform::rotation(std::numbers::pi / 2), Sampling::nearest);
    const PixelRect turnedRegion(-4, 0, 4, 4);
    const auto out = turned.render(turnedRegion);
    EXPECT_EQ(pixel(out, turnedRegion, -1, 3), (Px{3, 0, 0, 1}));
    EXPECT_EQ(pixel(out, turnedRegion, -4, 0), (Px{0, 3, 0, 1}));
    EXPECT_TRUE(image.transformed(AffineTransform::scale(0, 1)).isEmpty());
    EXPECT_TRUE(image.transformed({NAN, 0, 0, 1, 0, 0}).isEmpty());
}

TEST(Image, ScalingUpBilinearInterpolatesBetweenNeighbours)
{
    const Image image = Image::fromPixels({0, 0, 0, 1, 1, 1, 1, 1}, PixelRect(0, 0, 2, 1)).clampedToExtent();
    const PixelRect region(0, 0, 8, 1);
    const auto out = image.transformed(AffineTransform::scale(4, 4)).render(region);
    // Output centre 3.5 maps to 0.875: u = 0.375 from pixel 0 towards pixel 1.
    EXPECT_FLOAT_EQ(pixel(out, region, 3, 0)[0], 0.375f);
    EXPECT_FLOAT_EQ(pixel(out, region, 0, 0)[0], 0.0f);
    EXPECT_FLOAT_EQ(pixel(out, region, 7, 0)[0], 1.0f);
}

TEST(Image, CropKeepsPixelsWhoseCentresLieInside)
{
    const Image image = coordinateImage(PixelRect(0, 0, 6, 6));
    const Image crop = image.cropped(RectF{1, 2, 3, 10});
    EXPECT_EQ(crop.extent(), (RectF{1, 2, 3, 4}));
    const PixelRect region(0, 0, 6, 6);
    const auto out = crop.render(region);
    EXPECT_EQ(pixel(out, region, 1, 2), (Px{1, 2, 0, 1}));
    EXPECT_EQ(pixel(out, region, 3, 5), (Px{3, 5, 0, 1}));
    EXPECT_EQ(pixel(out, region, 0, 2), (Px{0, 0, 0, 0}));
    EXPECT_EQ(pixel(out, region, 4, 2), (Px{0, 0, 0, 0}));
    EXPECT_EQ(pixel(out, region, 2, 1), (Px{0, 0, 0, 0}));
    EXPECT_TRUE(image.cropped(RectF{10, 10, 2, 2}).isEmpty());
    EXPECT_EQ(Image::solid({1, 0, 0, 1}).cropped(RectF{0, 0, 2, 3}).extent(), (RectF{0, 0, 2, 3}));
}

TEST(Image, ClampedToExtentRepeatsTheEdgePixels)
{
    const Image clamped = coordinateImage(PixelRect(0, 0, 3, 2)).clampedToExtent();
    EXPECT_TRUE(clamped.extent().isInfinite());
    const PixelRect region(-2, -2, 7, 6);
    const auto out = clamped.render(region);
    EXPECT_EQ(pixel(out, region, -2, -2), (Px{0, 0, 0, 1}));
    EXPECT_EQ(pixel(out, region, 4, 3), (Px{2, 1, 0, 1}));
    EXPECT_EQ(pixel(out, region, 1, 3), (Px{1, 1, 0, 1}));
    EXPECT_EQ(pixel(out, region, 4, 0), (Px{2, 0, 0, 1}));
}

TEST(Image, PixelOperationsComposeAsDocumented)
{
    const PixelRect rect(0, 0, 2, 1);
    const Image fg = Image::fromPixels({0.25f, 0, 0, 0.5f, 0, 0, 0, 0}, rect);
    const Image bg = Image::solid({0, 0, 1, 1});
    const PixelRect region(0, 0, 3, 1);

    const auto over = fg.composited(bg).render(region);
    EXPECT_EQ(pixel(over, region, 0, 0), (Px{0.25f, 0, 0.5f, 1}));
    EXPECT_EQ(pixel(over, region, 1, 0), (Px{0, 0, 1, 1}));
    EXPECT_TRUE(fg.composited(bg).extent().isInfinite());

    ColorMatrix swap;
    swap.red = {0, 0, 1, 0};
    swap.blue = {1, 0, 0, 0};
    swap.alpha = {0, 0, 0, 0.5f};
    const auto swapped = fg.applyingColorMatrix(swap).render(region);
    // Straight (0.5, 0, 0, 0.5) → (0, 0, 0.5, 0.25), premultiplied again.
    EXPECT_EQ(pixel(swapped, region, 0, 0), (Px{0, 0, 0.125f, 0.25f}));
    EXPECT_EQ(fg.applyingColorMatrix(swap).extent(), fg.extent());

    const Image mask = Image::solid({0.25f, 0.25f, 0.25f, 1});
    const auto mixed = fg.blendedWithMask(bg, mask).render(region);
    EXPECT_EQ(pixel(mixed, region, 0, 0), (Px{0.0625f, 0, 0.75f, 0.875f}));
    EXPECT_EQ(pixel(mixed, region, 2, 0), (Px{0, 0, 0.75f, 0.75f}));
}

TEST(Image, ProviderIsAskedOnlyForPartsOfItsExtent)
{
    const PixelRect extent(0, 0, 700, 600);
    std::atomic<bool> outside{false};
    const Image image = Image::fromProvider(extent, [&](const PixelRect& region, float* out, std::int64_t stride) {
        if (!extent.contains(region)) outside = true;
        for (std::int64_t row = 0; row < region.height; ++row)
            for (std::int64_t i = 0; i < region.width; ++i) {
                float* p = out + row * stride + i * 4;
                p[0] = float(region.x + i), p[1] = float(region.maxY() - 1 - row), p[2] = 0, p[3] = 1;
            }
    });
    const PixelRect region(-50, -50, 800, 700);
    const auto out = image.render(region);
    EXPECT_FALSE(outside);
    EXPECT_EQ(pixel(out, region, 0, 0), (Px{0, 0, 0, 1}));
    EXPECT_EQ(pixel(out, region, 699, 599), (Px{699, 599, 0, 1}));
    EXPECT_EQ(pixel(out, region, 700, 10), (Px{0, 0, 0, 0}));
    EXPECT_EQ(out, coordinateImage(extent).render(region));
}

TEST(Image, LanczosScaleKeepsFlatAreasFlatAndScalesTheExtent)
{
    const Image flat = Image::solid({0.5f, 0.25f, 0.125f, 1});
    const PixelRect region(0, 0, 40, 30);
    for (double scale : {0.3, 0.5, 1.7}) {
        const auto out = flat.lanczosScaled(scale, 1.25).render(region);
        for (float v : std::vector<float>{out[0], out[1], out[2], out[3], out[out.size() - 1]}) EXPECT_GT(v, 0.1f);
        for (std::size_t i = 0; i < out.size(); i += 4) {
            ASSERT_NEAR(out[i], 0.5f, 1e-5f);
            ASSERT_NEAR(out[i + 3], 1.0f, 1e-5f);
        }
    }
    const Image image = Image::fromPixels(noise(20 * 10, 4), PixelRect(0, 0, 20, 10));
    EXPECT_EQ(image.lanczosScaled(0.5, 2).extent(), (RectF{0, 0, 20, 5}));
    EXPECT_TRUE(image.lanczosScaled(0).isEmpty());
    EXPECT_TRUE(image.lanczosScaled(NAN).isEmpty());
}

TEST(Image, ParallelRenderEqualsSerialBitForBit)
{
    const PixelRect rect(-37, 11, 701, 563);
    const Image base = Image::fromPixels(noise(rect.width * rect.height, 5), rect);
    const Image recipe = base.transformed(AffineTransform::rotation(0.3).concatenating(AffineTransform::translation(5.5, -2.25)))
                             .composited(base.gaussianBlurred(4.2))
                             .lanczosScaled(0.77, 1.1)
                             .applyingColorMatrix({})
                             .blendedWithMask(Image::solid({0, 0, 1, 1}), base.clampedToExtent().cropped(RectF{0, 0, 900, 900}));
    const PixelRect region(-100, -40, 820, 660);
    const auto parallel = recipe.render(region, Threading::parallel);
    const auto serial = recipe.render(region, Threading::single);
    EXPECT_EQ(parallel, serial);
    // A sub-region renders the same pixels as the whole.
    const PixelRect part(313, 207, 397, 333);
    const auto sub = recipe.render(part, Threading::parallel);
    for (std::int64_t y = part.y; y < part.maxY(); y += 37)
        for (std::int64_t x = part.x; x < part.maxX(); x += 41)
            ASSERT_EQ(pixel(sub, part, x, y), pixel(serial, region, x, y));
}

TEST(CoreImageEngine, BufferImagesSitAtTheirFlippedPlaceAndRoundTrip)
{
    const PixelRect rect(10, 20, 30, 40);
    RGBABuffer buffer{rect, {}};
    const auto values = noise(rect.width * rect.height, 6);
    for (std::size_t i = 0; i < values.size(); i += 4)
        buffer.pixels.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
    const Image image = CoreImageEngine::image(buffer, 100);
    EXPECT_EQ(image.extent(), (RectF{10, 40, 30, 40}));
    const RGBABuffer back = CoreImageEngine::render(image, rect, 100);
    EXPECT_EQ(back.rect, rect);
    EXPECT_EQ(back.pixels, buffer.pixels);
    EXPECT_TRUE(CoreImageEngine::image(RGBABuffer{PixelRect(0, 0, 5, 0), {}}, 100).isEmpty());
}

TEST(CoreImageEngine, RenderConcurrentlyReturnsOneBufferPerRectInOrder)
{
    EXPECT_TRUE(CoreImageEngine::renderConcurrently(Image::solid({1, 1, 1, 1}), {}, 100).empty());
    const PixelRect rect(0, 0, 64, 64);
    RGBABuffer buffer{rect, {}};
    for (std::int64_t y = 0; y < 64; ++y)
        for (std::int64_t x = 0; x < 64; ++x) buffer.pixels.push_back({float(x), float(y), 0, 1});
    const Image image = CoreImageEngine::image(buffer, 64);
    const std::vector<PixelRect> rects{PixelRect(0, 0, 8, 8), PixelRect(5, 40, 3, 2), PixelRect(60, 60, 10, 10),
                                       PixelRect(1, 1, 0, 4), PixelRect(32, 16, 7, 9)};
    const auto result = CoreImageEngine::renderConcurrently(image, rects, 64);
    ASSERT_EQ(result.size(), rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_EQ(result[i].rect, rects[i]);
        EXPECT_EQ(result[i].pixels.size(), std::size_t(std::max<std::int64_t>(0, rects[i].width * rects[i].height)));
    }
    // Document pixel (x, y) keeps its value: (5, 40) is the first pixel of rect 1.
    EXPECT_EQ(result[1].pixels[0], (Float4{5, 40, 0, 1}));
    EXPECT_EQ(result[2].pixels[0], (Float4{60, 60, 0, 1}));
    EXPECT_EQ(result[2].pixels[4], (Float4{0, 0, 0, 0}));  // beyond the image
}

TEST(Image, MultiplyAndAdditionCompositingWorkOnPremultipliedChannelsAlphaIncluded)
{
    const PixelRect fgRect(0, 0, 2, 1), bgRect(1, 0, 2, 1);
    const Image fg = Image::fromPixels({0.5f, 0.25f, 0, 0.5f, 1, 0.5f, 0.25f, 1}, fgRect);
    const Image bg = Image::fromPixels({0.5f, 0.5f, 0.5f, 1, 0.75f, 0, 1, 1}, bgRect);
    const PixelRect region(0, 0, 4, 1);

    const Image product = fg.multiplyCompositing(bg);
    const auto multiplied = product.render(region);
    // Where only one image has pixels the other reads as transparent, so the product is 0.
    EXPECT_EQ(pixel(multiplied, region, 0, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(pixel(multiplied, region, 1, 0), (Px{0.5f, 0.25f, 0.125f, 1}));
    EXPECT_EQ(pixel(multiplied, region, 2, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(product.extent(), (RectF{0, 0, 3, 1}));
    EXPECT_TRUE(fg.multiplyCompositing(Image::empty()).isEmpty());

    const Image sum = fg.additionCompositing(bg);
    const auto added = sum.render(region);
    EXPECT_EQ(pixel(added, region, 0, 0), (Px{0.5f, 0.25f, 0, 0.5f}));
    // Not clamped: the alpha of two opaque pixels adds up to 2.
    EXPECT_EQ(pixel(added, region, 1, 0), (Px{1.5f, 1, 0.75f, 2}));
    EXPECT_EQ(pixel(added, region, 2, 0), (Px{0.75f, 0, 1, 1}));
    EXPECT_EQ(pixel(added, region, 3, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(sum.extent(), (RectF{0, 0, 3, 1}));
    EXPECT_EQ(fg.additionCompositing(Image::empty()).render(region), fg.render(region));
}

TEST(Image, ColorInversionTurnsStraightColourAroundAndKeepsAlpha)
{
    const PixelRect rect(0, 0, 3, 1);
    // Opaque (0.25, 1, 0), half-transparent straight (0.5, 0, 1), fully transparent.
    const Image image = Image::fromPixels({0.25f, 1, 0, 1, 0.25f, 0, 0.5f, 0.5f, 0, 0, 0, 0}, rect);
    const Image inverted = image.colorInverted();
    const auto out = inverted.render(PixelRect(0, 0, 4, 1));
    EXPECT_EQ(pixel(out, PixelRect(0, 0, 4, 1), 0, 0), (Px{0.75f, 0, 1, 1}));
    EXPECT_EQ(pixel(out, PixelRect(0, 0, 4, 1), 1, 0), (Px{0.25f, 0.5f, 0, 0.5f}));
    EXPECT_EQ(pixel(out, PixelRect(0, 0, 4, 1), 2, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(pixel(out, PixelRect(0, 0, 4, 1), 3, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(inverted.extent(), image.extent());
    // A mask image (m, m, m, 1) becomes (1 − m, 1 − m, 1 − m, 1).
    const auto mask = Image::solid({0.25f, 0.25f, 0.25f, 1}).colorInverted().render(PixelRect(0, 0, 1, 1));
    EXPECT_EQ(pixel(mask, PixelRect(0, 0, 1, 1), 0, 0), (Px{0.75f, 0.75f, 0.75f, 1}));
}

TEST(Image, APixelKernelReadsEachInputAtTheOutputsOwnPixels)
{
    // The sum of two coordinate images, one shifted by a whole pixel, over
    // an extent that covers only part of them.
    const PixelRect rect(0, 0, 40, 30);
    const Image a = coordinateImage(rect);
    const Image b = coordinateImage(rect).transformed(AffineTransform::translation(1, 0));
    const Image sum = Image::processing(RectF{5, 5, 20, 10}, {a, b}, [](const float* const* in, float* out, std::int64_t n) {
        for (std::int64_t i = 0; i < n * 4; ++i) out[i] = in[0][i] + in[1][i];
    });
    const PixelRect region(0, 0, 30, 20);
    const auto whole = sum.render(region);
    for (const auto& [x, y] : {std::pair{5, 5}, {24, 14}, {13, 9}}) {
        const Px p = pixel(whole, region, x, y);
        EXPECT_EQ(p, (Px{float(x + x - 1), float(2 * y), 0, 2})) << x << "," << y;
    }
    EXPECT_EQ(pixel(whole, region, 4, 5), (Px{0, 0, 0, 0}));
    EXPECT_EQ(pixel(whole, region, 25, 5), (Px{0, 0, 0, 0}));
    // Rendered in pieces, every pixel is the same.
    const PixelRect piece(7, 6, 9, 3);
    const auto part = sum.render(piece, Threading::single);
    for (std::int64_t y = piece.y; y < piece.maxY(); ++y)
        for (std::int64_t x = piece.x; x < piece.maxX(); ++x) EXPECT_EQ(pixel(part, piece, x, y), pixel(whole, region, x, y));

    auto copy = [](const float* const* in, float* out, std::int64_t n) { std::copy(in[0], in[0] + n * 4, out); };
    EXPECT_THROW(Image::processing(RectF{0, 0, 4, 4}, {}, copy), std::invalid_argument);
    EXPECT_THROW(Image::processing(RectF{0, 0, 4, 4}, {a}, nullptr), std::invalid_argument);
    EXPECT_THROW(Image::processing(RectF::infinite(), {a}, copy), std::invalid_argument);
    EXPECT_THROW(Image::processing(RectF{0, 0, 0, 4}, {a}, copy), std::invalid_argument);
}

TEST(Image, GammaRaisesTheStraightColourAndKeepsAlpha)
{
    const Image half = Image::fromPixels({0.25f, 0.1f, -0.25f, 0.5f}, PixelRect(0, 0, 1, 1));
    const auto v = half.gammaAdjusted(3).render(PixelRect(0, 0, 1, 1));
    EXPECT_NEAR(v[0], 0.125f * 0.5f, 1e-6f);
    EXPECT_NEAR(v[1], 0.008f * 0.5f, 1e-6f);
    EXPECT_NEAR(v[2], -0.125f * 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(v[3], 0.5f);
    EXPECT_TRUE(Image().gammaAdjusted(2).isEmpty());
}
