#include "Core/Storage/ColorConversion.h"

#include "Core/IO/DocumentConversion.h"

#include <QTest>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <atomic>
#include <coroutine>

#include <algorithm>
#include <cmath>

using namespace tavrin::core;

namespace {

RGBABuffer gradient(const PixelRect& rect)
{
    RGBABuffer b{rect, PixelBuffer<Float4>(std::size_t(rect.width * rect.height))};
    for (std::int64_t y = 0; y < rect.height; ++y)
        for (std::int64_t x = 0; x < rect.width; ++x) {
            const float a = 0.2f + 0.8f * float(y) / float(rect.height);
            const float r = float(x) / float(rect.width), g = 1 - r, bl = float((x * 7 + y * 3) % 256) / 255.0f;
            b.pixels[std::size_t(y * rect.width + x)] = {r * a, g * a, bl * a, a};
        }
    return b;
}

// An ICC profile with Adobe RGB (1998) primaries and a gamma of 2.2.
ColorProfile::Bytes adobeLike()
{
    cmsCIExyY white{0.3127, 0.3290, 1};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    ColorProfile::Bytes bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

} // namespace

TEST(ColorConversion, MasksAndEqualProfilesComeBackUnchanged)
{
    const TileGrid mask = TileGrid::mask(0.5f).writing(MaskBuffer{PixelRect(0, 0, 300, 2), std::vector<float>(600, 0.25f)});
    const TileGrid sameMask = runSync(ColorConversion::convert(mask, ColorProfile::displayP3(), ColorProfile::sRGB()));
    EXPECT_TRUE(sameMask.changedTiles(mask).empty());
    const TileGrid colour = TileGrid(TileFormat::rgba16Float).writing(gradient(PixelRect(0, 0, 40, 40)));
    const ColorProfile icc = ColorProfile::icc(adobeLike());
    EXPECT_TRUE(ColorConversion::convertSync(colour, icc, ColorProfile::icc(adobeLike())).changedTiles(colour).empty());
    ColorProfile::Bytes changed = adobeLike();
    changed[changed.size() - 1] ^= 1;
    EXPECT_FALSE(ColorConversion::convertSync(colour, icc, ColorProfile::icc(changed)).changedTiles(colour).empty());
    EXPECT_TRUE(ColorConversion::convertPixels({}, ColorSpace::named(ColorSpace::Name::sRGB),
                                               ColorSpace::named(ColorSpace::Name::displayP3))
                    .empty());
}

TEST(ColorConversion, FillsAndSolidTilesConvertAsOneValue)
{
    const ColorProfile p3 = ColorProfile::displayP3(), srgb = ColorProfile::sRGB();
    const TileGrid empty = ColorConversion::convertSync(TileGrid(TileFormat::rgba16Float), p3, srgb);
    EXPECT_TRUE(empty.tiles().empty());
    EXPECT_EQ(empty.fill(), (Float4{0, 0, 0, 0}));
    const TileGrid filled = ColorConversion::convertSync(TileGrid(TileFormat::rgba16Float, {1, 0, 0, 1}), p3, srgb);
    EXPECT_TRUE(filled.tiles().empty());
    EXPECT_GT(filled.fill()[0], 1.0f);  // P3 red lies outside sRGB
    EXPECT_LT(filled.fill()[1], 0.0f);

    TileGrid grid(TileFormat::rgba16Float, {0.5f, 0.5f, 0.5f, 1});
    grid.setEntry(TileCoord(0, 0), TileRef::solid({0.2f, 0.4f, 0.1f, 0.5f}));
    grid = grid.writing(RGBABuffer{PixelRect(256, 0, 256, 256), PixelBuffer<Float4>(65536, Float4{0, 0, 0, 0})});
    const TileGrid converted = ColorConversion::convertSync(grid, p3, srgb);
    ASSERT_TRUE(converted[TileCoord(0, 0)]->isSolid());
    EXPECT_NE(converted[TileCoord(0, 0)]->solidValue(), (Float4{0.2f, 0.4f, 0.1f, 0.5f}));
    EXPECT_EQ(converted[TileCoord(0, 0)]->solidValue()[3], 0.5f);
    // All-transparent content stays transparent though the new fill is not.
    ASSERT_TRUE(converted[TileCoord(1, 0)]);
    EXPECT_EQ(converted[TileCoord(1, 0)]->solidValue(), (Float4{0, 0, 0, 0}));
}

TEST(ColorConversion, RoundTripStaysWithinHalfRounding)
{
    const PixelRect rect(0, 0, 300, 300);
    // In-gamut colours kept off the black toe, where the curve's slope of 12.92
    // enlarges the rounding of the halves stored in between.
    RGBABuffer colours = gradient(rect);
    for (Float4& p : colours.pixels)
        for (std::size_t k = 0; k < 3; ++k) p[k] = p[3] * (0.2f + 0.75f * p[k] / p[3]);
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(colours);
    const TileGrid there = ColorConversion::convertSync(grid, ColorProfile::sRGB(), ColorProfile::displayP3());
    const TileGrid back = ColorConversion::convertSync(there, ColorProfile::displayP3(), ColorProfile::sRGB());
    const RGBABuffer a = grid.readRGBA(rect), b = back.readRGBA(rect);
    // The halves stored in between round by up to 2^-11 of a value.
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (std::size_t k = 0; k < 4; ++k) ASSERT_NEAR(a.pixels[i][k], b.pixels[i][k], 1e-3f) << i << " " << k;
}

TEST(ColorConversion, ICCConversionAgreesWithLittleCMS)
{
    const ColorProfile::Bytes bytes = adobeLike();
    const PixelRect rect(0, 0, 64, 64);
    const RGBABuffer pixels = gradient(rect);
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(pixels);
    const TileGrid converted = ColorConversion::convertSync(grid, ColorProfile::icc(bytes), ColorProfile::sRGB());
    const RGBABuffer ours = converted.readRGBA(rect);
    const RGBABuffer stored = grid.readRGBA(rect);

    cmsHPROFILE from = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_FLT, to, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(t, nullptr);
    int compared = 0;
    for (std::size_t i = 0; i < stored.pixels.size(); i += 7) {
        const Float4& p = stored.pixels[i];
        const float straight[3] = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
        float expected[3];
        cmsDoTransform(t, straight, expected, 1);
        // Outside the sRGB gamut Little CMS extends the curve differently.
        if (std::min({expected[0], expected[1], expected[2]}) < 0.001f || std::max({expected[0], expected[1], expected[2]}) > 1)
            continue;
        ++compared;
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(ours.pixels[i][std::size_t(k)] / ours.pixels[i][3], expected[k], 4e-3f) << i << " " << k;
        ASSERT_EQ(ours.pixels[i][3], p[3]);
    }
    EXPECT_GT(compared, 100);
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
}

TEST(ColorConversion, ImportedDocumentsConvertColourOnly)
{
    const TileGrid colour = TileGrid::filled(RGBAColor(0.3f, 0.6f, 0.9f, 1), PixelRect(0, 0, 300, 20));
    const TileGrid mask = TileGrid::mask(1).writing(MaskBuffer{PixelRect(0, 0, 2, 1), {0.5f, 0.25f}});
    std::vector<ImportedLayer> layers;
    layers.emplace_back(LayerNode(LayerID::make(), "a", LayerKind::pixel()), LayerPixels{colour, mask});
    const LayerID child = LayerID::make();
    ImportedDocument doc(CanvasInfo(PixelSize{300, 20}, ColorProfile::displayP3(), 72), std::move(layers), {"note"},
                         {{child, LayerPixels{colour, std::nullopt}}}, {}, {}, false);
    const ImportedDocument same = runSync(ColorConversion::convert(doc, ColorProfile::displayP3()));
    EXPECT_TRUE(same.layers[0].pixels.color->changedTiles(colour).empty());

    const ImportedDocument converted = runSync(ColorConversion::convert(doc, ColorProfile::sRGB()));
    EXPECT_EQ(converted.canvas.profile, ColorProfile::sRGB());
    EXPECT_EQ(converted.warnings, doc.warnings);
    EXPECT_TRUE(converted.layers[0].pixels.mask->changedTiles(mask).empty());
    EXPECT_NE(converted.layers[0].pixels.color->pixel(5, 5), colour.pixel(5, 5));
    EXPECT_NE(converted.childPixels.at(child).color->pixel(5, 5), colour.pixel(5, 5));
}

namespace {

/// Suspends the awaiting task until `resume` is called.
struct ColorConversionPause {
    std::coroutine_handle<> waiting;
    auto wait()
    {
        struct Awaiter {
            ColorConversionPause* pause;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) noexcept { pause->waiting = h; }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }
    void resume() { std::exchange(waiting, nullptr).resume(); }
};

Task<void> colorConversionAfterPause(ColorConversionPause* pause, TileGrid grid, std::shared_ptr<std::atomic<std::int64_t>> probe,
                             std::exception_ptr* error, bool* finished)
{
    const auto binding = ColorConversion::convertedTileProbe.bind(probe);
    co_await pause->wait();
    try {
        co_await ColorConversion::convert(std::move(grid), ColorProfile::sRGB(), ColorProfile::displayP3());
    } catch (...) {
        *error = std::current_exception();
    }
    *finished = true;
}

} // namespace

TEST(ColorConversion, ConversionCancelledBeforeItStartsConvertsNothing)
{
    // 1,600 stored tiles (one shared tile object, so the grid itself is small).
    const TileGrid one = TileGrid(TileFormat::rgba16Float).writing(gradient(PixelRect(0, 0, 256, 256)));
    const TileRef tile = *one[TileCoord(0, 0)];
    TileGrid grid(TileFormat::rgba16Float);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) grid.setEntry(TileCoord(x, y), tile);

    ColorConversionPause pause;
    auto probe = std::make_shared<std::atomic<std::int64_t>>(0);
    std::exception_ptr error;
    bool finished = false;
    const TaskHandle handle = startOnMain(colorConversionAfterPause(&pause, grid, probe, &error, &finished));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(pause.waiting); }, 10000));
    handle.cancel();
    pause.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), CancellationError);
    EXPECT_EQ(probe->load(), 0);

    // The same conversion left alone converts every tile.
    const auto counted = std::make_shared<std::atomic<std::int64_t>>(0);
    const auto binding = ColorConversion::convertedTileProbe.bind(counted);
    (void)runSync(ColorConversion::convert(grid, ColorProfile::sRGB(), ColorProfile::displayP3()));
    EXPECT_EQ(counted->load(), 1600);
}
