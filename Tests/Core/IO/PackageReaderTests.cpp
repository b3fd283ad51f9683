#include "PackageTestSupport.h"

#include "Core/IO/ImportErrors.h"
#include "Core/IO/LZ4Block.h"
#include "Core/Support/Json.h"

#include <QString>

#include <atomic>
#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace tavrin::core;
using namespace tavrin::core::testing;
namespace fs = std::filesystem;

namespace {

/// A freshly written "Paint" package to damage.
struct PaintPackage {
    ScratchFolder folder;
    DocumentState doc = paintDocument();
    fs::path path = folder / "Paint.tavdoc";

    PaintPackage() { TavdocFormat::write(doc, path); }

    fs::path manifestPath() const { return path / "manifest.json"; }
    fs::path indexPath() const { return path / "index.json"; }
    fs::path segmentPath() const { return path / "segments" / segmentNames(path).at(0); }
    /// The index key of the stored tile at (x, 0) of the layer.
    std::string tileKey(int x) const
    {
        const TileRef ref = *(*doc.pixels.at(doc.layers[0].id).color)[TileCoord(x, 0)];
        return uuidString(ref.sharedTile()->id().raw);
    }
    void editManifest(const std::function<void(Json&)>& edit) const
    {
        Json j = readJSONFile(manifestPath());
        edit(j);
        writeJSONFile(manifestPath(), j);
    }
    void editIndex(const std::function<void(Json&)>& edit) const
    {
        Json j = readJSONFile(indexPath());
        edit(j);
        writeJSONFile(indexPath(), j);
    }
    Json& paintGrid(Json& manifest) const { return manifest["pixels"][uuidString(doc.layers[0].id.raw)]["color"]; }
};

struct DamageCase {
    const char* name;
    std::function<void(const PaintPackage&)> damage;
    TavdocFormat::FormatError::Kind kind;
    std::string detail;
};

} // namespace

TEST(PackageReader, DamagedPackagesAreRefusedNamingTheDamage)
{
    using Kind = TavdocFormat::FormatError::Kind;
    const std::vector<DamageCase> cases = {
        {"no manifest", [](const auto& p) { fs::remove(p.manifestPath()); }, Kind::corrupt, "manifest.json"},
        {"manifest not JSON", [](const auto& p) { writeBytes(p.manifestPath(), "{\"formatVersion\":4,"); }, Kind::corrupt, "manifest.json"},
        {"version as text", [](const auto& p) { p.editManifest([](Json& j) { j["formatVersion"] = "4"; }); }, Kind::corrupt, "manifest.json"},
        {"version missing", [](const auto& p) { p.editManifest([](Json& j) { j.erase("formatVersion"); }); }, Kind::corrupt, "manifest.json"},
        {"version 0", [](const auto& p) { p.editManifest([](Json& j) { j["formatVersion"] = 0; }); }, Kind::corrupt, "formatVersion"},
        {"newer version", [](const auto& p) { p.editManifest([](Json& j) { j["formatVersion"] = 5; }); }, Kind::newerVersion, ""},
        {"selected layers missing", [](const auto& p) { p.editManifest([](Json& j) { j.erase("selectedLayerIDs"); }); }, Kind::corrupt, "manifest.json"},
        {"canvas too wide", [](const auto& p) { p.editManifest([](Json& j) { j["canvas"]["size"]["width"] = 300001; }); }, Kind::corrupt, "canvas"},
        {"canvas empty", [](const auto& p) { p.editManifest([](Json& j) { j["canvas"]["size"]["height"] = 0; }); }, Kind::corrupt, "canvas"},
        {"index not JSON", [](const auto& p) { writeBytes(p.indexPath(), "[1,"); }, Kind::corrupt, "index.json"},
        {"index entry without codec", [](const auto& p) { p.editIndex([&](Json& j) { j[p.tileKey(0)].erase("codec"); }); }, Kind::corrupt, "index.json"},
        {"duplicate layer", [](const auto& p) { p.editManifest([](Json& j) { Json copy = j["layers"][0]; copy["name"] = "Twin"; j["layers"].push_back(copy); }); }, Kind::corrupt, "Twin"},
        {"nested too deep",
         [](const auto& p) {
             p.editManifest([](Json& j) {
                 Json node = j["layers"][0];
                 for (int depth = 0; depth < 256; ++depth) {
                     Json group = {{"id", {{"raw", uuidString(QUuid::createUuid())}}}, {"name", "G"},
                                   {"kind", {{"group", {{"children", Json::array({node})}, {"isExpanded", false}}}}}};
                     node = group;
                 }
                 j["layers"] = Json::array({node});
             });
         },
         Kind::corrupt, "layers"},
        {"unknown member nested too deep", [](const auto& p) { const std::string m = readBytes(p.manifestPath()); writeBytes(p.manifestPath(), m.substr(0, m.rfind('}')) + ",\"zz\":" + std::string(100000, '[') + std::string(100000, ']') + "}"); }, Kind::corrupt, "manifest.json"},
        {"index entry nested too deep", [](const auto& p) { p.editIndex([&](Json& j) { j[p.tileKey(0)]["zz"] = Json::array(); }); const std::string i = readBytes(p.indexPath()); const std::size_t at = i.find("\"zz\":[]"); writeBytes(p.indexPath(), i.substr(0, at) + "\"zz\":" + std::string(100000, '[') + std::string(100000, ']') + i.substr(at + 7)); }, Kind::corrupt, "index.json"},
        {"grid entry beyond range", [](const auto& p) { p.editManifest([&](Json& j) { p.paintGrid(j)["tiles"][0]["x"] = 4689; }); }, Kind::corrupt, "Paint"},
        {"fill of three numbers", [](const auto& p) { p.editManifest([&](Json& j) { p.paintGrid(j)["fill"] = {0, 0, 0}; }); }, Kind::corrupt, "Paint"},
        {"mask format in colour grid", [](const auto& p) { p.editManifest([&](Json& j) { p.paintGrid(j)["format"] = 1; }); }, Kind::corrupt, "Paint"},
        {"tile unknown to index", [](const auto& p) { p.editIndex([&](Json& j) { j.erase(p.tileKey(0)); }); }, Kind::corrupt, "Paint"},
        {"missing segment", [](const auto& p) { fs::remove(p.segmentPath()); }, Kind::corrupt, "Paint"},
        {"segment outside its folder", [](const auto& p) { p.editIndex([&](Json& j) { j[p.tileKey(0)]["segment"] = "../manifest.json"; }); }, Kind::corrupt, "Paint"},
        {"segment of 7 bytes", [](const auto& p) { writeBytes(p.segmentPath(), "QVEG\x01\x00\x00"); }, Kind::corrupt, "Paint"},
        {"segment without magic", [](const auto& p) { std::string s = readBytes(p.segmentPath()); s[0] = 'X'; writeBytes(p.segmentPath(), s); }, Kind::corrupt, "Paint"},
        {"truncated segment", [](const auto& p) { const std::string s = readBytes(p.segmentPath()); writeBytes(p.segmentPath(), s.substr(0, s.size() - 1)); }, Kind::corrupt, "Paint"},
        {"offset inside the header", [](const auto& p) { p.editIndex([&](Json& j) { j[p.tileKey(0)]["offset"] = 4; }); }, Kind::corrupt, "Paint"},
        {"negative length", [](const auto& p) { p.editIndex([&](Json& j) { j[p.tileKey(0)]["length"] = -1; }); }, Kind::corrupt, "Paint"},
        {"huge length", [](const auto& p) { p.editIndex([&](Json& j) { j[p.tileKey(0)]["length"] = INT64_MAX; }); }, Kind::corrupt, "Paint"},
        {"wrong blob length", [](const auto& p) { p.editIndex([&](Json& j) { j[p.tileKey(0)]["length"] = json::toInt64(j[p.tileKey(0)]["length"]) - 1; }); }, Kind::corrupt, "Paint"},
        {"unknown codec", [](const auto& p) { p.editIndex([&](Json& j) { j[p.tileKey(0)]["codec"] = "zstd"; }); }, Kind::corrupt, "Paint"},
        {"lz4 blob read as raw", [](const auto& p) { p.editIndex([&](Json& j) { j[p.tileKey(0)]["codec"] = "raw"; }); }, Kind::corrupt, "Paint"},
        {"index format differs", [](const auto& p) { p.editIndex([&](Json& j) { j[p.tileKey(0)]["format"] = 1; }); }, Kind::corrupt, "Paint"},
        {"pixels of one layer under two spellings",
         [](const auto& p) {
             p.editManifest([&](Json& j) {
                 const std::string key = uuidString(p.doc.layers[0].id.raw);
                 j["pixels"][QString::fromStdString(key).toLower().toStdString()] = j["pixels"][key];
             });
         },
         Kind::corrupt, "Paint"},
        {"two entries for one place",
         [](const auto& p) {
             p.editManifest([&](Json& j) {
                 Json twin = p.paintGrid(j)["tiles"][1];
                 twin["x"] = p.paintGrid(j)["tiles"][0]["x"];
                 twin["y"] = p.paintGrid(j)["tiles"][0]["y"];
                 p.paintGrid(j)["tiles"].push_back(twin);
             });
         },
         Kind::corrupt, "Paint"},
        {"manifest is a FIFO", [](const auto& p) { fs::remove(p.manifestPath()); ASSERT_EQ(0, ::mkfifo(p.manifestPath().c_str(), 0644)); }, Kind::corrupt, "manifest.json"},
        {"index is a FIFO", [](const auto& p) { fs::remove(p.indexPath()); ASSERT_EQ(0, ::mkfifo(p.indexPath().c_str(), 0644)); }, Kind::corrupt, "index.json"},
        {"segment is a FIFO", [](const auto& p) { const fs::path s = p.segmentPath(); fs::remove(s); ASSERT_EQ(0, ::mkfifo(s.c_str(), 0644)); }, Kind::corrupt, "Paint"},
        {"segment links outside the package",
         [](const auto& p) {
             const fs::path s = p.segmentPath();
             fs::rename(s, p.folder / "outside.qveg");
             fs::create_symlink(p.folder / "outside.qveg", s);
         },
         Kind::corrupt, "Paint"},
        {"segments folder links outside the package",
         [](const auto& p) {
             fs::rename(p.path / "segments", p.folder / "elsewhere");
             fs::create_directory_symlink(p.folder / "elsewhere", p.path / "segments");
         },
         Kind::corrupt, "Paint"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaintPackage package;
        c.damage(package);
        try {
            TavdocFormat::read(package.path);
            ADD_FAILURE() << "opened";
        } catch (const TavdocFormat::FormatError& e) {
            EXPECT_EQ(c.kind, e.kind());
            if (c.kind == Kind::corrupt) {
                EXPECT_EQ(c.detail, e.detail());
                EXPECT_EQ("The document is damaged (" + c.detail + ").", e.message());
            } else {
                EXPECT_EQ(5, e.version());
                EXPECT_EQ("This document was saved with a newer version of Tavrin (format 5).", e.message());
            }
        }
    }
}

TEST(PackageReader, IndexEntriesNamingOneBlobShareOneDecodedTile)
{
    // Thousands of grid places naming distinct tiles that all point at the same
    // bytes: decoded once, they cost one tile, not gigabytes.
    PaintPackage package;
    const std::string key = package.tileKey(0);
    Json index = readJSONFile(package.indexPath());
    Json manifest = readJSONFile(package.manifestPath());
    Json& tiles = package.paintGrid(manifest)["tiles"];
    for (int i = 0; i < 4000; ++i) {
        const std::string id = uuidString(QUuid::createUuid());
        index[id] = index[key];
        tiles.push_back({{"x", i % 4000}, {"y", 1 + i / 4000}, {"tile", id}});
    }
    writeJSONFile(package.indexPath(), index);
    writeJSONFile(package.manifestPath(), manifest);

    // Two distinct blobs (1 MiB decoded) fit; 4002 separate tiles (2 GiB) would not.
    const auto limit = ImportLimits::pixelLimitOverride().bind(std::int64_t(2 * 1048576 / 48));
    const DocumentState back = TavdocFormat::read(package.path);
    const TileGrid& grid = *back.pixels.at(package.doc.layers[0].id).color;
    const auto first = grid[TileCoord(0, 0)]->sharedTile();
    for (int x : {0, 17, 3999}) EXPECT_EQ(first.get(), grid[TileCoord(x, 1)]->sharedTile().get()) << x;
    expectSameGrid(*package.doc.pixels.at(package.doc.layers[0].id).color, [&] {
        TileGrid top(TileFormat::rgba16Float);
        for (const auto& [coord, ref] : grid.tiles())
            if (coord.y == 0) top.setEntry(coord, ref);
        return top;
    }());
}

TEST(PackageReader, MemoryLimitCountsTheWholeMachine)
{
    // The two stored colour tiles decode to 1 MiB. A machine of 1.5 MiB opens
    // the document (more than half its memory); one of 0.75 MiB refuses it
    // with a message of its own, not a made-up canvas size.
    PaintPackage package;
    {
        const auto limit = ImportLimits::pixelLimitOverride().bind(std::int64_t(1572864 / 48));
        EXPECT_NO_THROW(TavdocFormat::read(package.path));
    }
    const auto limit = ImportLimits::pixelLimitOverride().bind(std::int64_t(786432 / 48));
    try {
        TavdocFormat::read(package.path);
        ADD_FAILURE() << "opened";
    } catch (const TavdocFormat::FormatError& e) {
        EXPECT_EQ(TavdocFormat::FormatError::Kind::tooLarge, e.kind());
        EXPECT_EQ("This document needs 2 MB of memory for its pixels, more than this computer has.", e.message());
    }
}

TEST(PackageReader, ReaderRacingASaverReadsOneVersionWhole)
{
    ScratchFolder folder;
    const fs::path path = folder / "Race.tavdoc";
    std::vector<DocumentState> versions;
    for (int v = 0; v < 2; ++v) {
        DocumentState doc = paintDocument();
        doc.layers[0].name = "Version " + std::to_string(v);
        versions.push_back(doc);
    }
    TavdocFormat::write(versions[0], path);
    std::atomic<bool> done{false};
    std::thread saver([&] {
        for (int i = 0; !done; ++i) TavdocFormat::write(versions[std::size_t(i % 2)], path, nullptr, path);
    });
    int failures = 0;
    for (int i = 0; i < 64; ++i) {
        try {
            const DocumentState back = TavdocFormat::read(path);
            const bool known = back.layers[0].name == "Version 0" || back.layers[0].name == "Version 1";
            EXPECT_TRUE(known) << back.layers[0].name;
        } catch (const std::exception& e) {
            ++failures;
            ADD_FAILURE() << e.what();
        }
    }
    done = true;
    saver.join();
    EXPECT_EQ(0, failures);
}

TEST(PackageReader, OlderFormatsWithoutOptionalKeysOpen)
{
    for (int version : {1, 2, 3, 4}) {
        SCOPED_TRACE(version);
        ScratchFolder folder;
        DocumentState doc = richDocument();
        const fs::path path = folder / "Old.tavdoc";
        TavdocFormat::write(doc, path);
        Json manifest = readJSONFile(path / "manifest.json");
        manifest["formatVersion"] = version;
        for (const char* key : {"metadata", "guides", "guidesLocked", "savedSelections", "sources", "activeLayerID", "lastSelection"})
            manifest.erase(key);
        writeJSONFile(path / "manifest.json", manifest);

        const DocumentState back = TavdocFormat::read(path);
        EXPECT_TRUE(back.metadata.empty());
        EXPECT_TRUE(back.guides.empty());
        EXPECT_FALSE(back.guidesLocked);
        EXPECT_TRUE(back.savedSelections.empty());
        EXPECT_TRUE(back.sources.empty());
        EXPECT_FALSE(back.activeLayerID);
        EXPECT_FALSE(back.lastSelection);
        EXPECT_EQ(LayerEditTarget::pixels, back.activeEditTarget);
        EXPECT_EQ(doc.layers, back.layers);
        expectSameGrid(*doc.pixels.at(doc.layers[1].id).mask, *back.pixels.at(doc.layers[1].id).mask);
    }
}

TEST(PackageReader, RepairableValuesAreRepaired)
{
    PaintPackage package;
    const std::string paintID = uuidString(package.doc.layers[0].id.raw);
    const std::string guideID = uuidString(QUuid::createUuid());
    package.editManifest([&](Json& j) {
        j["canvas"]["dpi"] = 0.5;
        j["layers"][0]["opacity"] = 1.7;
        j["layers"][0]["fillOpacity"] = -0.2;
        j["layers"][0]["effects"] = {{{"typeID", "big"}, {"version", 1}, {"payload", std::string(1398104, 'A')}},
                                     {{"typeID", "small"}, {"version", 1}, {"payload", "e30="}}};
        j["activeLayerID"] = {{"raw", uuidString(QUuid::createUuid())}};
        j["activeEditTargetIsMask"] = true;
        j["selectedLayerIDs"] = {{{"raw", uuidString(QUuid::createUuid())}}};
        j["pixels"]["not-a-uuid"] = Json::object();
        j["pixels"][uuidString(QUuid::createUuid())] = Json::object();
        j["selection"] = {{"mask", {{"format", 1}, {"fill", {0, 0, 0, 0}}, {"tiles", Json::array()}}},
                          {"bounds", {{"x", 1000}, {"y", 0}, {"width", 10}, {"height", 10}}}};
        j["lastSelection"] = {{"mask", {{"format", 1}, {"fill", {2.5, 0, 0, -1}}, {"tiles", {{{"x", 0}, {"y", 0}, {"solid", {-3, 0, 0, 9}}}}}}},
                              {"bounds", {{"x", -10}, {"y", -10}, {"width", 20}, {"height", 20}}}};
        j["guides"] = {{{"id", guideID}, {"axis", "vertical"}, {"position", 10}},
                       {{"id", guideID}, {"axis", "vertical"}, {"position", 20}},
                       {{"id", uuidString(QUuid::createUuid())}, {"axis", "horizontal"}, {"position", 1200000.5}}};
        j["sources"] = {{{"id", uuidString(QUuid::createUuid())}, {"file", "missing.jpeg"}, {"fileName", "x.jpg"},
                         {"utType", "public.jpeg"}, {"width", 10}, {"height", 10}, {"byteCount", 4}}};
    });

    const DocumentState back = TavdocFormat::read(package.path);
    EXPECT_EQ(1, back.canvas.dpi);
    EXPECT_EQ(1.0f, back.layers[0].opacity);
    EXPECT_EQ(0.0f, back.layers[0].fillOpacity);
    ASSERT_EQ(1u, back.layers[0].effects->size());
    EXPECT_EQ("small", back.layers[0].effects->at(0).typeID);
    EXPECT_EQ(back.layers[0].id, back.activeLayerID);
    EXPECT_EQ(LayerEditTarget::mask, back.activeEditTarget);
    EXPECT_EQ(std::vector<LayerID>{back.layers[0].id}, back.selectedLayerIDs);
    EXPECT_EQ(1u, back.pixels.size());
    EXPECT_FALSE(back.selection);
    ASSERT_TRUE(back.lastSelection);
    EXPECT_EQ(PixelRect(0, 0, 10, 10), back.lastSelection->bounds);
    EXPECT_EQ((Float4{1, 0, 0, 0}), back.lastSelection->mask.fill());
    EXPECT_EQ((Float4{0, 0, 0, 1}), back.lastSelection->mask[TileCoord(0, 0)]->solidValue());
    ASSERT_EQ(1u, back.guides.size());
    EXPECT_EQ(10, back.guides[0].position);
    EXPECT_TRUE(back.sources.empty());
}

TEST(PackageReader, SharedTileIsDecodedOnceForAllItsGrids)
{
    ScratchFolder folder;
    const DocumentState doc = richDocument();
    TavdocFormat::write(doc, folder / "Shared.tavdoc");
    const DocumentState back = TavdocFormat::read(folder / "Shared.tavdoc");
    const LayerID masked = doc.layers[1].id;
    const auto maskTile = (*back.pixels.at(masked).mask)[TileCoord(0, 0)]->sharedTile();
    const auto savedTile = back.savedSelections[0].mask[TileCoord(0, 0)]->sharedTile();
    EXPECT_EQ(maskTile.get(), savedTile.get());
}

TEST(TavdocFormat, PlainFileNames)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a.qveg", true}, {"", false}, {".", false}, {"..", false}, {".hidden", false}, {"a/b", false}, {"x..y", true}};
    for (const auto& [name, plain] : cases) EXPECT_EQ(plain, TavdocFormat::isPlainFileName(name)) << name;
}

TEST(TavdocFormat, SanitizedFillCleansEachFormat)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ((Float4{0, 65504, -65504, 0}), TavdocFormat::sanitizedFill({nan, inf, -1e9f, nan}, TileFormat::rgba16Float));
    EXPECT_EQ((Float4{-2, 0.5f, 3, 1}), TavdocFormat::sanitizedFill({-2, 0.5f, 3, 7}, TileFormat::rgba16Float));
    EXPECT_EQ((Float4{0, 0, 1, 0.25f}), TavdocFormat::sanitizedFill({nan, -1, 2, 0.25f}, TileFormat::r16Float));
}

TEST(TavdocFormat, CanvasValidation)
{
    EXPECT_NO_THROW(TavdocFormat::validate(CanvasInfo(PixelSize{300000, 300000}, ColorProfile::sRGB(), 72)));
    const auto detail = [](const CanvasInfo& canvas) {
        try {
            TavdocFormat::validate(canvas);
        } catch (const TavdocFormat::FormatError& e) {
            return e.detail();
        }
        return std::string("valid");
    };
    EXPECT_EQ("canvas", detail(CanvasInfo(PixelSize{300001, 1}, ColorProfile::sRGB(), 72)));
    EXPECT_EQ("dpi", detail(CanvasInfo(PixelSize{1, 1}, ColorProfile::sRGB(), std::numeric_limits<double>::infinity())));
    EXPECT_EQ("profile", detail(CanvasInfo(PixelSize{1, 1}, ColorProfile::icc({1, 2, 3}), 72)));
}
