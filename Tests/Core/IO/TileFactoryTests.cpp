#include "Core/IO/TileFactory.h"

#include "Core/IO/ImageDecoding.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Support/Half.h"

#include "SampleImages.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;

namespace {

/// A picture whose every pixel differs: r and g encode the position, alpha varies.
TileFactory::SourceImage patterned(std::int64_t w, std::int64_t h)
{
    TileFactory::SourceImage image{w, h, {}, ColorProfile::sRGB()};
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            image.pixels.insert(image.pixels.end(), {float(x + 1) / 8, float(y + 1) / 8, 0.75f, 1.0f - float(x) / 16});
    return image;
}

TileFactory::SourceImage uniform(std::int64_t w, std::int64_t h, const Float4& straight)
{
    TileFactory::SourceImage image{w, h, {}, ColorProfile::sRGB()};
    for (std::int64_t i = 0; i < w * h; ++i)
        image.pixels.insert(image.pixels.end(), straight.begin(), straight.end());
    return image;
}

float halfRounded(float v) { return Half::toFloat(Half::fromFloat(v)); }

} // namespace

TEST(TileFactory, RasterizeAndGridTurnAndPremultiplyLikeTheUprightImage)
{
    const TileFactory::SourceImage image = patterned(3, 2);
    for (int orientation = 0; orientation <= 9; ++orientation) {
        SCOPED_TRACE(orientation);
        std::vector<float> expected = orientedPixels(image.pixels, 3, 2, orientation);
        premultiplyAlpha(expected);
        const bool turned = orientation >= 5 && orientation <= 8;
        const std::int64_t w = turned ? 2 : 3, h = turned ? 3 : 2;

        const TileFactory::HalfImage raster = TileFactory::rasterize(image, ColorProfile::sRGB(), orientation);
        ASSERT_EQ(raster.width, w);
        ASSERT_EQ(raster.height, h);
        ASSERT_EQ(raster.pixels.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(Half::toFloat(raster.pixels[i]), halfRounded(expected[i])) << i;

        const TileGrid grid = TileFactory::makeGrid(image, TileCoord(0, 0), ColorProfile::sRGB(), orientation);
        const RGBABuffer read = grid.readRGBA(PixelRect(0, 0, w, h));
        for (std::size_t i = 0; i < read.pixels.size(); ++i)
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_EQ(read.pixels[i][c], halfRounded(expected[i * 4 + c])) << i;
        EXPECT_EQ(grid.pixel(w, 0), (Float4{})) << "nothing beyond the picture";
    }
}

TEST(TileFactory, GridPlacesThePictureAtItsTileOriginAndStoresOnlyWhatDiffers)
{
    // Smaller than a tile, at tile (1, 0): only that tile exists.
    const TileGrid small = TileFactory::makeGrid(uniform(10, 5, {1, 0, 0, 0.5f}), TileCoord(1, 0), ColorProfile::sRGB());
    EXPECT_EQ(small.tiles().size(), 1u);
    ASSERT_TRUE(small[TileCoord(1, 0)]);
    EXPECT_TRUE(small[TileCoord(1, 0)]->isTile());
    EXPECT_EQ(small.pixel(256, 0), (Float4{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(small.pixel(265, 4), (Float4{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(small.pixel(266, 4), (Float4{}));
    EXPECT_EQ(small.pixel(255, 0), (Float4{}));
    EXPECT_EQ(small.format(), TileFormat::rgba16Float);
    EXPECT_EQ(small.fill(), (Float4{}));

    const TileGrid clear = TileFactory::makeGrid(uniform(600, 300, {1, 1, 1, 0}), TileCoord(0, 0), ColorProfile::sRGB());
    EXPECT_TRUE(clear.tiles().empty()) << "fully transparent pictures store no tiles";

    // 512 × 512 at a negative origin covers four whole tiles: all solid.
    const TileGrid flat = TileFactory::makeGrid(uniform(512, 512, {0, 0.5f, 1, 1}), TileCoord(-1, -1), ColorProfile::sRGB());
    ASSERT_EQ(flat.tiles().size(), 4u);
    for (const auto& [coord, ref] : flat.tiles()) {
        EXPECT_TRUE(ref.isSolid()) << coord.x << "," << coord.y;
        EXPECT_EQ(ref.solidValue(), (Float4{0, 0.5f, 1, 1}));
    }
    EXPECT_EQ(flat.pixel(-256, -256), (Float4{0, 0.5f, 1, 1}));
    EXPECT_EQ(flat.pixel(256, 0), (Float4{}));
}

TEST(TileFactory, AsyncGridConvertsIntoTheTargetProfile)
{
    TileFactory::SourceImage red = uniform(2, 2, {1, 0, 0, 0.5f});
    const TileGrid same = runSync(TileFactory().grid(red, TileCoord(0, 0), ColorProfile::sRGB()));
    EXPECT_EQ(same.pixel(1, 1), (Float4{0.5f, 0, 0, 0.5f}));

    // sRGB red lies inside Display P3, at about (0.917, 0.200, 0.139).
    const TileGrid p3 = runSync(TileFactory().grid(red, TileCoord(0, 0), ColorProfile::displayP3()));
    const Float4 v = p3.pixel(1, 1);
    EXPECT_NEAR(v[0], 0.917f * 0.5f, 0.004f);
    EXPECT_NEAR(v[1], 0.200f * 0.5f, 0.004f);
    EXPECT_NEAR(v[2], 0.139f * 0.5f, 0.004f);
    EXPECT_EQ(v[3], 0.5f);
}

TEST(TileFactory, NonFiniteValuesOfFloatSourcesAreRepaired)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    TileFactory::SourceImage image{2, 1, {inf, -inf, nan, 1, 70000, 0.25f, -2, 1}, ColorProfile::sRGB(), true, 32};
    const TileFactory::HalfImage raster = TileFactory::rasterize(image, ColorProfile::sRGB(), 1);
    const std::vector<float> expected = {65504, -65504, 0, 1, 65504, 0.25f, -2, 1};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Half::toFloat(raster.pixels[i]), expected[i]) << i;
    const TileGrid grid = TileFactory::makeGrid(image, TileCoord(0, 0), ColorProfile::sRGB());
    EXPECT_EQ(grid.pixel(0, 0), (Float4{65504, -65504, 0, 1}));
}

TEST(TileFactory, MaskGridHoldsGreyValuesClampedIntoCoverage)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TileFactory::SourceImage image{4, 1, {0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 0.25f, 2, 2, 2, 1, nan, 0, 0, 1},
                                   ColorProfile::sRGB()};
    const TileGrid mask = runSync(TileFactory().maskGrid(image, TileCoord(0, 1)));
    EXPECT_EQ(mask.format(), TileFormat::r16Float);
    EXPECT_EQ(mask.fill(), (Float4{}));
    EXPECT_EQ(mask.value(0, 256), 0.5f);
    EXPECT_EQ(mask.value(1, 256), 0.25f);
    EXPECT_EQ(mask.value(2, 256), 1.0f);
    EXPECT_EQ(mask.value(3, 256), 0.0f);
    EXPECT_EQ(mask.value(0, 0), 0.0f);
    EXPECT_EQ(mask.tiles().size(), 1u);

    image.pixels.pop_back();
    try {
        TileFactory::makeMaskGrid(image, TileCoord(0, 0));
        ADD_FAILURE() << "a short buffer is refused";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.kind(), ImportError::Kind::unsupportedFormat);
        EXPECT_EQ(error.fileName(), "mask");
    }
    EXPECT_THROW(TileFactory::rasterize(image, ColorProfile::sRGB(), 1), ImportError);
}

TEST(TileFactory, ProfileFollowsUsableRGBProfilesOnly)
{
    // The standard sRGB profile imports as the built-in one; any other RGB
    // profile as itself.
    EXPECT_EQ(TileFactory::profile(sample::srgbProfile()), ColorProfile::sRGB());
    cmsCIExyY white{0.3127, 0.3290, 1};
    cmsCIExyYTRIPLE adobe{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* g22 = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {g22, g22, g22};
    cmsHPROFILE adobeProfile = cmsCreateRGBProfile(&white, &adobe, curves);
    cmsFreeToneCurve(g22);
    cmsUInt32Number adobeSize = 0;
    cmsSaveProfileToMem(adobeProfile, nullptr, &adobeSize);
    sample::Bytes adobeBytes(adobeSize);
    cmsSaveProfileToMem(adobeProfile, adobeBytes.data(), &adobeSize);
    cmsCloseProfile(adobeProfile);
    const ColorProfile tagged = TileFactory::profile(adobeBytes);
    EXPECT_EQ(tagged.kind(), ColorProfile::Kind::icc);
    EXPECT_EQ(tagged.iccData(), adobeBytes);

    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grayProfile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(grayProfile, nullptr, &size);
    sample::Bytes gray(size);
    cmsSaveProfileToMem(grayProfile, gray.data(), &size);
    cmsCloseProfile(grayProfile);
    cmsFreeToneCurve(gamma);

    const sample::Bytes garbage(200, 7);
    for (const sample::Bytes& bytes : {sample::Bytes{}, gray, garbage})
        EXPECT_EQ(TileFactory::profile(bytes), ColorProfile::sRGB());
}

TEST(TileFactory, WritingHalfKeepsOldContentOutsideTheRectangle)
{
    const TileGrid solid = TileGrid::filled(RGBAColor(0, 0, 1, 1), PixelRect(0, 0, 512, 256));
    const PixelRect rect(250, 10, 10, 2); // crosses from tile (0, 0) into tile (1, 0)
    std::vector<std::uint16_t> halves;
    for (int i = 0; i < 20; ++i)
        for (float v : {0.5f, 0.0f, 0.0f, 0.5f})
            halves.push_back(Half::fromFloat(v));
    const TileGrid written = writingHalf(solid, halves, rect);
    EXPECT_EQ(written.pixel(250, 10), (Float4{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(written.pixel(259, 11), (Float4{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(written.pixel(249, 10), (Float4{0, 0, 1, 1}));
    EXPECT_EQ(written.pixel(260, 11), (Float4{0, 0, 1, 1}));
    EXPECT_EQ(written.pixel(250, 12), (Float4{0, 0, 1, 1}));
    EXPECT_TRUE(written[TileCoord(0, 0)]->isTile());
    EXPECT_EQ(solid.pixel(250, 10), (Float4{0, 0, 1, 1})) << "the old grid is unchanged";

    // Untouched coordinates stay the same objects; writing back the old value
    // leaves a solid entry again.
    const TileGrid base = solid.writing(RGBABuffer{PixelRect(600, 0, 1, 1), {Float4{1, 1, 1, 1}}});
    const TileGrid wide = writingHalf(base, halves, rect);
    ASSERT_TRUE(wide[TileCoord(2, 0)]);
    EXPECT_TRUE(wide[TileCoord(2, 0)]->sameRef(*base[TileCoord(2, 0)]));
    EXPECT_FALSE(wide[TileCoord(0, 0)]->sameRef(*base[TileCoord(0, 0)]));
    std::vector<std::uint16_t> blue;
    for (int i = 0; i < 20; ++i)
        for (float v : {0.0f, 0.0f, 1.0f, 1.0f})
            blue.push_back(Half::fromFloat(v));
    const TileGrid restored = writingHalf(written, blue, rect);
    EXPECT_TRUE(restored[TileCoord(0, 0)]->isSolid());
    EXPECT_TRUE(restored[TileCoord(1, 0)]->isSolid());

    // Writing zeros over an absent coordinate leaves it absent.
    const TileGrid empty(TileFormat::rgba16Float);
    EXPECT_TRUE(writingHalf(empty, std::vector<std::uint16_t>(16, 0), PixelRect(300, 300, 2, 2)).tiles().empty());

    EXPECT_THROW(writingHalf(solid, std::vector<std::uint16_t>(79), rect), Error);
    EXPECT_THROW(writingHalf(solid, std::vector<std::uint16_t>(4), PixelRect(1'200'000, 0, 1, 1)), Error);
    const TileGrid mask = TileGrid::mask(0);
    EXPECT_TRUE(writingHalf(mask, halves, rect).tiles().empty()) << "colour tiles never enter a mask grid";
}
