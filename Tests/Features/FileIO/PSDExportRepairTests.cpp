// Repair of flattened PSD files whose one layer's channels differ from the
// merged image: which files are rewritten, what the new layer channels hold,
// what stays byte for byte, and which files are never touched.
#include "Features/FileIO/Export/PSDExportRepair.h"
#include "Features/FileIO/PSD/PSDByteWriter.h"
#include "Features/FileIO/PSD/PSDDecoder.h"
#include "Features/FileIO/PSD/PSDParser.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>

namespace tavrin::fileio {
namespace {

using RepairBytes = std::vector<std::uint8_t>;

/// How the encoder-like file is made.
struct EncoderFile {
    int version = 1;
    int depth = 8;
    int channels = 3;
    int layers = 1;
    std::int64_t width = 5, height = 3;
    std::vector<std::int16_t> order{0, 1, 2};
    bool layerCoversCanvas = true;
    int mergedCompression = 1;
    bool rawLayer = true;        ///< layer channels raw; otherwise copies of the merged channels
    bool longMergedRow = false;  ///< the first merged row decodes to one pixel too many
};

std::uint8_t repairSample(int channel, std::int64_t x, std::int64_t y)
{
    return std::uint8_t(channel * 60 + (x / 2) * 9 + y * 3);
}

RepairBytes encoderPSD(const EncoderFile& f)
{
    // The merged image: packed rows, counts of all channels first.
    std::vector<std::vector<RepairBytes>> packed(std::size_t(f.channels));
    for (int c = 0; c < f.channels; ++c)
        for (std::int64_t y = 0; y < f.height; ++y) {
            RepairBytes row;
            for (std::int64_t x = 0; x < f.width + (f.longMergedRow && c == 0 && y == 0 ? 1 : 0); ++x)
                row.push_back(repairSample(c, x, y));
            RepairBytes out;
            PackBitsEncoder::encode(row.data(), std::int64_t(row.size()), out);
            packed[std::size_t(c)].push_back(out);
        }
    PSDByteWriter merged;
    merged.u16(std::uint16_t(f.mergedCompression));
    for (const auto& channel : packed)
        for (const auto& row : channel) merged.u16(std::uint16_t(row.size()));
    for (const auto& channel : packed)
        for (const auto& row : channel) merged.bytes.insert(merged.bytes.end(), row.begin(), row.end());

    // One record per layer, channels in the given order.
    PSDByteWriter info;
    info.u16(std::uint16_t(-f.layers));
    std::vector<RepairBytes> channelData;
    for (int layer = 0; layer < f.layers; ++layer) {
        info.u32(0);
        info.u32(0);
        info.u32(std::uint32_t(f.layerCoversCanvas ? f.height : f.height - 1));
        info.u32(std::uint32_t(f.width));
        info.u16(std::uint16_t(f.order.size()));
        for (std::int16_t id : f.order) {
            const int plane = id < 0 ? 3 : id;
            RepairBytes data;
            if (f.rawLayer) {
                data = {0, 0};
                for (std::int64_t y = 0; y < f.height; ++y)
                    for (std::int64_t x = 0; x < f.width; ++x) data.push_back(repairSample(plane, x, y));
            } else {
                data = {0, 1};
                for (const auto& row : packed[std::size_t(plane)]) data.insert(data.end(), {std::uint8_t(row.size() >> 8), std::uint8_t(row.size())});
                for (const auto& row : packed[std::size_t(plane)]) data.insert(data.end(), row.begin(), row.end());
            }
            info.u16(std::uint16_t(id));
            info.u32(std::uint32_t(data.size()));
            channelData.push_back(data);
        }
        info.bytes.insert(info.bytes.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 8, 0});
        info.u32(12);
        info.u32(0);  // no mask
        info.u32(0);  // no blending ranges
        info.u32(0);  // an empty name, padded to 4 bytes
    }
    for (const auto& data : channelData) info.bytes.insert(info.bytes.end(), data.begin(), data.end());
    if (info.bytes.size() % 2) info.bytes.push_back(0);

    PSDByteWriter file;
    file.bytes = {'8', 'B', 'P', 'S'};
    file.u16(std::uint16_t(f.version));
    file.bytes.insert(file.bytes.end(), 6, 0);
    file.u16(std::uint16_t(f.channels));
    file.u32(std::uint32_t(f.height));
    file.u32(std::uint32_t(f.width));
    file.u16(std::uint16_t(f.depth));
    file.u16(3);
    file.u32(0);
    PSDByteWriter resources;
    resources.resource(1005, {0, 0x48, 0, 0, 0, 1, 0, 1, 0, 0x48, 0, 0, 0, 1, 0, 1});
    file.u32(std::uint32_t(resources.bytes.size()));
    file.bytes.insert(file.bytes.end(), resources.bytes.begin(), resources.bytes.end());
    file.u32(std::uint32_t(4 + info.bytes.size() + 4));
    file.u32(std::uint32_t(info.bytes.size()));
    file.bytes.insert(file.bytes.end(), info.bytes.begin(), info.bytes.end());
    file.u32(0);  // global layer mask info
    file.bytes.insert(file.bytes.end(), merged.bytes.begin(), merged.bytes.end());
    return file.bytes;
}

/// The decoded planes of the first layer, in the record's channel order.
std::vector<RepairBytes> layerPlanes(const RepairBytes& bytes)
{
    const PSDFile file = PSDParser::parse(bytes);
    std::vector<RepairBytes> planes;
    for (const auto& channel : file.layers.at(0).channels)
        planes.push_back(PSDDecoder::decodeChannel(bytes, channel.dataRange, file.width, file.height, 8, false));
    return planes;
}

TEST(PSDExportRepair, RawLayerChannelsAreRewrittenFromTheMergedImageOnce)
{
    struct Case {
        const char* name;
        int channels;
        std::vector<std::int16_t> order;
    };
    const Case cases[] = {
        {"three channels", 3, {0, 1, 2}},
        {"reversed order", 3, {2, 1, 0}},
        {"four channels, transparency first", 4, {-1, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        EncoderFile spec;
        spec.channels = c.channels;
        spec.order = c.order;
        const RepairBytes before = encoderPSD(spec);
        const auto after = PSDExportRepair::repaired(before);
        ASSERT_TRUE(after) << c.name;
        EXPECT_FALSE(PSDExportRepair::repaired(*after)) << c.name << ": a second run changes nothing";

        const PSDFile file = PSDParser::parse(*after);
        ASSERT_EQ(file.layers.size(), 1u);
        const auto planes = layerPlanes(*after);
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_EQ(file.layers[0].channels[i].id, c.order[i]) << c.name;
            EXPECT_EQ((*after)[std::size_t(file.layers[0].channels[i].dataRange.first) + 1], 1) << c.name << ": packed";
            RepairBytes expected;
            for (std::int64_t y = 0; y < spec.height; ++y)
                for (std::int64_t x = 0; x < spec.width; ++x)
                    expected.push_back(repairSample(c.order[i] < 0 ? 3 : c.order[i], x, y));
            EXPECT_EQ(planes[i], expected) << c.name << ", channel " << c.order[i];
        }
        // Header, resources and the merged image stay byte for byte.
        const std::size_t head = 26 + 4 + 4 + 28;
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + std::ptrdiff_t(head), after->begin())) << c.name;
        const std::size_t mergedBytes = 2 + std::size_t(c.channels * spec.height * 2) + 0;
        EXPECT_TRUE(std::equal(before.end() - std::ptrdiff_t(mergedBytes), before.end(), after->end() - std::ptrdiff_t(mergedBytes)))
            << c.name;
    }
}

TEST(PSDExportRepair, FilesOfAnotherShapeOrSoundFilesStayUntouched)
{
    struct Case {
        const char* name;
        EncoderFile spec;
    };
    auto with = [](auto change) {
        EncoderFile spec;
        change(spec);
        return spec;
    };
    const Case cases[] = {
        {"sound layer", with([](EncoderFile& f) { f.rawLayer = false; })},
        {"PSB", with([](EncoderFile& f) { f.version = 2; })},
        {"16 bits", with([](EncoderFile& f) { f.depth = 16; })},
        {"two layers", with([](EncoderFile& f) { f.layers = 2; })},
        {"layer smaller than the canvas", with([](EncoderFile& f) { f.layerCoversCanvas = false; })},
        {"raw merged image", with([](EncoderFile& f) { f.mergedCompression = 0; })},
        {"ZIP merged image", with([](EncoderFile& f) { f.mergedCompression = 2; })},
        {"channel ids that do not match", with([](EncoderFile& f) { f.order = {0, 1, -1}; })},
        {"a merged row one pixel too long", with([](EncoderFile& f) { f.longMergedRow = true; })},
    };
    for (const auto& c : cases) EXPECT_FALSE(PSDExportRepair::repaired(encoderPSD(c.spec))) << c.name;

    EXPECT_FALSE(PSDExportRepair::repaired(RepairBytes{'8', 'B'}));
    EXPECT_THROW(PSDExportRepair::rebuild(RepairBytes{'8', 'B'}), PSDError);
    try {
        PSDExportRepair::rebuild(encoderPSD(with([](EncoderFile& f) { f.longMergedRow = true; })));
        ADD_FAILURE() << "a long merged row was accepted";
    } catch (const PSDError& error) {
        EXPECT_EQ(error, PSDError::invalid("merged row 0"));
    }
    RepairBytes cut = encoderPSD(EncoderFile{});
    cut.resize(cut.size() - 3);
    try {
        PSDExportRepair::rebuild(cut);
        ADD_FAILURE() << "a cut merged image was accepted";
    } catch (const PSDError& error) {
        EXPECT_EQ(error, PSDError::truncated("merged channel 2"));
    }
}

TEST(PSDExportRepair, RowValidationCountsPixelsAndBytes)
{
    // Row 0: a literal of 2 and a run of 3; row 1: a skipped header 128, a run of 3 and a literal of 2.
    const RepairBytes rows{0x01, 7, 8, 0xFE, 9, 0x80, 0xFE, 3, 0x01, 4, 5};
    struct Case {
        const char* name;
        std::vector<std::uint16_t> lengths;
        std::int64_t width;
        std::optional<PSDError> error;
    };
    const Case cases[] = {
        {"both rows", {5, 6}, 5, std::nullopt},
        {"wrong width", {5, 6}, 4, PSDError::invalid("merged row 0")},
        {"a count ending inside a packet", {4, 7}, 5, PSDError::invalid("merged row 0")},
        {"past the end", {5, 7}, 5, PSDError::truncated("merged row 1")},
        {"empty row of an empty image", {0}, 0, std::nullopt},
        {"empty row of a wide image", {0}, 1, PSDError::invalid("merged row 0")},
    };
    for (const auto& c : cases) {
        std::optional<PSDError> error;
        try {
            PSDExportRepair::validateRows(rows, c.lengths, 0, c.width);
        } catch (const PSDError& thrown) {
            error = thrown;
        }
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(PSDExportRepair, TheFileIsReplacedOnlyWhenRepaired)
{
    QTemporaryDir dir;
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "flat.psd";
    const RepairBytes original = encoderPSD(EncoderFile{});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(original.data()), std::streamsize(original.size()));
    EXPECT_TRUE(PSDExportRepair::repairFile(path));
    std::ifstream in(path, std::ios::binary);
    const RepairBytes rewritten{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(rewritten, *PSDExportRepair::repaired(original));
    EXPECT_FALSE(PSDExportRepair::repairFile(path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), std::filesystem::directory_iterator()), 1);
}

} // namespace
} // namespace tavrin::fileio
