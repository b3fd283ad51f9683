#include "PackageTestSupport.h"

#include "Core/Color/ColorSpace.h"
#include "Core/Support/FileOps.h"
#include "Core/Support/Json.h"

#include <QImage>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include <sys/stat.h>

using namespace tavrin::core;
using namespace tavrin::core::testing;
namespace fs = std::filesystem;

TEST(PackageWriter, DocumentWithEveryPartOpensBackEqual)
{
    ScratchFolder folder;
    const DocumentState doc = richDocument();
    const fs::path package = folder / "Rich.tavdoc";
    QImage preview(8, 4, QImage::Format_RGBA8888);
    preview.fill(Qt::red);
    TavdocFormat::write(doc, package, &preview);

    const DocumentState back = TavdocFormat::read(package);
    expectSameDocument(doc, back);
    EXPECT_TRUE(fs::is_regular_file(package / "preview" / "composite.png"));
    EXPECT_FALSE(fs::exists(package / "profile.icc"));
    // Nothing but the package is left beside it.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()));
}

TEST(PackageWriter, LayoutStoresEachTileOnceInOneSegment)
{
    ScratchFolder folder;
    const DocumentState doc = richDocument();
    const fs::path package = folder / "Rich.tavdoc";
    TavdocFormat::write(doc, package);

    const Json manifest = readJSONFile(package / "manifest.json");
    EXPECT_EQ(4, manifest["formatVersion"]);
    EXPECT_EQ(144, manifest["canvas"]["dpi"]);
    EXPECT_EQ(true, manifest["guidesLocked"]);
    EXPECT_EQ(1u, manifest["sources"].size());
    EXPECT_TRUE(fs::is_directory(package / "preview"));
    EXPECT_TRUE(fs::is_empty(package / "preview"));

    // Five distinct tiles, some used by several grids (c1 twice, c3 twice, m1 by a mask and a saved selection).
    const Json index = readJSONFile(package / "index.json");
    ASSERT_EQ(5u, index.size());
    const std::vector<std::string> segments = segmentNames(package);
    ASSERT_EQ(1u, segments.size());
    EXPECT_EQ(41u, segments[0].size());
    EXPECT_EQ(".qveg", segments[0].substr(36));
    EXPECT_EQ(segments[0], QString::fromStdString(segments[0]).toLower().toStdString());

    const std::string segment = readBytes(package / "segments" / segments[0]);
    EXPECT_EQ(0, std::memcmp(segment.data(), "QVEG\x01\x00\x00\x00", 8));
    // Blobs follow one another in the order of their identifiers, from byte 8 on.
    std::int64_t offset = 8;
    for (const auto& [key, entry] : index.items()) {
        EXPECT_EQ(key, QString::fromStdString(key).toUpper().toStdString());
        EXPECT_EQ(segments[0], entry["segment"]);
        EXPECT_EQ(offset, entry["offset"]);
        offset += entry["length"].get<std::int64_t>();
    }
    EXPECT_EQ(std::int64_t(segment.size()), offset);

    const auto sourceFiles = std::distance(fs::directory_iterator(package / "sources"), fs::directory_iterator());
    EXPECT_EQ(1, sourceFiles);
    EXPECT_EQ(".jpeg", manifest["sources"][0]["file"].get<std::string>().substr(36));
}

TEST(PackageWriter, DocumentWithoutStoredTilesHasEmptyIndexAndHeaderOnlySegment)
{
    ScratchFolder folder;
    LayerNode layer(LayerID::make(), "Empty", LayerKind::pixel());
    std::unordered_map<LayerID, LayerPixels> pixels;
    pixels[layer.id] = {};
    const DocumentState doc(CanvasInfo(PixelSize{10, 10}, ColorProfile::sRGB(), 0.5), {layer}, std::move(pixels));
    TavdocFormat::write(doc, folder / "Empty.tavdoc");

    EXPECT_EQ("{}", readBytes(folder / "Empty.tavdoc" / "index.json"));
    const auto segments = segmentNames(folder / "Empty.tavdoc");
    ASSERT_EQ(1u, segments.size());
    EXPECT_EQ(8u, fs::file_size(folder / "Empty.tavdoc" / "segments" / segments[0]));
    const Json manifest = readJSONFile(folder / "Empty.tavdoc" / "manifest.json");
    EXPECT_EQ(Json::object(), manifest["pixels"][uuidString(layer.id.raw)]);
    EXPECT_EQ(1, manifest["canvas"]["dpi"]);
    EXPECT_FALSE(manifest.contains("guides"));
    EXPECT_FALSE(manifest.contains("guidesLocked"));
}

TEST(PackageWriter, IncompressibleTileIsStoredRaw)
{
    ScratchFolder folder;
    auto tile = std::make_shared<Tile>(TileID::make(), TileFormat::r16Float);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < tile->halfCount(); ++i) {
        state = state * 1664525u + 1013904223u;
        tile->mutableData()[i] = std::uint16_t((state >> 16) & 0x3BFF);  // random values within 0 … 1
    }
    DocumentState doc = paintDocument();
    doc.selection = Selection(TileGrid(TileFormat::r16Float), PixelRect(0, 0, 256, 256));
    TileMap places;
    places.insert_or_assign(TileCoord(0, 0), TileRef::tile(tile));
    doc.selection->mask.setTiles(std::move(places));
    TavdocFormat::write(doc, folder / "Raw.tavdoc");

    const Json entry = readJSONFile(folder / "Raw.tavdoc" / "index.json")[uuidString(tile->id().raw)];
    EXPECT_EQ("raw", entry["codec"]);
    EXPECT_EQ(131072, entry["length"]);
    expectSameDocument(doc, TavdocFormat::read(folder / "Raw.tavdoc"));
}

TEST(PackageWriter, SavingAfterSmallEditWritesOnlyChangedTiles)
{
    ScratchFolder folder;
    const fs::path package = folder / "Edit.tavdoc";
    DocumentState doc = richDocument();
    TavdocFormat::write(doc, package);
    const std::vector<std::string> first = segmentNames(package);
    ASSERT_EQ(1u, first.size());

    // Unchanged: everything is carried over, no new segment.
    TavdocFormat::write(doc, package, nullptr, package);
    EXPECT_EQ(first, segmentNames(package));
    expectSameDocument(doc, TavdocFormat::read(package));

    // One tile of one layer changes: one new segment holding only that tile.
    const LayerID background = doc.layers[0].id;
    const auto changed = patternTile(TileFormat::rgba16Float, 99);
    doc.pixels[background].color->setEntry(TileCoord(0, 0), TileRef::tile(changed));
    TavdocFormat::write(doc, package, nullptr, package);
    const std::vector<std::string> second = segmentNames(package);
    ASSERT_EQ(2u, second.size());
    EXPECT_TRUE(std::ranges::includes(second, first));
    const Json index = readJSONFile(package / "index.json");
    int inNewSegment = 0;
    for (const auto& [key, entry] : index.items())
        if (entry["segment"] != first[0]) {
            ++inNewSegment;
            EXPECT_EQ(uuidString(changed->id().raw), key);
        }
    EXPECT_EQ(1, inNewSegment);
    expectSameDocument(doc, TavdocFormat::read(package));
}

TEST(PackageWriter, SegmentLessThanHalfInUseIsNotCarriedOver)
{
    ScratchFolder folder;
    DocumentState doc = paintDocument();
    TavdocFormat::write(doc, folder / "A.tavdoc");
    const auto first = segmentNames(folder / "A.tavdoc");

    // Replace the larger (noisy) tile: the remaining live bytes are far below half the old segment.
    const LayerID paint = doc.layers[0].id;
    doc.pixels[paint].color->setEntry(TileCoord(1, 0), TileRef::tile(patternTile(TileFormat::rgba16Float, 50)));
    TavdocFormat::write(doc, folder / "B.tavdoc", nullptr, folder / "A.tavdoc");
    const auto second = segmentNames(folder / "B.tavdoc");
    ASSERT_EQ(1u, second.size());
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, readJSONFile(folder / "B.tavdoc" / "index.json").size());
    expectSameDocument(doc, TavdocFormat::read(folder / "B.tavdoc"));
}

TEST(PackageWriter, UnreadablePreviousPackageLeadsToFullWrite)
{
    ScratchFolder folder;
    const DocumentState doc = paintDocument();
    fs::create_directories(folder / "Old.tavdoc");
    writeBytes(folder / "Old.tavdoc" / "index.json", "{not json");
    TavdocFormat::write(doc, folder / "New.tavdoc", nullptr, folder / "Old.tavdoc");
    expectSameDocument(doc, TavdocFormat::read(folder / "New.tavdoc"));
}

TEST(PackageWriter, FailedSaveLeavesPreviousPackageWhole)
{
    ScratchFolder folder;
    const fs::path package = folder / "Keep.tavdoc";
    const DocumentState original = paintDocument();
    TavdocFormat::write(original, package);

    DocumentState broken = original;
    broken.guides = {Guide(QUuid::createUuid(), GuideAxis::vertical, 10)};
    broken.pixels[broken.layers[0].id].color->setFill({std::numeric_limits<float>::quiet_NaN(), 0, 0, 0});
    EXPECT_THROW(TavdocFormat::write(broken, package, nullptr, package), EncodingError);

    expectSameDocument(original, TavdocFormat::read(package));
    // No half-built package is left behind.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()));
}

TEST(PackageWriter, InterruptedSaveBesideThePackageDoesNotTouchIt)
{
    // A save killed before its swap leaves only a hidden folder beside the package.
    ScratchFolder folder;
    const fs::path package = folder / "Doc.tavdoc";
    const DocumentState original = paintDocument();
    TavdocFormat::write(original, package);
    const fs::path leftover = FileOps::makeReplacementFolder(package);
    fs::create_directories(leftover / "segments");
    writeBytes(leftover / "segments" / "half-written.qveg", "partial");
    // The package itself is untouched by the killed save.
    expectSameDocument(original, TavdocFormat::read(package));
    // A folder of the user's that merely looks similar is not ours to remove.
    fs::create_directories(folder / "Doc.tavdoc.replacement-notes");

    DocumentState edited = original;
    edited.guides = {Guide(QUuid::createUuid(), GuideAxis::horizontal, 5)};
    TavdocFormat::write(edited, package, nullptr, package);
    expectSameDocument(edited, TavdocFormat::read(package));
    // The next save clears the leftover: nothing but the package and the user's folder remain.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Doc.tavdoc", "Doc.tavdoc.replacement-notes"}));
}

TEST(PackageWriter, GuidesAndNamesAreKeptWithinLimits)
{
    ScratchFolder folder;
    DocumentState doc = paintDocument();
    for (int i = 0; i < 10001; ++i) doc.guides.emplace_back(QUuid::createUuid(), GuideAxis::vertical, double(i));
    doc.guides.insert(doc.guides.begin(), Guide(QUuid::createUuid(), GuideAxis::vertical, 1200000.5));
    doc.savedSelections = {SavedSelection(QUuid::createUuid(), std::string(300, 'a'), TileGrid(TileFormat::r16Float), PixelRect())};
    TavdocFormat::write(doc, folder / "Limits.tavdoc");

    const Json manifest = readJSONFile(folder / "Limits.tavdoc" / "manifest.json");
    ASSERT_EQ(10000u, manifest["guides"].size());
    EXPECT_EQ(0, manifest["guides"][0]["position"]);
    EXPECT_EQ(255u, manifest["savedSelections"][0]["name"].get<std::string>().size());
}

TEST(PackageWriter, EmbeddedProfileIsWrittenTwice)
{
    ScratchFolder folder;
    DocumentState doc = paintDocument();
    const std::optional<ColorProfile::Bytes> icc = ColorSpace::named(ColorSpace::Name::sRGB).iccData();
    ASSERT_TRUE(icc);
    doc.canvas.profile = ColorProfile::icc(*icc);
    TavdocFormat::write(doc, folder / "ICC.tavdoc");
    const std::string stored = readBytes(folder / "ICC.tavdoc" / "profile.icc");
    EXPECT_TRUE(std::ranges::equal(*icc, std::vector<std::uint8_t>(stored.begin(), stored.end())));
    EXPECT_EQ(doc.canvas.profile, TavdocFormat::read(folder / "ICC.tavdoc").canvas.profile);
}

TEST(PackageWriter, FileInTheWayIsNeverReplaced)
{
    ScratchFolder folder;
    const fs::path path = folder / "Notes.tavdoc";
    writeBytes(path, "my notes");
    try {
        TavdocFormat::write(paintDocument(), path);
        ADD_FAILURE() << "saved";
    } catch (const FileOps::FileError& e) {
        EXPECT_NE(std::string(e.what()).find("in the way"), std::string::npos) << e.what();
    }
    EXPECT_EQ("my notes", readBytes(path));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()));
}

TEST(PackageWriter, LinkAtTheDestinationStaysAndItsTargetIsSaved)
{
    ScratchFolder folder;
    fs::create_directory(folder / "store");
    const fs::path target = folder / "store" / "Real.tavdoc";
    const DocumentState first = paintDocument();
    TavdocFormat::write(first, target);
    const fs::path link = folder / "Link.tavdoc";
    fs::create_directory_symlink(fs::path("store") / "Real.tavdoc", link);

    DocumentState second = first;
    second.layers[0].name = "Saved through the link";
    TavdocFormat::write(second, link, nullptr, link);
    EXPECT_TRUE(fs::is_symlink(link));
    expectSameDocument(second, TavdocFormat::read(target));
    expectSameDocument(second, TavdocFormat::read(link));
}

TEST(PackageWriter, StagingFoldersOfKilledSavesAreRemoved)
{
    // A killed writer leaves an unlocked staging folder; a running one holds its lock.
    ScratchFolder folder;
    const fs::path package = folder / "Doc.tavdoc";
    TavdocFormat::write(paintDocument(), package);
    for (int i = 0; i < 5; ++i) {
        const fs::path leftover = FileOps::makeReplacementFolder(package);
        fs::create_directories(leftover / "segments");
        writeBytes(leftover / "segments" / "x.qveg", std::string(4096, 'x'));
    }
    const auto busy = std::make_unique<FileOps::ReplacementFolder>(package);
    const auto count = [&] { return std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()); };
    EXPECT_EQ(7, count());

    TavdocFormat::write(paintDocument(), package, nullptr, package);
    EXPECT_EQ(2, count());
    EXPECT_TRUE(fs::is_directory(busy->path()));

    // Opening cleans up as well.
    FileOps::makeReplacementFolder(package);
    EXPECT_EQ(3, count());
    TavdocFormat::read(package);
    EXPECT_EQ(2, count());
}

TEST(PackageWriter, FIFOInThePreviousPackageDoesNotBlockTheSave)
{
    ScratchFolder folder;
    const fs::path package = folder / "Doc.tavdoc";
    const DocumentState doc = paintDocument();
    TavdocFormat::write(doc, package);
    const fs::path segment = package / "segments" / segmentNames(package).at(0);
    fs::remove(segment);
    ASSERT_EQ(0, ::mkfifo(segment.c_str(), 0644));
    TavdocFormat::write(doc, package, nullptr, package);
    expectSameDocument(doc, TavdocFormat::read(package));
}
