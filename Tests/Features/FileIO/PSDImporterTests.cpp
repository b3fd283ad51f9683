// Opening Photoshop documents: the layered road for RGB files of 8 and 16
// bits, the flattened road with its warning for everything else, the import
// limits, the memory check of all layers together, the renamed lone
// "Layer 1", cancellation, and the real files of other programs.
#include "Features/FileIO/PSD/PSDImporter.h"
#include "Features/FileIO/PSD/PSDParser.h"

#include "PSDTestFiles.h"

#include "Core/IO/ImageDecoding.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Storage/Tiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin::fileio {
namespace {

using tests::PSDTestFile;
using tests::PSDTestLayer;

PSDTestLayer pixelLayer(const std::string& name, std::uint8_t red = 200)
{
    PSDTestLayer layer;
    layer.bottom = 4, layer.right = 4;
    layer.name = name;
    layer.channels = {{0, tests::flatChannel(16, red)}, {1, tests::flatChannel(16, 0)}, {2, tests::flatChannel(16, 0)}};
    return layer;
}

core::ImportedDocument importBytes(const std::vector<std::uint8_t>& bytes,
                                   const PSDImporter::MemoryCheck& check = PSDImporter::physicalMemoryAllows)
{
    return PSDImporter::readData(bytes, "test.psd", std::nullopt, check);
}

TEST(PSDImporter, FlattenedRoadsAndTheirWarnings)
{
    struct Case {
        const char* what;
        std::function<void(PSDTestFile&)> change;
        std::vector<std::string> warnings;
        float green;  ///< of the merged image, whose samples are all 0x80
    };
    const float half = 128.0f / 255.0f;
    const std::vector<Case> cases = {
        {"grey 8-bit", [](PSDTestFile& f) { f.colorMode = 1, f.channels = 1; },
         {"Layers in color mode \u201CGrayscale\u201D aren\u2019t supported. The file was opened flattened as one layer."}, half},
        {"32-bit RGB", [](PSDTestFile& f) { f.depth = 32; },
         {"Layers in 32-bit files aren\u2019t supported. The file was opened flattened as one layer."}, 0.0f},
        {"CMYK", [](PSDTestFile& f) { f.colorMode = 4, f.channels = 4; },
         {"Layers in color mode \u201CCMYK\u201D aren\u2019t supported. The file was opened flattened as one layer."}, 0.25f},
        {"RGB without layer records", [](PSDTestFile& f) { f.layers.clear(); }, {}, half},
    };
    for (const Case& c : cases) {
        PSDTestFile file;
        file.layers = {pixelLayer("A"), pixelLayer("B")};
        c.change(file);
        const core::ImportedDocument doc = importBytes(file.bytes());
        EXPECT_EQ(doc.warnings, c.warnings) << c.what;
        ASSERT_EQ(doc.layers.size(), 1u) << c.what;
        EXPECT_EQ(doc.canvas.size, (core::PixelSize{4, 4})) << c.what;
        EXPECT_NEAR(doc.layers[0].pixels.color->pixel(2, 2)[1], c.green, 2e-3) << c.what;
    }
    PSDFile unknown;
    unknown.colorMode = 5;
    EXPECT_EQ(PSDImporter::unsupportedReason(unknown),
              "Layers in color mode \u201C5\u201D aren\u2019t supported. The file was opened flattened as one layer.");
}

TEST(PSDImporter, ReasonsOfUnreadableLayers)
{
    struct Case {
        PSDError error;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {PSDError::invalidSignature("8BPS"), "the file is damaged or incomplete"},
        {PSDError::truncated("x"), "the file is damaged or incomplete"},
        {PSDError::unsupportedVersion(3), "unknown file version"},
        {PSDError::unsupportedCompression(4), "unsupported compression"},
    };
    for (const Case& c : cases) EXPECT_EQ(PSDImporter::localizedReason(c.error), c.reason);
    EXPECT_EQ(PSDImporter::localizedReason(std::runtime_error("x")), "unreadable layer data");
    EXPECT_EQ(PSDImporter::unreadableWarning(PSDError::unsupportedVersion(3), "a.psd"),
              "The layers couldn\u2019t be read (unknown file version). The file was opened flattened as one layer.");

    // A layer build that fails falls back to the merged image with the warning.
    PSDTestFile file;
    PSDTestLayer broken = pixelLayer("A");
    broken.channels[0].data = {0, 4, 0, 0};
    file.layers = {broken};
    const core::ImportedDocument doc = importBytes(file.bytes());
    EXPECT_EQ(doc.warnings, std::vector<std::string>{"The layers couldn\u2019t be read (unsupported compression). The file "
                                                     "was opened flattened as one layer."});
    EXPECT_EQ(doc.layers.size(), 1u);
}

TEST(PSDImporter, LayeredRoadAndTheLoneBackground)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{{"Layer 1"}, {"Background"}}, Case{{"Sky"}, {"Sky"}}, Case{{"Layer 1", "Layer 2"}, {"Layer 1", "Layer 2"}}}) {
        PSDTestFile file;
        for (const std::string& name : c.names) file.layers.push_back(pixelLayer(name, 51));
        const core::ImportedDocument doc = importBytes(file.bytes());
        std::vector<std::string> names;
        for (const core::ImportedLayer& layer : doc.layers) names.push_back(layer.node.name);
        EXPECT_EQ(names, c.expected);
        EXPECT_TRUE(doc.warnings.empty());
        EXPECT_NEAR(doc.layers[0].pixels.color->pixel(0, 0)[0], 0.2f, 1e-3);
    }
    // A hidden lone "Layer 1" keeps its name.
    PSDTestFile hidden;
    hidden.layers = {pixelLayer("Layer 1")};
    hidden.layers[0].flags = 2;
    EXPECT_EQ(importBytes(hidden.bytes()).layers.at(0).node.name, "Layer 1");
}

TEST(PSDImporter, SizeLimitsAndTheMemoryOfAllLayers)
{
    // A mask rectangle beyond the pixel maximum fails although the canvas is small.
    PSDTestFile masked;
    masked.layers = {pixelLayer("A")};
    masked.layers[0].mask = tests::PSDTestMask{0, 0, 100000, 100000, 0, 0, std::nullopt, std::nullopt};
    {
        const auto limit = core::ImportLimits::pixelLimitOverride().bind(1'000'000);
        try {
            importBytes(masked.bytes());
            ADD_FAILURE() << "imported";
        } catch (const core::ImportError& error) {
            EXPECT_EQ(error.kind(), core::ImportError::Kind::tooLarge);
        }
    }

    // Every layer is in bounds, but together they ask more than the memory check allows.
    PSDTestFile many;
    for (int i = 0; i < 4; ++i) many.layers.push_back(pixelLayer("L" + std::to_string(i)));
    std::int64_t asked = 0;
    const PSDImporter::MemoryCheck refuse = [&asked](std::int64_t bytes) {
        asked = bytes;
        return bytes < 500;
    };
    try {
        importBytes(many.bytes(), refuse);
        ADD_FAILURE() << "imported";
    } catch (const core::ImportError& error) {
        EXPECT_EQ(error.kind(), core::ImportError::Kind::tooLarge);
    }
    EXPECT_EQ(asked, 4 * 16 * 16) << "the sum of the estimates of all records";
    EXPECT_EQ(importBytes(many.bytes(), [](std::int64_t) { return true; }).layers.size(), 4u);
}

TEST(PSDImporter, CancellingEndsWithACancellation)
{
    PSDTestFile file;
    file.layers = {pixelLayer("A"), pixelLayer("B")};
    std::stop_source stop;
    core::detail::TaskContext context;
    context.stop = stop;
    core::detail::ContextScope scope(&context);
    stop.request_stop();
    EXPECT_THROW(importBytes(file.bytes()), core::CancellationError);
}

TEST(PSDImporter, ReadsFilesAndRefusesOnesTooLargeForMemory)
{
    QTemporaryDir dir;
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "two.psd";
    PSDTestFile file;
    file.layers = {pixelLayer("A"), pixelLayer("B")};
    const std::vector<std::uint8_t> bytes = file.bytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(PSDImporter::readSync(path).layers.size(), 2u);
    try {
        PSDImporter::readSync(path, [](std::int64_t) { return false; });
        ADD_FAILURE() << "read";
    } catch (const core::ImportError& error) {
        EXPECT_EQ(error.kind(), core::ImportError::Kind::unreadable);
    }
    EXPECT_THROW(PSDImporter::readSync(path.parent_path() / "missing.psd"), core::ImportError);
}

} // namespace
} // namespace tavrin::fileio
