// The Photoshop parser on files made byte by byte: header checks in their
// order, resources, layer records with masks, names and section dividers,
// tagged-block walking, PSB's wide lengths, and the exact error of each
// damaged part.
#include "Features/FileIO/PSD/PSDParser.h"

#include "PSDTestFiles.h"

#include <gtest/gtest.h>

namespace tavrin::fileio {
namespace {

using tests::PSDBytes;
using tests::PSDTestFile;
using tests::PSDTestLayer;

std::string parseError(const std::vector<std::uint8_t>& bytes)
{
    try {
        PSDParser::parse(bytes);
    } catch (const PSDError& error) {
        return error.description();
    }
    return "parsed";
}

PSDTestLayer plainLayer(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right)
{
    PSDTestLayer layer;
    layer.top = top, layer.left = left, layer.bottom = bottom, layer.right = right;
    return layer;
}

TEST(PSDParser, HeaderChecksInTheirOrder)
{
    struct Case {
        const char* what;
        std::function<void(PSDTestFile&)> change;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain", [](PSDTestFile&) {}, "parsed"},
        {"version 3", [](PSDTestFile& f) { f.version = 3; }, "unsupported version 3"},
        {"PSD too wide", [](PSDTestFile& f) { f.width = 300000, f.height = 10, f.merged = {0, 0}; }, "invalid: size 300000x10"},
        {"PSB that wide", [](PSDTestFile& f) { f.version = 2, f.width = 300000, f.height = 10, f.withLayerSection = false, f.merged = {0, 0}; }, "parsed"},
        {"PSB wider", [](PSDTestFile& f) { f.version = 2, f.width = 300001, f.height = 10, f.merged = {0, 0}; }, "invalid: size 300001x10"},
        {"zero height", [](PSDTestFile& f) { f.height = 0; }, "invalid: size 4x0"},
        {"channels before size", [](PSDTestFile& f) { f.channels = 0, f.width = 40000; }, "invalid: channels 0"},
        {"57 channels", [](PSDTestFile& f) { f.channels = 57; }, "invalid: channels 57"},
        {"depth 24", [](PSDTestFile& f) { f.depth = 24; }, "invalid: depth 24"},
        {"colour mode 5 is stored", [](PSDTestFile& f) { f.colorMode = 5; }, "parsed"},
    };
    for (const Case& c : cases) {
        PSDTestFile file;
        c.change(file);
        EXPECT_EQ(parseError(file.bytes()), c.expected) << c.what;
    }
    std::vector<std::uint8_t> wrong = PSDTestFile().bytes();
    wrong[3] = 'X';
    EXPECT_EQ(parseError(wrong), "invalid signature: 8BPS");
}

TEST(PSDParser, TruncatedFilesNameThePartThatIsMissing)
{
    PSDBytes header;
    header.raw("8BPS").u16(1).u32(0).u16(0).u16(3).u32(4).u32(4).u16(8).u16(3).u32(0).u32(0);
    EXPECT_EQ(parseError(header.b), "truncated: layer and mask length");
    EXPECT_EQ(parseError(std::vector<std::uint8_t>(header.b.begin(), header.b.begin() + 13)), "truncated: channels");

    // Channel data that runs past the end of the layer info.
    PSDTestFile file;
    PSDTestLayer layer = plainLayer(0, 0, 2, 2);
    layer.channels = {{0, tests::flatChannel(4, 1)}};
    file.layers = {layer};
    std::vector<std::uint8_t> bytes = file.bytes();
    // Claims 100 bytes of channel data where 6 are.
    const std::size_t at = 26 + 4 + 4 + 4 + 4 + 2 + 16 + 2 + 2;
    bytes[at] = 0, bytes[at + 1] = 0, bytes[at + 2] = 0, bytes[at + 3] = 100;
    EXPECT_EQ(parseError(bytes), "truncated: channel data layer 0");
}

TEST(PSDParser, ResourcesGiveResolutionAndProfile)
{
    struct Case {
        std::uint32_t value;
        int unit;
        std::optional<double> expected;
    };
    for (const Case& c : {Case{72u << 16, 1, 72.0}, Case{72u << 16, 2, 182.88}, Case{0, 1, std::nullopt}}) {
        PSDTestFile file;
        file.resolution = std::make_pair(c.value, c.unit);
        const PSDFile parsed = PSDParser::parse(file.bytes());
        ASSERT_EQ(parsed.resolution.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_NEAR(*parsed.resolution, *c.expected, 1e-9);
        }
    }
    PSDTestFile file;
    file.icc = {1, 2, 3};
    EXPECT_EQ(PSDParser::parse(file.bytes()).iccProfile, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(PSDParser, LayerRecordsWithChannelsNamesSectionsAndMasks)
{
    PSDTestFile file;
    file.negativeLayerCount = true;
    PSDTestLayer divider = plainLayer(0, 0, 0, 0);
    divider.name = "</Layer group>";
    divider.blocks = {tests::sectionBlock(3)};
    PSDTestLayer pixels = plainLayer(1, 2, 3, 4);
    pixels.channels = {{-1, tests::flatChannel(4, 200)}, {0, tests::flatChannel(4, 10)}};
    pixels.blendKey = "mul ";
    pixels.opacity = 128, pixels.clipping = 1, pixels.flags = 2;
    pixels.name = "Pix";
    pixels.blocks = {tests::unicodeNameBlock(u"AB"), {"iOpa", {77, 0, 0, 0}}, {"lspf", {0x80, 0, 0, 0}}, {"levl", {0, 2}}};
    pixels.mask = tests::PSDTestMask{0, 0, 2, 2, 255, 16, 200, 2.5};
    PSDTestLayer group = plainLayer(0, 0, 0, 0);
    group.blocks = {tests::sectionBlock(1, "pass")};
    file.layers = {divider, pixels, group};

    const std::vector<std::uint8_t> bytes = file.bytes();
    const PSDFile parsed = PSDParser::parse(bytes);
    ASSERT_EQ(parsed.layers.size(), 3u);
    EXPECT_EQ(parsed.layerSource, "layerInfo");
    EXPECT_EQ(parsed.layers[0].sectionType, PSDSectionType::boundingDivider);
    EXPECT_EQ(parsed.layers[0].pascalName, "</Layer group>");
    EXPECT_EQ(parsed.layers[2].sectionType, PSDSectionType::openFolder);
    EXPECT_EQ(parsed.layers[2].sectionBlendKey, "pass");

    const PSDLayerRecord& r = parsed.layers[1];
    EXPECT_EQ(r.rect, (PSDRect{1, 2, 3, 4}));
    EXPECT_EQ(r.blendKey, "mul ");
    EXPECT_EQ(r.opacity, 128);
    EXPECT_EQ(r.clipping, 1);
    EXPECT_EQ(r.flags, 2);
    EXPECT_EQ(r.pascalName, "Pix");
    EXPECT_EQ(r.unicodeName, "AB");
    EXPECT_EQ(r.fillOpacity, 77);
    EXPECT_EQ(r.protection, 0x80000000u);
    EXPECT_EQ(r.blockKeys, (std::set<std::string>{"luni", "iOpa", "lspf", "levl"}));
    ASSERT_TRUE(r.adjustmentBlocks.contains("levl"));
    EXPECT_EQ(r.adjustmentBlocks.at("levl").second - r.adjustmentBlocks.at("levl").first, 2);
    ASSERT_EQ(r.channels.size(), 2u);
    EXPECT_EQ(r.channels[0].id, -1);
    // The channel ranges lie after all records, in record and channel order.
    const auto [start, end] = r.channels[1].dataRange;
    EXPECT_EQ(end - start, 6);
    EXPECT_EQ(bytes[std::size_t(start)], 0);
    EXPECT_EQ(bytes[std::size_t(start) + 2], 10);
    ASSERT_TRUE(r.mask);
    EXPECT_EQ(r.mask->rect, (PSDRect{0, 0, 2, 2}));
    EXPECT_EQ(r.mask->defaultColor, 255);
    EXPECT_EQ(r.mask->density, 200);
    EXPECT_EQ(r.mask->feather, 2.5);
    EXPECT_FALSE(r.mask->realRect);
    EXPECT_FALSE(r.mask->realFlags);
}

TEST(PSDParser, LayerRecordErrors)
{
    struct Case {
        const char* what;
        PSDTestLayer layer;
        int version;
        std::string expected;
    };
    PSDTestLayer inverted = plainLayer(0, 10, 5, 5);
    PSDTestLayer wide = plainLayer(0, 0, 1, 130000);
    PSDTestLayer far = plainLayer(0, 1'200'001, 1, 1'200'002);
    PSDTestLayer manyChannels = plainLayer(0, 0, 0, 0);
    for (int i = 0; i < 57; ++i) manyChannels.channels.push_back({0, {0, 0}});
    PSDTestLayer badMask = plainLayer(0, 0, 1, 1);
    badMask.mask = tests::PSDTestMask{5, 0, 0, 0, 0, 0, std::nullopt, std::nullopt};
    const std::vector<Case> cases = {
        {"inverted", inverted, 1, "invalid: layer 0 rect"},
        {"wide in PSD", wide, 1, "invalid: layer 0 size"},
        {"wide in PSB", wide, 2, "parsed"},
        {"far away", far, 1, "invalid: layer 0 position"},
        {"57 channels", manyChannels, 1, "invalid: layer 0 channels 57"},
        {"inverted mask", badMask, 1, "invalid: mask rect"},
    };
    for (const Case& c : cases) {
        PSDTestFile file;
        file.version = c.version;
        file.layers = {c.layer};
        EXPECT_EQ(parseError(file.bytes()), c.expected) << c.what;
    }
}

TEST(PSDParser, NegativeLayerCountAndGlobalLayerBlocks)
{
    PSDTestFile file;
    file.negativeLayerCount = true;
    file.layers = {plainLayer(0, 0, 1, 1), plainLayer(0, 0, 1, 1), plainLayer(0, 0, 1, 1)};
    EXPECT_EQ(PSDParser::parse(file.bytes()).layers.size(), 3u);

    // A 16-bit file keeps its records in a global "Lr16" block; a later "Lr32" is ignored.
    PSDBytes info;
    info.u16(1).u32(0).u32(0).u32(1).u32(1).u16(0).raw("8BIMnorm").u8(255).u8(0).u8(0).u8(0);
    info.u32(12).u32(0).u32(0).u8(3).raw("L16");
    PSDBytes section;
    section.u32(0).u32(0);
    section.raw("8BIMLr16").u32(std::uint32_t(info.size())).bytes(info.b);
    if (info.size() % 4 != 0) {
        for (std::size_t i = 0; i < 4 - info.size() % 4; ++i) section.u8(0);
    }
    section.raw("8BIMLr32").u32(std::uint32_t(info.size())).bytes(info.b);
    PSDBytes f;
    f.raw("8BPS").u16(1).u32(0).u16(0).u16(3).u32(4).u32(4).u16(16).u16(3).u32(0).u32(0);
    f.u32(std::uint32_t(section.size())).bytes(section.b);
    const PSDFile parsed = PSDParser::parse(f.b);
    ASSERT_EQ(parsed.layers.size(), 1u);
    EXPECT_EQ(parsed.layers[0].pascalName, "L16");
    EXPECT_EQ(parsed.layerSource, "Lr16");
}

TEST(PSDParser, TaggedBlocksResynchroniseAndPSBLengthsAreWide)
{
    // One stray byte before a block signature is skipped.
    PSDBytes stray;
    stray.u8(0).raw("8BIMiOpa").u32(1).u8(9);
    PSDReader reader(stray.b);
    std::vector<std::string> keys;
    PSDParser::forEachTaggedBlock(reader, false, 1, [&](const std::string& key, PSDReader& body) {
        keys.push_back(key);
        EXPECT_EQ(body.remaining(), 1);
    });
    EXPECT_EQ(keys, std::vector<std::string>{"iOpa"});

    // In PSB "Lr16" has an 8-byte length and "luni" a 4-byte one; padding to 4 between global blocks.
    PSDBytes psb;
    psb.raw("8BIMLr16").u64(2).u16(0).u16(0).raw("8BIMluni").u32(0);
    PSDReader wide(psb.b);
    keys.clear();
    PSDParser::forEachTaggedBlock(wide, true, 4, [&](const std::string& key, PSDReader&) { keys.push_back(key); });
    EXPECT_EQ(keys, (std::vector<std::string>{"Lr16", "luni"}));

    PSDBytes huge;
    huge.raw("8BIMLr16").u64(std::uint64_t(1) << 62);
    PSDReader tooLong(huge.b);
    try {
        PSDParser::forEachTaggedBlock(tooLong, true, 4, [](const std::string&, PSDReader&) {});
        ADD_FAILURE() << "no error";
    } catch (const PSDError& error) {
        EXPECT_EQ(error.description(), "invalid: block Lr16 length");
    }
}

TEST(PSDParser, MaskDataOfTwentyAndThirtySixBytes)
{
    PSDBytes twenty;
    twenty.u32(0).u32(0).u32(2).u32(2).u8(255).u8(0).u16(0);
    const PSDMask small = PSDParser::parseMask(PSDReader(twenty.b), 20, false);
    EXPECT_EQ(small.defaultColor, 255);
    EXPECT_FALSE(small.realFlags);
    EXPECT_FALSE(small.density);

    PSDBytes full;
    full.u32(0).u32(0).u32(2).u32(2).u8(0).u8(0).u8(1).u8(255).u32(1).u32(1).u32(3).u32(3);
    const PSDMask real = PSDParser::parseMask(PSDReader(full.b), 36, false);
    EXPECT_EQ(real.realFlags, 1);
    EXPECT_EQ(real.realDefaultColor, 255);
    EXPECT_EQ(real.realRect, (PSDRect{1, 1, 3, 3}));

    PSDBytes invertedReal;
    invertedReal.u32(0).u32(0).u32(2).u32(2).u8(0).u8(0).u8(1).u8(0).u32(3).u32(3).u32(1).u32(1);
    const PSDMask dropped = PSDParser::parseMask(PSDReader(invertedReal.b), 36, false);
    EXPECT_FALSE(dropped.realRect);
    EXPECT_EQ(dropped.realFlags, 1);
}

TEST(PSDParser, NamesInMacRomanOrUTF8)
{
    struct Case {
        std::string stored;
        std::string expected;
    };
    for (const Case& c : {Case{"Plain", "Plain"}, Case{"Caf\xC3\xA9", "Caf\xC3\xA9"}, Case{"Caf\x8E", "Caf\xC3\xA9"}}) {
        PSDTestFile file;
        PSDTestLayer layer = plainLayer(0, 0, 0, 0);
        layer.name = c.stored;
        file.layers = {layer};
        EXPECT_EQ(PSDParser::parse(file.bytes()).layers.at(0).pascalName, c.expected) << c.stored;
    }
}

} // namespace
} // namespace tavrin::fileio
