// Photoshop files written by other programs: the records and channels equal
// what psd-tools (the reference reader) makes of them, every file opens or is
// refused with a clear error, the flattened road shows the composite that
// the suite keeps beside a file, and a real Photoshop document with text and
// adjustment layers opens with its warnings.
#include "Features/FileIO/PSD/PSDDecoder.h"
#include "Features/FileIO/PSD/PSDImporter.h"
#include "Features/FileIO/PSD/PSDParser.h"

#include "ExternalTools.h"

#include "Core/IO/ImageDecoding.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Storage/Tiles.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace tavrin::fileio {
namespace {

namespace fs = std::filesystem;

const fs::path kRealPSDs = fs::path(TAVRIN_SHARED_FIXTURES) / "psd";

std::vector<std::uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sha256(const std::vector<std::uint8_t>& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::vector<std::int64_t> rectOf(const PSDRect& r) { return {r.top, r.left, r.bottom, r.right}; }

TEST(PSDRealFiles, RecordsAndChannelsEqualTheReferenceReader)
{
    if (!fs::exists(kRealPSDs)) GTEST_SKIP() << "no shared fixtures";
    const std::optional<std::string> python = tools::pythonWith("psd_tools");
    if (!python) GTEST_SKIP() << "psd-tools (python3-psd-tools) is not installed";
    const fs::path dump = fs::path(TAVRIN_FIXTURES) / ".." / ".." / "tools" / "psd-reference-dump";
    const std::vector<std::string> chosen = {
        "masks.psd", "masks2.psd", "masks.psb", "masks2.psb", "broken-groups.psd",
        "advanced-blending.psd", "background-red-opacity-80.psd", "mask-index.psd", "layers/group.psd",
        "layers/pixel-layer.psd", "layers/type-layer.psd", "layers/levels.psd", "layers/curves-with-vectormask.psd",
        "blend-modes/rgb-blend-modes.psd", "blend-modes/group-divider-blend-mode.psd", "colormodes/4x4_8bit_rgb.psd",
        "colormodes/4x4_16bit_rgb.psd", "colormodes/4x4_8bit_rgba.psd", "adjustments/threshold_16bits_rgb.psd", "transparency/fill-opacity.psd",
        "transparency/clip-opacity.psd", "adjustments/posterize_16bits_rgb.psd"};
    std::string arguments;
    for (const std::string& name : chosen)
        if (fs::exists(kRealPSDs / name)) arguments += " " + tools::quoted((kRealPSDs / name).string());
    // psd-tools warns of blocks it does not know on standard error: kept out of the JSON.
    const tools::ToolRun run = tools::runTool("(" + *python + " " + tools::quoted(dump.string()) + arguments + " 2>/dev/null)");
    ASSERT_EQ(run.status, 0) << run.output;
    const nlohmann::json references = nlohmann::json::parse(run.output);
    int compared = 0, channels = 0;
    for (const std::string& name : chosen) {
        const fs::path path = kRealPSDs / name;
        if (!references.contains(path.string())) continue;
        const nlohmann::json& reference = references[path.string()];
        const std::vector<std::uint8_t> bytes = fileBytes(path);
        const PSDFile file = PSDParser::parse(bytes);
        EXPECT_EQ(file.width, reference["width"].get<std::int64_t>()) << name;
        EXPECT_EQ(file.depth, reference["depth"].get<int>()) << name;
        const auto& layers = reference["layers"];
        ASSERT_EQ(file.layers.size(), layers.size()) << name;
        for (std::size_t i = 0; i < file.layers.size(); ++i) {
            const PSDLayerRecord& r = file.layers[i];
            const auto& ref = layers[i];
            const std::string where = name + " layer " + std::to_string(i);
            EXPECT_EQ(rectOf(r.rect), ref["rect"].get<std::vector<std::int64_t>>()) << where;
            EXPECT_EQ(r.blendKey, ref["blendKey"].get<std::string>()) << where;
            EXPECT_EQ(r.opacity, ref["opacity"].get<int>()) << where;
            if (ref.contains("unicodeName")) {
                EXPECT_EQ(r.unicodeName, ref["unicodeName"].get<std::string>()) << where;
            }
            EXPECT_EQ(int(r.sectionType), ref.value("section", 0)) << where;
            ASSERT_EQ(r.mask.has_value(), ref.contains("mask")) << where;
            if (r.mask) {
                EXPECT_EQ(rectOf(r.mask->rect), ref["mask"]["rect"].get<std::vector<std::int64_t>>()) << where;
                EXPECT_EQ(r.mask->defaultColor, ref["mask"]["defaultColor"].get<int>()) << where;
                EXPECT_EQ(r.mask->flags & 31, ref["mask"]["flags"].get<int>()) << where;
                if (ref["mask"].contains("realRect") && r.mask->realRect) {
                    EXPECT_EQ(rectOf(*r.mask->realRect), ref["mask"]["realRect"].get<std::vector<std::int64_t>>()) << where;
                }
            }
            ASSERT_EQ(r.channels.size(), ref["channels"].size()) << where;
            for (std::size_t c = 0; c < r.channels.size(); ++c) {
                EXPECT_EQ(r.channels[c].id, ref["channels"][c][0].get<std::int64_t>()) << where;
                EXPECT_EQ(r.channels[c].length, ref["channels"][c][1].get<std::int64_t>()) << where;
                if (!ref.contains("channelDigests") || ref["channelDigests"][c].is_null()) continue;
                PSDRect plane = r.rect;
                if (r.channels[c].id == -2 && r.mask) plane = r.mask->rect;
                if (r.channels[c].id == -3 && r.mask && r.mask->realRect) plane = *r.mask->realRect;
                const std::vector<std::uint8_t> decoded = PSDDecoder::decodeChannel(
                    bytes, r.channels[c].dataRange, plane.width(), plane.height(), file.depth, file.version == 2);
                EXPECT_EQ(sha256(decoded), ref["channelDigests"][c].get<std::string>()) << where << " channel " << c;
                ++channels;
            }
        }
        ++compared;
    }
    EXPECT_GE(compared, 15);
    EXPECT_GE(channels, 100);
}

TEST(PSDRealFiles, EveryFileOpensOrIsRefusedClearly)
{
    if (!fs::exists(kRealPSDs)) GTEST_SKIP() << "no shared fixtures";
    int files = 0, opened = 0, layered = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kRealPSDs)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".psd" && ext != ".psb") continue;
        ++files;
        try {
            const core::ImportedDocument doc = PSDImporter::readSync(entry.path());
            EXPECT_FALSE(doc.layers.empty()) << entry.path();
            ++opened;
            if (doc.layers.size() > 1 || doc.layers[0].node.kind.isGroup()) ++layered;
            // The layers of these files are all readable: none may fall back for being "unreadable".
            for (const std::string& warning : doc.warnings)
                EXPECT_EQ(warning.find("The layers couldn"), std::string::npos) << entry.path() << ": " << warning;
        } catch (const core::ImportError& error) {
            EXPECT_FALSE(std::string(error.what()).empty()) << entry.path();
        }
    }
    EXPECT_GE(files, 140);
    EXPECT_EQ(opened, files);
    EXPECT_GE(layered, 70);
}

TEST(PSDRealFiles, MergedImagesMatchTheirComposites)
{
    if (!fs::exists(kRealPSDs / "adjustments")) GTEST_SKIP() << "no shared fixtures";
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(kRealPSDs / "adjustments")) {
        if (entry.path().extension() != ".psd") continue;
        fs::path png = entry.path();
        png.replace_extension(".png");
        if (!fs::exists(png)) continue;
        const core::DecodedImage merged = core::decodeImage(fileBytes(entry.path()));
        const core::DecodedImage composite = core::decodeImage(fileBytes(png));
        ASSERT_EQ(merged.info.width, composite.info.width) << entry.path();
        ASSERT_EQ(merged.info.height, composite.info.height) << entry.path();
        double difference = 0;
        // Premultiplied, so that the colour of transparent pixels does not count.
        for (std::size_t i = 0; i < merged.pixels.size(); i += 4) {
            const float a = merged.pixels[i + 3], b = composite.pixels[i + 3];
            for (int c = 0; c < 3; ++c)
                difference += std::abs(merged.pixels[i + std::size_t(c)] * a - composite.pixels[i + std::size_t(c)] * b);
            difference += std::abs(a - b);
        }
        const double mean = difference / double(merged.pixels.size());
        const bool cmyk = entry.path().filename().string().find("cmyk") != std::string::npos;
        EXPECT_LT(mean, cmyk ? 0.08 : 0.01) << entry.path();
        ++compared;
    }
    EXPECT_GE(compared, 30);
}

TEST(PSDRealFiles, APhotoshopDocumentWithTextAndAdjustmentLayers)
{
    const fs::path gz = "/usr/share/doc/node-emittery/media/header.psd.gz";
    if (!fs::exists(gz)) GTEST_SKIP() << "node-emittery is not installed";
    QTemporaryDir dir;
    const fs::path psd = fs::path(dir.path().toStdString()) / "header.psd";
    ASSERT_EQ(tools::runTool("gzip -dc " + tools::quoted(gz.string()) + " > " + tools::quoted(psd.string())).status, 0);
    const core::ImportedDocument doc = PSDImporter::readSync(psd);
    EXPECT_GT(doc.layers.size(), 1u);
    std::string all;
    for (const std::string& w : doc.warnings) all += w + "\n";
    EXPECT_NE(all.find("text layer was imported as pixels"), std::string::npos) << all;
    EXPECT_NE(all.find("adjustment layer was imported as its stored pixels"), std::string::npos) << all;
    const PSDFile file = PSDParser::parse(fileBytes(psd));
    const bool pastCanvas = std::any_of(file.layers.begin(), file.layers.end(), [&](const PSDLayerRecord& r) {
        return r.rect.width() > 0 && (r.rect.left < 0 || r.rect.top < 0 || r.rect.right > file.width || r.rect.bottom > file.height);
    });
    EXPECT_TRUE(pastCanvas);
}

TEST(PSDRealFiles, FilesWrittenByImageMagick)
{
    const std::string convert = "/usr/bin/convert-im6.q16";
    if (!fs::exists(convert)) GTEST_SKIP() << "ImageMagick (imagemagick) is not installed";
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    struct Case {
        const char* name;
        std::string arguments;
        std::size_t layers;
        std::string warning;
        std::array<float, 3> corner;  ///< colour of pixel (0, 0), once made opaque
    };
    const std::string twoLayers = "-size 40x30 xc:red ( -size 20x10 xc:blue -set page +5+6 ) ( -size 8x8 xc:lime -set page +30+20 )";
    const std::vector<Case> cases = {
        {"layers.psd", twoLayers, 2, "", {0, 0, 0}},
        {"layers16.psd", twoLayers + " -depth 16", 2, "", {0, 0, 0}},
        {"gray.psd", "-size 40x30 xc:gray50 -colorspace gray", 1,
         "Layers in color mode \u201CGrayscale\u201D aren\u2019t supported. The file was opened flattened as one layer.", {0.5f, 0.5f, 0.5f}},
        {"cmyk.psd", "-size 40x30 xc:red -colorspace cmyk", 1,
         "Layers in color mode \u201CCMYK\u201D aren\u2019t supported. The file was opened flattened as one layer.", {1, 0, 0}},
        {"index.psd", "-size 40x30 xc:red -type palette", 1,
         "Layers in color mode \u201CIndexed Color\u201D aren\u2019t supported. The file was opened flattened as one layer.", {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const fs::path path = folder / c.name;
        std::string arguments = c.arguments;
        for (std::size_t at = 0; (at = arguments.find_first_of("()", at)) != std::string::npos; at += 2) arguments.insert(at, "\\");
        ASSERT_EQ(tools::runTool(convert + " " + arguments + " " + tools::quoted(path.string())).status, 0) << c.name;
        const core::ImportedDocument doc = PSDImporter::readSync(path);
        EXPECT_EQ(doc.canvas.size, (core::PixelSize{40, 30})) << c.name;
        ASSERT_EQ(doc.layers.size(), c.layers) << c.name;
        EXPECT_EQ(doc.warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning}) << c.name;
        if (c.layers == 2) {
            // ImageMagick stores its blend keys reversed ("mron"): read as Normal without a warning.
            const core::TileGrid& blue = *doc.layers[0].pixels.color;
            EXPECT_EQ(doc.layers[0].node.blendMode, core::LayerBlendMode::normal);
            EXPECT_NEAR(blue.pixel(5, 6)[2], 1.0f, 1e-3) << c.name;
            EXPECT_EQ(blue.pixel(4, 6)[3], 0.0f) << c.name;
            EXPECT_EQ(blue.pixel(25, 6)[3], 0.0f) << c.name;
            EXPECT_NEAR(doc.layers[1].pixels.color->pixel(31, 21)[1], 1.0f, 1e-3) << c.name;
        } else {
            const core::Float4 p = doc.layers[0].pixels.color->pixel(0, 0);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[std::size_t(i)], c.corner[std::size_t(i)], 0.03) << c.name << " " << i;
        }
    }
}

} // namespace
} // namespace tavrin::fileio
