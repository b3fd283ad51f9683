#include "Core/IO/ImageImporter.h"

#include "Core/IO/ImportErrors.h"
#include "Core/Support/Half.h"

#include "Core/Support/LogCapture.h"
#include "SampleImages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <limits>

using namespace tavrin::core;

namespace {

class ImageImporterFiles : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const sample::Bytes& bytes)
    {
        const std::filesystem::path path = std::filesystem::path(dir_.path().toStdString()) / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::filesystem::path folder() const { return dir_.path().toStdString(); }

    /// The import's single layer's colour grid, after checking the document's shape.
    static const TileGrid& onlyGrid(const ImportedDocument& document)
    {
        EXPECT_EQ(document.layers.size(), 1u);
        return *document.layers.at(0).pixels.color;
    }

private:
    QTemporaryDir dir_;
};

sample::Bytes rgbPattern(int w, int h)
{
    sample::Bytes out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out.push_back(sample::pattern(x, y, c));
    return out;
}

float halfRounded(float v) { return Half::toFloat(Half::fromFloat(v)); }

ImportError::Kind importFailure(const std::filesystem::path& path, std::string* fileName = nullptr)
{
    try {
        ImageIOImporter::readSync(path);
    } catch (const ImportError& error) {
        if (fileName) *fileName = error.fileName();
        return error.kind();
    }
    ADD_FAILURE() << path << " opened";
    return ImportError::Kind::unsupportedFormat;
}

} // namespace

TEST(ImageIOImporter, DescriptorNamesTheCommonImageTypes)
{
    const FileFormatDescriptor d = ImageIOImporter().descriptor();
    EXPECT_EQ(d.id, "core.imageio");
    EXPECT_EQ(d.title.key(), "format.imageio");
    EXPECT_EQ(d.title.resolved(), "Image");
    EXPECT_EQ(d.utTypes, (std::vector<std::string>{"public.png", "public.jpeg", "public.heic", "public.tiff",
                                                   "public.avif", "org.webmproject.webp", "com.adobe.photoshop-image",
                                                   "public.camera-raw-image", "public.image"}));
    EXPECT_FALSE(d.preservesLayers);
    EXPECT_EQ(d.priority, 0);
}

TEST_F(ImageImporterFiles, SixteenBitPNGLandsPremultipliedAtFullPrecision)
{
    const std::vector<std::uint16_t> samples = {40000, 1000, 65535, 32768, 1000, 1001, 1002, 65535};
    const auto path = write("deep.file.png", sample::png(2, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, samples));
    const ImportedDocument document = ImageIOImporter::readSync(path);

    EXPECT_EQ(document.canvas.size, (PixelSize{2, 1}));
    EXPECT_EQ(document.canvas.profile, ColorProfile::sRGB());
    ASSERT_EQ(document.layers.size(), 1u);
    const LayerNode& node = document.layers[0].node;
    EXPECT_EQ(node.name, "deep.file") << "only the last extension goes";
    EXPECT_TRUE(node.isVisible);
    EXPECT_EQ(node.opacity, 1);
    EXPECT_EQ(node.kind.kind(), LayerKind::Case::pixel);
    EXPECT_FALSE(document.layers[0].pixels.mask);
    EXPECT_TRUE(document.warnings.empty());

    const TileGrid& grid = onlyGrid(document);
    const float a = 32768 / 65535.0f;
    EXPECT_EQ(grid.pixel(0, 0), (Float4{halfRounded(40000 / 65535.0f * a), halfRounded(1000 / 65535.0f * a),
                                        halfRounded(a), halfRounded(a)}));
    // Neighbouring 16-bit values stay apart in half floats.
    const Float4 second = grid.pixel(1, 0);
    EXPECT_LT(second[0], second[1]);
    EXPECT_LT(second[1], second[2]);
}

TEST_F(ImageImporterFiles, JPEGOrientationTurnsTheCanvasAndPixels)
{
    const int w = 16, h = 8;
    const sample::Bytes file = sample::jpeg(w, h, 3, rgbPattern(w, h), {}, 6);
    const ImportedDocument document = ImageIOImporter::readSync(write("turned.jpg", file));
    EXPECT_EQ(document.canvas.size, (PixelSize{8, 16}));

    const DecodedImage upright = uprightImage(decodeImage(file, DecodeLimits::standard()));
    const RGBABuffer read = onlyGrid(document).readRGBA(PixelRect(0, 0, 8, 16));
    for (std::size_t i = 0; i < read.pixels.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c)
            ASSERT_EQ(read.pixels[i][c], halfRounded(upright.pixels[i * 4 + c])) << i << "/" << c;
}

TEST_F(ImageImporterFiles, ColourModelsAndProfilesDecideTheCanvasProfile)
{
    sample::Bytes cyan, gray(64, 128);
    for (int i = 0; i < 64; ++i)
        cyan.insert(cyan.end(), {0, 255, 255, 255}); // inverted Adobe CMYK: full cyan ink
    const sample::Bytes icc = sample::srgbProfile();

    const ImportedDocument cmyk = ImageIOImporter::readSync(write("cmyk.jpg", sample::jpeg(8, 8, 4, cyan)));
    EXPECT_EQ(cmyk.canvas.profile, ColorProfile::sRGB());
    const Float4 c = onlyGrid(cmyk).pixel(3, 3);
    EXPECT_NEAR(c[0], 0, 0.05f);
    EXPECT_NEAR(c[1], 1, 0.05f);
    EXPECT_NEAR(c[2], 1, 0.05f);
    EXPECT_EQ(c[3], 1);

    const sample::Bytes inks = {255, 0, 0, 0, 0, 0, 0, 255};
    const ImportedDocument tiff = ImageIOImporter::readSync(
        write("cmyk.tif", sample::tiff(2, 1, 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, inks)));
    EXPECT_EQ(tiff.canvas.profile, ColorProfile::sRGB());
    EXPECT_EQ(onlyGrid(tiff).pixel(1, 0), (Float4{0, 0, 0, 1}));

    const ImportedDocument grey = ImageIOImporter::readSync(write("grey.jpg", sample::jpeg(8, 8, 1, gray)));
    EXPECT_EQ(grey.canvas.profile, ColorProfile::sRGB());

    // A file tagged with the standard sRGB profile gets the built-in one, and
    // its values pass unconverted.
    const sample::Bytes rgb = rgbPattern(3, 2);
    const ImportedDocument tagged = ImageIOImporter::readSync(
        write("tagged.png", sample::png(3, 2, 8, PNG_COLOR_TYPE_RGB, {rgb.begin(), rgb.end()}, icc)));
    EXPECT_EQ(tagged.canvas.profile, ColorProfile::sRGB());
    EXPECT_EQ(onlyGrid(tagged).pixel(2, 1),
              (Float4{halfRounded(sample::pattern(2, 1, 0) / 255.0f), halfRounded(sample::pattern(2, 1, 1) / 255.0f),
                      halfRounded(sample::pattern(2, 1, 2) / 255.0f), 1}));
}

TEST_F(ImageImporterFiles, AnimatedGIFOpensItsFirstFrame)
{
    const sample::Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0};
    const sample::Bytes first = {1, 1, 2, 0, 1, 2}, second = {2, 2, 2, 2, 2, 2};
    const ImportedDocument document =
        ImageIOImporter::readSync(write("moving.gif", sample::gif(3, 2, {first, second}, palette, 0)));
    EXPECT_EQ(document.canvas.size, (PixelSize{3, 2}));
    const TileGrid& grid = onlyGrid(document);
    EXPECT_EQ(grid.pixel(0, 0), (Float4{1, 0, 0, 1}));
    EXPECT_EQ(grid.pixel(2, 0), (Float4{0, 1, 0, 1}));
    EXPECT_EQ(grid.pixel(0, 1), (Float4{0, 0, 0, 0}));
}

TEST_F(ImageImporterFiles, FloatTIFFNonFiniteValuesAreRepairedAndCounted)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 0.5f, 2.0f, -0.25f};
    sample::Bytes bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    const auto path = write("hdr.tif", sample::tiff(2, 1, 3, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, bytes));

    tests::LogCapture capture;
    const ImportedDocument document = ImageIOImporter::readSync(path);
    EXPECT_EQ(onlyGrid(document).pixel(0, 0), (Float4{65504, -65504, 0, 1}));
    EXPECT_EQ(onlyGrid(document).pixel(1, 0), (Float4{0.5f, 2.0f, -0.25f, 1})) << "extended values pass";
    EXPECT_EQ(capture.matching("local.tavrin.core", "Import: 3 NaN-/\u221E-Werte ersetzt").size(), 1u);
}

TEST_F(ImageImporterFiles, ImagesBeyondTheLimitsAreRefusedBeforeDecoding)
{
    const std::vector<std::uint16_t> grey(40 * 26, 9);
    const sample::Bytes fits = sample::png(40, 25, 8, PNG_COLOR_TYPE_GRAY, grey);
    sample::Bytes over = sample::png(40, 26, 8, PNG_COLOR_TYPE_GRAY, grey);
    // Cut inside the pixel data: decoding would call this file damaged, so a
    // tooLarge answer shows the limit was applied to the header first.
    over.resize(over.size() - 20);
    {
        auto limit = ImportLimits::pixelLimitOverride().bind(1000);
        EXPECT_NO_THROW(ImageIOImporter::readSync(write("fits.png", fits)));
        std::string name;
        EXPECT_EQ(importFailure(write("over.png", over), &name), ImportError::Kind::tooLarge);
        EXPECT_EQ(name, "over.png");
    }
    EXPECT_EQ(importFailure(write("over.png", over)), ImportError::Kind::unreadable) << "without the bound limit";

    // A bitmap header claiming 400,000 pixels of width over a few bytes of data.
    sample::Bytes huge = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    const std::uint32_t header[] = {40, 400'000, 1, 1 | (24 << 16), 0, 0, 0, 0, 0, 0};
    huge.insert(huge.end(), reinterpret_cast<const std::uint8_t*>(header),
                reinterpret_cast<const std::uint8_t*>(header) + sizeof header);
    try {
        ImageIOImporter::readSync(write("wide.bmp", huge));
        ADD_FAILURE() << "over the edge limit";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.kind(), ImportError::Kind::tooLarge);
        EXPECT_EQ(error.width(), 400'000);
        EXPECT_EQ(error.height(), 1);
        EXPECT_NE(error.message().find("\u201Cwide.bmp\u201D is too large to open (400000 \u00D7 1 pixels)"),
                  std::string::npos);
    }
}

TEST_F(ImageImporterFiles, UnreadableFilesAreRefusedByName)
{
    const sample::Bytes png = sample::png(4, 4, 8, PNG_COLOR_TYPE_GRAY, std::vector<std::uint16_t>(16, 3));
    const struct {
        std::filesystem::path path;
        std::string name;
    } cases[] = {
        {folder() / "missing.png", "missing.png"},
        {write("empty.png", {}), "empty.png"},
        {write("notes.png", sample::Bytes{'h', 'e', 'l', 'l', 'o', '\n'}), "notes.png"},
        {write("cut.png", sample::Bytes(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2))), "cut.png"},
        {folder(), folder().filename().string()},
    };
    for (const auto& c : cases) {
        std::string name;
        EXPECT_EQ(importFailure(c.path, &name), ImportError::Kind::unreadable) << c.path;
        EXPECT_EQ(name, c.name);
    }
}

TEST(ImageIOImporter, ImportedDocumentTakesOrientationAndResolutionFromTheProperties)
{
    DecodedImage image;
    image.info.width = 2;
    image.info.height = 1;
    image.pixels = {1, 0, 0, 1, 0, 0, 1, 0.5f};
    const struct {
        std::optional<double> dpi;
        int orientation;
        double expectedDPI;
        PixelSize expectedSize;
    } cases[] = {
        {std::nullopt, 1, 72, {2, 1}},
        {0.0, 8, 1, {1, 2}},
        {5e6, 3, 1e6, {2, 1}},
        {std::numeric_limits<double>::quiet_NaN(), 6, 72, {1, 2}},
        {300.0, 42, 300, {2, 1}},
    };
    for (const auto& c : cases) {
        ImageInfo properties = image.info;
        properties.metadata.dpiX = c.dpi;
        properties.metadata.orientation = c.orientation;
        const ImportedDocument document = ImageIOImporter::importedDocument(image, properties, "layer");
        EXPECT_EQ(document.canvas.dpi, c.expectedDPI);
        EXPECT_EQ(document.canvas.size, c.expectedSize);
        EXPECT_EQ(document.layers.at(0).node.name, "layer");
    }
    // Orientation 8 turns a quarter counter-clockwise: the right pixel goes on top.
    ImageInfo turned = image.info;
    turned.metadata.orientation = 8;
    const ImportedDocument document = ImageIOImporter::importedDocument(image, turned, "layer");
    EXPECT_EQ(document.layers.at(0).pixels.color->pixel(0, 0), (Float4{0, 0, 0.5f, 0.5f}));
    EXPECT_EQ(document.layers.at(0).pixels.color->pixel(0, 1), (Float4{1, 0, 0, 1}));

    DecodedImage empty;
    EXPECT_THROW(ImageIOImporter::importedDocument(empty, empty.info, "none"), ImportError);
}

TEST_F(ImageImporterFiles, AsyncReadOpensADocument)
{
    const sample::Bytes rgb = rgbPattern(3, 2);
    const auto path = write("async.png", sample::png(3, 2, 8, PNG_COLOR_TYPE_RGB, {rgb.begin(), rgb.end()}));
    const ImageIOImporter importer;
    const ImportedDocument document = runSync(importer.read(path, TileFactory()));
    EXPECT_EQ(document.canvas.size, (PixelSize{3, 2}));

    const DocumentState state = documentState(document);
    ASSERT_EQ(state.layers.size(), 1u);
    EXPECT_EQ(state.activeLayerID, document.layers[0].node.id);
    EXPECT_EQ(state.layers[0].name, "async");

    EXPECT_THROW(runSync(importer.read(folder() / "nothing.png", TileFactory())), ImportError);
}
