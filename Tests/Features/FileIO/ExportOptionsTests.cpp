#include "Features/FileIO/Export/ExportOptions.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::fileio;

TEST(ImageExportOptions, EmptyObjectAndDamagedRecordsGiveTheDefaults)
{
    EXPECT_EQ(core::json::parse("{}").get<ImageExportOptions>(), ImageExportOptions());
    // A damaged member throws away the whole record, not just that member.
    for (const char* text : {R"({"sizeUnit":"inches","quality":0.5})", R"({"quality":"high","bitDepth":16})",
                             R"({"bitDepth":2.5})", R"({"includeMetadata":1})", R"({"iconSizes":[16,"32"]})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(core::json::parse(text).get<ImageExportOptions>(), std::exception);
        EXPECT_EQ(decodeExportOptionsOrDefault(core::json::parse(text)), ImageExportOptions());
    }
    // Missing and null members take their defaults; the rest are kept.
    const auto kept = core::json::parse(R"({"quality":0.5,"matte":"black","interpolation":"lanczos","percent":null})")
                          .get<ImageExportOptions>();
    EXPECT_EQ(kept.quality, 0.5);
    EXPECT_EQ(kept.matte, ExportMatte::black);
    EXPECT_EQ(kept.interpolation, core::Interpolation::lanczos);
    EXPECT_EQ(kept.percent, 100.0);
    EXPECT_TRUE(kept.iconSizes.empty());
}

TEST(ImageExportOptions, EncodesAllSeventeenMembersAndReadsThemBack)
{
    ImageExportOptions o;
    o.quality = 0.6;
    o.bitDepth = 16;
    o.sizeUnit = ExportSizeUnit::pixels;
    o.pixelWidth = 800;
    o.color = ExportColorHandling::displayP3;
    o.tiffCompression = TIFFCompression::none;
    o.iconSizes = {16, 32};
    const core::Json j = o;
    EXPECT_EQ(j.size(), 17u);
    EXPECT_EQ(j["color"], "displayP3");
    EXPECT_EQ(j["tiffCompression"], "none");
    EXPECT_EQ(j["interpolation"], "bicubic");
    EXPECT_EQ(core::json::dump(j["quality"]), "0.6");
    EXPECT_EQ(j.get<ImageExportOptions>(), o);
    ImageExportOptions nan;
    nan.percent = std::nan("");
    EXPECT_FALSE(nan == nan);
}

TEST(ImageExportOptions, ResultSizes)
{
    struct Case {
        ExportSizeUnit unit;
        double percent;
        std::int64_t w, h;
        core::PixelSize canvas, expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {ExportSizeUnit::percent, 50, 0, 0, {101, 51}, {51, 26}},
        {ExportSizeUnit::percent, 0, 0, 0, {101, 51}, {1, 1}},
        {ExportSizeUnit::percent, -20, 0, 0, {101, 51}, {1, 1}},
        {ExportSizeUnit::percent, std::nan(""), 0, 0, {101, 51}, {1, 1}},
        {ExportSizeUnit::percent, inf, 0, 0, {10, 10}, {2147483647, 2147483647}},
        {ExportSizeUnit::percent, 1e12, 0, 0, {10, 10}, {2147483647, 2147483647}},
        {ExportSizeUnit::percent, 100, 0, 0, {0, 0}, {1, 1}},
        {ExportSizeUnit::pixels, 100, 800, 0, {1920, 1080}, {800, 450}},
        {ExportSizeUnit::pixels, 100, 0, 540, {1920, 1080}, {960, 540}},
        {ExportSizeUnit::pixels, 100, 0, 0, {1920, 1080}, {1920, 1080}},
        {ExportSizeUnit::pixels, 100, 3000, 2000, {10, 10}, {3000, 2000}},
    };
    for (const Case& c : cases) {
        ImageExportOptions o;
        o.sizeUnit = c.unit;
        o.percent = c.percent;
        o.pixelWidth = c.w;
        o.pixelHeight = c.h;
        const core::PixelSize r = o.resultSize(c.canvas);
        EXPECT_EQ(r.width, c.expected.width) << c.percent << " " << c.w;
        EXPECT_EQ(r.height, c.expected.height) << c.percent << " " << c.h;
    }
}

TEST(ImageExportOptions, EffectiveIconSizesFollowTheFormatsList)
{
    ImageExportOptions o;
    o.iconSizes = {1024, 32, 16};
    EXPECT_EQ(o.effectiveIconSizes(ExportFormat::icns), (std::vector<std::int64_t>{16, 32}));
    EXPECT_TRUE(o.effectiveIconSizes(ExportFormat::png).empty());
    o.iconSizes = {1024};
    EXPECT_EQ(o.effectiveIconSizes(ExportFormat::icns), (std::vector<std::int64_t>{16, 32, 48, 128, 256, 512}));
    o.iconSizes = {24, 16};
    EXPECT_EQ(o.effectiveIconSizes(ExportFormat::ico), (std::vector<std::int64_t>{16, 24}));
}

TEST(ExportFormat, PropertiesAndAvailability)
{
    EXPECT_EQ(ExportFormat(ExportFormat::jp2).title(), "JPEG 2000");
    EXPECT_EQ(ExportFormat(ExportFormat::jpeg).fileExtension(), "jpg");
    EXPECT_EQ(ExportFormat(ExportFormat::tiff).fileExtension(), "tif");
    EXPECT_EQ(ExportFormat(ExportFormat::psd).title(), "Photoshop");
    EXPECT_EQ(ExportFormat(ExportFormat::psd).saveTypes().size(), 2u);
    EXPECT_EQ(ExportFormat::fromRawValue("webp"), std::optional<ExportFormat>(ExportFormat::webp));
    EXPECT_FALSE(ExportFormat::fromRawValue("jpg"));
    EXPECT_EQ(ExportFormat::available({}), std::vector<ExportFormat>{ExportFormat::pdf});
    std::set<std::string> all;
    for (ExportFormat f : ExportFormat::allCases()) all.insert(std::string(f.utType()));
    all.erase("org.webmproject.webp");
    const auto twelve = ExportFormat::available(all);
    EXPECT_EQ(twelve.size(), 12u);
    EXPECT_EQ(twelve.back(), ExportFormat::psd);
}

TEST(ExportError, MessagesFillTheirPlaceholders)
{
    EXPECT_EQ(ExportError::invalidSize(70000, 100).message(),
              "The export size 70000 × 100 px isn’t possible. Each side may be at most 65,535 px and the image at "
              "most 400 megapixels.");
    EXPECT_EQ(ExportError::encoderUnavailable("WebP").message(), "This computer can’t write WebP files.");
    EXPECT_EQ(ExportError::writeFailed("icon 0").message(), "“icon 0” couldn’t be written.");
    EXPECT_EQ(ExportError::writeFailed("a"), ExportError::writeFailed("a"));
    EXPECT_FALSE(ExportError::writeFailed("a") == ExportError::noIconSize("a"));
}
