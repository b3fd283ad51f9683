#include "Core/IO/FileTypes.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

using namespace tavrin::core;

namespace {
std::vector<std::uint8_t> encoded(const char* format)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}
} // namespace

TEST(FileTypes, LooksTypesUpByExtensionIdentifierAndMimeType)
{
    struct Case {
        const char* extension;
        std::string_view identifier;
        const char* preferred;
    };
    const Case cases[] = {
        {"png", FileTypes::png, "png"},         {"JPG", FileTypes::jpeg, "jpeg"},
        {".jpeg", FileTypes::jpeg, "jpeg"},     {"heic", FileTypes::heic, "heic"},
        {"heif", FileTypes::heif, "heif"},      {"avif", FileTypes::avif, "avif"},
        {"tif", FileTypes::tiff, "tiff"},       {"gif", FileTypes::gif, "gif"},
        {"bmp", FileTypes::bmp, "bmp"},         {"webp", FileTypes::webp, "webp"},
        {"jp2", FileTypes::jpeg2000, "jp2"},    {"ico", FileTypes::ico, "ico"},
        {"icns", FileTypes::icns, "icns"},      {"psd", FileTypes::photoshop, "psd"},
        {"psb", FileTypes::photoshopLarge, "psb"}, {"pdf", FileTypes::pdf, "pdf"},
        {"tavdoc", FileTypes::document, "tavdoc"}, {"NEF", FileTypes::cameraRaw, ""},
    };
    for (const Case& c : cases) {
        const FileType* type = FileTypes::withExtension(c.extension);
        ASSERT_NE(type, nullptr) << c.extension;
        EXPECT_EQ(type->identifier, c.identifier) << c.extension;
        EXPECT_EQ(FileTypes::preferredExtension(c.identifier).value_or(""), c.preferred) << c.extension;
        EXPECT_EQ(FileTypes::withIdentifier(c.identifier), type);
    }
    EXPECT_EQ(FileTypes::withExtension("xyz"), nullptr);
    EXPECT_EQ(FileTypes::withExtension(""), nullptr);
    EXPECT_EQ(FileTypes::preferredExtension("com.example.unknown"), std::nullopt);
    EXPECT_EQ(FileTypes::withMimeType("image/x-ms-bmp")->identifier, FileTypes::bmp);
    EXPECT_EQ(FileTypes::withMimeType("application/pdf")->identifier, FileTypes::pdf);
}

TEST(FileTypes, ConformanceFollowsParentsTransitively)
{
    EXPECT_TRUE(FileTypes::conforms(FileTypes::png, FileTypes::image));
    EXPECT_TRUE(FileTypes::conforms(FileTypes::png, FileTypes::data));
    EXPECT_TRUE(FileTypes::conforms(FileTypes::heic, FileTypes::heif));
    EXPECT_TRUE(FileTypes::conforms(FileTypes::heic, FileTypes::image));
    EXPECT_TRUE(FileTypes::conforms(FileTypes::document, FileTypes::package));
    EXPECT_FALSE(FileTypes::conforms(FileTypes::pdf, FileTypes::image));
    EXPECT_FALSE(FileTypes::conforms(FileTypes::image, FileTypes::png));
    EXPECT_TRUE(FileTypes::conforms("com.example.unknown", "com.example.unknown"));
    EXPECT_FALSE(FileTypes::conforms("com.example.unknown", FileTypes::data));
    for (const FileType& type : FileTypes::all())
        EXPECT_TRUE(FileTypes::conforms(type.identifier, FileTypes::item) || type.identifier == FileTypes::content)
            << type.identifier;
}

TEST(FileTypes, SniffsContentRegardlessOfName)
{
    EXPECT_EQ(FileTypes::sniff(encoded("PNG"))->identifier, FileTypes::png);
    EXPECT_EQ(FileTypes::sniff(encoded("JPEG"))->identifier, FileTypes::jpeg);
    EXPECT_EQ(FileTypes::sniff(encoded("BMP"))->identifier, FileTypes::bmp);
    const std::uint8_t heic[] = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0,
                                 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    EXPECT_EQ(FileTypes::sniff(heic)->identifier, FileTypes::heic);
    const std::uint8_t avif[] = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1', 0, 0, 0, 0,
                                 'm', 'i', 'f', '1', 'a', 'v', 'i', 'f'};
    EXPECT_EQ(FileTypes::sniff(avif)->identifier, FileTypes::avif);
    const std::uint8_t psb[] = {'8', 'B', 'P', 'S', 0, 2, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(FileTypes::sniff(psb)->identifier, FileTypes::photoshopLarge);
    const std::string text = "just some words";
    EXPECT_EQ(FileTypes::sniff({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), nullptr);

    QTemporaryDir dir;
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "picture";
    const auto png = encoded("PNG");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    ASSERT_NE(FileTypes::ofFile(path), nullptr);
    EXPECT_EQ(FileTypes::ofFile(path)->identifier, FileTypes::png);
    EXPECT_EQ(FileTypes::ofFile(std::filesystem::path(dir.path().toStdString()) / "new.tavdoc")->identifier,
              FileTypes::document);
}
