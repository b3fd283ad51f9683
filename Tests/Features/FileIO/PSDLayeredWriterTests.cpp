// The plan of layer records a document becomes when it is written as a layered
// Photoshop file, and the bytes of each record: order of group records,
// flags, locks, fill opacity, names, masks, rectangles, kept adjustment blocks.
#include "Features/FileIO/PSD/PSDAdjustmentSource.h"
#include "Features/FileIO/PSD/PSDLayeredWriter.h"

#include "Core/Model/DocumentState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavrin::fileio {
namespace {

namespace W = PSDLayeredWriter;
using core::LayerID;
using core::LayerKind;
using core::LayerNode;
using RecordData = std::vector<std::uint8_t>;

/// Builds documents of a 100 × 80 canvas layer by layer.
struct PlanDocument {
    std::vector<LayerNode> layers;
    core::LayerPixelMap pixels;
    core::PixelSize size{100, 80};

    LayerNode pixelLayer(const std::string& name, std::optional<core::TileGrid> color = core::TileGrid(core::TileFormat::rgba16Float))
    {
        LayerNode node(LayerID::make(), name, LayerKind::pixel());
        pixels.insert_or_assign(node.id, core::LayerPixels{std::move(color), std::nullopt});
        return node;
    }
    core::DocumentState state() const
    {
        return core::DocumentState(core::CanvasInfo(size, core::ColorProfile::sRGB(), 72), layers, pixels);
    }
};

core::TileGrid gridWithSolidAt(core::TileCoord coord, core::TileFormat format = core::TileFormat::rgba16Float)
{
    core::TileGrid grid(format);
    grid.setEntry(coord, core::TileRef::solid({1, 1, 1, 1}));
    return grid;
}

/// The payload of the first tagged block `key` in a record; none when missing.
std::optional<RecordData> blockPayload(const RecordData& record, const std::string& key)
{
    const std::string tag = "8BIM" + key;
    const auto it = std::search(record.begin(), record.end(), tag.begin(), tag.end());
    if (it == record.end()) return std::nullopt;
    const auto at = static_cast<std::size_t>(it - record.begin()) + 8;
    const std::size_t length = (std::size_t(record[at]) << 24) | (std::size_t(record[at + 1]) << 16) |
                               (std::size_t(record[at + 2]) << 8) | record[at + 3];
    return RecordData(record.begin() + static_cast<std::ptrdiff_t>(at + 4),
                      record.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
}

/// Offset of the fixed part behind the channel entries.
std::size_t fixedPartOffset(const W::Plan& plan, bool psb)
{
    return 18 + W::channelIDs(plan).size() * (psb ? 10 : 6);
}

std::uint8_t flagsByte(const W::Plan& plan)
{
    return W::recordBytes(plan, false).bytes.at(fixedPartOffset(plan, false) + 10);
}

TEST(PSDLayeredWriterPlan, GroupsWrapTheirChildrenBetweenDividerAndGroupRecord)
{
    PlanDocument doc;
    const LayerNode lower = doc.pixelLayer("Lower");
    const LayerNode upper = doc.pixelLayer("Upper");
    const LayerNode inner = doc.pixelLayer("Inner");
    LayerNode nested(LayerID::make(), "Nested", LayerKind::group({inner}, false));
    LayerNode group(LayerID::make(), "Group", LayerKind::group({lower, upper, nested}, true));
    LayerNode empty(LayerID::make(), "Empty", LayerKind::group({}, true));
    doc.layers = {group, empty};

    const auto plans = W::plan(doc.state(), false);
    std::vector<std::string> names;
    for (const auto& p : plans) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"</Layer group>", "Lower", "Upper", "</Layer group>", "Inner", "Nested",
                                               "Group", "</Layer group>", "Empty"}));
    ASSERT_EQ(plans.size(), 9u);
    const W::Plan& divider = plans[0];
    EXPECT_FALSE(divider.id);
    EXPECT_EQ(divider.flags, 0x0A);
    EXPECT_EQ(divider.section, 3);
    EXPECT_EQ(divider.blendKey, "norm");
    EXPECT_EQ(plans[5].section, 2) << "collapsed";
    EXPECT_EQ(plans[6].section, 1) << "expanded";
    EXPECT_EQ(plans[6].id, group.id);

    const RecordData bytes = W::recordBytes(divider, false).bytes;
    const std::size_t nameAt = fixedPartOffset(divider, false) + 16 + 4 + 4;
    EXPECT_EQ(bytes[nameAt], 14);
    EXPECT_EQ(std::string(bytes.begin() + std::ptrdiff_t(nameAt + 1), bytes.begin() + std::ptrdiff_t(nameAt + 15)),
              "</Layer group>");
    EXPECT_EQ(bytes[nameAt + 15], 0) << "one pad byte";
    EXPECT_EQ(blockPayload(bytes, "lsct"), (RecordData{0, 0, 0, 3, '8', 'B', 'I', 'M', 'p', 'a', 's', 's'}));
}

TEST(PSDLayeredWriterPlan, BlendKeysOfGroupsAndLayers)
{
    PlanDocument doc;
    LayerNode passLayer = doc.pixelLayer("Pass layer");
    passLayer.blendMode = core::LayerBlendMode::passThrough;
    LayerNode multiply = doc.pixelLayer("Multiply");
    multiply.blendMode = core::LayerBlendMode::multiply;
    LayerNode passGroup(LayerID::make(), "G", LayerKind::group({}, true));
    passGroup.blendMode = core::LayerBlendMode::passThrough;
    LayerNode screenGroup(LayerID::make(), "S", LayerKind::group({}, true));
    screenGroup.blendMode = core::LayerBlendMode::screen;
    doc.layers = {passLayer, multiply, passGroup, screenGroup};

    const auto plans = W::plan(doc.state(), false);
    ASSERT_EQ(plans.size(), 6u);
    EXPECT_EQ(plans[0].blendKey, "norm");
    EXPECT_FALSE(blockPayload(W::recordBytes(plans[0], false).bytes, "lsct"));
    EXPECT_EQ(plans[1].blendKey, "mul ");
    EXPECT_EQ(plans[3].blendKey, "pass");
    EXPECT_EQ(blockPayload(W::recordBytes(plans[3], false).bytes, "lsct")->back(), 's');
    EXPECT_EQ(plans[5].blendKey, "scrn");
    EXPECT_EQ(plans[5].sectionBlendKey, "scrn");

    // Every mode has its own four-character key.
    std::set<std::string> keys;
    for (auto mode : core::allLayerBlendModes) {
        EXPECT_EQ(W::blendKey(mode).size(), 4u);
        keys.insert(W::blendKey(mode));
    }
    EXPECT_EQ(keys.size(), core::layerBlendModeCount);
    EXPECT_EQ(W::blendKey(core::LayerBlendMode::exclusion), "smud");
    EXPECT_EQ(W::blendKey(core::LayerBlendMode::colorDodge), "div ");
}

TEST(PSDLayeredWriterPlan, FlagsLocksAndFillOpacity)
{
    struct Case {
        const char* name;
        bool visible;
        core::LayerLocks locks;
        float fill;
        std::uint8_t flags;
        std::optional<RecordData> lspf;
        std::optional<RecordData> iOpa;
    };
    const Case cases[] = {
        {"visible", true, {}, 1, 0x08, std::nullopt, std::nullopt},
        {"hidden", false, {}, 1, 0x0A, std::nullopt, std::nullopt},
        {"locked transparency", true, core::LayerLocks::transparency, 1, 0x09, RecordData{0, 0, 0, 1}, std::nullopt},
        {"all lock only", true, core::LayerLocks::all, 1, 0x08, RecordData{0x80, 0, 0, 0}, std::nullopt},
        {"pixels and position", true, {core::LayerLocks::pixels, core::LayerLocks::position}, 1, 0x08,
         RecordData{0, 0, 0, 6}, std::nullopt},
        {"half fill", true, {}, 0.5f, 0x08, std::nullopt, RecordData{128, 0, 0, 0}},
        {"fill above one", true, {}, 1.5f, 0x08, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        PlanDocument doc;
        LayerNode node = doc.pixelLayer(c.name);
        node.isVisible = c.visible;
        node.locks = c.locks;
        node.fillOpacity = c.fill;
        node.opacity = 0.25f;
        doc.layers = {node};
        const auto plans = W::plan(doc.state(), false);
        ASSERT_EQ(plans.size(), 1u);
        const RecordData bytes = W::recordBytes(plans[0], false).bytes;
        EXPECT_EQ(flagsByte(plans[0]), c.flags) << c.name;
        EXPECT_EQ(bytes[fixedPartOffset(plans[0], false) + 8], 64) << c.name << ": opacity";
        EXPECT_EQ(blockPayload(bytes, "lspf"), c.lspf) << c.name;
        EXPECT_EQ(blockPayload(bytes, "iOpa"), c.iOpa) << c.name;
    }
}

TEST(PSDLayeredWriterPlan, ColourRectanglesComeFromTileBookkeepingAndAreCut)
{
    struct Case {
        const char* name;
        std::optional<core::TileGrid> color;
        bool psb;
        PSDRect expected;
    };
    core::TileGrid white(core::TileFormat::rgba16Float, {1, 1, 1, 1});
    const Case cases[] = {
        {"no colour grid", std::nullopt, false, {}},
        {"empty grid", core::TileGrid(core::TileFormat::rgba16Float), false, {}},
        {"white fill without tiles covers the canvas", white, false, {0, 0, 80, 100}},
        {"one tile", gridWithSolidAt({1, 0}), false, {0, 256, 256, 512}},
        {"wholly beyond the PSD limit", gridWithSolidAt({-157, 0}), false, {}},
        {"far left in a PSB", gridWithSolidAt({-157, 0}), true, {0, -40192, 256, -39936}},
    };
    for (const auto& c : cases) {
        PlanDocument doc;
        doc.layers = {doc.pixelLayer(c.name, c.color)};
        const auto plans = W::plan(doc.state(), c.psb);
        EXPECT_EQ(plans.at(0).rect, c.expected) << c.name;
        EXPECT_EQ(plans[0].hasPixels(), c.expected.width() > 0) << c.name;
    }

    // Tiles reaching 40,000 px to the left of a PSD canvas are cut at −30,000.
    PlanDocument wide;
    core::TileGrid grid(core::TileFormat::rgba16Float);
    for (std::int32_t x = -157; x <= 0; ++x) grid.setEntry({x, 0}, core::TileRef::solid({1, 1, 1, 1}));
    wide.layers = {wide.pixelLayer("Wide", grid)};
    EXPECT_EQ(W::plan(wide.state(), false).at(0).rect, (PSDRect{0, -30000, 256, 256}));

    PlanDocument bare;
    bare.layers = {bare.pixelLayer("Bare", std::nullopt)};
    const W::Plan empty = W::plan(bare.state(), false).at(0);
    const RecordData bytes = W::recordBytes(empty, false).bytes;
    EXPECT_EQ(W::channelIDs(empty), (std::vector<std::int16_t>{-1, 0, 1, 2}));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 16, [](std::uint8_t b) { return b == 0; }));
}

TEST(PSDLayeredWriterPlan, ClampingToTheWritableArea)
{
    const core::PixelSize canvas{100, 80};
    EXPECT_EQ(W::clamped({0, 0, 0, 5}, canvas, false), core::PixelRect());
    EXPECT_EQ(W::clamped({-40000, 0, 100, 5}, canvas, false), core::PixelRect());
    EXPECT_EQ(W::clamped({-40000, 0, 20000, 5}, canvas, false), core::PixelRect(-30000, 0, 10000, 5));
    EXPECT_EQ(W::clamped({-40000, 0, 20000, 5}, canvas, true), core::PixelRect(-40000, 0, 20000, 5));
    EXPECT_EQ(W::clamped({0, 0, 1'000'000, 1'000'000}, canvas, true), core::PixelRect(0, 0, 300'100, 300'080));
}

TEST(PSDLayeredWriterRecord, NamesArePaddedPascalTextAndWholeUnicode)
{
    struct Case {
        std::string name;
        std::size_t pascalBytes;  // length byte, name and padding
        std::size_t luniPayload;
    };
    const Case cases[] = {
        {"A", 4, 8},
        {"ABC", 4, 12},
        {"ABCD", 8, 12},
        {std::string(300, 'n'), 256, 4 + 600},
        {"Café ☃", 8, 4 + 12},
    };
    for (const auto& c : cases) {
        W::Plan plan;
        plan.name = c.name;
        plan.blendKey = "norm";
        const RecordData bytes = W::recordBytes(plan, false).bytes;
        const std::size_t extraAt = fixedPartOffset(plan, false) + 16;
        const std::size_t nameAt = extraAt + 8;
        const std::size_t n = bytes[nameAt];
        EXPECT_EQ(n, std::min<std::size_t>(W::pascalName(c.name).size(), 255)) << c.name;
        // The "luni" block follows the padded Pascal name directly.
        EXPECT_EQ(std::string(bytes.begin() + std::ptrdiff_t(nameAt + c.pascalBytes),
                              bytes.begin() + std::ptrdiff_t(nameAt + c.pascalBytes + 8)),
                  "8BIMluni")
            << c.name;
        EXPECT_EQ(blockPayload(bytes, "luni")->size(), c.luniPayload) << c.name;
    }
    EXPECT_EQ(W::pascalName("Café ☃"), "Caf\x8E ?");
    W::Plan snowmanPlan;
    snowmanPlan.name = "☃";
    snowmanPlan.blendKey = "norm";
    const RecordData snowman = *blockPayload(W::recordBytes(snowmanPlan, false).bytes, "luni");
    EXPECT_EQ(snowman, (RecordData{0, 0, 0, 1, 0x26, 0x03, 0, 0}));
}

TEST(PSDLayeredWriterRecord, MaskData)
{
    struct Case {
        const char* name;
        bool enabled;
        float density;
        core::TileGrid grid;
        RecordData tail;  // default colour, flags and the two bytes after them
        PSDRect rect;
    };
    const Case cases[] = {
        {"enabled, full density", true, 1, gridWithSolidAt({0, 0}, core::TileFormat::r16Float), {0, 0x00, 0, 0},
         {0, 0, 256, 256}},
        {"disabled, half density", false, 0.5f, gridWithSolidAt({0, 0}, core::TileFormat::r16Float), {0, 0x12, 0x01, 128},
         {0, 0, 256, 256}},
        {"white fill without tiles", true, 1, core::TileGrid::mask(1), {255, 0x00, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        PlanDocument doc;
        LayerNode node = doc.pixelLayer(c.name);
        node.mask = core::LayerMaskInfo{c.enabled, true, c.density};
        doc.pixels.insert_or_assign(node.id, core::LayerPixels{core::TileGrid(core::TileFormat::rgba16Float), c.grid});
        doc.layers = {node};
        const W::Plan plan = W::plan(doc.state(), false).at(0);
        ASSERT_TRUE(plan.mask) << c.name;
        EXPECT_EQ(plan.mask->rect, c.rect) << c.name;
        EXPECT_EQ(W::channelIDs(plan), (std::vector<std::int16_t>{-1, 0, 1, 2, -2}));
        const RecordData bytes = W::recordBytes(plan, false).bytes;
        const std::size_t maskAt = fixedPartOffset(plan, false) + 16;
        EXPECT_EQ(RecordData(bytes.begin() + std::ptrdiff_t(maskAt), bytes.begin() + std::ptrdiff_t(maskAt + 4)),
                  (RecordData{0, 0, 0, 20}))
            << c.name;
        EXPECT_EQ(RecordData(bytes.begin() + std::ptrdiff_t(maskAt + 20), bytes.begin() + std::ptrdiff_t(maskAt + 24)),
                  c.tail)
            << c.name;
    }

    // Mask settings without a mask grid write no mask.
    PlanDocument doc;
    LayerNode node = doc.pixelLayer("No grid");
    node.mask = core::LayerMaskInfo{};
    doc.layers = {node};
    EXPECT_FALSE(W::plan(doc.state(), false).at(0).mask);
}

TEST(PSDLayeredWriterRecord, UnchangedImportedAdjustmentsWriteTheirBlocksBack)
{
    const core::OpaqueContent content("effects.levels", 1, "{}");
    PSDAdjustmentSource source;
    source.blocks = {{"levl", {1, 2, 3}}, {"CgEd", {4, 5}}};
    source.order = {"levl", "CgEd"};
    source.contentFingerprint = PSDAdjustmentSource::fingerprint(content);
    source.recordFlags = 0x18;

    PlanDocument doc;
    LayerNode kept(LayerID::make(), "Levels", LayerKind::adjustment(content));
    kept.extensions.mutate()[PSDAdjustmentSource::typeID] =
        core::OpaqueContent::encoding(PSDAdjustmentSource::typeID, 1, source);
    LayerNode changed = kept;
    changed.id = LayerID::make();
    changed.kind = LayerKind::adjustment(core::OpaqueContent("effects.levels", 1, "{\"gamma\":2}"));
    doc.layers = {kept, changed};

    const auto plans = W::plan(doc.state(), false);
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].adjustmentBlocks.size(), 2u);
    EXPECT_EQ(plans[0].flags, 0x18);
    EXPECT_EQ(plans[0].rect, PSDRect{});
    const RecordData bytes = W::recordBytes(plans[0], false).bytes;
    const std::string expectedTail = std::string("8BIMlevl\0\0\0\x03\x01\x02\x03\0", 16) +
                                     std::string("8BIMCgEd\0\0\0\x02\x04\x05", 14);
    EXPECT_EQ(std::string(bytes.end() - std::ptrdiff_t(expectedTail.size()), bytes.end()), expectedTail);

    EXPECT_TRUE(plans[1].adjustmentBlocks.empty());
    EXPECT_EQ(plans[1].flags, 0x08);
    EXPECT_FALSE(plans[1].hasPixels());
}

TEST(PSDLayeredWriterRecord, ChannelEntriesAndLengthFieldsInBothLayouts)
{
    W::Plan plan;
    plan.name = "L";
    plan.blendKey = "norm";
    plan.rect = {1, 2, 3, 4};
    plan.mask = W::MaskPlan{};
    const auto psd = W::recordBytes(plan, false);
    const auto psb = W::recordBytes(plan, true);
    EXPECT_EQ(psd.lengthOffsets, (std::vector<std::int64_t>{20, 26, 32, 38, 44}));
    EXPECT_EQ(psb.lengthOffsets, (std::vector<std::int64_t>{20, 30, 40, 50, 60}));
    EXPECT_EQ(psb.bytes.size(), psd.bytes.size() + 5 * 4);
    EXPECT_EQ(RecordData(psd.bytes.begin(), psd.bytes.begin() + 20),
              (RecordData{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 5, 0xFF, 0xFF}));
    EXPECT_EQ(psd.bytes[42], 0xFF) << "mask id −2";
    EXPECT_EQ(psd.bytes[43], 0xFE);

    // The extra data length says what follows.
    const std::size_t s = fixedPartOffset(plan, false);
    const std::size_t extra = (std::size_t(psd.bytes[s + 12]) << 24) | (std::size_t(psd.bytes[s + 13]) << 16) |
                              (std::size_t(psd.bytes[s + 14]) << 8) | psd.bytes[s + 15];
    EXPECT_EQ(s + 16 + extra, psd.bytes.size());

    // Rectangles beyond the signed 32-bit range are clamped when written.
    plan.rect = {0, std::int64_t{-1} << 40, 1, std::int64_t{1} << 40};
    const auto wide = W::recordBytes(plan, false).bytes;
    EXPECT_EQ(RecordData(wide.begin() + 4, wide.begin() + 8), (RecordData{0x80, 0, 0, 0}));
    EXPECT_EQ(RecordData(wide.begin() + 12, wide.begin() + 16), (RecordData{0x7F, 0xFF, 0xFF, 0xFF}));
}

TEST(PSDLayeredWriterRecord, ChannelDataAndResolution)
{
    const RecordData rows{1, 2, 3, 4, 5, 6, 7, 8};
    RecordData psd{0, 1, 0, 3, 0, 5};
    psd.insert(psd.end(), rows.begin(), rows.end());
    EXPECT_EQ(W::channelBytes({3, 5}, rows, false), psd);
    RecordData psb{0, 1, 0, 0, 0, 3, 0, 0, 0, 5};
    psb.insert(psb.end(), rows.begin(), rows.end());
    EXPECT_EQ(W::channelBytes({3, 5}, rows, true), psb);
    EXPECT_EQ(W::emptyChannel(), (RecordData{0, 0}));

    struct Case {
        double dpi;
        RecordData field;
    };
    const Case cases[] = {
        {72, {0x00, 0x48, 0, 0}},         {300, {0x01, 0x2C, 0, 0}},
        {0.5, {0x00, 0x01, 0, 0}},        {100'000, {0xFF, 0xFF, 0, 0}},
        {std::nan(""), {0x00, 0x48, 0, 0}}, {72.5, {0x00, 0x48, 0x80, 0}},
    };
    for (const auto& c : cases) {
        RecordData expected = c.field;
        expected.insert(expected.end(), {0, 1, 0, 1});
        expected.insert(expected.end(), c.field.begin(), c.field.end());
        expected.insert(expected.end(), {0, 1, 0, 1});
        EXPECT_EQ(W::resolutionResource(c.dpi), expected) << c.dpi;
    }
}

} // namespace
} // namespace tavrin::fileio
