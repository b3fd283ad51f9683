// Layered Photoshop files written from documents: read back by the program's
// own parser and decoder, and opened by psd-tools where it is installed.
#include "Features/FileIO/Export/ExportOptions.h"
#include "Features/FileIO/PSD/PSDDecoder.h"
#include "Features/FileIO/PSD/PSDLayeredWriter.h"
#include "Features/FileIO/PSD/PSDParser.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Model/DocumentState.h"

#include "ExternalTools.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tavrin::fileio {
namespace {

namespace W = PSDLayeredWriter;
namespace fs = std::filesystem;
using core::LayerID;
using core::LayerKind;
using core::LayerNode;
using FileBytes = std::vector<std::uint8_t>;

FileBytes layeredFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return FileBytes(std::istreambuf_iterator<char>(in), {});
}

core::TileGrid layeredFileSolid(std::initializer_list<core::TileCoord> coords, core::Float4 value,
                                core::TileFormat format = core::TileFormat::rgba16Float)
{
    core::TileGrid grid(format);
    for (auto coord : coords) grid.setEntry(coord, core::TileRef::solid(value));
    return grid;
}

/// A group holding a half-transparent grey layer and a hidden, transparency-
/// locked, half-filled layer with a mask; an empty layer above the group.
core::DocumentState layeredFileDocument(core::PixelSize size)
{
    core::LayerPixelMap pixels;
    LayerNode lower(LayerID::make(), "Lower", LayerKind::pixel());
    pixels.insert_or_assign(lower.id, core::LayerPixels{layeredFileSolid({{0, 0}}, {0.25f, 0.25f, 0.25f, 0.5f}), std::nullopt});
    LayerNode upper(LayerID::make(), "Upper", LayerKind::pixel());
    upper.isVisible = false;
    upper.locks = core::LayerLocks::transparency;
    upper.fillOpacity = 0.5f;
    upper.mask = core::LayerMaskInfo{};
    pixels.insert_or_assign(upper.id, core::LayerPixels{layeredFileSolid({{0, 0}}, {1, 0, 0, 1}),
                                                        layeredFileSolid({{0, 0}}, {1, 1, 1, 1}, core::TileFormat::r16Float)});
    LayerNode group(LayerID::make(), "Group", LayerKind::group({lower, upper}, true));
    group.blendMode = core::LayerBlendMode::passThrough;
    LayerNode empty(LayerID::make(), "Empty", LayerKind::pixel());
    pixels.insert_or_assign(empty.id, core::LayerPixels::emptyColor());
    return core::DocumentState(core::CanvasInfo(size, core::ColorProfile::sRGB(), 300), {group, empty}, pixels);
}

class PSDLayeredFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    core::OffscreenRenderer renderer{{}, {}};

    fs::path at(const std::string& name) const { return fs::path(dir.path().toStdString()) / name; }
    fs::path written(const core::DocumentState& state, int depth, const std::string& name)
    {
        const fs::path path = at(name);
        core::runSync(W::write(state, path, depth, core::ColorSpace::named(core::ColorSpace::Name::sRGB), renderer));
        return path;
    }
};

/// The merged image's offset: behind the header, colour mode data, resources and layer section.
std::int64_t mergedImageOffset(const FileBytes& bytes, bool psb)
{
    PSDReader reader(bytes);
    reader.skip(26, "header");
    reader.skip(reader.u32("mode data"), "mode data");
    reader.skip(reader.u32("resources"), "resources");
    const std::int64_t section = psb ? std::int64_t(reader.u64("section")) : std::int64_t(reader.u32("section"));
    reader.skip(section, "section");
    return reader.offset();
}

/// Whether every sample lies within one step of `value`: rendering may move a
/// colour by a rounding step before it is stored.
bool samplesNear(const FileBytes& bytes, int bits, std::uint16_t value)
{
    const std::size_t step = bits == 16 ? 2 : 1;
    for (std::size_t i = 0; i + step <= bytes.size(); i += step) {
        const int sample = bits == 16 ? (bytes[i] << 8) | bytes[i + 1] : bytes[i];
        if (std::abs(sample - int(value)) > 1) return false;
    }
    return true;
}

FileBytes repeatedSample(std::int64_t count, int bits, std::uint16_t value)
{
    FileBytes out;
    for (std::int64_t i = 0; i < count; ++i) {
        if (bits == 16) out.push_back(std::uint8_t(value >> 8));
        out.push_back(std::uint8_t(bits == 16 ? value & 0xFF : value));
    }
    return out;
}

TEST_F(PSDLayeredFileTest, TheTreeChannelsAndMergedImageReadBack)
{
    struct Case {
        int depth;
        core::PixelSize size;
        int version;
        const char* layerSource;
    };
    const Case cases[] = {
        {8, {4, 2}, 1, "layerInfo"},
        {16, {4, 2}, 1, "Lr16"},
        {8, {30'001, 2}, 2, "layerInfo"},
        {16, {3, 30'001}, 2, "Lr16"},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.depth) + " bits, " + std::to_string(c.size.width) + " × " +
                                  std::to_string(c.size.height);
        const bool psb = c.version == 2;
        const FileBytes bytes = layeredFileBytes(written(layeredFileDocument(c.size), c.depth, "tree.psd"));
        const PSDFile file = PSDParser::parse(bytes);
        EXPECT_EQ(file.version, c.version) << label;
        EXPECT_EQ(file.depth, c.depth) << label;
        EXPECT_EQ(file.resolution, 300.0) << label;
        EXPECT_EQ(file.layerSource, c.layerSource) << label;
        ASSERT_EQ(file.layers.size(), 5u) << label;

        std::vector<std::string> names;
        for (const auto& record : file.layers) names.push_back(*record.unicodeName);
        EXPECT_EQ(names, (std::vector<std::string>{"</Layer group>", "Lower", "Upper", "Group", "Empty"})) << label;
        EXPECT_EQ(file.layers[0].sectionType, PSDSectionType::boundingDivider) << label;
        EXPECT_EQ(file.layers[3].sectionType, PSDSectionType::openFolder) << label;
        EXPECT_EQ(file.layers[3].blendKey, "pass") << label;
        const PSDLayerRecord& upper = file.layers[2];
        EXPECT_EQ(upper.flags, 0x0B) << label;
        EXPECT_EQ(upper.protection, 1u) << label;
        EXPECT_EQ(upper.fillOpacity, 128) << label;
        ASSERT_TRUE(upper.mask) << label;

        // Lower: 256 × 256 of premultiplied (0.25, 0.25, 0.25, 0.5), alpha channel first.
        const PSDLayerRecord& lower = file.layers[1];
        EXPECT_EQ(lower.rect, (PSDRect{0, 0, 256, 256})) << label;
        ASSERT_EQ(lower.channels.size(), 4u);
        EXPECT_EQ(lower.channels[0].id, -1);
        const std::uint16_t half = c.depth == 16 ? 0x8000 : 128;
        for (const auto& channel : lower.channels) {
            const FileBytes plane = PSDDecoder::decodeChannel(bytes, channel.dataRange, 256, 256, c.depth, psb);
            EXPECT_EQ(plane.size(), std::size_t(256 * 256 * c.depth / 8));
            EXPECT_TRUE(samplesNear(plane, c.depth, half)) << label << ", channel " << channel.id;
        }
        EXPECT_EQ(PSDDecoder::decodeChannel(bytes, upper.channels.back().dataRange, 256, 256, c.depth, psb),
                  repeatedSample(256 * 256, c.depth, c.depth == 16 ? 0xFFFF : 255))
            << label << ", mask";
        for (const auto& channel : file.layers[4].channels) EXPECT_EQ(channel.length, 2) << label << ", empty layer";

        // The merged image: packed at 8 bits, raw at 16; the hidden layer leaves the grey.
        PSDReader merged(bytes);
        merged.seek(mergedImageOffset(bytes, psb), "merged");
        const std::int64_t w = c.size.width, h = c.size.height, rowBytes = w * c.depth / 8;
        const int compression = merged.u16("compression");
        EXPECT_EQ(compression, c.depth == 8 ? 1 : 0) << label;
        const FileBytes planes = compression == 1 ? PSDDecoder::decodeRLE(merged, 4 * h, rowBytes, psb)
                                                  : merged.take(4 * h * rowBytes, "raw");
        ASSERT_EQ(std::int64_t(planes.size()), 4 * h * rowBytes) << label;
        for (std::int64_t channel = 0; channel < 4; ++channel)
            for (std::int64_t y = 0; y < h; ++y)
                for (std::int64_t x = 0; x < w; x += std::max<std::int64_t>(1, w / 7)) {
                    const auto at = planes.begin() + std::ptrdiff_t((channel * h + y) * rowBytes + x * c.depth / 8);
                    const FileBytes sample(at, at + c.depth / 8);
                    ASSERT_TRUE(samplesNear(sample, c.depth, x < 256 && y < 256 ? half : 0))
                        << label << ": channel " << channel << " at " << x << ", " << y;
                }
        EXPECT_EQ(merged.remaining(), 0) << label;
    }
}

TEST(PSDLayeredWriterSamples, PremultipliedColourIsStoredStraight)
{
    struct Case {
        float colour, alpha;
        int bits;
        std::uint32_t colourSample, alphaSample;
    };
    const Case cases[] = {
        {0.25f, 0.5f, 8, 128, 128},     {0.25f, 0.5f, 16, 32768, 32768}, {0, 0, 8, 0, 0},
        {0.3f, 0, 8, 0, 0},             {0.9f, 0.5f, 8, 255, 128},       {1, 1, 16, 65535, 65535},
        {0.5f, 2, 8, 128, 255},         {std::nanf(""), 1, 8, 0, 255},   {0.5f, std::nanf(""), 8, 0, 0},
        {-0.2f, 1, 8, 0, 255},          {0.5f, -1, 8, 0, 0},
    };
    for (const auto& c : cases) {
        const auto [colour, alpha] = W::storedSamples(c.colour, c.alpha, c.bits);
        EXPECT_EQ(colour, c.colourSample) << c.colour << ", " << c.alpha << " at " << c.bits;
        EXPECT_EQ(alpha, c.alphaSample) << c.colour << ", " << c.alpha << " at " << c.bits;
    }
}

TEST(PSDLayeredWriterSamples, BandsHoldAtMost64MiBOfFloatsInWholeTiles)
{
    struct Case {
        std::int64_t width, height, rows;
    };
    for (const Case& c : {Case{20'000, 100'000, 256}, Case{4'096, 100'000, 1'024}, Case{4'096, 100, 100},
                          Case{16'384, 5'000, 256}, Case{1, 5'000'000, 4'194'304}, Case{10, 0, 1}})
        EXPECT_EQ(W::bandHeight(c.width, c.height), c.rows) << c.width << " × " << c.height;
}

TEST_F(PSDLayeredFileTest, HeaderCountAndSectionLayout)
{
    core::DocumentState state = layeredFileDocument({4, 2});
    state.layers = {state.layers[1]};  // only the empty layer
    const FileBytes bytes = layeredFileBytes(written(state, 8, "one.psd"));
    EXPECT_EQ(FileBytes(bytes.begin(), bytes.begin() + 26),
              (FileBytes{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 4, 0, 8, 0, 3}));
    // Resource 1005 holds 300 ppi in 16.16 fixed point: 19,660,800.
    const FileBytes resolution{'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 0x10, 0x01, 0x2C, 0, 0};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), resolution.begin(), resolution.end()), bytes.end());

    core::DocumentState three = layeredFileDocument({4, 2});
    three.layers = {three.layers[1], three.layers[1], three.layers[1]};
    const FileBytes threeBytes = layeredFileBytes(written(three, 8, "three.psd"));
    PSDReader reader(threeBytes);
    reader.skip(26, "header");
    reader.skip(reader.u32("mode data"), "mode data");
    reader.skip(reader.u32("resources"), "resources");
    reader.skip(8, "lengths");
    EXPECT_EQ(reader.u16("count"), 0xFFFD);

    core::DocumentState none = layeredFileDocument({4, 2});
    none.layers = {};
    const FileBytes noneBytes = layeredFileBytes(written(none, 16, "none.psd"));
    const std::int64_t merged = mergedImageOffset(noneBytes, false);
    EXPECT_EQ(FileBytes(noneBytes.begin() + merged - 4, noneBytes.begin() + merged), (FileBytes{0, 0, 0, 0}));
    EXPECT_EQ(std::int64_t(noneBytes.size()), merged + 2 + 4 * 2 * 4 * 2);
}

TEST_F(PSDLayeredFileTest, LargeDocumentsAndTooManyRecords)
{
    struct Case {
        core::PixelSize size;
        bool large;
    };
    for (const Case& c : {Case{{30'000, 30'000}, false}, Case{{30'001, 10}, true}, Case{{10, 30'001}, true}})
        EXPECT_EQ(W::isLargeDocument(c.size), c.large) << c.size.width << " × " << c.size.height;

    const auto withGroups = [](int groups) {
        core::DocumentState state = layeredFileDocument({4, 2});
        std::vector<LayerNode> layers;
        for (int i = 0; i < groups; ++i) layers.emplace_back(LayerID::make(), "G", LayerKind::group({}, true));
        layers.push_back(state.layers[1]);
        layers.push_back(state.layers[1]);
        state.layers = layers;
        return state;
    };
    const fs::path tooMany = at("too-many.psd");
    try {
        core::runSync(W::write(withGroups(16'000), tooMany, 8, core::ColorSpace::named(core::ColorSpace::Name::sRGB), renderer));
        ADD_FAILURE() << "32,002 records were written";
    } catch (const ExportError& error) {
        EXPECT_EQ(error, ExportError::tooManyLayers(32'002, 32'000));
    }
    EXPECT_FALSE(fs::exists(tooMany)) << "no file before the check";
    const FileBytes full = layeredFileBytes(written(withGroups(15'999), 8, "full.psd"));
    EXPECT_EQ(PSDParser::parse(full).layers.size(), 32'000u);
}

TEST_F(PSDLayeredFileTest, RowsTooWideForA16BitRowCountAreStoredRaw)
{
    // A 16-bit layer 60,100 px wide: a packed row could need 121,140 bytes,
    // more than a PSD row count holds.
    EXPECT_FALSE(W::packsRows(60'100, 16, false));
    EXPECT_TRUE(W::packsRows(60'100, 16, true));
    EXPECT_TRUE(W::packsRows(60'100, 8, false));
    EXPECT_TRUE(W::packsRows(32'513, 16, false));
    EXPECT_FALSE(W::packsRows(32'514, 16, false));

    core::LayerPixelMap pixels;
    LayerNode wide(LayerID::make(), "Wide", LayerKind::pixel());
    pixels.insert_or_assign(wide.id, core::LayerPixels{layeredFileSolid({{-118, -118}, {117, -118}}, {1, 1, 1, 1}), std::nullopt});
    const core::DocumentState state(core::CanvasInfo({100, 1}, core::ColorProfile::sRGB(), 72), {wide}, pixels);
    const FileBytes bytes = layeredFileBytes(written(state, 16, "wide.psd"));
    const PSDFile file = PSDParser::parse(bytes);
    ASSERT_EQ(file.layers.size(), 1u);
    const PSDLayerRecord& record = file.layers[0];
    EXPECT_EQ(record.rect, (PSDRect{-30000, -30000, -29952, 30100}));
    const std::int64_t w = record.rect.width(), h = record.rect.height();
    for (const auto& channel : record.channels) {
        EXPECT_EQ(channel.length, 2 + w * h * 2) << channel.id;
        EXPECT_EQ(bytes[std::size_t(channel.dataRange.first) + 1], 0) << "raw";
    }
    const FileBytes alpha = PSDDecoder::decodeChannel(bytes, record.channels[0].dataRange, w, h, 16, false);
    // The left tile keeps 48 columns inside the writable area, the right one 148.
    EXPECT_EQ(std::count(alpha.begin(), alpha.end(), 0xFF), std::ptrdiff_t((48 + 148) * h * 2)) << "two tiles opaque";
}

TEST_F(PSDLayeredFileTest, ProgressCountsRecordsWithPixels)
{
    std::vector<std::pair<double, std::optional<std::string>>> reports;
    core::runSync(W::write(layeredFileDocument({4, 2}), at("progress.psd"), 8,
                           core::ColorSpace::named(core::ColorSpace::Name::sRGB), renderer,
                           [&](double fraction, std::optional<std::string> message) {
                               reports.emplace_back(fraction, std::move(message));
                           }));
    const std::vector<std::pair<double, std::optional<std::string>>> expected{
        {0.05 + 0.65 / 2, "Writing layers…"}, {0.70, "Writing layers…"}, {0.75, "Writing merged image…"}, {0.95, std::nullopt}};
    ASSERT_EQ(reports.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(reports[i].first, expected[i].first, 1e-9) << i;
        EXPECT_EQ(reports[i].second, expected[i].second) << i;
    }
}

TEST_F(PSDLayeredFileTest, CancellingStopsAndRemovesTheUnfinishedFile)
{
    const fs::path path = at("cancelled.psd");
    const auto attempt = [&]() -> core::Task<void> {
        core::detail::currentContext()->stop.request_stop();
        co_await W::write(layeredFileDocument({4, 2}), path, 8, core::ColorSpace::named(core::ColorSpace::Name::sRGB), renderer);
    };
    EXPECT_THROW(core::runSync(attempt()), core::CancellationError);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator()), 0)
        << "neither the cut file nor spill files are left behind";
}

TEST_F(PSDLayeredFileTest, PsdToolsOpensOurFiles)
{
    const std::optional<std::string> python = tools::pythonWith("psd_tools");
    if (!python) GTEST_SKIP() << "psd-tools (python3-psd-tools) is not installed";
    const char* script =
        "import sys\n"
        "from psd_tools import PSDImage\n"
        "psd = PSDImage.open(sys.argv[1])\n"
        "def walk(layers, depth):\n"
        "    for l in layers:\n"
        "        mask = 'mask' if l.mask is not None else ''\n"
        "        print(depth, l.name, l.kind, l.visible, l.opacity, l.blend_mode.name, mask, l.bbox)\n"
        "        if l.is_group(): walk(l, depth + 1)\n"
        "walk(psd, 0)\n"
        "print('merged', psd.numpy().shape)\n";
    const std::string expectedTree = "0 Group group True 255 PASS_THROUGH  (0, 0, 256, 256)\n"
                                     "1 Lower pixel True 255 NORMAL  (0, 0, 256, 256)\n"
                                     "1 Upper pixel False 255 NORMAL mask (0, 0, 256, 256)\n"
                                     "0 Empty pixel True 255 NORMAL  (0, 0, 0, 0)\n";
    struct Case {
        int depth;
        core::PixelSize size;
        const char* shape;
    };
    for (const Case& c : {Case{8, {4, 2}, "(2, 4, 4)"}, Case{16, {4, 2}, "(2, 4, 4)"}, Case{8, {30'001, 2}, "(2, 30001, 4)"}}) {
        const fs::path path = written(layeredFileDocument(c.size), c.depth, c.size.width > 30'000 ? "tree.psb" : "tree.psd");
        std::ofstream(at("read.py")) << script;
        const auto run = tools::runTool(*python + " " + tools::quoted(at("read.py").string()) + " " +
                                        tools::quoted(path.string()));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, expectedTree + "merged " + c.shape + "\n") << c.depth;
    }
}

} // namespace
} // namespace tavrin::fileio
