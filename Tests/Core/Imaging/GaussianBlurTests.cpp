#include "Core/Imaging/GaussianBlur.h"
#include "Core/Imaging/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace tavrin::core;

namespace {

std::vector<float> randomPixels(std::int64_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> v(std::size_t(count) * 4);
    for (float& f : v) f = unit(random);
    return v;
}

// A plain two-dimensional convolution in double precision with an
// independently computed Gaussian; rows in order of growing rect y.
std::vector<double> referenceBlur(const std::vector<float>& in, const PixelRect& inRect, const PixelRect& outRect,
                                  double sigma)
{
    const int r = int(std::ceil(3 * sigma));
    std::vector<double> w(std::size_t(2 * r + 1));
    double sum = 0;
    for (int j = -r; j <= r; ++j) sum += w[std::size_t(j + r)] = std::exp(-j * j / (2 * sigma * sigma));
    for (double& v : w) v /= sum;
    auto at = [&](std::int64_t x, std::int64_t y, int c) -> double {
        if (!inRect.contains(x, y)) return 0;
        return in[std::size_t(((y - inRect.y) * inRect.width + (x - inRect.x)) * 4 + c)];
    };
    std::vector<double> out(std::size_t(outRect.width * outRect.height * 4));
    for (std::int64_t y = outRect.y; y < outRect.maxY(); ++y)
        for (std::int64_t x = outRect.x; x < outRect.maxX(); ++x)
            for (int c = 0; c < 4; ++c) {
                double acc = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx)
                        acc += w[std::size_t(dy + r)] * w[std::size_t(dx + r)] * at(x + dx, y + dy, c);
                out[std::size_t(((y - outRect.y) * outRect.width + (x - outRect.x)) * 4 + c)] = acc;
            }
    return out;
}

} // namespace

TEST(GaussianBlur, RadiusIsThreeSigmaRoundedUpAndKernelSumsToOne)
{
    EXPECT_EQ(GaussianBlur::radius(0), 0);
    EXPECT_EQ(GaussianBlur::radius(-1), 0);
    EXPECT_EQ(GaussianBlur::radius(NAN), 0);
    EXPECT_EQ(GaussianBlur::radius(0.1), 1);
    EXPECT_EQ(GaussianBlur::radius(10), 30);
    EXPECT_EQ(GaussianBlur::radius(1e9), GaussianBlur::radius(GaussianBlur::maxSigma));
    const auto k = GaussianBlur::kernel(2.5);
    ASSERT_EQ(k.size(), 9u);
    double sum = k[0];
    for (std::size_t j = 1; j < k.size(); ++j) sum += 2 * k[j];
    EXPECT_NEAR(sum, 1, 1e-6);
}

TEST(GaussianBlur, MatchesAPlainConvolutionInsideAndBeyondTheInput)
{
    struct Case {
        double sigma;
        PixelRect input, output;
    };
    const Case cases[] = {
        {1.5, PixelRect(0, 0, 37, 23), PixelRect(-5, -5, 47, 33)},  // the whole grown extent
        {3, PixelRect(10, -4, 41, 19), PixelRect(30, 0, 40, 30)},   // a corner, partly outside
        {0.4, PixelRect(0, 0, 9, 9), PixelRect(0, 0, 9, 9)},
        {2, PixelRect(0, 0, 300, 5), PixelRect(-6, -6, 312, 17)},   // wider than one tile
    };
    for (const auto& c : cases) {
        const auto in = randomPixels(c.input.width * c.input.height, 3);
        std::vector<float> out(std::size_t(c.output.width * c.output.height * 4), -1.0f);
        GaussianBlur::blur(in.data(), c.input, out.data(), c.output, c.sigma);
        const auto expected = referenceBlur(in, c.input, c.output, c.sigma);
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 2e-5) << "sigma " << c.sigma << " at " << i;
    }
}

TEST(GaussianBlur, ZeroSigmaCopiesAndFarOutputIsTransparent)
{
    const PixelRect rect(0, 0, 5, 4);
    const auto in = randomPixels(20, 1);
    std::vector<float> out(in.size(), -1.0f);
    GaussianBlur::blur(in.data(), rect, out.data(), rect, 0);
    EXPECT_EQ(out, in);
    GaussianBlur::blur(in.data(), rect, out.data(), PixelRect(100, 100, 5, 4), 2);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST(GaussianBlur, SingleThreadedEqualsParallelBitForBit)
{
    const PixelRect in(0, 0, 613, 301), out(-20, -20, 653, 341);
    const auto pixels = randomPixels(in.width * in.height, 9);
    std::vector<float> a(std::size_t(out.width * out.height * 4)), b(a.size());
    GaussianBlur::blur(pixels.data(), in, a.data(), out, 6.3, Threading::parallel);
    GaussianBlur::blur(pixels.data(), in, b.data(), out, 6.3, Threading::single);
    EXPECT_EQ(a, b);
}

// Fewer channels per pixel: each kept channel takes the bits it has in the
// four-channel blur, inside the input, across its edges (the padded rows),
// beyond it, with zero σ (the copy) and with an output stride of its own.
TEST(GaussianBlur, FewerChannelsGiveTheBitsOfTheFourChannelBlur)
{
    struct Case {
        PixelRect in, out;
        double sigma;
    };
    const Case cases[] = {
        {PixelRect(0, 0, 613, 301), PixelRect(-20, -20, 653, 341), 6.3},
        {PixelRect(0, 0, 300, 280), PixelRect(40, 30, 200, 190), 10},
        {PixelRect(5, 7, 37, 29), PixelRect(0, 0, 50, 45), 1.2},
        {PixelRect(0, 0, 40, 30), PixelRect(-3, 2, 44, 20), 0},
    };
    for (const Case& c : cases) {
        const auto pixels = randomPixels(c.in.width * c.in.height, 17);
        std::vector<float> four(std::size_t(c.out.width * c.out.height * 4));
        GaussianBlur::blur(pixels.data(), c.in, four.data(), c.out, c.sigma);
        for (const int channels : {1, 2, 3}) {
            std::vector<float> fewer(std::size_t(c.in.width * c.in.height * channels));
            for (std::size_t i = 0; i < std::size_t(c.in.width * c.in.height); ++i)
                for (int k = 0; k < channels; ++k) fewer[i * std::size_t(channels) + std::size_t(k)] = pixels[i * 4 + std::size_t(k)];
            const std::int64_t stride = c.out.width * channels + 5;
            std::vector<float> out(std::size_t(c.out.height * stride), -1.0f);
            GaussianBlur::blur(fewer.data(), c.in, out.data(), c.out, c.sigma, Threading::parallel, stride, channels);
            for (std::int64_t y = 0; y < c.out.height; ++y)
                for (std::int64_t x = 0; x < c.out.width; ++x)
                    for (int k = 0; k < channels; ++k)
                        ASSERT_EQ(out[std::size_t(y * stride + x * channels + k)],
                                  four[std::size_t((y * c.out.width + x) * 4 + k)])
                            << channels << " channels, σ " << c.sigma << ", pixel " << x << ", " << y;
        }
    }
}

TEST(GaussianBlur, ImageExtentGrowsByTheRadiusAndZeroSigmaIsIdentity)
{
    const Image image = Image::fromPixels(randomPixels(30 * 40, 2), PixelRect(10, 20, 30, 40));
    EXPECT_EQ(image.gaussianBlurred(2).extent(), (RectF{4, 14, 42, 52}));
    EXPECT_EQ(image.gaussianBlurred(0).extent(), image.extent());
    EXPECT_EQ(image.gaussianBlurred(0).render(PixelRect(10, 20, 30, 40)), image.render(PixelRect(10, 20, 30, 40)));
    EXPECT_TRUE(Image::solid({1, 1, 1, 1}).gaussianBlurred(5).extent().isInfinite());
}

TEST(GaussianBlur, ImageBlurKeepsRowsInEngineOrder)
{
    // A single bright pixel near the top of a tall image: its blur must stay
    // near the top of the rendered buffer, symmetric around it.
    const PixelRect rect(0, 0, 9, 20);
    std::vector<float> pixels(9 * 20 * 4, 0.0f);
    // Engine pixel (4, 17): buffer row 20 − 1 − 17 = 2.
    for (int c = 0; c < 4; ++c) pixels[(2 * 9 + 4) * 4 + c] = 1;
    const auto out = Image::fromPixels(pixels, rect).gaussianBlurred(1).render(rect);
    auto value = [&](int x, int row) { return out[std::size_t((row * 9 + x) * 4 + 3)]; };
    EXPECT_GT(value(4, 2), value(4, 1));
    EXPECT_FLOAT_EQ(value(4, 1), value(4, 3));
    EXPECT_FLOAT_EQ(value(3, 2), value(5, 2));
    EXPECT_EQ(value(4, 10), 0.0f);
}
