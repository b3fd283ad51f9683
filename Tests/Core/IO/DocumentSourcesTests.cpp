#include "Core/Model/DocumentSources.h"
#include "Core/IO/SourceImageCache.h"

#include "Core/IO/ImportErrors.h"
#include "Core/Support/FileOps.h"
#include "Core/Support/Json.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

using namespace tavrin::core;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pngOf(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return Bytes(data.begin(), data.end());
}

Bytes solidPNG(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    return pngOf(image);
}

/// A baseline JPEG of `width` × `height` whose pixels come from `color(x, y)`,
/// with an Exif block that holds only the orientation tag.
Bytes jpegWithOrientation(int width, int height, int orientation, const std::function<QColor(int, int)>& color)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr errors {};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // "Exif\0\0", then a big-endian TIFF structure with one IFD entry:
    // tag 0x0112 (orientation), type SHORT, count 1.
    const std::uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                                 0,   0,   0,   1,   0, std::uint8_t(orientation), 0, 0, 0, 0, 0, 0};
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QColor c = color(x, y);
            row[std::size_t(x) * 3] = JSAMPLE(c.red());
            row[std::size_t(x) * 3 + 1] = JSAMPLE(c.green());
            row[std::size_t(x) * 3 + 2] = JSAMPLE(c.blue());
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

std::uint32_t crc32Of(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendChunk(Bytes& out, const char* type, const Bytes& body)
{
    const auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(std::uint8_t(v >> shift));
    };
    be32(std::uint32_t(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    be32(crc32Of(out.data() + start, out.size() - start));
}

/// Only the signature, the header chunk and an empty data chunk: enough for a
/// header read, nothing to decode.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    Bytes out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    Bytes ihdr;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(std::uint8_t(v >> shift));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
    appendChunk(out, "IHDR", ihdr);
    appendChunk(out, "IDAT", {});
    return out;
}

template <typename F>
ImportError importErrorOf(F&& f)
{
    try {
        f();
    } catch (const ImportError& e) {
        return e;
    }
    ADD_FAILURE() << "no ImportError thrown";
    return ImportError::unsupportedFormat("");
}

} // namespace

// ------------------------------------------------------------ SourceID and records

TEST(SourceID, CodedAsUpperCaseRawUUID)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    EXPECT_EQ(Json(SourceID(uuid)).dump(), R"({"raw":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
    EXPECT_EQ(Json::parse(R"({"raw":"0f8fad5b-d9cb-469f-a165-70867728950e"})").get<SourceID>(), SourceID(uuid));
    EXPECT_THROW(Json::parse(R"({"raw":"not a uuid"})").get<SourceID>(), DecodingError);
    EXPECT_THROW(Json::parse(R"({"raw":7})").get<SourceID>(), DecodingError);
    EXPECT_THROW(Json::parse(R"("0F8FAD5B-D9CB-469F-A165-70867728950E")").get<SourceID>(), DecodingError);
}

TEST(DocumentSource, EqualAndHashedByIdentifierAlone)
{
    const SourceID id = SourceID::make();
    const DocumentSource a(id, "a.png", "public.png", {1, 1}, std::make_shared<const Bytes>(Bytes{1}), std::nullopt);
    const DocumentSource b(id, "b.jpg", "public.jpeg", {2, 2}, std::make_shared<const Bytes>(Bytes{2}), "/tmp/b.jpg");
    const DocumentSource c(SourceID::make(), "a.png", "public.png", {1, 1}, a.data, std::nullopt);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DocumentSource>{}(a), std::hash<DocumentSource>{}(b));
    EXPECT_NE(a, c);
}

TEST(DocumentSource, SanitizedNameCleansAndLimitsNames)
{
    const std::string longName(300, 'x');
    std::string accents;  // 300 characters of two scalars each
    for (int i = 0; i < 300; ++i)
        accents += "e\u0301";
    std::string keptAccents;
    for (int i = 0; i < 255; ++i)
        keptAccents += "e\u0301";
    struct Case {
        std::string input, expected;
    };
    const Case cases[] = {
        {"  a/b:c  ", "abc"},
        {"", "Image"},
        {"   ", "Image"},
        {"\t\n\r", "Image"},
        {"/:/", "Image"},
        {"  \u2028photo.jpg\u00A0", "photo.jpg"},
        {"a\u202Eb\u0007c.png", "abc.png"},      // bidirectional override and bell removed
        {"bad\xff.png", "bad\uFFFD.png"},         // invalid UTF-8 never reaches a payload
        {longName, std::string(255, 'x')},
        {accents, keptAccents},                   // counted by user-perceived characters
        {"Caf\u00E9 \U0001F600.heic", "Caf\u00E9 \U0001F600.heic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        EXPECT_EQ(DocumentSource::sanitizedName(c.input), c.expected);
    }
    // The initializer stores the cleaned form.
    EXPECT_EQ(DocumentSource(SourceID::make(), " x/y ", "public.png", {}, nullptr, std::nullopt).fileName, "xy");
}

TEST(DocumentSource, FileExtensionFallsBackToBin)
{
    const auto extensionOf = [](std::string type) {
        return DocumentSource(SourceID::make(), "f", std::move(type), {}, nullptr, std::nullopt).fileExtension();
    };
    EXPECT_EQ(extensionOf("public.png"), "png");
    EXPECT_EQ(extensionOf("public.jpeg"), "jpeg");
    EXPECT_EQ(extensionOf("com.example.unknown"), "bin");
    EXPECT_EQ(extensionOf("public.image"), "bin");  // abstract: no extension of its own
    EXPECT_EQ(extensionOf("public.data"), "bin");
    EXPECT_EQ(extensionOf(""), "bin");

    struct Case {
        std::string extension;
        bool plain;
    };
    const Case cases[] = {
        {"jpeg", true},          {"J2K", true},  {"t\u00E4st", true}, {"\u0663\u0664", true},
        {std::string(16, 'a'), true},          {std::string(17, 'a'), false},
        {"", false},             {"tar.gz", false}, {"a b", false},     {"x-y", false}, {"../x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentSource::isPlainExtension(c.extension), c.plain) << c.extension;
}

// ------------------------------------------------------------ making and reading

TEST(DocumentSource, MakeReadsSizeTypeAndKeepsBytes)
{
    const Bytes png = solidPNG(7, 5);
    const DocumentSource source = DocumentSource::make(png, " photo/1.png ");
    EXPECT_EQ(source.fileName, "photo1.png");
    EXPECT_EQ(source.utType, "public.png");
    EXPECT_EQ(source.pixelSize, (PixelSize{7, 5}));
    EXPECT_EQ(*source.data, png);
    EXPECT_FALSE(source.originalURL);
    EXPECT_EQ(source.fileExtension(), "png");
    // A given type wins over the detected one; every source gets its own id.
    const DocumentSource typed = DocumentSource::make(png, "x", "com.example.custom");
    EXPECT_EQ(typed.utType, "com.example.custom");
    EXPECT_NE(typed.id, source.id);
}

TEST(DocumentSource, QuarterTurnedJpegIsStoredAndDecodedUpright)
{
    // Stored 64 × 48: top-left quadrant red, top-right green, bottom half blue.
    const Bytes jpeg = jpegWithOrientation(64, 48, 6, [](int x, int y) {
        if (y >= 24) return QColor(0, 0, 255);
        return x < 32 ? QColor(255, 0, 0) : QColor(0, 255, 0);
    });
    const DocumentSource source = DocumentSource::make(jpeg, "turned.jpg");
    EXPECT_EQ(source.pixelSize, (PixelSize{48, 64}));
    EXPECT_EQ(source.utType, "public.jpeg");

    SourceImageCache cache(1 << 30);
    const std::optional<QImage> image = cache.image(source);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(48, 64));
    // A quarter turn clockwise: the stored top row becomes the right column.
    const auto near = [&](int x, int y, QColor expected) {
        const QColor c = image->pixelColor(x, y);
        EXPECT_NEAR(c.red(), expected.red(), 24) << x << "," << y;
        EXPECT_NEAR(c.green(), expected.green(), 24) << x << "," << y;
        EXPECT_NEAR(c.blue(), expected.blue(), 24) << x << "," << y;
    };
    near(40, 8, QColor(255, 0, 0));
    near(40, 56, QColor(0, 255, 0));
    near(8, 32, QColor(0, 0, 255));
}

TEST(DocumentSource, MakeRefusesWhatIsNoImage)
{
    const Bytes cases[] = {{}, Bytes{'h', 'e', 'l', 'l', 'o'}, Bytes(200, 0), pngHeaderOnly(0, 10)};
    for (const Bytes& bytes : cases) {
        const ImportError e = importErrorOf([&] { DocumentSource::make(bytes, "notes.txt"); });
        EXPECT_EQ(e.kind(), ImportError::Kind::unreadable);
        EXPECT_EQ(e.fileName(), "notes.txt");
    }
}

TEST(DocumentSource, MakeRefusesOversizedImageFromItsHeaderAlone)
{
    // The data holds no pixels at all: a decode would fail as unreadable, so
    // tooLarge proves the size came from the header.
    const ImportError e = importErrorOf([] { DocumentSource::make(pngHeaderOnly(300001, 3), "wide.png"); });
    EXPECT_EQ(e.kind(), ImportError::Kind::tooLarge);
    EXPECT_EQ(e.width(), 300001);
    EXPECT_EQ(e.height(), 3);

    auto limit = ImportLimits::pixelLimitOverride().bind(1000);
    EXPECT_EQ(importErrorOf([] { DocumentSource::make(pngHeaderOnly(40, 26), "a.png"); }).kind(),
              ImportError::Kind::tooLarge);
    EXPECT_EQ(DocumentSource::make(pngHeaderOnly(40, 25), "a.png").pixelSize, (PixelSize{40, 25}));
}

TEST(DocumentSource, ReadKeepsPathNameAndOwnCopy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "Holiday:1.png";
    const Bytes png = solidPNG(3, 2);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    const DocumentSource source = DocumentSource::read(path);
    std::filesystem::remove(path);
    EXPECT_EQ(source.fileName, "Holiday1.png");
    EXPECT_EQ(source.originalURL, path);
    EXPECT_EQ(source.utType, "public.png");
    EXPECT_EQ(*source.data, png);

    EXPECT_THROW(DocumentSource::read(path), FileOps::FileError);
    EXPECT_THROW(DocumentSource::read(dir.path().toStdString()), FileOps::FileError);
    // Not a regular file: refused instead of read without end.
    EXPECT_THROW(DocumentSource::read("/dev/zero"), FileOps::FileError);
}

// ------------------------------------------------------------ cache

class SourceImageCacheTest : public ::testing::Test {
protected:
    static DocumentSource source(QColor color, int size = 10)
    {
        return DocumentSource::make(solidPNG(size, size, color), "s.png");
    }
    /// 10 × 10 pixels of 8-bit RGBA: 10 rows of 40 bytes.
    static constexpr std::int64_t smallCost = 400;
};

TEST_F(SourceImageCacheTest, HitReturnsStoredImageWithoutDecoding)
{
    SourceImageCache cache(1 << 20);
    const DocumentSource a = source(Qt::red);
    const QImage first = *cache.image(a);
    EXPECT_EQ(first.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(first.pixelColor(5, 5), QColor(Qt::red));
    // The same image data, not a second decode.
    EXPECT_EQ(cache.image(a)->cacheKey(), first.cacheKey());
}

TEST_F(SourceImageCacheTest, EvictsLeastRecentlyUsed)
{
    SourceImageCache cache(smallCost * 2);
    const DocumentSource a = source(Qt::red), b = source(Qt::green), c = source(Qt::blue);
    const qint64 keyA = cache.image(a)->cacheKey();
    const qint64 keyB = cache.image(b)->cacheKey();
    EXPECT_EQ(cache.image(a)->cacheKey(), keyA);  // a hit makes a the most recent
    cache.image(c);                                // over budget: b goes
    EXPECT_EQ(cache.image(a)->cacheKey(), keyA);
    EXPECT_NE(cache.image(b)->cacheKey(), keyB);   // decoded again
}

TEST_F(SourceImageCacheTest, StoringSecondOverBudgetEvictsFirstAndBack)
{
    SourceImageCache cache(smallCost + smallCost / 2);
    const DocumentSource a = source(Qt::red), b = source(Qt::green);
    const qint64 keyA = cache.image(a)->cacheKey();
    const qint64 keyB = cache.image(b)->cacheKey();
    const qint64 keyA2 = cache.image(a)->cacheKey();
    EXPECT_NE(keyA2, keyA);
    EXPECT_NE(cache.image(b)->cacheKey(), keyB);
}

TEST_F(SourceImageCacheTest, KeepsSingleEntryLargerThanBudget)
{
    SourceImageCache cache(1);
    const DocumentSource a = source(Qt::red, 64);
    const qint64 key = cache.image(a)->cacheKey();
    EXPECT_EQ(cache.image(a)->cacheKey(), key);
}

TEST_F(SourceImageCacheTest, UndecodableBytesGiveNoImage)
{
    SourceImageCache cache(1 << 20);
    const DocumentSource broken(SourceID::make(), "x.png", "public.png", {1, 1},
                                std::make_shared<const Bytes>(pngHeaderOnly(4, 4)), std::nullopt);
    EXPECT_FALSE(cache.image(broken));
    EXPECT_FALSE(cache.image(DocumentSource()));
}

TEST(SourceImageCache, DefaultBudgetIsAnEighthOfMemoryAtLeast256MiB)
{
    EXPECT_GE(SourceImageCache::defaultLimit(), std::int64_t(256) << 20);
    EXPECT_EQ(&SourceImageCache::shared(), &SourceImageCache::shared());
}

TEST(SourceImageCache, DeepImagesKeepTheirDepth)
{
    QImage deep(4, 4, QImage::Format_RGBA64);
    deep.fill(QColor::fromRgba64(1000, 30000, 65535, 65535));
    const DocumentSource source = DocumentSource::make(pngOf(deep), "deep.png");
    const std::optional<QImage> image = SourceImageCache(1 << 20).image(source);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), QImage::Format_RGBA64_Premultiplied);
    EXPECT_EQ(image->pixelColor(1, 1).rgba64().green(), 30000);
}
