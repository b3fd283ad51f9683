// Pattern images, records, name rules and the pattern library on disk.
#include "LibraryTestSupport.h"

#include "Core/Painting/PatternLibrary.h"
#include "Core/Support/BudgetedCache.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

using namespace tavrin::core;
using namespace tavrin::core::testing;
namespace fs = std::filesystem;

namespace {

PatternImage solidImage(std::int64_t width, std::int64_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                        std::uint8_t a = 255)
{
    std::vector<std::uint8_t> rgba(std::size_t(width * height * 4));
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return *PatternImage::make(width, height, std::move(rgba));
}

PatternResource resource(const std::string& name, const std::string& photoshopID = {},
                         std::optional<Uuid> id = std::nullopt)
{
    const Uuid uuid = id.value_or(Uuid::random());
    return PatternResource(uuid, name, photoshopID, 2, 2, uuidString(uuid) + ".png");
}

PatternGroup patternGroup(const std::string& name, std::int64_t order, std::vector<PatternResource> patterns = {})
{
    return PatternGroup(Uuid::random(), name, std::move(patterns), order, false);
}

class PatternLibraryDisk : public ::testing::Test {
protected:
    void SetUp() override { PatternLibrary::clearImageCache(); }
    void TearDown() override { PatternLibrary::clearImageCache(); }
    std::optional<fs::path> dir() const { return library.root(); }
    fs::path folderOf(const PatternGroup& g) const { return library / uuidString(g.id); }

    ScratchLibrary library;
};

} // namespace

// ------------------------------------------------------------ images and names

TEST(PatternImage, MakeChecksSidesAndByteCount)
{
    struct Case {
        std::int64_t width, height, bytes;
        bool valid;
    };
    const Case cases[] = {
        {0, 1, 0, false},         {1, 0, 0, false},         {10001, 1, 40004, false}, {10000, 1, 40000, true},
        {10000, 1, 40001, false}, {10000, 1, 39999, false}, {1, 10000, 40000, true},  {-1, -1, 4, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.valid, PatternImage::make(c.width, c.height, std::vector<std::uint8_t>(std::size_t(c.bytes))).has_value())
            << c.width << " × " << c.height << ", " << c.bytes << " bytes";
    }
}

TEST(PatternLibraryNames, SanitizedFollowsTheNameRule)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "Untitled pattern"},
        {" \t\n  ", "Untitled pattern"},
        {"  Soft/Round:1  ", "Soft-Round-1"},
        {"a\tb", "ab"},
        {std::string("a\0b", 3), "ab"},
        {"x\u202Ey", "xy"},  // a bidirectional override is a format character
        {std::string(300, 'p'), std::string(200, 'p')},
        {std::string(199, 'p') + " q", std::string(199, 'p') + " "},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(out, PatternLibrary::sanitized(in)) << "'" << in << "'";
}

TEST(PatternLibraryNames, DisplayNameTakesTheTextAfterTheLastEquals)
{
    const std::pair<std::string, std::string> cases[] = {
        {"$$$/Patterns/Name=Bubbles ", "Bubbles"},
        {"$$$/A=b=  Clouds  ", "Clouds"},
        {"$$$/No/Equals ", "$$$/No/Equals"},
        {"$$$/Empty=", ""},
        {"  plain = name ", "plain = name"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(out, PatternLibrary::displayName(in)) << "'" << in << "'";
}

TEST(PatternResource, InitializerCutsTheIdentifierAndReadingKeepsIt)
{
    const std::string longID(100, 'k');
    const PatternResource made(Uuid::random(), "a/b", longID, 3, 4, "f.png");
    EXPECT_EQ(std::string(80, 'k'), made.photoshopID);
    EXPECT_EQ("a-b", made.name);

    Json j = made;
    j["photoshopID"] = longID;
    j["name"] = "a/b";
    j["extra"] = 7;
    const PatternResource read = j.get<PatternResource>();
    EXPECT_EQ(longID, read.photoshopID);
    EXPECT_EQ("a/b", read.name);
    EXPECT_EQ(made.id, read.id);
    EXPECT_EQ("f.png", read.file);

    for (const char* key : {"id", "name", "photoshopID", "width", "height", "file"}) {
        Json missing = made;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<PatternResource>(), DecodingError) << key;
    }
    Json wrongType = made;
    wrongType["width"] = "3";
    EXPECT_THROW((void)wrongType.get<PatternResource>(), DecodingError);
}

TEST(PatternResource, JsonRoundTripsAndWritesUpperCaseIdentifiers)
{
    const PatternGroup g(Uuid::random(), "Group", {resource("One", "abc"), resource("Two")}, 4, true);
    const Json j = g;
    const std::string id = j.at("id").get<std::string>();
    EXPECT_EQ(36u, id.size());
    EXPECT_TRUE(std::none_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
    EXPECT_EQ(g, j.get<PatternGroup>());
    Json lower = j;
    std::string text = id;
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return char(std::tolower(c)); });
    lower["id"] = text;
    EXPECT_EQ(g, lower.get<PatternGroup>());
}

TEST(PatternLibraryImages, ImageFromQImageChecksSidesAndPremultiplies)
{
    EXPECT_FALSE(PatternLibrary::image(QImage(10001, 1, QImage::Format_RGBA8888)).has_value());
    QImage clear(1, 1, QImage::Format_RGBA8888);
    clear.fill(Qt::transparent);
    const std::optional<PatternImage> cleared = PatternLibrary::image(clear);
    ASSERT_TRUE(cleared);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 0}), cleared->rgba);

    QImage half(1, 1, QImage::Format_RGBA8888);
    half.fill(QColor(255, 0, 0, 128));
    const std::optional<PatternImage> premultiplied = PatternLibrary::image(half);
    ASSERT_TRUE(premultiplied);
    EXPECT_EQ(128, premultiplied->rgba[0]);
    EXPECT_EQ(128, premultiplied->rgba[3]);
}

TEST(PatternLibraryImages, ThumbnailSizes)
{
    struct Case {
        std::int64_t width, height, size, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {100, 50, 64, 64, 32}, {100, 50, 100, 100, 50}, {100, 50, 0, 1, 1},
        {100, 50, -5, 1, 1},   {3, 1, 2, 2, 1},         {10, 20, 40, 20, 40},
    };
    for (const Case& c : cases) {
        const QImage t = PatternLibrary::thumbnail(solidImage(c.width, c.height, 10, 20, 30), c.size);
        EXPECT_EQ(c.expectedWidth, t.width()) << c.width << " × " << c.height << " at " << c.size;
        EXPECT_EQ(c.expectedHeight, t.height()) << c.width << " × " << c.height << " at " << c.size;
    }
    // At its own size the thumbnail is the image itself, pixel for pixel.
    const PatternImage image = solidImage(3, 2, 200, 100, 50);
    EXPECT_EQ(PatternLibrary::image(PatternLibrary::thumbnail(image, 3)), image);
}

TEST(PatternLibraryImages, PngRoundTripKeepsPremultipliedPixels)
{
    ScratchLibrary scratch;
    std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 0, 0, 0, 40, 80, 120, 200, 100, 100, 100, 100};
    const PatternImage image = *PatternImage::make(2, 2, rgba);
    const std::optional<std::vector<std::uint8_t>> png = PatternLibrary::pngData(image);
    ASSERT_TRUE(png);
    writeText(scratch / "p.png", std::string(png->begin(), png->end()));
    const std::shared_ptr<const PatternImage> back = PatternLibrary::readImage(scratch / "p.png");
    ASSERT_TRUE(back);
    EXPECT_EQ(2, back->width);
    EXPECT_EQ(2, back->height);
    for (std::size_t i = 0; i < rgba.size(); ++i) EXPECT_NEAR(rgba[i], back->rgba[i], 1) << i;
}

TEST(PatternLibraryImages, ReadImageRefusesOversizedAndForeignFiles)
{
    ScratchLibrary scratch;
    QImage wide(int(PatternImage::maxEdge) + 1, 1, QImage::Format_RGBA8888);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(QString::fromStdString((scratch / "wide.png").string())));
    EXPECT_EQ(nullptr, PatternLibrary::readImage(scratch / "wide.png"));
    writeText(scratch / "text.png", "this is not an image");
    EXPECT_EQ(nullptr, PatternLibrary::readImage(scratch / "text.png"));
    EXPECT_EQ(nullptr, PatternLibrary::readImage(scratch / "missing.png"));
    // A truncated PNG loads nothing rather than half an image.
    const std::optional<std::vector<std::uint8_t>> png = PatternLibrary::pngData(solidImage(64, 64, 1, 2, 3));
    writeText(scratch / "cut.png", std::string(png->begin(), png->begin() + std::ptrdiff_t(png->size() / 2)));
    EXPECT_EQ(nullptr, PatternLibrary::readImage(scratch / "cut.png"));
}

// ------------------------------------------------------------ the library on disk

TEST(PatternLibraryFolder, UserDirectoryFollowsTheVariable)
{
    {
        ScopedEnvironment set("QV_PATTERN_LIBRARY_DIR", "/tmp/some/patterns");
        EXPECT_EQ(fs::path("/tmp/some/patterns"), PatternLibrary::userDirectory());
    }
    ScopedEnvironment empty("QV_PATTERN_LIBRARY_DIR", "");
    const fs::path fallback = PatternLibrary::userDirectory();
    EXPECT_EQ("Muster", fallback.filename());
    EXPECT_EQ("local.tavrin", fallback.parent_path().filename());
}

TEST_F(PatternLibraryDisk, MissingRootListsNothing)
{
    const PatternLibrary::Listing listing = PatternLibrary::list(library / "absent");
    EXPECT_TRUE(listing.groups.empty());
    EXPECT_TRUE(listing.skipped.empty());
}

TEST_F(PatternLibraryDisk, WriteStoresSortedIndexVersionOneAndImages)
{
    const PatternResource p = resource("Dots");
    const PatternGroup g(Uuid::random(), "Mine", {p}, 3, true);
    const fs::path folder = PatternLibrary::write(g, {{p.id, solidImage(2, 2, 9, 8, 7)}}, dir());
    EXPECT_EQ(folderOf(g), folder);
    const std::string text = readText(folder / "muster.json");
    const Json index = json::parse(text);
    EXPECT_EQ(1, index.at("version").get<int>());
    EXPECT_EQ(uuidString(g.id), index.at("id").get<std::string>());
    // Keys in ascending order, as written in the file.
    std::vector<std::size_t> positions;
    for (const char* key : {"\"id\"", "\"isExpanded\"", "\"name\"", "\"order\"", "\"patterns\"", "\"version\""})
        positions.push_back(text.find(key));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_TRUE(fs::is_regular_file(folder / "bilder" / (uuidString(p.id) + ".png")));

    const PatternLibrary::Listing listing = PatternLibrary::list(dir());
    ASSERT_EQ(1u, listing.groups.size());
    EXPECT_EQ(g, listing.groups[0]);
    EXPECT_EQ(g, PatternLibrary::readGroup(folder));
    ASSERT_TRUE(PatternLibrary::image(p, g, dir()));
    EXPECT_EQ(solidImage(2, 2, 9, 8, 7), *PatternLibrary::image(p, g, dir()));
}

TEST_F(PatternLibraryDisk, DamagedAndForeignEntriesAreSkippedWithMessages)
{
    const PatternGroup good = patternGroup("Good", 0);
    PatternLibrary::write(good, {}, dir());

    fs::create_directories(library / "A-no-index");
    writeText(library / "B-malformed" / "muster.json", "{ not json");
    Json newer = patternGroup("Future", 1);
    newer["version"] = 2;
    writeText(library / "C-newer" / "muster.json", newer.dump());
    Json noExpanded = patternGroup("NoExpanded", 1);
    noExpanded["version"] = 1;
    noExpanded.erase("isExpanded");
    writeText(library / "D-no-expanded" / "muster.json", noExpanded.dump());
    Json noFile = patternGroup("NoFile", 1, {resource("p")});
    noFile["version"] = 1;
    noFile["patterns"][0].erase("file");
    writeText(library / "E-no-file" / "muster.json", noFile.dump());
    writeText(library / "F-array" / "muster.json", "[1, 2]");
    // Passed over silently: hidden entries and plain files.
    writeText(library / ".hidden" / "muster.json", "{}");
    writeText(library / "plain.json", "{}");

    const PatternLibrary::Listing listing = PatternLibrary::list(dir());
    ASSERT_EQ(1u, listing.groups.size());
    EXPECT_EQ(good.id, listing.groups[0].id);
    const std::vector<std::string> expected = {
        "“A-no-index” could not be read.",
        "“B-malformed” could not be read.",
        "“Future” was created by a newer version of Tavrin and has been skipped.",
        "“D-no-expanded” could not be read.",
        "“E-no-file” could not be read.",
        "“F-array” could not be read.",
    };
    EXPECT_EQ(expected, listing.skipped);

    EXPECT_EQ(PatternLibrary::LibraryError(PatternLibrary::LibraryError::Kind::newerVersion, "Future"),
              [&] {
                  try {
                      PatternLibrary::readGroup(library / "C-newer");
                  } catch (const PatternLibrary::LibraryError& e) {
                      return e;
                  }
                  return PatternLibrary::LibraryError(PatternLibrary::LibraryError::Kind::notWritable, "");
              }());
}

TEST_F(PatternLibraryDisk, ListingSortsByOrderThenNameAndCleansStoredNames)
{
    const auto store = [&](const std::string& folder, const std::string& name, std::int64_t order) {
        PatternGroup g = patternGroup("x", order);
        g.name = name;
        Json j = g;
        j["version"] = 1;
        writeText(library / folder / "muster.json", j.dump());
        return g;
    };
    store("1", "B", 2);
    store("2", "C", 1);
    store("3", "A", 1);
    store("4", "b", 0);
    store("5", "Z", 0);
    store("6", "", 3);
    store("7", " x/y ", 4);
    const PatternLibrary::Listing listing = PatternLibrary::list(dir());
    std::vector<std::string> names;
    for (const PatternGroup& g : listing.groups) names.push_back(g.name);
    EXPECT_EQ((std::vector<std::string>{"Z", "b", "A", "C", "B", "Untitled pattern", "x-y"}), names);
}

TEST_F(PatternLibraryDisk, GroupIsListedUnderItsStoredIdentifier)
{
    PatternGroup g = patternGroup("Moved", 0);
    Json j = g;
    j["version"] = 1;
    writeText(library / "some-other-name" / "muster.json", j.dump());
    const PatternLibrary::Listing listing = PatternLibrary::list(dir());
    ASSERT_EQ(1u, listing.groups.size());
    EXPECT_EQ(g.id, listing.groups[0].id);
    PatternLibrary::write(listing.groups[0], {}, dir());
    EXPECT_TRUE(fs::exists(folderOf(g) / "muster.json"));
    PatternLibrary::deleteGroup(listing.groups[0], dir());
    EXPECT_FALSE(fs::exists(folderOf(g)));
    EXPECT_TRUE(fs::exists(library / "some-other-name"));
}

TEST_F(PatternLibraryDisk, FindPrefersIdentifierThenCountsNames)
{
    const PatternResource early = resource("Bubbles", "other");
    const PatternResource byID = resource("Something", "ABC-123");
    const PatternResource twin = resource("$$$/Patterns/Name=bubbles");
    const PatternResource blank = resource("x");
    PatternLibrary::Listing listing;
    listing.groups = {patternGroup("G1", 0, {early}), patternGroup("G2", 1, {byID, twin})};
    listing.groups[1].patterns.push_back(blank);
    listing.groups[1].patterns.back().name = "";

    struct Case {
        std::string id, name;
        PatternLibrary::Match::Kind kind;
        std::optional<Uuid> pattern;
        std::int64_t count;
    };
    const Case cases[] = {
        {"abc-123", "Bubbles", PatternLibrary::Match::Kind::byIdentifier, byID.id, 1},
        {"", "Bubbles", PatternLibrary::Match::Kind::byNameAmbiguous, early.id, 2},
        {"unknown", "$$$/X=  BUBBLES", PatternLibrary::Match::Kind::byNameAmbiguous, early.id, 2},
        {"", "something", PatternLibrary::Match::Kind::byName, byID.id, 1},
        {"", "   ", PatternLibrary::Match::Kind::notFound, std::nullopt, 0},
        {"", "Nothing", PatternLibrary::Match::Kind::notFound, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const PatternLibrary::Match m = PatternLibrary::find(c.id, c.name, listing);
        EXPECT_EQ(c.kind, m.kind()) << c.id << " / " << c.name;
        EXPECT_EQ(c.pattern, m.resource() ? std::optional<Uuid>(m.resource()->id) : std::nullopt) << c.name;
        EXPECT_EQ(c.count, m.count()) << c.name;
        EXPECT_EQ(c.kind == PatternLibrary::Match::Kind::byIdentifier, m.isExact());
    }
    EXPECT_EQ(listing.groups[0].id, PatternLibrary::find("", "Bubbles", listing).groupID());
}

TEST_F(PatternLibraryDisk, FindWithoutListingReadsTheUserLibrary)
{
    ScopedEnvironment set("QV_PATTERN_LIBRARY_DIR", library.root().string());
    const PatternGroup g = PatternLibrary::importSet("Set", {{"Waves", "PS-1", solidImage(1, 1, 0, 0, 0)}});
    const PatternLibrary::Match byID = PatternLibrary::find("ps-1", "", std::nullopt);
    EXPECT_EQ(PatternLibrary::Match::Kind::byIdentifier, byID.kind());
    EXPECT_EQ(g.id, byID.groupID());
    EXPECT_EQ(PatternLibrary::Match::Kind::byName, PatternLibrary::find("", "waves", std::nullopt).kind());
    // Characters are counted as seen: an emoji with a skin tone is one.
    std::string emoji;
    for (int i = 0; i < 90; ++i) emoji += "\U0001F44B\U0001F3FD";
    std::string kept;
    for (int i = 0; i < 80; ++i) kept += "\U0001F44B\U0001F3FD";
    EXPECT_EQ(kept, PatternResource(Uuid::random(), "x", emoji, 1, 1, "f").photoshopID);
}

TEST_F(PatternLibraryDisk, ImagesLoadOnlyFromTheGroupsImageFolder)
{
    const PatternResource p = resource("p");
    const PatternGroup g = patternGroup("g", 0, {p});
    PatternLibrary::write(g, {{p.id, solidImage(2, 2, 1, 2, 3)}}, dir());
    // A stored name that climbs out of the folder loads only its last component.
    PatternResource climbing = p;
    climbing.id = Uuid::random();
    climbing.file = "../../elsewhere/" + p.file;
    EXPECT_TRUE(PatternLibrary::image(climbing, g, dir()));
    for (const char* file : {"", ".", "..", "a/.."}) {
        PatternResource bad = p;
        bad.id = Uuid::random();
        bad.file = file;
        EXPECT_EQ(nullptr, PatternLibrary::image(bad, g, dir())) << file;
    }
}

TEST_F(PatternLibraryDisk, ReplacedImageIsNeverServedFromTheCache)
{
    const PatternResource p = resource("p");
    const PatternGroup g = patternGroup("g", 0, {p});
    PatternLibrary::write(g, {{p.id, solidImage(2, 2, 255, 0, 0)}}, dir());
    EXPECT_EQ(255, PatternLibrary::image(p, g, dir())->rgba[0]);
    PatternLibrary::write(g, {{p.id, solidImage(2, 2, 0, 0, 255)}}, dir());
    const std::shared_ptr<const PatternImage> after = PatternLibrary::image(p, g, dir());
    ASSERT_TRUE(after);
    EXPECT_EQ(0, after->rgba[0]);
    EXPECT_EQ(255, after->rgba[2]);
}

TEST_F(PatternLibraryDisk, CacheEvictsOldestAndKeepsTheNewestAlone)
{
    // 40,000,000 bytes each: the fourth passes 128 MiB.
    std::vector<PatternResource> patterns;
    PatternLibrary::Images images;
    for (int i = 0; i < 4; ++i) {
        patterns.push_back(resource("p" + std::to_string(i)));
        images.emplace(patterns.back().id, solidImage(10000, 1000, std::uint8_t(i), 0, 0));
    }
    const PatternGroup g = patternGroup("big", 0, patterns);
    PatternLibrary::write(g, images, dir());
    for (const PatternResource& p : patterns) ASSERT_TRUE(PatternLibrary::image(p, g, dir()));
    CacheStats stats = PatternLibrary::imageCacheStats();
    EXPECT_EQ(3u, stats.entries);
    EXPECT_LE(stats.cost, PatternLibrary::imageCacheBudget);

    // The first one went: deleting its file shows the next load reads the disk.
    fs::remove(folderOf(g) / "bilder" / patterns[0].file);
    EXPECT_EQ(nullptr, PatternLibrary::image(patterns[0], g, dir()));
    fs::remove(folderOf(g) / "bilder" / patterns[3].file);
    EXPECT_TRUE(PatternLibrary::image(patterns[3], g, dir()));

    PatternLibrary::deleteGroup(g, dir());
    EXPECT_EQ(0u, PatternLibrary::imageCacheStats().entries);
    EXPECT_EQ(0, PatternLibrary::imageCacheStats().cost);
}

TEST_F(PatternLibraryDisk, DeletingAndRenamingAbsentItemsTouchNothing)
{
    const PatternResource p = resource("p");
    const PatternGroup g = patternGroup("g", 0, {p});
    EXPECT_NO_THROW(PatternLibrary::deleteGroup(g, dir()));
    EXPECT_EQ(g, PatternLibrary::deletePattern(Uuid::random(), g, dir()));
    EXPECT_EQ(g, PatternLibrary::rename(Uuid::random(), g, "new", dir()));
    EXPECT_FALSE(fs::exists(folderOf(g)));

    const PatternGroup renamed = PatternLibrary::rename(p.id, g, " a:b ", dir());
    EXPECT_EQ("a-b", renamed.patterns[0].name);
    EXPECT_EQ(renamed, PatternLibrary::readGroup(folderOf(g)));
    const PatternGroup regrouped = PatternLibrary::rename(g, "", dir());
    EXPECT_EQ("Untitled pattern", regrouped.name);
    EXPECT_EQ("Untitled pattern", PatternLibrary::readGroup(folderOf(g)).name);
}

TEST_F(PatternLibraryDisk, DeletePatternRemovesImageAndRewritesIndex)
{
    const PatternResource a = resource("a"), b = resource("b");
    const PatternGroup g = patternGroup("g", 0, {a, b});
    PatternLibrary::write(g, {{a.id, solidImage(1, 1, 1, 1, 1)}}, dir());
    ASSERT_TRUE(PatternLibrary::image(a, g, dir()));
    const PatternGroup withoutA = PatternLibrary::deletePattern(a.id, g, dir());
    EXPECT_FALSE(fs::exists(folderOf(g) / "bilder" / a.file));
    EXPECT_EQ(0u, PatternLibrary::imageCacheStats().entries);
    // b's image never existed; its removal still rewrites the index.
    const PatternGroup empty = PatternLibrary::deletePattern(b.id, withoutA, dir());
    EXPECT_TRUE(empty.patterns.empty());
    EXPECT_EQ(empty, PatternLibrary::readGroup(folderOf(g)));
}

TEST_F(PatternLibraryDisk, ImportSetOrdersAfterTheListedGroupsAndSaturates)
{
    const PatternGroup first = PatternLibrary::importSet(" Set/1 ", {}, dir());
    EXPECT_EQ(0, first.order);
    EXPECT_TRUE(first.isExpanded);
    EXPECT_EQ("Set-1", first.name);
    EXPECT_TRUE(fs::exists(folderOf(first) / "muster.json"));

    PatternLibrary::write(patternGroup("five", 5), {}, dir());
    const PatternGroup imported = PatternLibrary::importSet(
        "Imported", {{"one", std::string(90, 'i'), solidImage(3, 2, 5, 6, 7)}, {"", "", solidImage(1, 1, 0, 0, 0)}},
        dir());
    EXPECT_EQ(6, imported.order);
    ASSERT_EQ(2u, imported.patterns.size());
    EXPECT_EQ(std::string(80, 'i'), imported.patterns[0].photoshopID);
    EXPECT_EQ("Untitled pattern", imported.patterns[1].name);
    EXPECT_EQ(3, imported.patterns[0].width);
    EXPECT_EQ(uuidString(imported.patterns[0].id) + ".png", imported.patterns[0].file);
    EXPECT_EQ(solidImage(3, 2, 5, 6, 7), *PatternLibrary::image(imported.patterns[0], imported, dir()));

    PatternLibrary::write(patternGroup("last", std::numeric_limits<std::int64_t>::max()), {}, dir());
    EXPECT_EQ(std::numeric_limits<std::int64_t>::max(), PatternLibrary::importSet("after", {}, dir()).order);
}

TEST_F(PatternLibraryDisk, FailedWriteKeepsTheEarlierIndex)
{
    const PatternResource p = resource("p");
    const PatternGroup g = patternGroup("Kept", 0, {p});
    PatternLibrary::write(g, {}, dir());
    PatternGroup changed = g;
    changed.name = "Changed";
    PatternImage broken;
    broken.width = 2;
    broken.height = 2;
    try {
        PatternLibrary::write(changed, {{p.id, broken}}, dir());
        ADD_FAILURE() << "an image that cannot be encoded was written";
    } catch (const PatternLibrary::LibraryError& e) {
        EXPECT_EQ(PatternLibrary::LibraryError::Kind::notWritable, e.kind());
        EXPECT_EQ("“Changed” could not be written.", e.message());
    }
    EXPECT_EQ(g, PatternLibrary::readGroup(folderOf(g)));

    // A root that is a file cannot hold groups.
    writeText(library / "file", "x");
    EXPECT_THROW(PatternLibrary::write(g, {}, library / "file"), PatternLibrary::LibraryError);
}
