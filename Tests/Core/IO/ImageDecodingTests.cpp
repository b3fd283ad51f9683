#include "Core/IO/ImageDecoding.h"

#include "SampleImages.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>

using namespace tavrin::core;

namespace {

const DecodeLimits roomy{1 << 24, 300'000};

sample::Bytes rgbPattern(int w, int h, int channels)
{
    sample::Bytes out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                out.push_back(sample::pattern(x, y, c));
    return out;
}

std::vector<std::uint16_t> widened(const sample::Bytes& b) { return {b.begin(), b.end()}; }

/// Checks every pixel against the 8-bit pattern (channels beyond `channels` must be opaque).
void expectPattern(const DecodedImage& image, int w, int h, int channels, float tolerance, const char* what)
{
    ASSERT_EQ(image.info.width, w) << what;
    ASSERT_EQ(image.info.height, h) << what;
    ASSERT_EQ(image.pixels.size(), std::size_t(w) * std::size_t(h) * 4) << what;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const float expected = c < channels ? sample::pattern(x, y, c) / 255.0f : 1.0f;
                EXPECT_NEAR(image.pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + std::size_t(c)],
                            expected, tolerance)
                    << what << " at " << x << "," << y << " channel " << c;
            }
}

sample::Bytes qtEncoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return {bytes.begin(), bytes.end()};
}

} // namespace

TEST(ImageDecoding, LosslessCodecsGiveTheExactPixels)
{
    const int w = 5, h = 4;
    const auto rgb = rgbPattern(w, h, 3), rgba = rgbPattern(w, h, 4);
    const auto icc = sample::srgbProfile();
    struct Case {
        const char* name;
        sample::Bytes file;
        std::string type;
        int channels;
        bool expectICC;
    };
    const Case cases[] = {
        {"PNG RGBA", sample::png(w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, widened(rgba), icc), "public.png", 4, true},
        {"PNG RGB interlaced", sample::png(w, h, 8, PNG_COLOR_TYPE_RGB, widened(rgb), {}, true), "public.png", 3, false},
        {"TIFF RGB", sample::tiff(w, h, 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, rgb, icc), "public.tiff", 3, true},
        {"TIFF RGBA tiled", sample::tiff(w, h, 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, rgba, {}, true, true),
         "public.tiff", 4, false},
        {"WebP lossless", sample::webp(w, h, rgba, icc), "org.webmproject.webp", 4, true},
        {"JPEG 2000", sample::jpeg2000(w, h, rgb), "public.jpeg-2000", 3, false},
        {"BMP 24-bit", qtEncoded(QImage(rgb.data(), w, h, w * 3, QImage::Format_RGB888), "BMP"), "com.microsoft.bmp",
         3, false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.file.empty()) << c.name;
        const DecodedImage image = decodeImage(c.file, roomy);
        EXPECT_EQ(image.info.typeIdentifier, c.type) << c.name;
        expectPattern(image, w, h, c.channels, 1e-6f, c.name);
        EXPECT_EQ(image.info.hasAlpha, c.channels == 4) << c.name;
        if (c.expectICC) {
            EXPECT_EQ(image.iccProfile, icc) << c.name;
            EXPECT_EQ(image.rgbProfile(), icc) << c.name;
        } else {
            EXPECT_TRUE(image.iccProfile.empty()) << c.name;
        }
        const ImageInfo probed = probeImage(c.file);
        EXPECT_EQ(probed.width, w) << c.name;
        EXPECT_EQ(probed.height, h) << c.name;
        EXPECT_EQ(probed.typeIdentifier, c.type) << c.name;
    }
}

TEST(ImageDecoding, SixteenBitPNGKeepsSixteenBitPrecision)
{
    // Neighbouring 16-bit values that 8 bits would merge.
    const std::vector<std::uint16_t> gray = {1000, 1001, 1002, 65535};
    const DecodedImage image = decodeImage(sample::png(4, 1, 16, PNG_COLOR_TYPE_GRAY, gray), roomy);
    EXPECT_EQ(image.info.bitsPerComponent, 16);
    EXPECT_EQ(image.info.colorModel, ImageColorModel::gray);
    for (int x = 0; x < 4; ++x) {
        EXPECT_FLOAT_EQ(image.pixels[std::size_t(x) * 4], gray[std::size_t(x)] / 65535.0f);
        EXPECT_FLOAT_EQ(image.pixels[std::size_t(x) * 4 + 2], gray[std::size_t(x)] / 65535.0f);
        EXPECT_EQ(image.pixels[std::size_t(x) * 4 + 3], 1.0f);
    }
    EXPECT_NEAR(image.info.metadata.dpiX.value_or(0), 300.0, 0.01);
}

TEST(ImageDecoding, TIFFReadsSixteenBitFloatAndCMYKSamples)
{
    std::vector<std::uint16_t> sixteen = {0, 1, 40000, 65535, 2, 3};
    sample::Bytes sixteenBytes(sixteen.size() * 2);
    std::memcpy(sixteenBytes.data(), sixteen.data(), sixteenBytes.size());
    const DecodedImage deep = decodeImage(sample::tiff(2, 1, 3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, sixteenBytes), roomy);
    EXPECT_EQ(deep.info.bitsPerComponent, 16);
    EXPECT_FLOAT_EQ(deep.pixels[1], 1 / 65535.0f);
    EXPECT_FLOAT_EQ(deep.pixels[2], 40000 / 65535.0f);

    const std::vector<float> values = {-0.5f, 0.25f, 4.0f};
    sample::Bytes floatBytes(values.size() * 4);
    std::memcpy(floatBytes.data(), values.data(), floatBytes.size());
    const DecodedImage floating =
        decodeImage(sample::tiff(3, 1, 1, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, floatBytes), roomy);
    EXPECT_TRUE(floating.info.floatingPoint);
    EXPECT_EQ(floating.info.colorModel, ImageColorModel::gray);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(floating.pixels[std::size_t(x) * 4 + 1], values[std::size_t(x)]) << "values pass unchanged";

    // Full cyan ink, full black ink, no ink.
    const sample::Bytes cmyk = {255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
    const DecodedImage converted = decodeImage(sample::tiff(3, 1, 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, cmyk), roomy);
    EXPECT_EQ(converted.info.colorModel, ImageColorModel::cmyk);
    const std::vector<float> expected = {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(converted.pixels[i], expected[i], 1e-6f) << i;
}

TEST(ImageDecoding, JPEGOrientationGivesTheUprightSize)
{
    const int w = 16, h = 8;
    const auto file = sample::jpeg(w, h, 3, rgbPattern(w, h, 3), {}, 6);
    const ImageInfo probed = probeImage(file);
    EXPECT_EQ(probed.orientation(), 6);
    EXPECT_EQ(probed.uprightSize(), (PixelSize{8, 16}));
    const DecodedImage upright = uprightImage(decodeImage(file, roomy));
    EXPECT_EQ(upright.info.width, 8);
    EXPECT_EQ(upright.info.height, 16);
    EXPECT_EQ(upright.info.orientation(), 1);
    EXPECT_EQ(upright.pixels.size(), std::size_t(8 * 16 * 4));
}

TEST(ImageDecoding, JPEGKeepsICCAndConvertsInvertedCMYKToPlausibleRGB)
{
    const auto icc = sample::srgbProfile();
    sample::Bytes orange;
    for (int i = 0; i < 64; ++i)
        orange.insert(orange.end(), {200, 100, 50});
    const DecodedImage withProfile = decodeImage(sample::jpeg(8, 8, 3, orange, icc), roomy);
    EXPECT_EQ(withProfile.iccProfile, icc);
    EXPECT_EQ(withProfile.rgbProfile(), icc);
    EXPECT_NEAR(withProfile.pixels[4 * 27], 200 / 255.0f, 0.02f);
    EXPECT_NEAR(withProfile.pixels[4 * 27 + 1], 100 / 255.0f, 0.02f);
    EXPECT_NEAR(withProfile.pixels[4 * 27 + 2], 50 / 255.0f, 0.02f);

    // Adobe applications store CMYK inverted; libjpeg marks CMYK files with the Adobe marker.
    // Stored 0 = full ink: cyan ink only.
    sample::Bytes cyan;
    for (int i = 0; i < 64; ++i)
        cyan.insert(cyan.end(), {0, 255, 255, 255});
    const DecodedImage cmyk = decodeImage(sample::jpeg(8, 8, 4, cyan), roomy);
    EXPECT_EQ(cmyk.info.colorModel, ImageColorModel::cmyk);
    EXPECT_TRUE(cmyk.rgbProfile().empty());
    EXPECT_NEAR(cmyk.pixels[0], 0.0f, 0.05f);
    EXPECT_NEAR(cmyk.pixels[1], 1.0f, 0.05f);
    EXPECT_NEAR(cmyk.pixels[2], 1.0f, 0.05f);
    EXPECT_EQ(cmyk.pixels[3], 1.0f);
}

TEST(ImageDecoding, HEICAndAVIFDecodeTheirPrimaryImage)
{
    const int w = 64, h = 48;
    sample::Bytes rgb;
    for (int i = 0; i < w * h; ++i)
        rgb.insert(rgb.end(), {200, 100, 50});
    for (const std::string format : {"heic", "avif"}) {
        const auto file = sample::heif(format, w, h, rgb);
        if (file.empty()) {
            ADD_FAILURE() << "no " << format << " encoder in this libheif";
            continue;
        }
        const DecodedImage image = decodeImage(file, roomy);
        EXPECT_EQ(image.info.typeIdentifier, format == "heic" ? "public.heic" : "public.avif");
        ASSERT_EQ(image.info.width, w);
        ASSERT_EQ(image.info.height, h);
        const std::size_t middle = (std::size_t(h / 2) * w + w / 2) * 4;
        EXPECT_NEAR(image.pixels[middle], 200 / 255.0f, 0.06f) << format;
        EXPECT_NEAR(image.pixels[middle + 1], 100 / 255.0f, 0.06f) << format;
        EXPECT_NEAR(image.pixels[middle + 2], 50 / 255.0f, 0.06f) << format;
        EXPECT_EQ(image.pixels[middle + 3], 1.0f);
        EXPECT_EQ(probeImage(file).width, w);
    }
}

TEST(ImageDecoding, AnimatedGIFCountsFramesAndDecodesTheFirst)
{
    const sample::Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0};
    const sample::Bytes first = {1, 1, 2, 0, 1, 2}, second = {2, 2, 2, 2, 2, 2}, third = {0, 0, 0, 0, 0, 0};
    const auto file = sample::gif(3, 2, {first, second, third}, palette, 0);
    EXPECT_EQ(probeImage(file).frameCount, 3);
    const DecodedImage image = decodeImage(file, roomy);
    EXPECT_EQ(image.info.frameCount, 3);
    EXPECT_TRUE(image.info.hasAlpha);
    const std::vector<float> expected = {1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1};
    EXPECT_EQ(image.pixels, expected);
}

TEST(ImageDecoding, BMPReadsPaletteAndAlphaBitmaps)
{
    QImage indexed(3, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    indexed.fill(0);
    indexed.setPixel(1, 1, 1);
    const DecodedImage palette = decodeImage(qtEncoded(indexed, "BMP"), roomy);
    EXPECT_EQ(palette.info.colorModel, ImageColorModel::indexed);
    EXPECT_EQ(palette.pixels[0], 1.0f);
    EXPECT_EQ(palette.pixels[(1 * 3 + 1) * 4 + 2], 1.0f);
    EXPECT_EQ(palette.pixels[(1 * 3 + 1) * 4 + 0], 0.0f);

    // A hand-made 32-bit bitmap with an alpha mask, stored top-down.
    sample::Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 56, 0, 0, 0};
    const std::uint32_t header[] = {56, 2, std::uint32_t(-1), 1 | (32 << 16), 3, 8, 2835, 2835, 0, 0,
                                    0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
    const auto* h = reinterpret_cast<const std::uint8_t*>(header);
    bmp.insert(bmp.end(), h, h + sizeof header);
    bmp.insert(bmp.end(), {0, 0, 255, 128, 255, 0, 0, 255});  // BGRA: half-transparent red, opaque blue
    const DecodedImage alpha = decodeImage(bmp, roomy);
    EXPECT_TRUE(alpha.info.hasAlpha);
    const std::vector<float> expected = {1, 0, 0, 128 / 255.0f, 0, 0, 1, 1};
    EXPECT_EQ(alpha.pixels, expected);
    EXPECT_NEAR(alpha.info.metadata.dpiX.value_or(0), 72.0, 0.01);
}

TEST(ImageDecoding, DamagedAndTruncatedFilesAreRefusedCleanly)
{
    const int w = 40, h = 30;
    const auto rgb = rgbPattern(w, h, 3), rgba = rgbPattern(w, h, 4);
    sample::Bytes indices(std::size_t(w * h), 1);
    const std::pair<const char*, sample::Bytes> files[] = {
        {"PNG", sample::png(w, h, 8, PNG_COLOR_TYPE_RGB, widened(rgb))},
        {"JPEG", sample::jpeg(w, h, 3, rgb)},
        {"TIFF", sample::tiff(w, h, 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, rgb)},
        {"WebP", sample::webp(w, h, rgba)},
        {"HEIC", sample::heif("heic", w, h, rgb)},
        {"JPEG 2000", sample::jpeg2000(w, h, rgb)},
        {"GIF", sample::gif(w, h, {indices}, {0, 0, 0, 9, 9, 9})},
        {"BMP", qtEncoded(QImage(rgb.data(), w, h, w * 3, QImage::Format_RGB888), "BMP")},
    };
    for (const auto& [name, file] : files) {
        if (file.empty())
            continue;
        ASSERT_NO_THROW(decodeImage(file, roomy)) << name;
        for (const double keep : {0.2, 0.6, 0.9}) {
            const sample::Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(double(file.size()) * keep));
            EXPECT_THROW(decodeImage(cut, roomy), ImageDecodingError) << name << " cut to " << keep;
        }
    }
    try {
        const std::string text = "plain text, not an image";
        decodeImage({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, roomy);
        ADD_FAILURE() << "text decoded as an image";
    } catch (const ImageDecodingError& error) {
        EXPECT_EQ(error.kind(), ImageDecodingError::Kind::unsupportedFormat);
    }
    EXPECT_THROW(decodeImage({}, roomy), ImageDecodingError);
}

TEST(ImageDecoding, SizeLimitsApplyBeforeDecoding)
{
    const auto fits = sample::png(40, 25, 8, PNG_COLOR_TYPE_GRAY, std::vector<std::uint16_t>(1000, 7));
    const auto tooMany = sample::png(40, 26, 8, PNG_COLOR_TYPE_GRAY, std::vector<std::uint16_t>(1040, 7));
    const DecodeLimits thousand{1000, 300'000};
    EXPECT_NO_THROW(decodeImage(fits, thousand));
    try {
        decodeImage(tooMany, thousand);
        ADD_FAILURE() << "over the pixel limit";
    } catch (const ImageDecodingError& error) {
        EXPECT_EQ(error.kind(), ImageDecodingError::Kind::tooLarge);
        EXPECT_EQ(error.width(), 40);
        EXPECT_EQ(error.height(), 26);
    }

    // A bitmap header that claims 400,000 pixels of width over a few bytes of data.
    sample::Bytes huge = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    const std::uint32_t header[] = {40, 400'000, 1, 1 | (24 << 16), 0, 0, 0, 0, 0, 0};
    huge.insert(huge.end(), reinterpret_cast<const std::uint8_t*>(header),
                reinterpret_cast<const std::uint8_t*>(header) + sizeof header);
    EXPECT_EQ(probeImage(huge).width, 400'000);
    try {
        decodeImage(huge, DecodeLimits::standard());
        ADD_FAILURE() << "over the edge limit";
    } catch (const ImageDecodingError& error) {
        EXPECT_EQ(error.kind(), ImageDecodingError::Kind::tooLarge);
        EXPECT_EQ(error.width(), 400'000);
    }
    EXPECT_THROW(DecodeLimits::standard().check(0, 100), ImageDecodingError);
    EXPECT_THROW(DecodeLimits::standard().check(std::int64_t(1) << 40, std::int64_t(1) << 40), ImageDecodingError);
}

TEST(ImageDecoding, OrientationRedrawsEveryCase)
{
    // A 3 × 2 picture whose red channel numbers the pixels:  0 1 2 / 3 4 5.
    std::vector<float> pixels;
    for (int i = 0; i < 6; ++i)
        pixels.insert(pixels.end(), {float(i), 0, 0, 1});
    struct Case {
        int orientation;
        std::vector<int> expected;  // output rows top to bottom
    };
    const Case cases[] = {
        {1, {0, 1, 2, 3, 4, 5}},
        {2, {2, 1, 0, 5, 4, 3}},           // mirrored left to right
        {3, {5, 4, 3, 2, 1, 0}},           // turned 180°
        {4, {3, 4, 5, 0, 1, 2}},           // mirrored top to bottom
        {5, {0, 3, 1, 4, 2, 5}},           // mirrored across the main diagonal
        {6, {3, 0, 4, 1, 5, 2}},           // turned a quarter clockwise
        {7, {5, 2, 4, 1, 3, 0}},           // mirrored across the anti-diagonal
        {8, {2, 5, 1, 4, 0, 3}},           // turned a quarter counter-clockwise
        {9, {0, 1, 2, 3, 4, 5}},           // unknown values leave the picture alone
    };
    for (const Case& c : cases) {
        const auto out = orientedPixels(pixels, 3, 2, c.orientation);
        ASSERT_EQ(out.size(), pixels.size());
        std::vector<int> reds;
        for (std::size_t i = 0; i < out.size(); i += 4)
            reds.push_back(int(out[i]));
        EXPECT_EQ(reds, c.expected) << "orientation " << c.orientation;
    }
}

TEST(ImageDecoding, PremultiplyScalesColourByAlpha)
{
    std::vector<float> rgba = {1, 0.5f, 0.25f, 0.5f, 1, 1, 1, 0};
    premultiplyAlpha(rgba);
    EXPECT_EQ(rgba, (std::vector<float>{0.5f, 0.25f, 0.125f, 0.5f, 0, 0, 0, 0}));
}
