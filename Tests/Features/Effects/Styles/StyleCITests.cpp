#include "Features/Effects/Styles/StyleCI.h"

#include "Features/Effects/Filters/Morphology.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tavrin::effects {
namespace {

using core::Image;
using core::PixelRect;

/// A w × h coverage image (engine space from the origin) with `coverage(x, y)`
/// in all four channels; y counts up from the bottom row.
Image styleCICoverage(std::int64_t w, std::int64_t h, const std::function<float(std::int64_t, std::int64_t)>& coverage)
{
    std::vector<float> pixels(std::size_t(w * h * 4));
    for (std::int64_t row = 0; row < h; ++row)
        for (std::int64_t x = 0; x < w; ++x) {
            const float a = coverage(x, h - 1 - row);
            for (int c = 0; c < 4; ++c) pixels[std::size_t((row * w + x) * 4 + c)] = a;
        }
    return Image::fromPixels(std::move(pixels), PixelRect(0, 0, w, h));
}

std::array<float, 4> styleCIPixel(const Image& image, std::int64_t x, std::int64_t y)
{
    const std::vector<float> v = image.render(PixelRect(x, y, 1, 1));
    return {v[0], v[1], v[2], v[3]};
}

TEST(StyleCI, TintCountsTheOpacityOnceAndIgnoresTheColoursAlpha)
{
    const Image half = styleCICoverage(2, 2, [](auto, auto) { return 0.5f; });
    const auto p = styleCIPixel(StyleCI::tinted(half, {1.5f, 0.5f, -1, 0}, 0.5f), 0, 0);
    EXPECT_NEAR(p[0], 0.25f, 1e-6) << "red clamped to 1, at 0.5 × 0.5";
    EXPECT_NEAR(p[1], 0.125f, 1e-6);
    EXPECT_NEAR(p[2], 0.0f, 1e-6);
    EXPECT_NEAR(p[3], 0.25f, 1e-6);
    EXPECT_EQ(styleCIPixel(StyleCI::tinted(half, {1, 1, 1, 1}, 0), 1, 1), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(StyleCI, RingCutsTheSecondCoverageOut)
{
    const Image first = styleCICoverage(3, 1, [](auto, auto) { return 1.0f; });
    const Image second = styleCICoverage(3, 1, [](std::int64_t x, auto) { return x * 0.5f; });
    const Image ring = StyleCI::ring(first, second);
    EXPECT_FLOAT_EQ(styleCIPixel(ring, 0, 0)[3], 1.0f);
    EXPECT_FLOAT_EQ(styleCIPixel(ring, 1, 0)[3], 0.5f);
    EXPECT_FLOAT_EQ(styleCIPixel(ring, 2, 0)[0], 0.0f);
    EXPECT_EQ(ring.extent(), first.extent());
}

TEST(StyleCI, GrowingAndShrinkingUseTheRoundNeighbourhoodWithinTheExtent)
{
    // One opaque pixel in the middle of a 7 × 7 image.
    const Image dot = styleCICoverage(7, 7, [](std::int64_t x, std::int64_t y) { return x == 3 && y == 3 ? 1.0f : 0.0f; });
    struct Case {
        double radius;
        int covered;
    } cases[] = {{0.4, 1}, {0.5, 5}, {1, 9}, {2, 21}, {NAN, 1}};
    for (const Case& c : cases) {
        const std::vector<float> v = StyleCI::expanded(dot, c.radius).render(PixelRect(0, 0, 7, 7));
        int covered = 0;
        for (std::size_t i = 3; i < v.size(); i += 4) covered += v[i] > 0.5f ? 1 : 0;
        EXPECT_EQ(covered, c.covered) << "radius " << c.radius;
    }
    // A full image keeps its edges when shrunk: the edges repeat outward.
    const Image full = styleCICoverage(4, 4, [](auto, auto) { return 1.0f; });
    EXPECT_FLOAT_EQ(styleCIPixel(StyleCI::contracted(full, 2), 0, 0)[3], 1.0f);
    const Image grown = StyleCI::expanded(dot, 3);
    EXPECT_EQ(grown.extent(), dot.extent()) << "cropped to the extent it started from";
}

TEST(StyleCI, GrowingAndShrinkingEqualTheMorphologyFiltersOnCoverage)
{
    const Image coverage = styleCICoverage(23, 19, [](std::int64_t x, std::int64_t y) {
        return float((x * 13 + y * 7 + (x * y) % 5) % 17) / 16.0f;
    });
    const PixelRect area(0, 0, 23, 19);
    for (const double radius : {0.5, 1.0, 1.7, 3.0, 4.5, 7.2}) {
        for (const bool grow : {true, false}) {
            const Image ours = grow ? StyleCI::expanded(coverage, radius) : StyleCI::contracted(coverage, radius);
            const Image filter = Morphology::round(coverage.clampedToExtent(), radius, grow, coverage.extent());
            EXPECT_EQ(ours.render(area), filter.render(area)) << "radius " << radius << (grow ? " grown" : " shrunk");
        }
    }
}

TEST(StyleCI, ComposedBlendsThroughTheCompositorsMathAtTheTopAlpha)
{
    const Image grey = Image::fromPixels({0.5f, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f, 1}, PixelRect(0, 0, 2, 1));
    // Red, opaque at x 0, at alpha 0.5 at x 1, premultiplied.
    const Image red = Image::fromPixels({1, 0, 0, 1, 0.5f, 0, 0, 0.5f}, PixelRect(0, 0, 2, 1));
    const Image multiplied = StyleCI::composed(red, grey, core::LayerBlendMode::multiply);
    const auto opaque = styleCIPixel(multiplied, 0, 0);
    EXPECT_NEAR(opaque[0], 0.5f, 1e-6);
    EXPECT_NEAR(opaque[1], 0.0f, 1e-6);
    EXPECT_NEAR(opaque[3], 1.0f, 1e-6);
    // At alpha 0.5 the blend over the opaque grey is (0.5·0.5 + 0.5·0.5, 0.25, 0.25)
    // = (0.5, 0.25, 0.25) opaque, carried at 0.5.
    const auto half = styleCIPixel(multiplied, 1, 0);
    EXPECT_NEAR(half[0], 0.25f, 1e-6);
    EXPECT_NEAR(half[1], 0.125f, 1e-6);
    EXPECT_NEAR(half[3], 0.5f, 1e-6);

    for (const core::LayerBlendMode mode : {core::LayerBlendMode::normal, core::LayerBlendMode::linearBurn,
                                            core::LayerBlendMode::exclusion, core::LayerBlendMode::dissolve}) {
        EXPECT_EQ(StyleCI::composed(red, grey, mode).render(PixelRect(0, 0, 2, 1)), red.render(PixelRect(0, 0, 2, 1)))
            << "a mode without a blend leaves the top image as it is";
    }
    const Image clear = Image::fromPixels({0, 0, 0, 0}, PixelRect(0, 0, 1, 1));
    EXPECT_EQ(styleCIPixel(StyleCI::composed(clear, grey, core::LayerBlendMode::screen), 0, 0),
              (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(StyleCI, SupportedModesAreNormalAndTheFourteenBlends)
{
    using M = core::LayerBlendMode;
    const std::vector<M> expected{M::normal,    M::darken,     M::multiply,  M::colorBurn, M::lighten,
                                  M::screen,    M::colorDodge, M::overlay,   M::softLight, M::hardLight,
                                  M::difference, M::hue,       M::saturation, M::color,    M::luminosity};
    EXPECT_EQ(StyleCI::supportedBlendModes(), expected);
    EXPECT_EQ(StyleCI::blendFilter(M::softLight), "CISoftLightBlendMode");
    EXPECT_FALSE(StyleCI::blendFilter(M::normal));
}

TEST(StyleCI, FractionalTranslationGivesTheEnginesBilinearPixels)
{
    const Image source = styleCICoverage(9, 7, [](std::int64_t x, std::int64_t y) {
        return float((x * 7 + y * 3) % 11) / 10.0f;
    });
    const double offsets[][2] = {{0.25, 0}, {0, -0.75}, {3.5, -2.25}, {-4.3, 2.6}, {2, -3}, {-0.001, 0.999}};
    const PixelRect area(-8, -8, 26, 24);
    for (const auto& o : offsets) {
        const std::vector<float> fast = StyleCI::translated(source, o[0], o[1]).render(area);
        const std::vector<float> engine =
            source.transformed(core::AffineTransform::translation(o[0], o[1])).render(area);
        ASSERT_EQ(fast.size(), engine.size());
        float worst = 0;
        for (std::size_t i = 0; i < fast.size(); ++i) worst = std::max(worst, std::abs(fast[i] - engine[i]));
        EXPECT_LT(worst, 1e-5f) << "offset " << o[0] << ", " << o[1];
        // Tiles of the moved image equal the whole.
        const std::vector<float> corner = StyleCI::translated(source, o[0], o[1]).render(PixelRect(-8, -8, 13, 12));
        for (std::int64_t r = 0; r < 12; ++r)
            for (std::int64_t v = 0; v < 13 * 4; ++v)
                ASSERT_EQ(corner[std::size_t(r * 13 * 4 + v)], fast[std::size_t((12 + r) * 26 * 4 + v)]);
    }
    EXPECT_TRUE(StyleCI::translated(source, NAN, 1).isEmpty());
}

} // namespace
} // namespace tavrin::effects
