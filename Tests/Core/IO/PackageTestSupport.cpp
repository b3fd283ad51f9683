#include "PackageTestSupport.h"

#include "Core/Model/FrameContent.h"
#include "Core/Support/Half.h"
#include "Core/Support/Json.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tavrin::core::testing {
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder()
{
    path_ = fs::temp_directory_path()
            / ("tavrin-package-test-" + QString::number(QRandomGenerator::global()->generate64(), 36).toStdString());
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::shared_ptr<const Tile> patternTile(TileFormat format, int seed, bool noisy)
{
    auto tile = std::make_shared<Tile>(TileID::make(), format);
    std::uint16_t* d = tile->mutableData();
    const int channels = channelCount(format);
    std::uint32_t state = std::uint32_t(seed) * 2654435761u + 1;
    for (int y = 0; y < Tile::size; ++y)
        for (int x = 0; x < Tile::size; ++x)
            for (int c = 0; c < channels; ++c) {
                state = state * 1664525u + 1013904223u;
                const float noise = noisy ? float(state >> 8) / float(1 << 24) * 0.2f : 0;
                const float v = std::min(1.0f, float((x + seed * 7) % 256) / 255.0f * 0.7f + float(y) / 2550.0f + noise);
                d[(y * Tile::size + x) * channels + c] = Half::fromFloat(c == 3 ? 1.0f : v);
            }
    return tile;
}

namespace {

TileGrid gridOf(TileFormat format, Float4 fill, std::initializer_list<std::pair<TileCoord, TileRef>> places)
{
    TileGrid g(format, fill);
    TileMap map;
    for (const auto& [c, r] : places) map.insert_or_assign(c, r);
    g.setTiles(std::move(map));
    return g;
}

} // namespace

DocumentState richDocument()
{
    const auto c1 = patternTile(TileFormat::rgba16Float, 1);
    const auto c2 = patternTile(TileFormat::rgba16Float, 2, true);
    const auto c3 = patternTile(TileFormat::rgba16Float, 3);
    const auto m1 = patternTile(TileFormat::r16Float, 4);
    const auto m2 = patternTile(TileFormat::r16Float, 5, true);

    LayerNode background(LayerID::make(), "Background", LayerKind::pixel());
    LayerNode masked(LayerID::make(), "Masked", LayerKind::pixel());
    masked.opacity = 0.5f;
    masked.blendMode = LayerBlendMode::multiply;
    masked.mask = LayerMaskInfo{true, false, 0.75f};
    masked.effects = std::vector<OpaqueContent>{OpaqueContent("test.effect", 2, R"({"radius":3})")};
    LayerNode inner(LayerID::make(), "Inner", LayerKind::pixel());
    inner.locks = LayerLocks::position;

    const SourceID sourceID = SourceID::make();
    FrameContent frame;
    frame.rect = PixelRect(10, 10, 100, 80);
    frame.sourceID = sourceID;
    LayerNode frameNode(LayerID::make(), "Frame",
                        LayerKind::content(OpaqueContent::encoding(FrameContent::typeID, FrameContent::currentVersion, frame)));
    LayerNode group(LayerID::make(), "Group", LayerKind::group({inner}, true));

    std::unordered_map<LayerID, LayerPixels> pixels;
    pixels[background.id] = {gridOf(TileFormat::rgba16Float, {0.1f, 0.2f, 0.3f, 1},
                                    {{{0, 0}, TileRef::tile(c1)}, {{1, 0}, TileRef::tile(c2)},
                                     {{2, 1}, TileRef::solid({0.5f, 0.25f, 0.125f, 1})}}),
                             std::nullopt};
    pixels[masked.id] = {gridOf(TileFormat::rgba16Float, {}, {{{1, 1}, TileRef::tile(c3)}, {{-1, -1}, TileRef::tile(c1)}}),
                         gridOf(TileFormat::r16Float, {1, 0, 0, 0}, {{{0, 0}, TileRef::tile(m1)}, {{1, 0}, TileRef::solid({0.5f, 0, 0, 0})}})};
    pixels[inner.id] = LayerPixels::emptyColor();
    pixels[frameNode.id] = {gridOf(TileFormat::rgba16Float, {}, {{{0, 0}, TileRef::tile(c3)}}), std::nullopt};

    DocumentState doc(CanvasInfo(PixelSize{600, 400}, ColorProfile::displayP3(), 144), {background, masked, group, frameNode},
                      std::move(pixels));
    doc.selection = Selection(gridOf(TileFormat::r16Float, {}, {{{0, 0}, TileRef::tile(m2)}}), PixelRect(3, 4, 200, 100));
    doc.lastSelection = Selection(gridOf(TileFormat::r16Float, {}, {{{1, 1}, TileRef::solid({1, 0, 0, 0})}}), PixelRect(256, 256, 256, 144));
    doc.activeLayerID = masked.id;
    doc.activeEditTarget = LayerEditTarget::mask;
    doc.selectedLayerIDs = {masked.id, background.id};
    doc.guides = {Guide(QUuid::createUuid(), GuideAxis::vertical, 120.5), Guide(QUuid::createUuid(), GuideAxis::horizontal, -3)};
    doc.guidesLocked = true;
    doc.savedSelections = {SavedSelection(QUuid::createUuid(), "Sky", gridOf(TileFormat::r16Float, {}, {{{0, 0}, TileRef::tile(m1)}}),
                                          PixelRect(0, 0, 256, 256))};
    doc.metadata["test.note"] = OpaqueContent("test.note", 1, R"({"text":"hello"})");
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4});
    doc.sources[sourceID] = DocumentSource(sourceID, "beach.jpg", "public.jpeg", PixelSize{640, 480}, bytes, std::nullopt);
    // An unused source is not embedded.
    const SourceID unused = SourceID::make();
    doc.sources[unused] = DocumentSource(unused, "unused.png", "public.png", PixelSize{1, 1}, bytes, std::nullopt);
    doc.addHoldpoint("Before");
    return doc;
}

DocumentState paintDocument()
{
    LayerNode paint(LayerID::make(), "Paint", LayerKind::pixel());
    std::unordered_map<LayerID, LayerPixels> pixels;
    pixels[paint.id] = {gridOf(TileFormat::rgba16Float, {},
                               {{{0, 0}, TileRef::tile(patternTile(TileFormat::rgba16Float, 11))},
                                {{1, 0}, TileRef::tile(patternTile(TileFormat::rgba16Float, 12, true))}}),
                        std::nullopt};
    return DocumentState(CanvasInfo(PixelSize{512, 256}, ColorProfile::sRGB(), 72), {paint}, std::move(pixels), std::nullopt,
                         paint.id);
}

void expectSameGrid(const TileGrid& expected, const TileGrid& actual)
{
    ASSERT_EQ(expected.format(), actual.format());
    EXPECT_EQ(expected.fill(), actual.fill());
    ASSERT_EQ(expected.tiles().size(), actual.tiles().size());
    for (const auto& [coord, ref] : expected.tiles()) {
        const std::optional<TileRef> other = actual[coord];
        ASSERT_TRUE(other) << coord.x << "," << coord.y;
        ASSERT_EQ(ref.kind(), other->kind());
        if (ref.isSolid()) {
            EXPECT_EQ(ref.solidValue(), other->solidValue());
        } else {
            EXPECT_EQ(ref.sharedTile()->id(), other->sharedTile()->id());
            EXPECT_EQ(0, std::memcmp(ref.sharedTile()->data(), other->sharedTile()->data(), tileByteCount(expected.format())));
        }
    }
}

void expectSameDocument(const DocumentState& expected, const DocumentState& actual)
{
    EXPECT_EQ(expected.canvas, actual.canvas);
    EXPECT_EQ(expected.layers, actual.layers);
    ASSERT_EQ(expected.pixels.size(), actual.pixels.size());
    for (const auto& [id, pixels] : expected.pixels) {
        const auto found = actual.pixels.find(id);
        ASSERT_NE(found, actual.pixels.end());
        ASSERT_EQ(pixels.color.has_value(), found->second.color.has_value());
        ASSERT_EQ(pixels.mask.has_value(), found->second.mask.has_value());
        if (pixels.color) expectSameGrid(*pixels.color, *found->second.color);
        if (pixels.mask) expectSameGrid(*pixels.mask, *found->second.mask);
    }
    for (const auto& [e, a] : {std::pair(&expected.selection, &actual.selection), std::pair(&expected.lastSelection, &actual.lastSelection)}) {
        ASSERT_EQ(e->has_value(), a->has_value());
        if (*e) {
            EXPECT_EQ((*e)->bounds, (*a)->bounds);
            expectSameGrid((*e)->mask, (*a)->mask);
        }
    }
    EXPECT_EQ(expected.activeLayerID, actual.activeLayerID);
    EXPECT_EQ(expected.activeEditTarget, actual.activeEditTarget);
    EXPECT_EQ(expected.selectedLayerIDs, actual.selectedLayerIDs);
    EXPECT_EQ(expected.guides, actual.guides);
    EXPECT_EQ(expected.guidesLocked, actual.guidesLocked);
    ASSERT_EQ(expected.savedSelections.size(), actual.savedSelections.size());
    for (std::size_t i = 0; i < expected.savedSelections.size(); ++i) {
        EXPECT_EQ(expected.savedSelections[i].id, actual.savedSelections[i].id);
        EXPECT_EQ(expected.savedSelections[i].name, actual.savedSelections[i].name);
        EXPECT_EQ(expected.savedSelections[i].bounds, actual.savedSelections[i].bounds);
        expectSameGrid(expected.savedSelections[i].mask, actual.savedSelections[i].mask);
    }
    EXPECT_EQ(expected.metadata, actual.metadata);
    // Only the sources a layer uses are stored.
    const auto used = expected.usedSourceIDs();
    EXPECT_EQ(used.size(), actual.sources.size());
    for (const SourceID& id : used) {
        const auto found = actual.sources.find(id);
        ASSERT_NE(found, actual.sources.end());
        const DocumentSource& e = expected.sources.at(id);
        EXPECT_EQ(e.fileName, found->second.fileName);
        EXPECT_EQ(e.utType, found->second.utType);
        EXPECT_EQ(e.pixelSize, found->second.pixelSize);
        EXPECT_TRUE(std::ranges::equal(e.bytes(), found->second.bytes()));
        EXPECT_FALSE(found->second.originalURL);
    }
    EXPECT_TRUE(actual.holdpoints.empty());
    EXPECT_FALSE(actual.isQuickMaskActive);
}

Json readJSONFile(const fs::path& path) { return json::parse(readBytes(path)); }

void writeJSONFile(const fs::path& path, const Json& value) { writeBytes(path, json::dump(value)); }

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::int64_t peakBytesOf(const std::function<void()>& work)
{
    const auto status = [](const char* key) -> std::int64_t {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::strlen(key))) * 1024;
        return -1;
    };
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const std::int64_t before = status("VmRSS:");
    work();
    return status("VmHWM:") - before;
}

std::vector<std::string> segmentNames(const fs::path& package)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(package / "segments")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tavrin::core::testing
