// Importing decodes band by band into tiles: the result equals the picture
// built whole, and memory follows what a file holds, not what it claims.
#include "Core/IO/ImageImporter.h"

#include "Core/IO/ImportErrors.h"
#include "Core/IO/TileFactory.h"

#include "PackageTestSupport.h"
#include "SampleImages.h"

#include <gtest/gtest.h>
#include <png.h>
#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>
#include <exiv2/exiv2.hpp>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

using namespace tavrin::core;
using tavrin::core::testing::peakBytesOf;

namespace {

sample::Bytes pattern(int w, int h, int channels)
{
    sample::Bytes out;
    out.reserve(std::size_t(w) * std::size_t(h) * std::size_t(channels));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                out.push_back(sample::pattern(x, y, c));
    return out;
}

/// The same file imported the way whole pictures are: decoded, then drawn upright into tiles.
ImportedDocument importedWhole(const sample::Bytes& file)
{
    DecodedImage image = decodeImage(file, DecodeLimits());
    const ImageInfo info = image.info;
    return ImageIOImporter::importedDocument(std::move(image), info, "whole");
}

void expectSameImport(const ImportedDocument& expected, const ImportedDocument& actual)
{
    ASSERT_EQ(expected.canvas.size, actual.canvas.size);
    EXPECT_EQ(expected.canvas.profile, actual.canvas.profile);
    EXPECT_EQ(expected.canvas.dpi, actual.canvas.dpi);
    const TileGrid& a = *expected.layers.at(0).pixels.color;
    const TileGrid& b = *actual.layers.at(0).pixels.color;
    ASSERT_EQ(a.tiles().size(), b.tiles().size());
    for (std::int64_t y = 0; y < expected.canvas.size.height; ++y)
        for (std::int64_t x = 0; x < expected.canvas.size.width; ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
                return;
            }
}

/// PNG's chunk checksum (CRC-32).
std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void writeBE(sample::Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

/// A PNG whose header claims `height` rows over the data of a few.
sample::Bytes pngClaiming(std::uint32_t width, std::uint32_t height)
{
    sample::Bytes file = sample::png(int(width), 2, 8, PNG_COLOR_TYPE_RGB, std::vector<std::uint16_t>(width * 6, 7));
    writeBE(file, 8 + 8 + 4, height);  // IHDR data: width, height, …
    writeBE(file, 8 + 8 + 13, crc32(file.data() + 12, 17));
    return file;
}

/// The offset of the first image descriptor of a GIF.
std::size_t gifImageDescriptor(const sample::Bytes& g)
{
    std::size_t at = 13;
    if (g[10] & 0x80) at += 3u * (2u << (g[10] & 7));
    while (g[at] == 0x21) {
        at += 2;
        while (g[at] != 0) at += 1 + g[at];
        ++at;
    }
    EXPECT_EQ(0x2c, g[at]);
    return at;
}

void writeLE16(sample::Bytes& b, std::size_t at, int v)
{
    b[at] = std::uint8_t(v & 0xff);
    b[at + 1] = std::uint8_t(v >> 8);
}

} // namespace

TEST(BandedImport, EveryOrientationMatchesThePictureBuiltWhole)
{
    // 300 × 520: bands end inside the picture and the last band is partial,
    // from the top or, for turns that reverse the rows, from the bottom.
    const sample::Bytes rgb = pattern(300, 520, 3);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const sample::Bytes file = sample::jpeg(300, 520, 3, rgb, {}, orientation);
        expectSameImport(importedWhole(file), ImageIOImporter::readData(file, "turned.jpg"));
    }
}

TEST(BandedImport, EveryRowLayoutMatchesThePictureBuiltWhole)
{
    const sample::Bytes rgba = pattern(270, 600, 4);
    const std::vector<std::uint16_t> wide(rgba.begin(), rgba.end());
    const std::vector<std::pair<const char*, sample::Bytes>> files = {
        {"interlaced PNG", sample::png(270, 600, 8, PNG_COLOR_TYPE_RGB_ALPHA, wide, {}, true)},
        {"PNG", sample::png(270, 600, 8, PNG_COLOR_TYPE_RGB_ALPHA, wide)},
        {"stripped TIFF", sample::tiff(270, 600, 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, rgba, {}, false, true)},
        {"tiled TIFF", sample::tiff(270, 600, 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, rgba, {}, true, true)},
        {"GIF", sample::gif(270, 600, {pattern(270, 600, 1)}, pattern(256, 1, 3), 3)},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        expectSameImport(importedWhole(file), ImageIOImporter::readData(file, "layout"));
    }
}

TEST(BandedImport, EightBitSamplesGiveTheHalvesOfTheFloatPath)
{
    // Every value under every alpha: the table the 8-bit rows go through
    // premultiplies exactly as the float conversion does. Grey rows too.
    std::vector<std::uint16_t> rgba, grey;
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            rgba.insert(rgba.end(), {std::uint16_t(v), std::uint16_t(255 - v), std::uint16_t((v * 7) & 255), std::uint16_t(a)});
            grey.insert(grey.end(), {std::uint16_t(v), std::uint16_t(a)});
        }
    for (const auto& [name, file] : std::vector<std::pair<const char*, sample::Bytes>>{
             {"RGBA", sample::png(256, 256, 8, PNG_COLOR_TYPE_RGB_ALPHA, rgba)},
             {"grey and alpha", sample::png(256, 256, 8, PNG_COLOR_TYPE_GRAY_ALPHA, grey)},
             {"grey JPEG", sample::jpeg(300, 520, 1, pattern(300, 520, 1))}}) {
        SCOPED_TRACE(name);
        expectSameImport(importedWhole(file), ImageIOImporter::readData(file, "bytes"));
    }
}

TEST(BandedImport, JPEGColoursAreThoseLibjpegDecodes)
{
    // Colour JPEGs are decoded straight to RGBA bytes; the colours must be the
    // ones a plain RGB decode gives.
    const sample::Bytes file = sample::jpeg(301, 77, 3, pattern(301, 77, 3), {}, 0, 80);
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    std::vector<std::uint8_t> rgb(std::size_t(301) * 77 * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rgb.data() + std::size_t(d.output_scanline) * 301 * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);

    const DecodedImage decoded = decodeImage(file);
    ASSERT_EQ(decoded.pixels.size(), std::size_t(301) * 77 * 4);
    for (std::size_t i = 0; i < std::size_t(301) * 77; ++i)
        for (std::size_t c = 0; c < 4; ++c) {
            const float expected = c < 3 ? float(rgb[3 * i + c]) / 255.0f : 1.0f;
            ASSERT_EQ(expected, decoded.pixels[4 * i + c]) << "pixel " << i << " channel " << c;
        }
}

TEST(BandedImport, GIFCanvasIsTheLogicalScreen)
{
    // A 4 × 3 frame placed at (2, 1) on a 5 × 2 screen: it is cut to the screen.
    sample::Bytes file = sample::gif(4, 3, {pattern(4, 3, 1)}, pattern(256, 1, 3));
    writeLE16(file, 6, 5);
    writeLE16(file, 8, 2);
    const std::size_t desc = gifImageDescriptor(file);
    writeLE16(file, desc + 1, 2);
    writeLE16(file, desc + 3, 1);
    const ImportedDocument document = ImageIOImporter::readData(file, "screen.gif");
    EXPECT_EQ((PixelSize{5, 2}), document.canvas.size);
    const TileGrid& grid = *document.layers.at(0).pixels.color;
    EXPECT_EQ((Float4{0, 0, 0, 0}), grid.pixel(1, 1));
    EXPECT_EQ(1.0f, grid.pixel(2, 1)[3]);
    EXPECT_EQ(1.0f, grid.pixel(4, 1)[3]);

    // A frame without rows is damage.
    sample::Bytes flat = sample::gif(4, 3, {pattern(4, 3, 1)}, pattern(256, 1, 3));
    writeLE16(flat, gifImageDescriptor(flat) + 7, 0);
    EXPECT_THROW(ImageIOImporter::readData(flat, "flat.gif"), ImportError);
}

TEST(BandedImport, HeadersClaimingHugePicturesCostOnlyTheirData)
{
    // 12000 × 12000 claimed over the data of two rows (or nothing at all).
    sample::Bytes jpeg = sample::jpeg(12000, 8, 3, pattern(12000, 8, 3));
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
            jpeg[i + 5] = std::uint8_t(12000 >> 8);
            jpeg[i + 6] = std::uint8_t(12000 & 0xff);
            break;
        }
    sample::Bytes gif = sample::gif(12000, 2, {sample::Bytes(24000, 1)}, pattern(256, 1, 3));
    writeLE16(gif, 8, 12000);
    writeLE16(gif, gifImageDescriptor(gif) + 7, 12000);
    // A TIFF whose ImageLength says 12000 over two rows of strips.
    sample::Bytes tiff = sample::tiff(12000, 2, 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, pattern(12000, 2, 3));
    {
        const std::size_t ifd = std::size_t(tiff[4] | tiff[5] << 8 | tiff[6] << 16 | tiff[7] << 24);
        const int entries = tiff[ifd] | tiff[ifd + 1] << 8;
        for (int i = 0; i < entries; ++i) {
            const std::size_t e = ifd + 2 + 12 * std::size_t(i);
            if ((tiff[e] | tiff[e + 1] << 8) == TIFFTAG_IMAGELENGTH) writeLE16(tiff, e + 8, 12000);
        }
    }
    // A lossless WebP whose header says 8192 × 8192 over the data of two rows,
    // and one that holds nothing after its header.
    sample::Bytes webp = sample::webp(8192, 2, pattern(8192, 2, 4));
    ASSERT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8L");
    {
        std::uint32_t bits = std::uint32_t(webp[21] | webp[22] << 8 | webp[23] << 16 | webp[24] << 24);
        bits = (bits & ~(0x3fffu << 14)) | (8191u << 14);
        for (int i = 0; i < 4; ++i) webp[std::size_t(21 + i)] = std::uint8_t(bits >> (8 * i));
    }
    sample::Bytes webpHeader(webp.begin(), webp.begin() + 26);
    auto writeLE32 = [](sample::Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    writeLE32(webpHeader, 4, 18);   // RIFF size: "WEBP" and the chunk
    writeLE32(webpHeader, 16, 6);   // chunk size: the header and one byte
    sample::Bytes hugeChunk = pngClaiming(1, 1);
    hugeChunk.resize(33);
    const sample::Bytes text = {0x7f, 0xff, 0xff, 0xf0, 't', 'E', 'X', 't', 'a', 'b', 'c', 'd'};
    hugeChunk.insert(hugeChunk.end(), text.begin(), text.end());

    const std::vector<std::pair<const char*, sample::Bytes>> files = {
        {"claim.png", pngClaiming(12000, 12000)}, {"claim.jpg", jpeg}, {"claim.gif", gif}, {"claim.tif", tiff}, {"chunk.png", hugeChunk},
        {"claim.webp", webp}, {"header.webp", webpHeader}};
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        ASSERT_LT(file.size(), 200000u);
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t peak = peakBytesOf([&] {
            try {
                ImageIOImporter::readData(file, name);
                ADD_FAILURE() << "opened";
            } catch (const ImportError& e) {
                EXPECT_EQ(ImportError::Kind::unreadable, e.kind());
                EXPECT_FALSE(e.detail().empty());
            }
        });
        EXPECT_LT(peak, std::int64_t(64) << 20);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(BandedImport, RecognisedButUnrepresentableFilesAreUnsupported)
{
    // A GIF without any colour table, and 64-bit float samples in a TIFF.
    sample::Bytes gif = sample::gif(2, 2, {sample::Bytes(4, 0)}, pattern(2, 1, 3));
    gif[10] &= 0x7f;  // drop the global table's flag; its bytes now read as garbage, so cut them
    gif.erase(gif.begin() + 13, gif.begin() + 13 + 3 * std::ptrdiff_t(2u << (gif[10] & 7)));
    const sample::Bytes doubles(2 * 2 * 8, 0);
    const sample::Bytes tiff = sample::tiff(2, 2, 1, 64, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, doubles);
    for (const auto& [name, file] : {std::pair{"nomap.gif", gif}, std::pair{"double.tif", tiff}}) {
        SCOPED_TRACE(name);
        try {
            ImageIOImporter::readData(file, name);
            ADD_FAILURE() << "opened";
        } catch (const ImportError& e) {
            EXPECT_EQ(ImportError::Kind::unsupportedFormat, e.kind()) << e.detail();
            EXPECT_FALSE(e.detail().empty());
        }
    }
}

TEST(BandedImport, DefaultLimitsAreTheStandardOnes)
{
    EXPECT_EQ(DecodeLimits::standard().maxPixels, DecodeLimits().maxPixels);
    EXPECT_GT(DecodeLimits().maxPixels, 0);
    const sample::Bytes file = sample::png(3, 2, 8, PNG_COLOR_TYPE_GRAY, std::vector<std::uint16_t>(6, 1));
    EXPECT_NO_THROW(decodeImage(file));
}

TEST(BandedImport, CIELabTIFFConvertsThroughTheColourManager)
{
    // L* 100, 50 and 0 with a* = b* = 0 are white, the middle grey of sRGB
    // (119/255) and black; a* = +80 is a red.
    const sample::Bytes lab = {255, 0, 0, 128, 0, 0, 0, 0, 0, 128, 80, 0};
    const ImportedDocument document = ImageIOImporter::readData(
        sample::tiff(4, 1, 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_CIELAB, lab), "lab.tif");
    const TileGrid& grid = *document.layers.at(0).pixels.color;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(1.0f, grid.pixel(0, 0)[std::size_t(c)], 0.004f);
        EXPECT_NEAR(119.0f / 255.0f, grid.pixel(1, 0)[std::size_t(c)], 0.006f);
        EXPECT_NEAR(0.0f, grid.pixel(2, 0)[std::size_t(c)], 0.004f);
    }
    const Float4 red = grid.pixel(3, 0);
    EXPECT_GT(red[0], red[1] + 0.3f);
}

TEST(BandedImport, ExifResolutionThatIsNoNumberIsIgnored)
{
    sample::Bytes file = sample::jpeg(8, 8, 3, pattern(8, 8, 3));
    // A JPEG without JFIF density whose Exif resolution is text.
    {
        auto image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
        image->readMetadata();
        Exiv2::ExifData exif;
        // add() copies the value it is given.
        const Exiv2::AsciiValue text("300 dpi");
        exif.add(Exiv2::ExifKey("Exif.Image.XResolution"), &text);
        exif.add(Exiv2::ExifKey("Exif.Image.YResolution"), &text);
        image->setExifData(exif);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.open();
        file.assign(io.mmap(), io.mmap() + io.size());
        io.munmap();
        io.close();
    }
    const ImageInfo info = probeImage(file);
    EXPECT_FALSE(info.metadata.dpiX.has_value());
    EXPECT_EQ(72, ImageIOImporter::readData(file, "text.jpg").canvas.dpi);
}
