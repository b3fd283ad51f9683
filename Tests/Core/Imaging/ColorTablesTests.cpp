#include "Core/Imaging/ColorTables.h"
#include "Core/Imaging/Image.h"

#include <gtest/gtest.h>

#include <cmath>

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
