#include "Core/Imaging/ColorTables.h"
#include "Core/Imaging/Image.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>

namespace tavrin::core {
namespace {

std::shared_ptr<const std::vector<float>> randomTable(std::size_t floats, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    auto table = std::make_shared<std::vector<float>>(floats);
    for (float& v : *table) v = unit(random);
    return table;
}

TEST(ColorTables, EngineOperationsReadTablesAsTheSharedSamplingDoesTimesAlpha)
{
    const std::int64_t n = 9;
    const auto cube = randomTable(std::size_t(n * n * n * 4), 1);
    const auto curves = randomTable(17 * 3, 2);
    const PixelRect rect(0, 0, 16, 8);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> pixels;
    for (std::int64_t i = 0; i < rect.width * rect.height; ++i) {
        const float a = i == 0 ? 0.0f : unit(random);
        for (int c = 0; c < 3; ++c) pixels.push_back(unit(random) * a * (i == 1 ? 3.0f : 1.0f));
        pixels.push_back(a);
    }
    const Image image = Image::fromPixels(pixels, rect);
    const auto cubed = image.applyingColorCube(cube, n).render(rect);
    const auto curved = image.applyingColorCurves(curves).render(rect);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const auto c = ColorTables::sampleCube(cube->data(), n, &pixels[i]);
        const auto k = ColorTables::sampleCurves(curves->data(), 17, 3, &pixels[i]);
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(cubed[i + j], c[j] * pixels[i + 3]) << i;
            EXPECT_EQ(curved[i + j], k[j] * pixels[i + 3]) << i;
        }
        EXPECT_EQ(cubed[i + 3], pixels[i + 3]);
        EXPECT_EQ(curved[i + 3], pixels[i + 3]);
    }
    // Exactly on a lattice point the entry itself is read.
    const float corner[4] = {0.5f, 0, 0.5f, 0.5f};  // straight (1, 0, 1)
    const auto atCorner = ColorTables::sampleCube(cube->data(), n, corner);
    const std::size_t entry = std::size_t((8 * n * n + 8) * 4);
    EXPECT_EQ(atCorner, (std::array<float, 3>{(*cube)[entry], (*cube)[entry + 1], (*cube)[entry + 2]}));
}

// Pixel operations read an image's stored pixels where they lie instead of a
// copy; every way of reaching them must give the bits of the copy.
TEST(ColorTables, OperationsOnStoredPixelsGiveTheBitsOfACopy)
{
    const std::int64_t n = 17;
    const auto cube = randomTable(std::size_t(n * n * n * 4), 4);
    const auto curves = randomTable(4096 * 3, 5);
    const PixelRect stored(-5, 3, 37, 21);  // a width that leaves a tail after eight-pixel steps
    std::mt19937 random(6);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> pixels;
    for (std::int64_t i = 0; i < stored.width * stored.height; ++i) {
        const float a = i % 11 == 0 ? 0.0f : unit(random);
        for (int c = 0; c < 3; ++c) pixels.push_back(unit(random) * a * (i % 7 == 0 ? 1.5f : 1.0f));
        pixels.push_back(i % 13 == 0 ? 1.25f : a);
    }
    const Image image = Image::fromPixels(pixels, stored);
    // The same pixels from a provider, which keeps nothing: read through a copy.
    const Image copied = Image::fromProvider(stored, [image](const PixelRect& region, float* out, std::int64_t stride) {
        image.render(region, out, stride, Threading::single);
    });
    const std::function<Image(const Image&)> operations[] = {
        [&](const Image& i) { return i.applyingColorCube(cube, n); },
        [&](const Image& i) { return i.applyingColorCurves(curves); },
        [](const Image& i) { return i.clampingColor({0.1f, 0, 0, 0.2f}, {0.9f, 1, 0.5f, 1}); },
        [](const Image& i) { return i.gammaAdjusted(0.45); },
        [](const Image& i) { return i.unpremultiplyingAlpha(); },
    };
    const RectF inside{-3.5, 4, 30, 15};
    const struct {
        const char* name;
        std::function<Image(const Image&)> shape;
        PixelRect region;
    } cases[] = {
        {"the whole image", [](const Image& i) { return i; }, stored},
        {"a part inside", [](const Image& i) { return i; }, PixelRect(-2, 5, 20, 9)},
        {"a region reaching outside", [](const Image& i) { return i; }, PixelRect(-9, 0, 50, 30)},
        {"moved by whole pixels", [](const Image& i) { return i.transformed(AffineTransform::translation(7, -2)); },
         PixelRect(2, 1, 37, 21)},
        {"cropped, inside the crop", [inside](const Image& i) { return i.cropped(inside); }, PixelRect(-3, 5, 25, 12)},
        {"cropped, across the crop", [inside](const Image& i) { return i.cropped(inside); }, stored},
    };
    for (const auto& c : cases)
        for (std::size_t k = 0; k < std::size(operations); ++k) {
            const auto direct = operations[k](c.shape(image)).render(c.region, Threading::single);
            const auto viaCopy = operations[k](c.shape(copied)).render(c.region, Threading::single);
            ASSERT_EQ(direct.size(), viaCopy.size());
            for (std::size_t i = 0; i < direct.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(direct[i]), std::bit_cast<std::uint32_t>(viaCopy[i]))
                    << c.name << ", operation " << k << ", float " << i;
        }
}

TEST(ColorTables, MismatchedTablesAreRefused)
{
    const Image image = Image::solid({0.5f, 0.5f, 0.5f, 1});
    EXPECT_THROW(image.applyingColorCube(randomTable(4 * 4 * 4 * 4, 1), 1), std::invalid_argument);
    EXPECT_THROW(image.applyingColorCube(randomTable(66 * 66 * 66 * 4, 1), 66), std::invalid_argument);
    EXPECT_THROW(image.applyingColorCube(randomTable(10, 1), 2), std::invalid_argument);
    EXPECT_THROW(image.applyingColorCube(nullptr, 2), std::invalid_argument);
    EXPECT_THROW(image.applyingColorCurves(randomTable(3, 1)), std::invalid_argument);
    EXPECT_THROW(image.applyingColorCurves(randomTable(13, 1)), std::invalid_argument);
}

TEST(ColorTables, AdditionUnpremultiplyingAndAlphaOne)
{
    const PixelRect rect(0, 0, 2, 1);
    const Image a = Image::fromPixels({0.1f, 0.2f, 0.3f, 0.5f, 0, 0, 0, 0}, rect);
    const Image b = Image::fromPixels({0.2f, 0.2f, 0.2f, 0.25f}, PixelRect(1, 0, 1, 1));
    EXPECT_EQ(a.additionCompositing(b).render(rect), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.5f, 0.2f, 0.2f, 0.2f, 0.25f}));
    const auto straight = a.unpremultiplyingAlpha().render(rect);
    EXPECT_FLOAT_EQ(straight[0], 0.2f);
    EXPECT_FLOAT_EQ(straight[2], 0.6f);
    EXPECT_EQ(straight[3], 0.5f);
    EXPECT_EQ(straight[7], 0);
    // A transparent pixel carrying colour (as half-float tiles may) loses it.
    const PixelRect three(0, 0, 3, 1);
    const float nan = std::nanf("");
    const auto cleared =
        Image::fromPixels({0.4f, 0.2f, 0.1f, 0, 0.3f, 0.3f, 0.3f, -0.5f, 0.1f, 0.1f, 0.1f, nan}, three)
            .unpremultiplyingAlpha()
            .render(three);
    for (std::size_t i : {0u, 1u, 2u, 4u, 5u, 6u, 8u, 9u, 10u}) EXPECT_EQ(cleared[i], 0) << i;
    const Image opaque = a.settingAlphaOne(RectF{0, 0, 1, 1});
    EXPECT_EQ(opaque.extent(), (RectF{0, 0, 1, 1}));
    EXPECT_EQ(opaque.render(rect), (std::vector<float>{0.1f, 0.2f, 0.3f, 1, 0, 0, 0, 0}));
    // Beyond the image's pixels, within the rectangle: opaque black.
    EXPECT_EQ(Image().settingAlphaOne(RectF{0, 0, 1, 1}).render(PixelRect(0, 0, 1, 1)),
              (std::vector<float>{0, 0, 0, 1}));
}

} // namespace
} // namespace tavrin::core
