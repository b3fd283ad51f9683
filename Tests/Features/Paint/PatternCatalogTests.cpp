// The pattern catalogue over a scratch pattern library: resolving choices,
// matching recorded Photoshop references, defining into "My Patterns", the
// thumbnail cache and change notification.
#include "Core/Support/Json.h"
#include "Features/Paint/Model/PatternSelection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin::paint {
namespace {

namespace fs = std::filesystem;

core::PatternImage patternChecker(std::int64_t w, std::int64_t h, std::uint8_t seed = 0)
{
    std::vector<std::uint8_t> rgba(std::size_t(w * h * 4));
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t((i * 37 + seed) % 256 | 0x80);
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return *core::PatternImage::make(w, h, std::move(rgba));
}

class PatternCatalogFolder : public ::testing::Test {
protected:
    PatternCatalogFolder() : root_(fs::path(dir_.path().toStdString()) / "Muster") { core::PatternLibrary::clearImageCache(); }
    const fs::path& root() const { return root_; }

private:
    QTemporaryDir dir_;
    fs::path root_;
};

TEST_F(PatternCatalogFolder, DefineMakesTheOwnGroupOnceAndResolveFindsTheResult)
{
    PatternCatalog catalog(root());
    const PatternSelection first = catalog.define(patternChecker(3, 2), "Bricks");
    ASSERT_EQ(catalog.groups().get().size(), 1u);
    const core::PatternGroup own = catalog.groups().get()[0];
    EXPECT_EQ(own.name, "My Patterns");
    EXPECT_EQ(own.order, 0);
    EXPECT_TRUE(own.isExpanded);
    const auto resolved = catalog.resolve(first);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->second.name, "Bricks");
    EXPECT_EQ(resolved->second.file, core::uuidString(first.pattern) + ".png");
    ASSERT_NE(catalog.image(first), nullptr);
    EXPECT_EQ(*catalog.image(first), patternChecker(3, 2));

    const PatternSelection second = catalog.define(patternChecker(2, 2, 9), "Tiles");
    EXPECT_EQ(second.group, first.group);
    ASSERT_EQ(catalog.groups().get()[0].patterns.size(), 2u);
    EXPECT_EQ(catalog.groups().get()[0].patterns[1].id, second.pattern);

    EXPECT_FALSE(catalog.resolve(std::nullopt));
    EXPECT_FALSE(catalog.resolve(PatternSelection{core::Uuid::random(), first.pattern}));
    EXPECT_FALSE(catalog.resolve(PatternSelection{first.group, core::Uuid::random()}));
    EXPECT_EQ(catalog.image(PatternSelection{first.group, core::Uuid::random()}), nullptr);
}

TEST_F(PatternCatalogFolder, DefineIgnoresGroupsWhoseNameOnlyBeginsLikeTheOwnGroup)
{
    core::PatternLibrary::importSet("My Patterns 2", {{"A", "", patternChecker(1, 1)}}, root());
    PatternCatalog catalog(root());
    const PatternSelection made = catalog.define(patternChecker(2, 1), "New");
    const std::vector<core::PatternGroup>& groups = catalog.groups().get();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].name, "My Patterns");
    EXPECT_EQ(groups[1].order, 1);
    EXPECT_EQ(groups[1].id, made.group);
}

TEST_F(PatternCatalogFolder, FailedDefineThrowsAndLeavesTheCatalogue)
{
    PatternCatalog catalog(root());
    catalog.define(patternChecker(2, 2), "Kept");
    const std::vector<core::PatternGroup> before = catalog.groups().get();
    // The own group's folder becomes a file, so its index cannot be written.
    fs::remove_all(root() / core::uuidString(before[0].id));
    std::ofstream(root() / core::uuidString(before[0].id)) << "blocked";
    EXPECT_THROW(catalog.define(patternChecker(2, 2), "Lost"), core::PatternLibrary::LibraryError);
    EXPECT_EQ(catalog.groups().get(), before);
}

TEST_F(PatternCatalogFolder, FindLoadsTheCatalogueFirst)
{
    core::PatternLibrary::importSet("Imported", {{"$$$/Pat/Name=Sand", "abc-123", patternChecker(2, 2)}}, root());
    PatternCatalog catalog(root());
    const core::PatternLibrary::Match byID = catalog.find("ABC-123", "whatever");
    EXPECT_TRUE(catalog.isLoaded().get());
    EXPECT_TRUE(byID.isExact());
    EXPECT_EQ(catalog.find("", "sand").kind(), core::PatternLibrary::Match::Kind::byName);
    EXPECT_EQ(catalog.find("", "").kind(), core::PatternLibrary::Match::Kind::notFound);
}

TEST_F(PatternCatalogFolder, ThumbnailCacheEvictsTheFirstInsertedEvenWhenAskedAgain)
{
    std::vector<core::PatternLibrary::ImportedPattern> patterns;
    for (int i = 0; i < 513; ++i) patterns.push_back({"P" + std::to_string(i), "", patternChecker(2, 2)});
    const core::PatternGroup group = core::PatternLibrary::importSet("Many", patterns, root());
    PatternCatalog catalog(root());
    catalog.reload();

    EXPECT_EQ(catalog.thumbnail(group.patterns[0], group, 44).width(), 44);
    EXPECT_EQ(catalog.thumbnail(group.patterns[0], group, 10).width(), 44);  // the cached size
    for (int i = 1; i < 513; ++i) {
        catalog.thumbnail(group.patterns[std::size_t(i)], group, 4);
        if (i == 300) catalog.thumbnail(group.patterns[0], group, 4);  // a hit does not refresh it
    }
    EXPECT_EQ(catalog.thumbnailCount(), 512u);
    EXPECT_FALSE(catalog.hasThumbnail(group.patterns[0].id));
    EXPECT_EQ(catalog.thumbnail(group.patterns[0], group, 6).width(), 6);  // loaded anew, appended last
    EXPECT_FALSE(catalog.hasThumbnail(group.patterns[1].id));

    catalog.reload();  // empties the cache even when nothing changed
    EXPECT_EQ(catalog.thumbnailCount(), 0u);
}

TEST_F(PatternCatalogFolder, ObserversHearOnlyRealChanges)
{
    core::PatternLibrary::importSet("One", {{"A", "", patternChecker(1, 1)}}, root());
    PatternCatalog catalog(root());
    int groupChanges = 0, folderChanges = 0;
    const core::Subscription a = catalog.groups().observe([&] { ++groupChanges; });
    const core::Subscription b = catalog.directory().observe([&] { ++folderChanges; });
    catalog.reload();
    catalog.reload();
    EXPECT_EQ(groupChanges, 1);
    catalog.setDirectory(root());
    EXPECT_EQ(folderChanges, 0);

    catalog.setExpanded(false, catalog.groups().get()[0]);
    EXPECT_FALSE(catalog.groups().get()[0].isExpanded);
    EXPECT_EQ(&PatternCatalog::shared(), &PatternCatalog::shared());
}

TEST(PatternSelection, StoredFormNeedsBothKeys)
{
    const PatternSelection s{core::Uuid::random(), core::Uuid::random()};
    const core::Json j = s;
    EXPECT_EQ(j.at("pattern"), core::uuidString(s.pattern));
    EXPECT_EQ(j.get<PatternSelection>(), s);
    EXPECT_THROW(core::Json({{"pattern", core::uuidString(s.pattern)}}).get<PatternSelection>(), core::DecodingError);
}

} // namespace
} // namespace tavrin::paint
