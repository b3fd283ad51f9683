// The colour mask engine: how pixels score against sampled and subtracted
// colours, clusters around points, the bands an image is read in,
// connectivity, reference colours and the conversion into a selection grid.
#include "Features/Selection/Model/ColorMaskEngine.h"

#include "Core/Imaging/Image.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include <cmath>

namespace tavrin::selection {
namespace {

using ColorMaskEngine::Band;

constexpr float maskE = ColorMaskEngine::identicalDistance;

float maskT(std::int64_t tolerance) { return (float(tolerance) + 0.5f) / 255.0f; }

ColorMaskSpec oneColorSpec(MaskColor color, std::int64_t tolerance)
{
    ColorMaskSpec spec;
    spec.colors = {color};
    spec.tolerance = tolerance;
    return spec;
}

TEST(ColorMaskEngine, PixelScoresFollowTheDistanceToTheNearestColour)
{
    const MaskColor grey{0.5f, 0.5f, 0.5f, 1};
    struct Case {
        const char* what;
        MaskColor pixel;
        std::int64_t tolerance;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"identical, tolerance 0", grey, 0, 255},
        {"1/255 off, tolerance 0", {0.5f + 1 / 255.0f, 0.5f, 0.5f, 1}, 0, 0},
        {"alpha counts like a colour", {0.5f, 0.5f, 0.5f, 1 - 1 / 255.0f}, 0, 0},
        {"exactly at the threshold", {0, 0, 0, maskT(40)}, 40, 0},
        {"half way", {0, 0, 0, (maskT(40) + maskE) / 2}, 40, 128},
        {"within the identical distance", {0, 0, 0, maskE}, 40, 255},
    };
    for (const Case& c : cases) {
        const MaskColor reference = c.pixel[0] == 0 ? MaskColor{0, 0, 0, 0} : grey;
        const ColorMatcher matcher(oneColorSpec(reference, c.tolerance));
        EXPECT_EQ(matcher.score(c.pixel, 0, 0), c.expected) << c.what;
    }
}

TEST(ColorMaskEngine, ExclusionsSubtractTheirOwnScore)
{
    const MaskColor red{1, 0, 0, 1};
    ColorMaskSpec spec = oneColorSpec(red, 40);
    spec.excludedColors = {red};
    const ColorMatcher matcher(spec);
    EXPECT_EQ(matcher.score(red, 0, 0), 0);
    EXPECT_EQ(matcher.score({1, 0.05f, 0, 1}, 0, 0), 0);

    // A second colour keeps its full score when the exclusion is far from it.
    spec.colors.push_back({0, 0, 1, 1});
    EXPECT_EQ(ColorMatcher(spec).score({0, 0, 1, 1}, 0, 0), 255);
}

TEST(ColorMaskEngine, ARadiusKeepsPixelCentresOnItsEdge)
{
    ColorMaskSpec spec = oneColorSpec({1, 1, 1, 1}, 0);
    spec.points = {{0.5, 0.5}};
    spec.radius = 3;
    const ColorMatcher matcher(spec);
    const MaskColor white{1, 1, 1, 1};
    EXPECT_EQ(matcher.score(white, 3, 0), 255); // centre (3.5, 0.5): exactly 3 away
    EXPECT_EQ(matcher.score(white, 3, 1), 0);
    EXPECT_EQ(matcher.score(white, 0, 3), 255);

    spec.points.clear(); // a radius without points keeps nothing
    EXPECT_EQ(ColorMatcher(spec).score(white, 0, 0), 0);
    spec.radius.reset(); // without a radius the points do not matter
    EXPECT_EQ(ColorMatcher(spec).score(white, 900, 900), 255);
}

TEST(ColorMaskEngine, ImagesAreReadInBoundedBands)
{
    struct Case {
        std::int64_t width, height;
        std::vector<Band> expected;
    };
    const Case cases[] = {
        {1000, 5000, {{0, 4000}, {4000, 1000}}},
        {5'000'000, 3, {{0, 1}, {1, 1}, {2, 1}}},
        {10, 10, {{0, 10}}},
        {0, 10, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorMaskEngine::bands(c.width, c.height), c.expected) << c.width;
}

/// A 3 × 2 picture: the top row red, green, blue; the bottom row all red.
std::vector<MaskColor> maskPicture()
{
    return {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
}

core::Image maskPictureImage()
{
    std::vector<float> floats;
    for (const MaskColor& c : maskPicture()) floats.insert(floats.end(), c.begin(), c.end());
    return core::Image::fromPixels(std::move(floats), core::PixelRect(0, 0, 3, 2));
}

TEST(ColorMaskEngine, ImageAndSampleMatchesAgreeTopRowFirst)
{
    const ColorMaskSpec spec = oneColorSpec({1, 0, 0, 1}, 10);
    const ColorMask expected{255, 0, 0, 255, 255, 255};
    EXPECT_EQ(core::runSync(ColorMaskEngine::match(maskPictureImage(), 3, 2, spec)), expected);
    SampleImage sample{3, 2, 1, maskPicture()};
    EXPECT_EQ(ColorMaskEngine::match(sample, spec), expected);

    // No colours, or no pixels, give zeros or nothing.
    EXPECT_EQ(core::runSync(ColorMaskEngine::match(maskPictureImage(), 3, 2, ColorMaskSpec{})), ColorMask(6, 0));
    EXPECT_TRUE(core::runSync(ColorMaskEngine::match(maskPictureImage(), 0, 2, spec)).empty());
    EXPECT_TRUE(ColorMaskEngine::match(SampleImage{}, spec).empty());
}

TEST(ColorMaskEngine, KeepConnectedFollowsEdgesFromTheSeeds)
{
    // 4 × 3; candidate areas: a 2-pixel block touching the seed, one pixel
    // touching it only at a corner, and a partial value next to the block.
    const ColorMask candidate{0, 200, 100, 0, //
                              0, 0, 0, 0,     //
                              255, 0, 0, 0};
    const ColorMask seed{1, 0, 0, 0, //
                         0, 0, 0, 0, //
                         0, 0, 0, 0};
    EXPECT_EQ(ColorMaskEngine::keepConnected(seed, candidate, 4, 3),
              (ColorMask{255, 200, 100, 0, 0, 0, 0, 0, 255 * 0, 0, 0, 0}));

    const ColorMask diagonal{0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ColorMaskEngine::keepConnected(seed, diagonal, 4, 3), (ColorMask{255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    const ColorMask shortMask(11, 7);
    EXPECT_EQ(ColorMaskEngine::keepConnected(seed, shortMask, 4, 3), shortMask);
    EXPECT_EQ(ColorMaskEngine::keepConnected(shortMask, candidate, 4, 3), candidate);
}

TEST(ColorMaskEngine, ReferenceColoursTakeTheFirstOfEachGroup)
{
    SampleImage sample{30, 2, 1, {}};
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 30; ++i) sample.pixels.push_back({float(i) * 0.03f, 0, 0, 1});
    ColorMask all(60, 255);
    const std::vector<MaskColor> refs = ColorMaskEngine::referenceColors(sample, all, 5);
    ASSERT_EQ(refs.size(), 24u);
    for (std::size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(refs[i][0], float(i) * 0.03f);

    // Only selected pixels count; colours within the tolerance join a group.
    ColorMask some(60, 0);
    some[31] = 255;
    some[2] = 255;
    EXPECT_EQ(ColorMaskEngine::referenceColors(sample, some, 5), (std::vector<MaskColor>{{0.06f, 0, 0, 1},
                                                                                         {0.03f, 0, 0, 1}}));
    EXPECT_EQ(ColorMaskEngine::referenceColors(sample, some, 10).size(), 1u); // 0.03 apart ≤ 10.5 / 255
    EXPECT_TRUE(ColorMaskEngine::referenceColors(sample, ColorMask(60, 0), 5).empty());
    EXPECT_TRUE(ColorMaskEngine::referenceColors(sample, ColorMask(59, 255), 5).empty());
}

TEST(ColorMaskEngine, GridsHoldTheMaskAsSixteenBitValues)
{
    const ColorMask mask{0, 128, 255, 1};
    const core::TileGrid grid = core::runSync(ColorMaskEngine::grid(mask, {2, 2}));
    EXPECT_EQ(grid.value(0, 0), 0);
    EXPECT_NEAR(grid.value(1, 0), 32896.0 / 65535.0, 1e-3);
    EXPECT_EQ(grid.value(0, 1), 1);
    EXPECT_NEAR(grid.value(1, 1), 257.0 / 65535.0, 1e-4);
    EXPECT_EQ(grid.value(2, 0), 0); // outside the mask

    // Taller than one row of tiles: every row lands where it belongs.
    ColorMask tall(std::size_t(3 * 600), 0);
    for (const std::int64_t row : {0, 255, 256, 599}) tall[std::size_t(row * 3 + 1)] = 255;
    const core::TileGrid tallGrid = ColorMaskEngine::makeGrid(tall, {3, 600});
    for (std::int64_t row = 0; row < 600; ++row) {
        const bool set = row == 0 || row == 255 || row == 256 || row == 599;
        ASSERT_EQ(tallGrid.value(1, row), set ? 1 : 0) << row;
        ASSERT_EQ(tallGrid.value(0, row), 0) << row;
    }

    const core::TileGrid wrong = ColorMaskEngine::makeGrid(ColorMask(3, 255), {2, 2});
    EXPECT_EQ(wrong.value(0, 0), 0);
    EXPECT_TRUE(wrong.tiles().empty());
    EXPECT_EQ(wrong.format(), core::TileFormat::r16Float);
}

TEST(ColorMaskEngine, AddsSomethingOnlyForNewlySelectedPixels)
{
    struct Case {
        ColorMask candidate, existing;
        bool expected;
    };
    const Case cases[] = {
        {{0, 255, 10}, {0, 255, 1}, false},
        {{0, 255, 10}, {0, 255, 0}, true},
        {{0, 0}, {255, 255}, false},
        {{0, 0}, {0, 0, 0}, true}, // lengths differ
    };
    for (const Case& c : cases) EXPECT_EQ(ColorMaskEngine::addsSomething(c.candidate, c.existing), c.expected);
}

core::Task<void> maskMatchInto(core::Image image, std::shared_ptr<std::optional<ColorMask>> out)
{
    *out = co_await ColorMaskEngine::match(std::move(image), 1000, 5000, oneColorSpec({0, 0, 0, 0}, 40));
}

TEST(ColorMaskEngine, ACancelledMatchStopsBeforeTheNextBandAndGivesNoMask)
{
    auto handle = std::make_shared<std::optional<core::TaskHandle>>();
    auto bandsAsked = std::make_shared<std::atomic<int>>(0);
    auto provider = [handle, bandsAsked](const core::PixelRect& region, float* out, std::int64_t stride) {
        // Cancelled while the first band is read: the second is never read.
        if (bandsAsked->fetch_add(1) == 0) handle->value().cancel();
        for (std::int64_t r = 0; r < region.height; ++r)
            std::fill_n(out + r * stride, region.width * 4, 0.0f);
    };
    const core::Image image = core::Image::fromProvider(core::PixelRect(0, 0, 1000, 5000), provider);
    auto result = std::make_shared<std::optional<ColorMask>>();
    *handle = core::startOnMain(maskMatchInto(image, result));
    while (!handle->value().isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(handle->value().error());
    EXPECT_THROW(std::rethrow_exception(handle->value().error()), core::CancellationError);
    EXPECT_FALSE(result->has_value());
}

} // namespace
} // namespace tavrin::selection
