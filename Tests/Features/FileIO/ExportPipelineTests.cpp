#include "Features/FileIO/Export/ExportPipeline.h"
#include "Features/FileIO/Export/Exporters.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/ImageDecoding.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Support/CoreErrors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <fstream>

using namespace tavrin;
using namespace tavrin::fileio;

namespace {

/// A one-layer document: opaque red on the left half, fully transparent on
/// the right half, or opaque everywhere.
core::DocumentState pipelineDocument(core::PixelSize size, bool opaque = false, double dpi = 72)
{
    core::LayerNode node(core::LayerID::make(), "layer", core::LayerKind::pixel());
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    core::RGBABuffer content{core::PixelRect(size),
                             core::PixelBuffer<core::Float4>(std::size_t(size.width * size.height))};
    for (std::int64_t y = 0; y < size.height; ++y)
        for (std::int64_t x = 0; x < size.width; ++x)
            content.pixels[std::size_t(y * size.width + x)] =
                (opaque || x < size.width / 2) ? core::Float4{1, 0, 0, 1} : core::Float4{0, 0, 0, 0};
    pixels[node.id] = {core::TileGrid(core::TileFormat::rgba16Float).writing(content), std::nullopt};
    return core::DocumentState(core::CanvasInfo(size, core::ColorProfile::sRGB(), dpi), {std::move(node)},
                               std::move(pixels));
}

core::OffscreenRenderer pipelineRenderer() { return core::OffscreenRenderer({}, {}); }

struct ExportRun {
    std::vector<std::pair<double, std::optional<std::string>>> reports;
};

ExportRun exportTo(const core::DocumentState& state, ExportFormat format, const ImageExportOptions& options,
                   const std::filesystem::path& url, ExportMemoryCheck check = {})
{
    ExportRun run;
    const auto renderer = pipelineRenderer();
    core::runSync(ExportPipeline::run(state, format, options, renderer, url,
                                      [&run](double f, std::optional<std::string> m) { run.reports.emplace_back(f, m); },
                                      std::move(check)));
    return run;
}

core::DecodedImage readBack(const std::filesystem::path& path)
{
    return core::decodeImageFile(path, core::DecodeLimits::standard());
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t entriesIn(const std::filesystem::path& folder)
{
    return std::size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class ExportPipelineTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::filesystem::path at(const std::string& name) const { return std::filesystem::path(dir.path().toStdString()) / name; }
};

} // namespace

TEST_F(ExportPipelineTest, PNGKeepsAlphaAndProfileWhileJPEGGetsItsMatte)
{
    const auto doc = pipelineDocument({8, 4});
    ImageExportOptions options;
    exportTo(doc, ExportFormat::png, options, at("a.png"));
    const auto png = readBack(at("a.png"));
    EXPECT_TRUE(png.info.hasAlpha);
    const auto icc = core::ColorProfile::sRGB().standardColorSpace().iccData();
    ASSERT_TRUE(icc);
    EXPECT_EQ(png.iccProfile, std::vector<std::uint8_t>(icc->begin(), icc->end()));
    EXPECT_FLOAT_EQ(png.pixels[3], 1.0f);            // left: opaque
    EXPECT_FLOAT_EQ(png.pixels[(7) * 4 + 3], 0.0f);  // right: transparent

    struct Case {
        ExportMatte matte;
        float expected;
    };
    for (const Case c : {Case{ExportMatte::white, 1.0f}, Case{ExportMatte::black, 0.0f}}) {
        options.matte = c.matte;
        exportTo(doc, ExportFormat::jpeg, options, at("a.jpg"));
        const auto jpeg = readBack(at("a.jpg"));
        EXPECT_FALSE(jpeg.info.hasAlpha);
        EXPECT_NEAR(jpeg.pixels[7 * 4 + 0], c.expected, 0.03f);
        EXPECT_NEAR(jpeg.pixels[7 * 4 + 1], c.expected, 0.03f);
        EXPECT_NEAR(jpeg.pixels[0], 1.0f, 0.03f); // red stays red
        EXPECT_EQ(jpeg.iccProfile, png.iccProfile);
    }
}

TEST_F(ExportPipelineTest, OpaqueRenderIsRewrappedWithoutDrawing)
{
    const auto space = core::ColorSpace::named(core::ColorSpace::Name::sRGB);
    const auto renderer = pipelineRenderer();
    const QImage opaque = core::runSync(renderer.composite(pipelineDocument({16, 8}, true),
                                                           core::CompositeSource::visible(),
                                                           core::PixelRect(0, 0, 16, 8), 1, space, 8));
    const auto wrapped = ExportPipeline::opaqueWithoutAlpha(opaque, space);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->constBits(), opaque.constBits()); // same pixels, not copied
    EXPECT_FALSE(wrapped->hasAlphaChannel());
    const QImage translucent = core::runSync(renderer.composite(pipelineDocument({16, 8}), core::CompositeSource::visible(),
                                                                core::PixelRect(0, 0, 16, 8), 1, space, 8));
    EXPECT_FALSE(ExportPipeline::opaqueWithoutAlpha(translucent, space));
    EXPECT_FALSE(ExportPipeline::opaqueWithoutAlpha(opaque.convertToFormat(QImage::Format_RGBA64_Premultiplied), space));
    EXPECT_FALSE(ExportPipeline::opaqueWithoutAlpha(opaque, core::ColorSpace::named(core::ColorSpace::Name::displayP3)));
}

TEST_F(ExportPipelineTest, BitDepthsFollowTheFormat)
{
    const auto doc = pipelineDocument({6, 6});
    ImageExportOptions options;
    options.bitDepth = 16;
    struct Case {
        ExportFormat format;
        const char* name;
        int bits;
    };
    for (const Case c : {Case{ExportFormat::png, "d.png", 16}, Case{ExportFormat::tiff, "d.tif", 16},
                         Case{ExportFormat::jpeg, "d.jpg", 8}, Case{ExportFormat::bmp, "d.bmp", 8}}) {
        exportTo(doc, c.format, options, at(c.name));
        EXPECT_EQ(readBack(at(c.name)).info.bitsPerComponent, c.bits) << c.name;
    }
    // Resized exports are rendered at 16 bits and reduced afterwards.
    options.percent = 50;
    exportTo(doc, ExportFormat::png, options, at("half.png"));
    const auto half = readBack(at("half.png"));
    EXPECT_EQ(half.info.width, 3);
    EXPECT_EQ(half.info.bitsPerComponent, 16);
}

TEST_F(ExportPipelineTest, SizeLimitsAreCheckedBeforeRendering)
{
    const auto doc = pipelineDocument({4, 4});
    ImageExportOptions options;
    options.sizeUnit = ExportSizeUnit::pixels;
    options.pixelWidth = 65535;
    options.pixelHeight = 1;
    exportTo(doc, ExportFormat::png, options, at("wide.png"));
    EXPECT_EQ(readBack(at("wide.png")).info.width, 65535);

    struct Case {
        std::int64_t w, h;
    };
    for (const Case c : {Case{65536, 1}, Case{70000, 100}, Case{20000, 20001}}) {
        options.pixelWidth = c.w;
        options.pixelHeight = c.h;
        ExportRun run;
        try {
            run = exportTo(doc, ExportFormat::png, options, at("bad.png"));
            ADD_FAILURE() << c.w << " × " << c.h << " was written";
        } catch (const ExportError& e) {
            EXPECT_EQ(e, ExportError::invalidSize(c.w, c.h));
        }
        EXPECT_FALSE(std::filesystem::exists(at("bad.png")));
    }
    // 20,000 × 20,000 is a valid size: it reaches the memory check of the render.
    options.pixelWidth = options.pixelHeight = 20000;
    std::int64_t asked = 0;
    EXPECT_THROW(exportTo(doc, ExportFormat::png, options, at("big.png"),
                          [&asked](std::int64_t bytes) {
                              asked = std::max(asked, bytes);
                              if (bytes > 1000000) throw core::EditError::outOfMemory();
                          }),
                 core::EditError);
    EXPECT_GT(asked, 1000000);
}

TEST_F(ExportPipelineTest, HugeCanvasRendersAtAReducedScaleOrFailsBeforeAllocating)
{
    const ExportMemoryCheck budget = [](std::int64_t bytes) {
        if (bytes > 64LL << 20) throw core::EditError::outOfMemory();
    };
    // A full render that fits is made at scale 1.
    EXPECT_EQ(ExportPipeline::renderScale({1000, 1000}, {100, 100}, 8, budget), 1.0);
    // 300,000 px a side to a 1024 icon: rendered at the icon's scale.
    const double scale = ExportPipeline::renderScale({300000, 150000}, {1024, 512}, 8, budget);
    EXPECT_NEAR(scale, 1024.0 / 300000.0, 1e-9);
    // The reduced render still covers the export size on both sides.
    EXPECT_GE(core::OffscreenRenderer::outputSide(150000, scale), 512);
    // An export as large as the canvas cannot be reduced: the check's error.
    EXPECT_THROW(ExportPipeline::renderScale({300000, 150000}, {300000, 150000}, 8, budget), core::EditError);
    EXPECT_THROW(ExportPipeline::renderScale({60000, 60000}, {50000, 50000}, 8, budget), core::EditError);

    // Through the whole road: a canvas too large for the check exports at a small size.
    const auto doc = pipelineDocument({400, 200});
    ImageExportOptions options;
    options.percent = 10;
    std::vector<std::int64_t> asked;
    exportTo(doc, ExportFormat::png, options, at("small.png"), [&asked](std::int64_t bytes) {
        asked.push_back(bytes);
        if (bytes > 100000) throw core::EditError::outOfMemory();
    });
    const auto small = readBack(at("small.png"));
    EXPECT_EQ(small.info.width, 40);
    EXPECT_EQ(small.info.height, 20);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], 400 * 200 * 8 + 40 * 20 * 8);
    EXPECT_NEAR(small.pixels[0], 1.0f, 0.01f);
}

TEST_F(ExportPipelineTest, ICOWritesItsSizesInOrderWithEvenProgress)
{
    ImageExportOptions options;
    options.iconSizes = {24, 16};
    const auto run = exportTo(pipelineDocument({64, 32}), ExportFormat::ico, options, at("i.ico"));
    const auto bytes = fileBytes(at("i.ico"));
    ASSERT_GE(bytes.size(), 6u + 32u);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[6], 16);
    EXPECT_EQ(bytes[6 + 16], 24);
    std::vector<double> fractions;
    for (const auto& r : run.reports) fractions.push_back(r.first);
    EXPECT_EQ(fractions, (std::vector<double>{0.05, 0.6, 0.6 + 0.3 * 1 / 2, 0.6 + 0.3 * 2 / 2, 0.95, 1.0}));
    EXPECT_EQ(run.reports[0].second, std::optional<std::string>("Compositing…"));
    EXPECT_EQ(run.reports[1].second, std::optional<std::string>("Encoding…"));
    EXPECT_FALSE(run.reports[2].second);
    // The same image read by Qt's own ICO reader.
    EXPECT_EQ(QImage(QString::fromStdString(at("i.ico").string())).width(), 16);
}

TEST_F(ExportPipelineTest, BandedPNGGetsAlphaOnlyWhenSomeBandIsTranslucent)
{
    // Three bands of 256 rows: opaque everywhere, or clear in the last rows
    // only, so the file starts without alpha and must start again with it.
    const core::PixelSize size{8, 600};
    for (const bool clearBottom : {false, true}) {
        core::LayerNode node(core::LayerID::make(), "layer", core::LayerKind::pixel());
        core::RGBABuffer content{core::PixelRect(size), core::PixelBuffer<core::Float4>(std::size_t(size.width * size.height))};
        for (std::int64_t y = 0; y < size.height; ++y)
            for (std::int64_t x = 0; x < size.width; ++x)
                content.pixels[std::size_t(y * size.width + x)] =
                    clearBottom && y >= 590 ? core::Float4{0, 0, 0, 0} : core::Float4{0, float(y % 2), 1, 1};
        std::unordered_map<core::LayerID, core::LayerPixels> pixels;
        pixels[node.id] = {core::TileGrid(core::TileFormat::rgba16Float).writing(content), std::nullopt};
        const core::DocumentState state(core::CanvasInfo(size, core::ColorProfile::sRGB(), 72), {std::move(node)},
                                        std::move(pixels));
        const auto run = exportTo(state, ExportFormat::png, ImageExportOptions(), at("bands.png"));
        const auto image = readBack(at("bands.png"));
        EXPECT_EQ(image.info.hasAlpha, clearBottom);
        ASSERT_EQ(image.info.height, 600);
        for (const std::int64_t y : {0, 1, 300, 589}) {
            const float* p = &image.pixels[std::size_t(y * 8 + 3) * 4];
            EXPECT_EQ((std::vector<float>{p[0], p[1], p[2], p[3]}), (std::vector<float>{0, float(y % 2), 1, 1})) << y;
        }
        EXPECT_EQ(image.pixels[std::size_t(595 * 8 + 3) * 4 + 3], clearBottom ? 0.0f : 1.0f);
        std::vector<double> fractions;
        for (const auto& r : run.reports) fractions.push_back(r.first);
        EXPECT_EQ(fractions, (std::vector<double>{0.05, 0.6, 0.95, 1.0}));
        EXPECT_EQ(entriesIn(dir.path().toStdString()), 1u);
    }
}

TEST_F(ExportPipelineTest, ICNSWritesTheOfferedSizesInOrder)
{
    ImageExportOptions options;
    options.iconSizes = {1024, 32, 16, 48};
    const auto run = exportTo(pipelineDocument({64, 32}), ExportFormat::icns, options, at("i.icns"));
    const auto bytes = fileBytes(at("i.icns"));
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "icns");
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8
             | bytes[at + 3];
    };
    EXPECT_EQ(be32(4), bytes.size());
    std::vector<std::string> elements;
    for (std::size_t at = 8; at + 8 <= bytes.size(); at += be32(at + 4)) {
        elements.emplace_back(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at) + 4);
        ASSERT_GE(be32(at + 4), 8u);
    }
    // 1024 is no ICNS export size; 48 has no PNG element.
    EXPECT_EQ(elements, (std::vector<std::string>{"icp4", "icp5", "ih32", "h8mk"}));
    std::vector<double> fractions;
    for (const auto& r : run.reports) fractions.push_back(r.first);
    EXPECT_EQ(fractions, (std::vector<double>{0.05, 0.6, 0.6 + 0.3 * 1 / 3, 0.6 + 0.3 * 2 / 3, 0.6 + 0.3 * 3 / 3, 0.95, 1.0}));
}

TEST_F(ExportPipelineTest, TIFFCompressionAndResolutionEntries)
{
    struct Case {
        TIFFCompression compression;
        double dpi;
        int tag;
    };
    for (const Case c : {Case{TIFFCompression::lzw, 300, 5}, Case{TIFFCompression::none, 0, 1}}) {
        ImageExportOptions options;
        options.tiffCompression = c.compression;
        exportTo(pipelineDocument({5, 5}, false, c.dpi), ExportFormat::tiff, options, at("t.tif"));
        TIFF* tif = TIFFOpen(at("t.tif").c_str(), "r");
        ASSERT_TRUE(tif);
        std::uint16_t compression = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(compression, c.tag);
        float xres = 0;
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) == 1, c.dpi > 0);
        if (c.dpi > 0) {
            EXPECT_FLOAT_EQ(xres, 300.0f);
        }
        TIFFClose(tif);
        const auto back = readBack(at("t.tif"));
        EXPECT_EQ(back.info.metadata.dpiX.has_value(), c.dpi > 0);
    }
    exportTo(pipelineDocument({5, 5}, false, 0), ExportFormat::png, ImageExportOptions(), at("nodpi.png"));
    EXPECT_FALSE(readBack(at("nodpi.png")).info.metadata.dpiX);
}

TEST(ExportPipelineProperties, QualityAndResolutionEntries)
{
    ImageExportOptions options;
    options.quality = 0.3;
    EXPECT_EQ(ExportPipeline::destinationProperties(ExportFormat::jp2, options, 72).quality, 1.0);
    options.jp2Lossless = false;
    EXPECT_EQ(ExportPipeline::destinationProperties(ExportFormat::jp2, options, 72).quality, 0.3);
    options.quality = 1.7;
    EXPECT_EQ(ExportPipeline::destinationProperties(ExportFormat::jpeg, options, 72).quality, 1.0);
    EXPECT_FALSE(ExportPipeline::destinationProperties(ExportFormat::png, options, 72).quality);
    EXPECT_FALSE(ExportPipeline::destinationProperties(ExportFormat::png, options, 0).dpi);
    EXPECT_EQ(ExportPipeline::destinationProperties(ExportFormat::png, options, 300).dpi, 300.0);
}

TEST_F(ExportPipelineTest, CancellingBeforeTheMoveKeepsTheDestination)
{
    const auto url = at("keep.png");
    {
        std::ofstream(url) << "old contents";
    }
    const auto before = fileBytes(url);
    bool bodyRan = false;
    const auto attempt = [&]() -> core::Task<void> {
        ExportPipeline::writeAtomically(
            url, [] { core::detail::currentContext()->stop.request_stop(); },
            [&](const std::filesystem::path& temporary) {
                std::ofstream(temporary) << "new contents";
                bodyRan = true;
            });
        co_return;
    };
    EXPECT_THROW(core::runSync(attempt()), core::CancellationError);
    EXPECT_TRUE(bodyRan);
    EXPECT_EQ(fileBytes(url), before);
    EXPECT_EQ(entriesIn(url.parent_path()), 1u); // no temporary folder left

    // A body that fails leaves no folder either; a new path is created.
    EXPECT_THROW(ExportPipeline::writeAtomically(url, {}, [](const auto&) { throw ExportError::writeFailed("x"); }),
                 ExportError);
    EXPECT_EQ(entriesIn(url.parent_path()), 1u);
    ExportPipeline::writeAtomically(at("new.bin"), {}, [](const auto& t) { std::ofstream(t) << "n"; });
    EXPECT_EQ(entriesIn(url.parent_path()), 2u);
}

TEST(IconExport, SquaresAreCentredAndRejectEmptySides)
{
    QImage wide(1024, 512, QImage::Format_RGBA8888_Premultiplied);
    wide.fill(Qt::red);
    const QImage icon = IconExport::square(wide, 256);
    EXPECT_EQ(icon.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(icon.pixel(128, 63)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(128, 64)), 255);
    EXPECT_EQ(qAlpha(icon.pixel(128, 191)), 255);
    EXPECT_EQ(qAlpha(icon.pixel(128, 192)), 0);
    try {
        IconExport::square(wide, 0);
        ADD_FAILURE();
    } catch (const ExportError& e) {
        EXPECT_EQ(e.message(), "“icon 0” couldn’t be written.");
    }
}

TEST(Exporters, RegisteredInOrderWithPDFNinth)
{
    std::set<std::string> every;
    for (ExportFormat f : ExportFormat::allCases()) every.insert(std::string(f.utType()));
    const auto all = Exporters::registrationOrder(every);
    ASSERT_EQ(all.size(), 13u);
    EXPECT_EQ(all[8], ExportFormat::pdf);
    EXPECT_EQ(all[11], ExportFormat::psd);
    auto fewer = every;
    fewer.erase("org.webmproject.webp");
    fewer.erase("public.avif");
    const auto eleven = Exporters::registrationOrder(fewer);
    EXPECT_EQ(eleven.size(), 11u);
    EXPECT_NE(std::find(eleven.begin(), eleven.end(), ExportFormat::pdf), eleven.end());
    EXPECT_EQ(std::find(eleven.begin(), eleven.end(), ExportFormat::webp), eleven.end());

    core::FeatureRegistry registry;
    Exporters::registerIn(registry, every);
    ASSERT_EQ(registry.exporters().size(), 13u);
    EXPECT_EQ(registry.exporters()[8]->descriptor().id, "fileio.export.pdf");
    EXPECT_EQ(registry.exporters()[7]->descriptor().id, "fileio.export.jp2");
    const auto psd = registry.exporters()[11]->descriptor();
    EXPECT_TRUE(psd.preservesLayers);
    EXPECT_EQ(psd.utTypes, (std::vector<std::string>{"com.adobe.photoshop-image", "com.adobe.photoshop-large-document"}));
}

TEST_F(ExportPipelineTest, ExporterPassesProgressToTheReporter)
{
    const auto exporter = std::make_shared<const ImageFormatExporter>(ExportFormat::png);
    std::vector<double> fractions;
    core::JobReporter reporter{[&](std::optional<double> f, std::optional<std::string>) { fractions.push_back(*f); }};
    auto renderer = pipelineRenderer();
    core::runSync(static_cast<const core::DocumentExporter&>(*exporter)
                      .write(pipelineDocument({4, 4}), at("e.png"), *exporter->defaultOptions(), renderer, reporter));
    EXPECT_EQ(fractions, (std::vector<double>{0.05, 0.6, 0.95, 1.0}));
    EXPECT_TRUE(std::filesystem::exists(at("e.png")));
}

TEST_F(ExportPipelineTest, PDFPassesEveryEncoderTestAndLimitsItsMargin)
{
    ImageExportOptions options;
    options.pdfMarksMarginMM = 60;
    options.pdfCropMarks = true;
    exportTo(pipelineDocument({72, 36}), ExportFormat::pdf, options, at("page.pdf"));
    const auto bytes = fileBytes(at("page.pdf"));
    const std::string text(bytes.begin(), bytes.end());
    // 50 mm = 141.7323 points on each side of a 72 × 36 point trim.
    EXPECT_NE(text.find("/MediaBox [0 0 355.4646 319.4646]"), std::string::npos);
    EXPECT_NE(text.find("/ICCBased"), std::string::npos);
    EXPECT_EQ(entriesIn(at("page.pdf").parent_path()), 1u);
}

TEST_F(ExportPipelineTest, LibraryFormatsCarryTheProfileWhereTheMachineCanWriteThem)
{
    const auto doc = pipelineDocument({16, 16}, true);
    const auto icc = core::ColorProfile::sRGB().standardColorSpace().iccData();
    struct Case {
        ExportFormat format;
        const char* name;
    };
    for (const Case c : {Case{ExportFormat::webp, "w.webp"}, Case{ExportFormat::jp2, "j.jp2"}, Case{ExportFormat::heic, "h.heic"},
                         Case{ExportFormat::avif, "a.avif"}}) {
        SCOPED_TRACE(c.name);
        if (!ExportFormat::encoderTypes().count(std::string(c.format.utType()))) {
            EXPECT_THROW(exportTo(doc, c.format, ImageExportOptions(), at(c.name)), ExportError);
            continue;
        }
        exportTo(doc, c.format, ImageExportOptions(), at(c.name));
        const auto back = readBack(at(c.name));
        EXPECT_EQ(back.info.width, 16);
        EXPECT_NEAR(back.pixels[0], 1.0f, 0.05f);
        if (c.format != ExportFormat::jp2) {
            EXPECT_EQ(back.iccProfile, std::vector<std::uint8_t>(icc->begin(), icc->end()));
        }
    }
}

TEST_F(ExportPipelineTest, GIFKeepsTransparencyAsItsTransparentIndex)
{
    exportTo(pipelineDocument({8, 4}), ExportFormat::gif, ImageExportOptions(), at("g.gif"));
    const auto back = readBack(at("g.gif"));
    EXPECT_EQ(back.info.width, 8);
    EXPECT_NEAR(back.pixels[0], 1.0f, 0.03f); // the quantizer keeps 5 bits a channel
    EXPECT_FLOAT_EQ(back.pixels[3], 1.0f);
    EXPECT_FLOAT_EQ(back.pixels[7 * 4 + 3], 0.0f);
}
