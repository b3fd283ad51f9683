// From layer records to layers: tile-aligned images and masks, the size
// guard, the group tree with its repairs, blend modes and their warnings, the
// conversion of one record (opacities, locks, masks, feather), the schedule
// under a decode budget, and cancellation.
#include "Features/FileIO/PSD/PSDLayerBuilder.h"
#include "Features/FileIO/PSD/PSDParser.h"

#include "PSDTestFiles.h"

#include "Core/Extensibility/ForeignMappings.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Half.h"

#include <gtest/gtest.h>

namespace tavrin::fileio {
namespace {

namespace Builder = PSDLayerBuilder;
using tests::PSDTestFile;
using tests::PSDTestLayer;

PSDLayerRecord recordOf(PSDRect rect, PSDSectionType section = PSDSectionType::other, std::string name = "L")
{
    PSDLayerRecord record;
    record.rect = rect;
    record.sectionType = section;
    record.pascalName = std::move(name);
    record.blendKey = "norm";
    return record;
}

Builder::Built builtNamed(const std::string& name)
{
    return Builder::Built{core::LayerNode(core::LayerID::make(), name, core::LayerKind::pixel()),
                          core::LayerPixels::emptyColor(), {}};
}

std::vector<std::string> namesOf(const std::vector<core::LayerNode>& nodes)
{
    std::vector<std::string> names;
    for (const core::LayerNode& n : nodes) names.push_back(n.name);
    return names;
}

std::vector<std::string> topNames(const core::ImportedDocument& document)
{
    std::vector<std::string> names;
    for (const core::ImportedLayer& l : document.layers) names.push_back(l.node.name);
    return names;
}

const std::string kGroupsWarning = "The group structure is incomplete; affected layers were placed at the top level.";

TEST(PSDLayerImage, PlacedOnTileBoundaries)
{
    struct Case {
        PSDRect rect;
        std::pair<std::int64_t, std::int64_t> aligned;
        std::int64_t width, height;
        core::TileCoord tile;
    };
    const std::vector<Case> cases = {
        {{10, 300, 30, 320}, {256, 0}, 64, 30, {1, 0}},
        {{-300, -10, -290, 0}, {-256, -512}, 256, 222, {-1, -2}},
        {{-10, -10, 0, 0}, {-256, -256}, 256, 256, {-1, -1}},
        {{0, 0, 1, 1}, {0, 0}, 1, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Builder::alignedOrigin(c.rect), c.aligned);
        const Builder::PlacedImage image = Builder::colorImage({std::nullopt, std::nullopt, std::nullopt, std::nullopt}, c.rect, 8);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.origin, c.tile);
    }
}

TEST(PSDLayerImage, PlanesInTheirComponentsAndOpaqueWithoutTransparency)
{
    // Left 300, top 10: the pixels start at (44, 10) of the image.
    const PSDRect rect{10, 300, 12, 302};
    const std::vector<std::uint8_t> red{1, 2, 3, 4}, blue{9, 9, 9, 9};
    const Builder::PlacedImage image = Builder::colorImage({red, std::nullopt, blue, std::nullopt}, rect, 8);
    const auto at = [&](std::int64_t x, std::int64_t y, int c) { return image.pixels8[std::size_t((y * image.width + x) * 4 + c)]; };
    EXPECT_EQ(at(44, 10, 0), 1);
    EXPECT_EQ(at(45, 11, 0), 4);
    EXPECT_EQ(at(44, 10, 1), 0) << "missing green stays 0";
    EXPECT_EQ(at(44, 10, 2), 9);
    EXPECT_EQ(at(44, 10, 3), 255) << "no transparency: opaque inside";
    EXPECT_EQ(at(43, 10, 3), 0) << "transparent outside";

    // 16-bit samples are big-endian in the file; a short plane counts as absent.
    const Builder::PlacedImage deep =
        Builder::colorImage({std::vector<std::uint8_t>{0x12, 0x34}, std::nullopt, std::nullopt, std::vector<std::uint8_t>{0}},
                            PSDRect{0, 0, 1, 1}, 16);
    EXPECT_EQ(deep.pixels16[0], 0x1234);
    EXPECT_EQ(deep.pixels16[3], 65535);
}

TEST(PSDLayerImage, MasksArePaddedWithTheirDefault)
{
    // Default 255 pads whole tiles with 255 around the samples; inverting leaves the pad alone.
    const Builder::GrayResult padded = Builder::grayImage({10, 20}, PSDRect{0, 0, 1, 2}, 8, true, 255);
    EXPECT_EQ(padded.image.width, 256);
    EXPECT_EQ(padded.image.height, 256);
    EXPECT_EQ(padded.image.pixels8[0], 245);
    EXPECT_EQ(padded.image.pixels8[256], 255);
    EXPECT_EQ(padded.image.pixels8[1], 235);
    EXPECT_EQ(padded.image.pixels8[255], 255);
    EXPECT_EQ(padded.coveredRect, core::PixelRect(0, 0, 256, 256));

    const Builder::GrayResult plain = Builder::grayImage({0x01, 0x02}, PSDRect{5, 5, 6, 6}, 16, false, 0);
    EXPECT_EQ(plain.image.width, 6);
    EXPECT_EQ(plain.image.pixels16[5 * 6 + 5], 0x0102);
    EXPECT_EQ(plain.image.pixels16[0], 0);
}

TEST(PSDLayerImage, AreaLimit)
{
    PSDFile file;
    file.width = 100, file.height = 100;
    EXPECT_NO_THROW(Builder::checkArea(PSDRect{0, 0, 8000, 8000}, file)) << "exactly 64,000,000";
    try {
        Builder::checkArea(PSDRect{0, 0, 8000, 8001}, file);
        ADD_FAILURE();
    } catch (const PSDError& error) {
        EXPECT_EQ(error.description(), "invalid: layer area 8001x8000");
    }
    file.width = 10000, file.height = 10000;
    EXPECT_NO_THROW(Builder::checkArea(PSDRect{0, 0, 10000, 160000}, file)) << "16 x the canvas";
}

TEST(PSDLayerTree, GroupsFromDividersAndFolders)
{
    using T = PSDSectionType;
    struct Case {
        const char* what;
        std::vector<std::pair<T, std::string>> records;
        std::vector<std::string> top;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"divider, A, B, open G", {{T::boundingDivider, ""}, {T::other, "A"}, {T::other, "B"}, {T::openFolder, "G"}}, {"G"}, false},
        {"nested", {{T::boundingDivider, ""}, {T::boundingDivider, ""}, {T::other, "A"}, {T::closedFolder, "H"}, {T::other, "B"}, {T::openFolder, "G"}}, {"G"}, false},
        {"folder without divider", {{T::other, "A"}, {T::openFolder, "G"}}, {"A", "G"}, true},
        {"divider never closed", {{T::other, "X"}, {T::boundingDivider, ""}, {T::other, "A"}, {T::other, "B"}}, {"X", "A", "B"}, true},
        {"both breaks warn once", {{T::openFolder, "F"}, {T::boundingDivider, ""}, {T::other, "A"}}, {"F", "A"}, true},
    };
    for (const Case& c : cases) {
        std::vector<PSDLayerRecord> records;
        std::vector<std::optional<Builder::Built>> built;
        for (const auto& [section, name] : c.records) {
            records.push_back(recordOf({}, section, name));
            if (section == T::boundingDivider) {
                built.emplace_back();
            } else {
                Builder::Built b = builtNamed(name);
                b.warnings = {"w " + name};
                if (section == T::openFolder || section == T::closedFolder) b.node.kind = core::LayerKind::group({}, true);
                built.emplace_back(std::move(b));
            }
        }
        const core::ImportedDocument doc = Builder::assemble(records, built, core::CanvasInfo());
        EXPECT_EQ(topNames(doc), c.top) << c.what;
        const bool warned = !doc.warnings.empty() && doc.warnings.back() == kGroupsWarning;
        EXPECT_EQ(warned, c.warned) << c.what;
        EXPECT_EQ(std::count(doc.warnings.begin(), doc.warnings.end(), kGroupsWarning), c.warned ? 1 : 0) << c.what;
    }

    // Divider, A, B, open folder G: G holds A (bottom) and B, expanded; their pixels are child pixels.
    std::vector<PSDLayerRecord> records{recordOf({}, T::boundingDivider), recordOf({}, T::other, "A"),
                                        recordOf({}, T::other, "B"), recordOf({}, T::openFolder, "G")};
    std::vector<std::optional<Builder::Built>> built{std::nullopt, builtNamed("A"), builtNamed("B"), builtNamed("G")};
    built[3]->pixels = {};
    const core::LayerID a = built[1]->node.id;
    const core::ImportedDocument doc = Builder::assemble(records, built, core::CanvasInfo());
    ASSERT_EQ(doc.layers.size(), 1u);
    EXPECT_TRUE(doc.layers[0].node.kind.isGroup());
    EXPECT_TRUE(doc.layers[0].node.kind.isExpanded());
    EXPECT_EQ(namesOf(doc.layers[0].node.children()), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(doc.childPixels.contains(a));
    EXPECT_EQ(doc.childPixels.size(), 2u);
    EXPECT_TRUE(doc.warnings.empty());

    records[3].sectionType = T::closedFolder;
    built = {std::nullopt, builtNamed("A"), builtNamed("B"), builtNamed("G")};
    EXPECT_FALSE(Builder::assemble(records, built, core::CanvasInfo()).layers[0].node.kind.isExpanded());
}

TEST(PSDLayerTree, BlendModes)
{
    struct Case {
        std::string key;
        bool group;
        std::optional<std::string> sectionKey;
        core::LayerBlendMode mode;
        std::optional<std::string> warning;
    };
    const std::string diss = "ssid";
    const std::vector<Case> cases = {
        {"mul ", false, std::nullopt, core::LayerBlendMode::multiply, std::nullopt},
        {"pass", true, std::nullopt, core::LayerBlendMode::passThrough, std::nullopt},
        {"norm", true, "pass", core::LayerBlendMode::passThrough, std::nullopt},
        {"pass", false, std::nullopt, core::LayerBlendMode::normal, "Layer \u201CL\u201D: blend mode \u201CPass Through\u201D isn\u2019t supported and was set to Normal."},
        {diss, false, std::nullopt, core::LayerBlendMode::normal, "Layer \u201CL\u201D: blend mode \u201CDissolve\u201D isn\u2019t supported and was set to Normal."},
        {"xyz ", false, std::nullopt, core::LayerBlendMode::normal, "Layer \u201CL\u201D: blend mode \u201Cxyz\u201D isn\u2019t supported and was set to Normal."},
        {"lum ", true, std::nullopt, core::LayerBlendMode::luminosity, std::nullopt},
        {"vLit", false, std::nullopt, core::LayerBlendMode::normal, "Layer \u201CL\u201D: blend mode \u201CVivid Light\u201D isn\u2019t supported and was set to Normal."},
    };
    for (const Case& c : cases) {
        PSDLayerRecord record = recordOf({});
        record.blendKey = c.key;
        record.sectionBlendKey = c.sectionKey;
        const auto [mode, warning] = Builder::blendMode(record, c.group);
        EXPECT_EQ(mode, c.mode) << c.key;
        EXPECT_EQ(warning, c.warning) << c.key;
    }
    EXPECT_EQ(Builder::blendModes().size(), 28u);
    EXPECT_EQ(Builder::normalizedBlendKey("mron"), "norm");
    EXPECT_EQ(Builder::normalizedBlendKey("abcd"), "abcd");
}

/// A file of one 2 × 2 layer with the given extras.
struct OneLayer {
    PSDTestFile file;
    PSDTestLayer layer;
    OneLayer()
    {
        file.width = file.height = 8;
        layer.top = 1, layer.left = 1, layer.bottom = 3, layer.right = 3;
        layer.channels = {{0, tests::flatChannel(4, 255)}, {1, tests::flatChannel(4, 0)}, {2, tests::flatChannel(4, 0)},
                          {-1, tests::flatChannel(4, 255)}};
    }
    std::pair<PSDFile, std::vector<std::uint8_t>> parsed()
    {
        file.layers = {layer};
        std::vector<std::uint8_t> bytes = file.bytes();
        PSDFile parsedFile = PSDParser::parse(bytes);
        return {std::move(parsedFile), std::move(bytes)};
    }
    Builder::Built convert()
    {
        auto [f, bytes] = parsed();
        core::ForeignAdjustmentCatalog catalog;
        return Builder::convert(f.layers.at(0), f, bytes, catalog);
    }
};

TEST(PSDLayerBuilder, ConvertsOneRecord)
{
    OneLayer one;
    one.layer.opacity = 51;
    one.layer.flags = 2 | 1;
    one.layer.clipping = 1;
    one.layer.blocks = {{"iOpa", {102, 0, 0, 0}}};
    const Builder::Built built = one.convert();
    EXPECT_FALSE(built.node.isVisible);
    EXPECT_FLOAT_EQ(built.node.opacity, 0.2f);
    EXPECT_FLOAT_EQ(built.node.fillOpacity, 0.4f);
    EXPECT_TRUE(built.node.isClipped);
    EXPECT_EQ(built.node.locks, core::LayerLocks::transparency);
    ASSERT_TRUE(built.pixels.color);
    const core::Float4 inside = built.pixels.color->pixel(1, 1);
    EXPECT_FLOAT_EQ(inside[0], 1.0f);
    EXPECT_FLOAT_EQ(inside[1], 0.0f);
    EXPECT_FLOAT_EQ(inside[3], 1.0f);
    EXPECT_FLOAT_EQ(built.pixels.color->pixel(0, 0)[3], 0.0f);
    EXPECT_FALSE(built.pixels.mask);
}

TEST(PSDLayerBuilder, LocksFromProtection)
{
    struct Case {
        std::optional<std::uint32_t> protection;
        int flags;
        core::LayerLocks expected;
    };
    const std::vector<Case> cases = {
        {0x80000000u, 0, core::LayerLocks::all},
        {0u, 1, core::LayerLocks()},
        {std::nullopt, 1, core::LayerLocks::transparency},
        {7u, 0, core::LayerLocks{core::LayerLocks::transparency, core::LayerLocks::pixels, core::LayerLocks::position}},
    };
    for (const Case& c : cases) {
        OneLayer one;
        one.layer.flags = c.flags;
        if (c.protection) {
            const std::uint32_t p = *c.protection;
            one.layer.blocks = {{"lspf", {std::uint8_t(p >> 24), std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)}}};
        }
        EXPECT_EQ(one.convert().node.locks, c.expected) << c.protection.value_or(99);
    }
}

TEST(PSDLayerBuilder, MasksReadTheirDefaultOutsideAndWarnOfFeather)
{
    OneLayer one;
    one.layer.mask = tests::PSDTestMask{0, 0, 1, 2, 255, 16, 128, 2.5};
    one.layer.channels.push_back({-2, tests::rawChannel({0, 64})});
    const Builder::Built built = one.convert();
    ASSERT_TRUE(built.pixels.mask);
    const core::TileGrid& mask = *built.pixels.mask;
    EXPECT_FLOAT_EQ(mask.value(0, 0), 0.0f);
    EXPECT_NEAR(mask.value(1, 0), 64.0f / 255.0f, 1e-3);
    EXPECT_FLOAT_EQ(mask.value(5, 5), 1.0f) << "the pad inside the covered tile";
    EXPECT_FLOAT_EQ(mask.value(5000, 5000), 1.0f) << "the default outside";
    ASSERT_TRUE(built.node.mask);
    EXPECT_NEAR(built.node.mask->density, 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(built.warnings, std::vector<std::string>{"Layer \u201CLayer\u201D: the mask\u2019s feather isn\u2019t imported."});

    // An empty mask rectangle gives a uniform mask of its default; a feather of 0 says nothing.
    OneLayer empty;
    empty.layer.mask = tests::PSDTestMask{0, 0, 0, 0, 255, 16, std::nullopt, 0.0};
    empty.layer.channels.push_back({-2, {0, 0}});
    const Builder::Built uniform = empty.convert();
    ASSERT_TRUE(uniform.pixels.mask);
    EXPECT_FLOAT_EQ(uniform.pixels.mask->value(3, 3), 1.0f);
    EXPECT_TRUE(uniform.warnings.empty());

    // A mask without a channel for it: no mask at all.
    OneLayer orphan;
    orphan.layer.mask = tests::PSDTestMask{0, 0, 1, 1, 0, 0, std::nullopt, std::nullopt};
    EXPECT_FALSE(orphan.convert().pixels.mask);
}

TEST(PSDLayerBuilder, CanvasResolutionAndProfile)
{
    struct Case {
        std::optional<double> resolution;
        double dpi;
    };
    for (const Case& c : {Case{std::nullopt, 72}, Case{0.5, 1}, Case{2'000'000.0, 1'000'000}, Case{300.0, 300}}) {
        PSDFile file;
        file.width = 3, file.height = 2;
        file.resolution = c.resolution;
        const core::CanvasInfo canvas = Builder::canvasOf(file);
        EXPECT_EQ(canvas.dpi, c.dpi);
        EXPECT_EQ(canvas.size, (core::PixelSize{3, 2}));
    }
    PSDFile grey;
    grey.iccProfile = std::vector<std::uint8_t>{1, 2, 3};
    EXPECT_EQ(Builder::canvasOf(grey).profile, core::ColorProfile::sRGB());
}

TEST(PSDLayerBuilder, EstimatesAndLimits)
{
    PSDLayerRecord record = recordOf(PSDRect{0, 0, 10, 10});
    EXPECT_EQ(Builder::estimatedDecodeBytes(record, 8), 1600);
    EXPECT_EQ(Builder::estimatedDecodeBytes(record, 16), 2400);
    record.mask = PSDMask();
    record.mask->rect = PSDRect{0, 0, 2, 2};
    EXPECT_EQ(Builder::estimatedDecodeBytes(record, 8), 1600 + 24);
    record.mask->realRect = PSDRect{0, 0, 1, 1};
    EXPECT_EQ(Builder::estimatedDecodeBytes(record, 8), 1600 + 6);
    EXPECT_EQ(Builder::estimatedDecodeBytes(recordOf({}, PSDSectionType::boundingDivider), 8), 1);
    EXPECT_EQ(Builder::concurrencyLimit(1), 1);
    EXPECT_EQ(Builder::concurrencyLimit(10), 5);
    {
        const auto binding = Builder::budgetOverride().bind(123);
        EXPECT_EQ(Builder::decodeBudgetBytes(), 123);
    }
    EXPECT_GT(Builder::decodeBudgetBytes(), 0);
}

/// A file of `count` layers named L0 … with distinct red values.
std::vector<std::uint8_t> manyLayers(int count)
{
    PSDTestFile file;
    file.width = file.height = 300;
    for (int i = 0; i < count; ++i) {
        PSDTestLayer layer;
        layer.top = i, layer.left = i, layer.bottom = i + 260, layer.right = i + 260;
        layer.name = "L" + std::to_string(i);
        layer.channels = {{0, tests::rleFlatChannel(260, 260, std::uint8_t(i * 10))},
                          {-1, tests::rleFlatChannel(260, 260, 255)}};
        file.layers.push_back(layer);
    }
    return file.bytes();
}

TEST(PSDLayerBuilder, SerialBuildEqualsTheParallelOne)
{
    const std::vector<std::uint8_t> bytes = manyLayers(6);
    const PSDFile file = PSDParser::parse(bytes);
    const core::ImportedDocument parallel = Builder::buildSync(file, bytes);
    std::optional<core::ImportedDocument> serial;
    {
        const auto binding = Builder::budgetOverride().bind(0);
        serial.emplace(Builder::buildSync(file, bytes));
    }
    ASSERT_EQ(parallel.layers.size(), 6u);
    ASSERT_EQ(serial->layers.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(parallel.layers[i].node.name, "L" + std::to_string(i));
        EXPECT_EQ(serial->layers[i].node.name, parallel.layers[i].node.name);
        const core::TileGrid& a = *parallel.layers[i].pixels.color;
        const core::TileGrid& b = *serial->layers[i].pixels.color;
        for (std::int64_t p : {std::int64_t(i), std::int64_t(i) + 259, std::int64_t(i) + 130})
            EXPECT_EQ(a.pixel(p, p), b.pixel(p, p));
        EXPECT_NEAR(a.pixel(std::int64_t(i) + 1, std::int64_t(i) + 1)[0], float(i * 10) / 255.0f, 1e-3);
    }
    EXPECT_EQ(parallel.canvas.size, (core::PixelSize{300, 300}));
}

TEST(PSDLayerBuilder, FailuresAndCancellationStopTheBuild)
{
    // A layer far larger than the canvas.
    PSDTestFile huge;
    huge.width = huge.height = 10;
    PSDTestLayer big;
    big.bottom = 9000, big.right = 9000;
    huge.layers = {big};
    const std::vector<std::uint8_t> bytes = huge.bytes();
    try {
        Builder::buildSync(PSDParser::parse(bytes), bytes);
        ADD_FAILURE();
    } catch (const PSDError& error) {
        EXPECT_EQ(error.description(), "invalid: layer area 9000x9000");
    }

    const std::vector<std::uint8_t> many = manyLayers(4);
    const PSDFile file = PSDParser::parse(many);
    std::stop_source stop;
    core::detail::TaskContext context;
    context.stop = stop;
    core::detail::ContextScope scope(&context);
    stop.request_stop();
    EXPECT_THROW(Builder::buildSync(file, many), core::CancellationError);
}

TEST(PSDLayerBuilder, NoRecordsNoLayersNoWarnings)
{
    PSDFile file;
    file.width = file.height = 4;
    const core::ImportedDocument doc = Builder::buildSync(file, {});
    EXPECT_TRUE(doc.layers.empty());
    EXPECT_TRUE(doc.warnings.empty());
}

} // namespace
} // namespace tavrin::fileio
