// Files written by the exporters, read back by other programs: Pillow,
// libtiff's tiffinfo, poppler's pdfinfo and qpdf. Each test skips, naming the
// program, when it is not installed.
#include "Features/FileIO/Export/ExportPipeline.h"

#include "Core/Compositing/OffscreenRenderer.h"

#include "ExternalTools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace tavrin;
using namespace tavrin::fileio;
namespace tools = tavrin::fileio::tools;

namespace {

/// Opaque red on the left half and transparent on the right, 64 × 32.
core::DocumentState externalReaderDocument(double dpi = 72)
{
    const core::PixelSize size{64, 32};
    core::LayerNode node(core::LayerID::make(), "layer", core::LayerKind::pixel());
    core::RGBABuffer content{core::PixelRect(size), core::PixelBuffer<core::Float4>(std::size_t(size.width * size.height))};
    for (std::int64_t y = 0; y < size.height; ++y)
        for (std::int64_t x = 0; x < size.width; ++x)
            content.pixels[std::size_t(y * size.width + x)] =
                x < size.width / 2 ? core::Float4{1, 0, 0, 1} : core::Float4{0, 0, 0, 0};
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    pixels[node.id] = {core::TileGrid(core::TileFormat::rgba16Float).writing(content), std::nullopt};
    return core::DocumentState(core::CanvasInfo(size, core::ColorProfile::sRGB(), dpi), {std::move(node)},
                               std::move(pixels));
}

class ExternalReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    std::string write(ExportFormat format, const ImageExportOptions& options, const std::string& name, double dpi = 72)
    {
        const auto url = std::filesystem::path(dir.path().toStdString()) / name;
        const core::OffscreenRenderer renderer({}, {});
        core::runSync(ExportPipeline::run(externalReaderDocument(dpi), format, options, renderer, url));
        return url.string();
    }

    /// The output of a Python script run with Pillow on `file` (sys.argv[1]).
    tools::ToolRun pillow(const std::string& script, const std::string& file)
    {
        const auto python = tools::pythonWith("PIL");
        const std::string path = dir.filePath("check.py").toStdString();
        std::ofstream(path) << "import sys\nfrom PIL import Image, features\n" << script;
        return tools::runTool(*python + " " + tools::quoted(path) + " " + tools::quoted(file));
    }
};

#define REQUIRE_PILLOW()                                                                                        \
    if (!tools::pythonWith("PIL")) GTEST_SKIP() << "Pillow (python3-pil) is not installed"

} // namespace

TEST_F(ExternalReaderTest, PillowReadsEveryICNSSizeWithItsAlpha)
{
    REQUIRE_PILLOW();
    ImageExportOptions options;
    options.iconSizes = {16, 32, 48, 128, 256, 512};
    const auto file = write(ExportFormat::icns, options, "app.icns");
    // The 2 : 1 image sits in the middle band of each square: red on the
    // left, transparent on the right and above.
    const auto run = pillow(R"(
im = Image.open(sys.argv[1])
print(sorted(s[0] for s in im.info['sizes']))
for side in (16, 32, 48, 128, 256, 512):
    im = Image.open(sys.argv[1])
    im.size = (side, side, 1)
    im.load()
    px = im.convert('RGBA')
    assert px.size == (side, side), px.size
    print(side, px.getpixel((side // 8, side // 2)), px.getpixel((side * 7 // 8, side // 2))[3], px.getpixel((side // 8, 1))[3])
)",
                            file);
    ASSERT_EQ(run.status, 0) << run.output;
    std::string expected = "[16, 32, 48, 128, 256, 512]\n";
    for (int side : {16, 32, 48, 128, 256, 512}) expected += std::to_string(side) + " (255, 0, 0, 255) 0 0\n";
    EXPECT_EQ(run.output, expected);
}

TEST_F(ExternalReaderTest, PillowReadsPNGJPEGAndICOAsWritten)
{
    REQUIRE_PILLOW();
    ImageExportOptions options;
    const auto png = pillow(R"(
im = Image.open(sys.argv[1])
print(im.mode, im.size, bool(im.info.get('icc_profile')), im.getpixel((2, 2)), im.getpixel((60, 2))[3], [round(d) for d in im.info.get('dpi')])
)",
                            write(ExportFormat::png, options, "a.png", 300));
    EXPECT_EQ(png.output, "RGBA (64, 32) True (255, 0, 0, 255) 0 [300, 300]\n");
    options.matte = ExportMatte::black;
    const auto jpeg = pillow(R"(
im = Image.open(sys.argv[1])
print(im.mode, bool(im.info.get('icc_profile')), [min(c // 8, 31) for c in im.getpixel((60, 16))], im.getpixel((2, 16))[0] > 240)
)",
                             write(ExportFormat::jpeg, options, "a.jpg"));
    EXPECT_EQ(jpeg.output, "RGB True [0, 0, 0] True\n");
    options.iconSizes = {32, 16};
    const auto ico = pillow("print(sorted(Image.open(sys.argv[1]).info['sizes']))\n", write(ExportFormat::ico, options, "a.ico"));
    EXPECT_EQ(ico.output, "[(16, 16), (32, 32)]\n");
}

TEST_F(ExternalReaderTest, PillowReadsWebPAndJPEG2000)
{
    REQUIRE_PILLOW();
    ImageExportOptions options;
    options.jp2Lossless = true;
    const struct {
        ExportFormat format;
        const char* name;
        const char* feature;
    } cases[] = {{ExportFormat::webp, "a.webp", "webp"}, {ExportFormat::jp2, "a.jp2", "jpg_2000"}};
    for (const auto& c : cases) {
        if (!ExportFormat::encoderTypes().count(std::string(c.format.utType()))) continue;
        const auto run = pillow(std::string("if not features.check('") + c.feature + "'): print('absent'); sys.exit()\n" + R"(
im = Image.open(sys.argv[1]).convert('RGBA')
p = im.getpixel((2, 16))
print(im.size, p[0] > 240 and p[1] < 16 and p[3] == 255, im.getpixel((60, 16))[3] < 16)
)",
                                write(c.format, options, c.name));
        if (run.output == "absent\n") continue;
        EXPECT_EQ(run.output, "(64, 32) True True\n") << c.name;
    }
}

TEST_F(ExternalReaderTest, TiffinfoReadsDepthCompressionAndResolution)
{
    if (!tools::hasTool("tiffinfo")) GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
    ImageExportOptions options;
    options.bitDepth = 16;
    options.tiffCompression = TIFFCompression::lzw;
    const auto lzw = tools::runTool("tiffinfo " + tools::quoted(write(ExportFormat::tiff, options, "a.tif", 300)));
    EXPECT_NE(lzw.output.find("Bits/Sample: 16"), std::string::npos) << lzw.output;
    EXPECT_NE(lzw.output.find("Compression Scheme: LZW"), std::string::npos) << lzw.output;
    EXPECT_NE(lzw.output.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << lzw.output;
    EXPECT_NE(lzw.output.find("ICC Profile: <present>"), std::string::npos) << lzw.output;
    options.tiffCompression = TIFFCompression::none;
    const auto plain = tools::runTool("tiffinfo " + tools::quoted(write(ExportFormat::tiff, options, "b.tif", 0)));
    EXPECT_NE(plain.output.find("Compression Scheme: None"), std::string::npos) << plain.output;
    EXPECT_EQ(plain.output.find("Resolution:"), std::string::npos) << plain.output;
}

TEST_F(ExternalReaderTest, PdfinfoAndQpdfReadThePage)
{
    if (!tools::hasTool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    if (!tools::hasTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    ImageExportOptions options;
    options.pdfMarksMarginMM = 10;
    options.pdfCropMarks = true;
    const auto file = write(ExportFormat::pdf, options, "Page Title.pdf", 72);
    auto info = tools::runTool("pdfinfo -box " + tools::quoted(file));
    // Columns are padded with spaces that differ between versions.
    for (auto at = info.output.find("  "); at != std::string::npos; at = info.output.find("  "))
        info.output.erase(at, 1);
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Title: Page Title"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Creator: Tavrin"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Pages: 1"), std::string::npos) << info.output;
    // 64 × 32 points with 10 mm (28.35 points) on every side.
    EXPECT_NE(info.output.find("TrimBox: 28.35 28.35 92.35 60.35"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("MediaBox: 0.00 0.00 120.69 88.69"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("CropBox: 0.00 0.00 120.69 88.69"), std::string::npos) << info.output;
    const auto check = tools::runTool("qpdf --check " + tools::quoted(file));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
}
