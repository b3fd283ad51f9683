// libFuzzer target for the document package reader. An input is one package
// laid out as: manifest length (u32 LE), "manifest.json", index length (u32
// LE), "index.json", and the rest as the segment file "s.qveg". The reader
// must answer every input with a document or one of its errors, never crash,
// and never allocate beyond its limits.
//
// With TAVRIN_FUZZ_SEED_DIR set, start-up first writes seed inputs made from
// real packages into that folder.
#include "Core/IO/DocumentPackage.h"
#include "Core/IO/ImportErrors.h"

#include <QRandomGenerator>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace tavrin::core;
namespace fs = std::filesystem;

namespace {

fs::path scratch()
{
    static const fs::path path = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path p = base / ("tavrin-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(p / "Fuzz.tavdoc" / "segments");
        return p;
    }();
    return path;
}

void put(const fs::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::uint32_t takeLength(const std::uint8_t*& data, std::size_t& size)
{
    if (size < 4) {
        size = 0;
        return 0;
    }
    std::uint32_t n = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
    data += 4;
    size -= 4;
    return std::uint32_t(std::min<std::size_t>(n, size));
}

std::string lengthPrefixed(const std::string& bytes)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[std::size_t(i)] = char((bytes.size() >> (8 * i)) & 0xFF);
    return out + bytes;
}

std::shared_ptr<const Tile> smoothTile(TileFormat format, int seed)
{
    auto tile = std::make_shared<Tile>(TileID::make(), format);
    for (std::size_t i = 0; i < tile->halfCount(); ++i) tile->mutableData()[i] = std::uint16_t(0x3000 + ((i / 64 + std::size_t(seed)) % 32));
    return tile;
}

/// Writes real packages and turns each into one input.
void writeSeeds(const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path work = scratch() / "seed.tavdoc";
    LayerNode paint(LayerID::make(), "Paint", LayerKind::pixel());
    paint.mask = LayerMaskInfo{};
    LayerNode group(LayerID::make(), "Group", LayerKind::group({LayerNode(LayerID::make(), "Inner", LayerKind::pixel())}, true));
    std::unordered_map<LayerID, LayerPixels> pixels;
    TileGrid color(TileFormat::rgba16Float);
    TileMap places;
    places.insert_or_assign(TileCoord(0, 0), TileRef::tile(smoothTile(TileFormat::rgba16Float, 1)));
    places.insert_or_assign(TileCoord(1, 0), TileRef::solid({0.5f, 0.5f, 0.5f, 1}));
    color.setTiles(places);
    TileGrid mask(TileFormat::r16Float, {1, 0, 0, 0});
    TileMap maskPlaces;
    const auto maskTile = smoothTile(TileFormat::r16Float, 2);
    maskPlaces.insert_or_assign(TileCoord(0, 1), TileRef::tile(maskTile));
    mask.setTiles(maskPlaces);
    pixels[paint.id] = {color, mask};
    DocumentState doc(CanvasInfo(PixelSize{600, 500}, ColorProfile::sRGB(), 72), {paint, group}, pixels, std::nullopt, paint.id);
    doc.selection = Selection(mask, PixelRect(0, 0, 300, 300));
    doc.savedSelections = {SavedSelection(QUuid::createUuid(), "Saved", mask, PixelRect(0, 0, 10, 10))};
    doc.guides = {Guide(QUuid::createUuid(), GuideAxis::vertical, 12)};
    doc.metadata["fuzz.note"] = OpaqueContent("fuzz.note", 1, "{}");
    TavdocFormat::write(doc, work);

    std::string segmentName;
    for (const auto& entry : fs::directory_iterator(work / "segments")) segmentName = entry.path().filename().string();
    std::string index = slurp(work / "index.json");
    for (std::size_t at; (at = index.find(segmentName)) != std::string::npos;) index.replace(at, segmentName.size(), "s.qveg");
    const std::string input = lengthPrefixed(slurp(work / "manifest.json")) + lengthPrefixed(index)
                              + slurp(work / "segments" / segmentName);
    std::ofstream(folder / "seed-document", std::ios::binary) << input;
    fs::remove_all(work);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seeds = std::getenv("TAVRIN_FUZZ_SEED_DIR")) writeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path package = scratch() / "Fuzz.tavdoc";
    const std::uint32_t manifestSize = takeLength(data, size);
    put(package / "manifest.json", data, manifestSize);
    data += manifestSize;
    size -= manifestSize;
    const std::uint32_t indexSize = takeLength(data, size);
    put(package / "index.json", data, indexSize);
    data += indexSize;
    size -= indexSize;
    put(package / "segments" / "s.qveg", data, size);

    // About 48 MB of tiles at most, so the fuzzer's memory limit measures leaks, not legal documents.
    const auto limit = ImportLimits::pixelLimitOverride().bind(std::int64_t(2'000'000));
    try {
        const DocumentState doc = TavdocFormat::read(package);
        (void)doc;
    } catch (const TavdocFormat::FormatError&) {
    } catch (const ImportError&) {
    }
    return 0;
}
