// The merged image of Photoshop files, the road every Photoshop file takes
// when its layers cannot be opened: each colour mode, depth and compression,
// the white matte of transparent documents, and damaged or hostile data
// refused before memory is taken for it.
#include "Core/IO/ImageDecoding.h"

#include <gtest/gtest.h>

#include <bit>
#include <string_view>

namespace tavrin::core {
namespace {

/// A flat Photoshop file: header, colour data, no resources, no layers, and the merged image.
struct MergedPSD {
    int version = 1, channels = 3, depth = 8, mode = 3;
    std::uint32_t width = 2, height = 1;
    std::vector<std::uint8_t> colorData;
    std::vector<std::uint8_t> image;  ///< compression code and data

    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> b;
        const auto u16 = [&](int v) { b.push_back(std::uint8_t(v >> 8)), b.push_back(std::uint8_t(v)); };
        const auto u32 = [&](std::uint32_t v) { u16(int(v >> 16)), u16(int(v & 0xFFFF)); };
        for (char c : std::string_view("8BPS")) b.push_back(std::uint8_t(c));
        u16(version), u32(0), u16(0), u16(channels), u32(height), u32(width), u16(depth), u16(mode);
        u32(std::uint32_t(colorData.size()));
        b.insert(b.end(), colorData.begin(), colorData.end());
        u32(0);
        if (version == 2) u32(0);
        u32(0);
        b.insert(b.end(), image.begin(), image.end());
        return b;
    }
};

std::vector<std::uint8_t> raw(std::vector<std::uint8_t> planes)
{
    planes.insert(planes.begin(), {0, 0});
    return planes;
}

TEST(PSDMergedImage, ColourModesDepthsAndCompressions)
{
    struct Case {
        const char* what;
        MergedPSD file;
        std::array<float, 4> first;  ///< RGBA of pixel 0
    };
    MergedPSD rgb;
    rgb.image = raw({255, 0, 0, 128, 0, 64});
    MergedPSD grey;
    grey.channels = 1, grey.mode = 1, grey.image = raw({51, 0});
    MergedPSD greyAlpha = grey;
    greyAlpha.channels = 2, greyAlpha.image = raw({51, 0, 255, 0});
    MergedPSD deep;
    deep.channels = 1, deep.mode = 1, deep.depth = 16, deep.image = raw({0xFF, 0xFF, 0, 0});
    MergedPSD bitmap;
    bitmap.channels = 1, bitmap.mode = 0, bitmap.depth = 1, bitmap.image = raw({0x80});
    MergedPSD indexed;
    indexed.channels = 1, indexed.mode = 2, indexed.image = raw({1, 0});
    indexed.colorData.assign(768, 0);
    indexed.colorData[1] = 10, indexed.colorData[256 + 1] = 20, indexed.colorData[512 + 1] = 30;
    MergedPSD cmyk;
    cmyk.channels = 4, cmyk.mode = 4, cmyk.image = raw({255, 255, 255, 255, 255, 255, 255, 255});
    MergedPSD lab;
    lab.channels = 3, lab.mode = 9, lab.image = raw({255, 255, 128, 128, 128, 128});
    MergedPSD floats;
    floats.channels = 3, floats.depth = 32, floats.width = 1;
    {
        std::vector<std::uint8_t> planes;
        for (float v : {0.25f, 0.5f, 2.0f}) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
            for (int s = 24; s >= 0; s -= 8) planes.push_back(std::uint8_t(bits >> s));
        }
        floats.image = raw(planes);
    }
    MergedPSD rle = rgb;
    rle.image = {0, 1, 0, 2, 0, 2, 0, 2, 0xFF, 9, 0xFF, 8, 0xFF, 7};
    MergedPSD large = rgb;
    large.version = 2;
    large.image = {0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0xFF, 9, 0xFF, 8, 0xFF, 7};
    MergedPSD zip = rgb;
    // The planes 10 10 | 20 0 | 30 0 deflated; prediction adds each sample to the one before.
    zip.image = {0, 3, 0x78, 0x9C, 0xE3, 0xE2, 0x12, 0x61, 0x90, 0x63, 0x00, 0x00, 0x01, 0x00, 0x00, 0x47};
    const std::vector<Case> cases = {
        {"RGB raw", rgb, {1, 0, 0, 1}},
        {"grey", grey, {0.2f, 0.2f, 0.2f, 1}},
        {"grey with its transparency", greyAlpha, {0.2f, 0.2f, 0.2f, 1}},
        {"16-bit grey", deep, {1, 1, 1, 1}},
        {"bitmap: a set bit is black", bitmap, {0, 0, 0, 1}},
        {"indexed", indexed, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}},
        {"CMYK without ink is white", cmyk, {1, 1, 1, 1}},
        {"Lab white", lab, {1, 1, 1, 1}},
        {"32-bit floats pass unchanged", floats, {0.25f, 0.5f, 2.0f, 1}},
        {"run-length", rle, {9 / 255.0f, 8 / 255.0f, 7 / 255.0f, 1}},
        {"run-length in a large document", large, {9 / 255.0f, 8 / 255.0f, 7 / 255.0f, 1}},
        {"ZIP with prediction", zip, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}},
    };
    for (const Case& c : cases) {
        const DecodedImage image = decodeImage(c.file.bytes());
        ASSERT_EQ(image.pixels.size(), std::size_t(c.file.width * c.file.height * 4)) << c.what;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(image.pixels[std::size_t(i)], c.first[std::size_t(i)], 0.01) << c.what << " " << i;
    }
    EXPECT_EQ(probeImage(large.bytes()).typeIdentifier, "com.adobe.photoshop-large-document");
    EXPECT_EQ(probeImage(rgb.bytes()).typeIdentifier, "com.adobe.photoshop-image");
}

TEST(PSDMergedImage, TransparentDocumentsLoseTheirWhiteMatte)
{
    // One pixel of colour (0, 103, 193) at alpha 71, stored blended over white.
    MergedPSD file;
    file.channels = 4, file.width = 1;
    const float a = 71 / 255.0f;
    const auto matted = [&](float c) { return std::uint8_t(std::lround((c / 255.0f * a + (1 - a)) * 255)); };
    file.image = raw({matted(0), matted(103), matted(193), 71});
    const DecodedImage image = decodeImage(file.bytes());
    EXPECT_TRUE(image.info.hasAlpha);
    EXPECT_NEAR(image.pixels[1], 103 / 255.0f, 0.02);
    EXPECT_NEAR(image.pixels[2], 193 / 255.0f, 0.02);
    EXPECT_NEAR(image.pixels[3], a, 1e-6);
}

TEST(PSDMergedImage, DamagedAndHostileDataIsRefused)
{
    struct Case {
        const char* what;
        std::function<void(MergedPSD&)> change;
        ImageDecodingError::Kind kind;
    };
    const std::vector<Case> cases = {
        {"truncated raw data", [](MergedPSD& f) { f.image = raw({1, 2}); }, ImageDecodingError::Kind::unreadable},
        {"unknown compression", [](MergedPSD& f) { f.image = {0, 7}; }, ImageDecodingError::Kind::unsupportedFormat},
        {"colour mode 5", [](MergedPSD& f) { f.mode = 5; }, ImageDecodingError::Kind::unsupportedFormat},
        {"too few channels", [](MergedPSD& f) { f.channels = 2; }, ImageDecodingError::Kind::unreadable},
        {"run-length rows short of data",
         [](MergedPSD& f) { f.image = {0, 1, 0, 2, 0, 2, 0, 2, 0xFF, 9}; }, ImageDecodingError::Kind::unreadable},
        // A few stored bytes that claim a huge picture: refused before its pixels are allocated.
        {"run-length data far too small",
         [](MergedPSD& f) {
             f.width = f.height = 30000;
             f.image = {0, 1};
             f.image.resize(2 + 30000 * 3 * 2, 0);
         },
         ImageDecodingError::Kind::unreadable},
        {"ZIP data far too small",
         [](MergedPSD& f) {
             f.width = f.height = 30000;
             f.image = {0, 2, 0x78, 0x9C, 0, 0};
         },
         ImageDecodingError::Kind::unreadable},
    };
    for (const Case& c : cases) {
        MergedPSD file;
        file.image = raw({1, 2, 3, 4, 5, 6});
        c.change(file);
        try {
            decodeImage(file.bytes(), DecodeLimits{std::int64_t(1) << 40, 300'000});
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const ImageDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what << ": " << error.what();
        }
    }
}

} // namespace
} // namespace tavrin::core
