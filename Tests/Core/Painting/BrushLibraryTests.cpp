// The brush library on disk, its mask cache, and tip images and thumbnails.
#include "LibraryTestSupport.h"

#include "Core/IO/ImageDecoding.h"
#include "Core/Painting/BrushLibrary.h"
#include "Core/Support/BudgetedCache.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <limits>

using namespace tavrin::core;
using namespace tavrin::core::testing;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<const BrushTipMask> gradientMask(std::int64_t width, std::int64_t height, int seed = 0)
{
    std::vector<std::uint8_t> coverage(std::size_t(width * height));
    for (std::size_t i = 0; i < coverage.size(); ++i) coverage[i] = std::uint8_t((i * 37 + std::size_t(seed) * 11) % 256);
    return BrushTipMask::make(width, height, coverage, uuidString(Uuid::random()));
}

BrushTipResource bitmapTip(const Uuid& id, std::int64_t width, std::int64_t height, const std::string& file = {})
{
    return BrushTipResource(id, "Bitmap", BrushTipResource::Shape::bitmap(file.empty() ? uuidString(id) + ".png" : file,
                                                                          width, height),
                            20, 0.25f, 0, 1, BrushDynamics(), {});
}

BrushTipResource roundTip(const std::string& name = "Round")
{
    return BrushTipResource(Uuid::random(), name, BrushTipResource::Shape::round(0.7f), 20, 0.25f, 0, 1,
                            BrushDynamics(), {});
}

BrushGroup group(const std::string& name, std::int64_t order, std::vector<BrushTipResource> tips = {})
{
    return BrushGroup(Uuid::random(), name, std::move(tips), order, false);
}

BrushLibrary::ImportedTip imported(const std::string& name, std::shared_ptr<const BrushTipMask> mask,
                                   std::vector<BrushImportNote> notes = {})
{
    BrushLibrary::ImportedTip t;
    t.name = name;
    t.mask = std::move(mask);
    t.hardness = 0.3f;
    t.diameter = 9000;
    t.spacing = 0.5f;
    t.angle = 400;
    t.roundness = 0.5f;
    t.notes = std::move(notes);
    return t;
}

class BrushLibraryDisk : public ::testing::Test {
protected:
    void SetUp() override { BrushLibrary::clearMaskCache(); }
    void TearDown() override { BrushLibrary::clearMaskCache(); }
    std::optional<fs::path> dir() const { return library.root(); }
    fs::path folderOf(const BrushGroup& g) const { return library / uuidString(g.id); }
    void store(const std::string& folder, const BrushGroup& g, std::int64_t version = 1) const
    {
        Json j = g;
        j["version"] = version;
        writeText(library / folder / "pinsel.json", j.dump());
    }

    ScratchLibrary library;
};

} // namespace

// ------------------------------------------------------------ library folder and import

TEST(BrushLibraryFolder, UserDirectoryFollowsTheVariable)
{
    {
        ScopedEnvironment set("QV_BRUSH_LIBRARY_DIR", "/tmp/brushes-here");
        EXPECT_EQ(fs::path("/tmp/brushes-here"), BrushLibrary::userDirectory());
    }
    ScopedEnvironment empty("QV_BRUSH_LIBRARY_DIR", "");
    EXPECT_EQ("Pinsel", BrushLibrary::userDirectory().filename());
    EXPECT_EQ("local.tavrin", BrushLibrary::userDirectory().parent_path().filename());
}

TEST_F(BrushLibraryDisk, ImportIntoTheVariablesFolderWritesSortedGroupFileAndGreyTips)
{
    ScopedEnvironment set("QV_BRUSH_LIBRARY_DIR", library.root().string());
    const auto mask = gradientMask(5, 3);
    const BrushGroup g = BrushLibrary::importSet("Set", {imported("Tip", mask), imported("Computed", nullptr)});

    const fs::path folder = library / uuidString(g.id);
    ASSERT_TRUE(fs::is_directory(folder));
    const std::string name = folder.filename().string();
    EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
    const std::string text = readText(folder / "pinsel.json");
    const Json stored = json::parse(text);
    EXPECT_EQ(1, stored.at("version").get<int>());
    std::vector<std::size_t> positions;
    for (const char* key : {"\"id\"", "\"isExpanded\"", "\"name\"", "\"order\"", "\"tips\"", "\"version\""})
        positions.push_back(text.find(key));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << text;
    EXPECT_EQ(std::string::npos, text.find("\"version\"", positions.back() + 1));

    const fs::path png = folder / "spitzen" / (uuidString(g.tips[0].id) + ".png");
    const std::string pngText = readText(png);
    ASSERT_FALSE(pngText.empty());
    const ImageInfo info = probeImage(std::vector<std::uint8_t>(pngText.begin(), pngText.end()));
    EXPECT_EQ(ImageColorModel::gray, info.colorModel);
    EXPECT_EQ(8, info.bitsPerComponent);
    EXPECT_FALSE(info.hasAlpha);
    EXPECT_EQ(5, info.width);

    // Read back from the default folder, with every number normalised.
    const BrushLibrary::Listing listing = BrushLibrary::list();
    ASSERT_EQ(1u, listing.groups.size());
    EXPECT_EQ(g, listing.groups[0]);
    EXPECT_TRUE(g.isExpanded);
    EXPECT_EQ(5000, g.tips[0].diameter);
    EXPECT_EQ(40, g.tips[0].angle);
    EXPECT_EQ(BrushTipResource::Shape::bitmap(uuidString(g.tips[0].id) + ".png", 5, 3), g.tips[0].shape);
    EXPECT_TRUE(g.tips[0].isFaithful());
    EXPECT_EQ(BrushTipResource::Shape::round(0.3f), g.tips[1].shape);
    EXPECT_EQ(std::vector<BrushImportNote>{BrushImportNote::computedTipApproximated}, g.tips[1].notes);
    const std::shared_ptr<const BrushTipMask> loaded = BrushLibrary::mask(g.tips[0], g);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(mask->coverage(), loaded->coverage());
    EXPECT_EQ(uuidString(g.tips[0].id), loaded->id());
}

TEST_F(BrushLibraryDisk, ImportNotesAreAddedOnceAndOrdersFollowTheListing)
{
    std::vector<std::uint8_t> big(3000 * 1000, 200);
    const auto scaled = BrushTipMask::make(3000, 1000, big, uuidString(Uuid::random()));
    const BrushGroup first = BrushLibrary::importSet(
        "First", {imported("a", nullptr, {BrushImportNote::computedTipApproximated, BrushImportNote::tilt}),
                  imported("b", scaled, {BrushImportNote::downscaled}), imported("c", scaled)},
        dir());
    EXPECT_EQ(0, first.order);
    EXPECT_EQ((std::vector<BrushImportNote>{BrushImportNote::computedTipApproximated, BrushImportNote::tilt}),
              first.tips[0].notes);
    EXPECT_EQ(std::vector<BrushImportNote>{BrushImportNote::downscaled}, first.tips[1].notes);
    EXPECT_EQ(std::vector<BrushImportNote>{BrushImportNote::downscaled}, first.tips[2].notes);

    BrushLibrary::write(group("three", 3), {}, dir());
    BrushLibrary::write(group("seven", 7), {}, dir());
    EXPECT_EQ(8, BrushLibrary::importSet("Next", {}, dir()).order);
    // With the largest order already taken the next group stays at it rather than wrapping round.
    BrushLibrary::write(group("last", std::numeric_limits<std::int64_t>::max()), {}, dir());
    EXPECT_EQ(std::numeric_limits<std::int64_t>::max(), BrushLibrary::importSet("After", {}, dir()).order);
}

// ------------------------------------------------------------ listing

TEST_F(BrushLibraryDisk, ListingSortsAndSkipsWithMessages)
{
    store("1", group("B", 2));
    store("2", group("C", 1));
    store("3", group("A", 1));
    BrushGroup future = group("Future", 0);
    store("4-newer", future, 2);
    fs::create_directories(library / "5-empty");
    writeText(library / "6-malformed" / "pinsel.json", "{\"version\": 1,");
    Json noExpanded = group("x", 0);
    noExpanded["version"] = 1;
    noExpanded.erase("isExpanded");
    writeText(library / "7-no-expanded" / "pinsel.json", noExpanded.dump());
    store("8-old", group("Old", 5), 0);
    writeText(library / ".hidden" / "pinsel.json", "{}");
    writeText(library / "plain-file", "{}");

    const BrushLibrary::Listing listing = BrushLibrary::list(dir());
    std::vector<std::string> names;
    for (const BrushGroup& g : listing.groups) names.push_back(g.name);
    EXPECT_EQ((std::vector<std::string>{"A", "C", "B", "Old"}), names);
    EXPECT_EQ((std::vector<std::string>{
                  "“Future” was created by a newer version of Tavrin and has been skipped.",
                  "“5-empty” could not be read.",
                  "“6-malformed” could not be read.",
                  "“7-no-expanded” could not be read.",
              }),
              listing.skipped);
    EXPECT_TRUE(BrushLibrary::list(library / "missing").groups.empty());
    EXPECT_TRUE(BrushLibrary::list(library / "missing").skipped.empty());
}

TEST_F(BrushLibraryDisk, StoredGroupNamesAreCleanedButTipNamesAreNot)
{
    BrushGroup g = group("x", 0, {roundTip()});
    g.name = " x/y ";
    g.tips[0].name = "a/b";
    store("g", g);
    const BrushGroup read = BrushLibrary::readGroup(library / "g");
    EXPECT_EQ("x-y", read.name);
    EXPECT_EQ("a/b", read.tips[0].name);
    try {
        store("n", group("Newer", 0), 2);
        BrushLibrary::readGroup(library / "n");
        ADD_FAILURE() << "a newer group was read";
    } catch (const BrushLibrary::LibraryError& e) {
        EXPECT_EQ(BrushLibrary::LibraryError(BrushLibrary::LibraryError::Kind::newerVersion, "Newer"), e);
    }
    EXPECT_THROW(BrushLibrary::readGroup(library / "none"), BrushLibrary::LibraryError);
}

// ------------------------------------------------------------ writing, renaming, deleting

TEST_F(BrushLibraryDisk, WriteKeepsEarlierImagesAndCreatesTheTipsFolder)
{
    const Uuid tipID = Uuid::random();
    BrushGroup g = group("G", 0, {bitmapTip(tipID, 4, 4)});
    BrushLibrary::write(g, {}, dir());
    EXPECT_TRUE(fs::is_directory(folderOf(g) / "spitzen"));
    BrushLibrary::write(g, {{tipID, gradientMask(4, 4)}}, dir());
    g.name = "Again";
    BrushLibrary::write(g, {}, dir());
    EXPECT_TRUE(fs::exists(folderOf(g) / "spitzen" / (uuidString(tipID) + ".png")));
    EXPECT_EQ("Again", BrushLibrary::readGroup(folderOf(g)).name);

    // A float that JSON cannot hold fails the write and keeps the earlier file.
    BrushGroup broken = g;
    broken.name = "Broken";
    broken.tips.push_back(roundTip());
    broken.tips.back().shape = BrushTipResource::Shape::round(std::numeric_limits<float>::infinity());
    try {
        BrushLibrary::write(broken, {}, dir());
        ADD_FAILURE() << "a group with an infinite hardness was written";
    } catch (const BrushLibrary::LibraryError& e) {
        EXPECT_EQ("“Broken” could not be written.", e.message());
    }
    EXPECT_EQ("Again", BrushLibrary::readGroup(folderOf(g)).name);
}

TEST_F(BrushLibraryDisk, RenamesAndDeletesOfAbsentTipsTouchNothing)
{
    const BrushGroup g = group("G", 0, {roundTip("one")});
    EXPECT_EQ(g, BrushLibrary::rename(Uuid::random(), g, "x", dir()));
    EXPECT_EQ(g, BrushLibrary::deleteTip(Uuid::random(), g, dir()));
    EXPECT_NO_THROW(BrushLibrary::deleteGroup(g, dir()));
    EXPECT_FALSE(fs::exists(folderOf(g)));

    const BrushGroup renamedTip = BrushLibrary::rename(g.tips[0].id, g, "  a:b ", dir());
    EXPECT_EQ("a-b", renamedTip.tips[0].name);
    const BrushGroup renamed = BrushLibrary::rename(renamedTip, "\t", dir());
    EXPECT_EQ("Untitled brush", renamed.name);
    EXPECT_EQ(renamed, BrushLibrary::readGroup(folderOf(g)));
    BrushLibrary::deleteGroup(renamed, dir());
    EXPECT_FALSE(fs::exists(folderOf(g)));
}

TEST_F(BrushLibraryDisk, DeleteTipRemovesItsImageEvenWhenAlreadyMissing)
{
    const Uuid a = Uuid::random(), b = Uuid::random();
    const BrushGroup g = group("G", 0, {bitmapTip(a, 3, 3), bitmapTip(b, 3, 3)});
    BrushLibrary::write(g, {{a, gradientMask(3, 3)}}, dir());
    const BrushGroup withoutA = BrushLibrary::deleteTip(a, g, dir());
    EXPECT_FALSE(fs::exists(folderOf(g) / "spitzen" / (uuidString(a) + ".png")));
    const BrushGroup empty = BrushLibrary::deleteTip(b, withoutA, dir());
    EXPECT_TRUE(empty.tips.empty());
    EXPECT_EQ(empty, BrushLibrary::readGroup(folderOf(g)));
}

// ------------------------------------------------------------ masks and their cache

TEST_F(BrushLibraryDisk, MasksLoadOnlyFromTheGroupsTipsFolder)
{
    const Uuid id = Uuid::random();
    const BrushGroup g = group("G", 0, {bitmapTip(id, 4, 4)});
    BrushLibrary::write(g, {{id, gradientMask(4, 4)}}, dir());
    EXPECT_EQ(nullptr, BrushLibrary::mask(roundTip(), g, dir()));
    EXPECT_TRUE(BrushLibrary::mask(bitmapTip(Uuid::random(), 4, 4, "../../x/" + uuidString(id) + ".png"), g, dir()));
    for (const char* file : {"..", ".", "a/.."}) {
        BrushTipResource bad = bitmapTip(Uuid::random(), 4, 4);
        bad.shape = BrushTipResource::Shape::bitmap(file, 4, 4);
        EXPECT_EQ(nullptr, BrushLibrary::mask(bad, g, dir())) << file;
    }
    BrushTipResource emptyName = bitmapTip(Uuid::random(), 4, 4);
    emptyName.shape = BrushTipResource::Shape::bitmap("", 4, 4);
    EXPECT_EQ(nullptr, BrushLibrary::mask(emptyName, g, dir()));
}

TEST_F(BrushLibraryDisk, CacheEvictsOldestFirstAndRereadsAfterEviction)
{
    // 2048 × 2048 masks: 32 fit in 128 MiB, the 33rd evicts the first.
    std::vector<BrushTipResource> tips;
    BrushLibrary::Masks masks;
    for (int i = 0; i < 33; ++i) {
        const Uuid id = Uuid::random();
        tips.push_back(bitmapTip(id, 2048, 2048));
        masks.emplace(id, gradientMask(2048, 2048, i));
    }
    const BrushGroup g = group("Big", 0, tips);
    BrushLibrary::write(g, masks, dir());
    for (const BrushTipResource& t : tips) ASSERT_TRUE(BrushLibrary::mask(t, g, dir()));
    const CacheStats stats = BrushLibrary::maskCacheStats();
    EXPECT_EQ(32u, stats.entries);
    EXPECT_LE(stats.cost, BrushLibrary::maskCacheBudget);
    fs::remove(folderOf(g) / "spitzen" / (uuidString(tips[0].id) + ".png"));
    fs::remove(folderOf(g) / "spitzen" / (uuidString(tips[1].id) + ".png"));
    EXPECT_EQ(nullptr, BrushLibrary::mask(tips[0], g, dir()));  // evicted, so read again
    EXPECT_TRUE(BrushLibrary::mask(tips[1], g, dir()));         // still cached
}

TEST_F(BrushLibraryDisk, RewrittenMaskIsNeverServedFromTheCache)
{
    const Uuid id = Uuid::random();
    const BrushGroup g = group("G", 0, {bitmapTip(id, 2, 1)});
    BrushLibrary::write(g, {{id, BrushTipMask::make(2, 1, {255, 255}, uuidString(Uuid::random()))}}, dir());
    EXPECT_EQ(255, BrushLibrary::mask(g.tips[0], g, dir())->coverage()[0]);
    BrushLibrary::write(g, {{id, BrushTipMask::make(2, 1, {7, 7}, uuidString(Uuid::random()))}}, dir());
    EXPECT_EQ(7, BrushLibrary::mask(g.tips[0], g, dir())->coverage()[0]);
}

// ------------------------------------------------------------ tip images

TEST(BrushTipImages, PngRoundTripKeepsCoverageAndTakesTheGivenID)
{
    ScratchLibrary scratch;
    const auto mask = gradientMask(7, 5);
    const std::optional<std::vector<std::uint8_t>> png = BrushLibrary::pngData(*mask);
    ASSERT_TRUE(png);
    writeText(scratch / "m.png", std::string(png->begin(), png->end()));
    const Uuid id = Uuid::random();
    const std::shared_ptr<const BrushTipMask> back = BrushLibrary::readMask(scratch / "m.png", id);
    ASSERT_TRUE(back);
    EXPECT_EQ(7, back->width());
    EXPECT_EQ(5, back->height());
    EXPECT_EQ(mask->coverage(), back->coverage());
    EXPECT_EQ(uuidString(id), back->id());

    writeText(scratch / "text.png", "no image here");
    EXPECT_EQ(nullptr, BrushLibrary::readMask(scratch / "text.png", id));
    QImage huge(int(BrushLibrary::maxImageEdge) + 1, 1, QImage::Format_Grayscale8);
    huge.fill(255);
    ASSERT_TRUE(huge.save(QString::fromStdString((scratch / "huge.png").string())));
    EXPECT_EQ(nullptr, BrushLibrary::readMask(scratch / "huge.png", id));
}

TEST(BrushTipImages, ImagesBecomeBrightnessOverBlack)
{
    struct Case {
        QColor colour;
        std::uint8_t coverage;
    };
    const Case cases[] = {
        {QColor(255, 255, 255), 255}, {QColor(0, 0, 0), 0}, {QColor(255, 255, 255, 0), 0},
        {QColor(255, 255, 255, 128), 128},
    };
    for (const Case& c : cases) {
        QImage image(3, 2, QImage::Format_RGBA8888);
        image.fill(c.colour);
        const auto mask = BrushLibrary::mask(image, Uuid::random());
        ASSERT_TRUE(mask);
        EXPECT_EQ(std::vector<std::uint8_t>(6, c.coverage), mask->coverage()) << c.colour.name(QColor::HexArgb).toStdString();
    }
    EXPECT_EQ(nullptr, BrushLibrary::mask(QImage(), Uuid::random()));
}

TEST(BrushTipImages, LargeImageIsScaledDownAndRemembersItsSize)
{
    QImage image(3000, 1000, QImage::Format_Grayscale8);
    image.fill(255);
    const auto fromImage = BrushLibrary::mask(image, Uuid::random());
    ScratchLibrary scratch;
    ASSERT_TRUE(image.save(QString::fromStdString((scratch / "big.png").string())));
    const auto fromFile = BrushLibrary::readMask(scratch / "big.png", Uuid::random());
    for (const auto& mask : {fromImage, fromFile}) {
        ASSERT_TRUE(mask);
        EXPECT_EQ(2048, mask->width());
        EXPECT_EQ(683, mask->height());
        EXPECT_EQ(3000, mask->originalWidth());
        EXPECT_EQ(1000, mask->originalHeight());
    }
}

TEST(BrushTipImages, ThumbnailSizesAndInk)
{
    struct Case {
        std::int64_t width, height, size, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {100, 50, 64, 64, 32}, {10, 10, 64, 64, 64}, {1, 1, 32, 32, 32}, {4, 2, 0, 1, 1}, {4, 2, -3, 1, 1},
    };
    for (const Case& c : cases) {
        const QImage t = BrushLibrary::thumbnail(*gradientMask(c.width, c.height), c.size);
        EXPECT_EQ(c.expectedWidth, t.width()) << c.width << " × " << c.height << " at " << c.size;
        EXPECT_EQ(c.expectedHeight, t.height()) << c.width << " × " << c.height << " at " << c.size;
        EXPECT_EQ(QImage::Format_RGBA8888_Premultiplied, t.format());
    }
    const QImage full = BrushLibrary::thumbnail(*BrushTipMask::make(1, 1, {255}, uuidString(Uuid::random())), 32);
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            const std::uint8_t* p = full.constScanLine(y) + x * 4;
            ASSERT_EQ(0, p[0] | p[1] | p[2]);
            ASSERT_EQ(255, p[3]);
        }
    // Size 0: one pixel holding the rounded mean coverage.
    const QImage mean = BrushLibrary::thumbnail(*BrushTipMask::make(2, 1, {0, 255}, uuidString(Uuid::random())), 0);
    EXPECT_EQ(128, mean.constScanLine(0)[3]);
    EXPECT_TRUE(BrushLibrary::thumbnail(*gradientMask(2, 2), 1'000'000).isNull());
}
