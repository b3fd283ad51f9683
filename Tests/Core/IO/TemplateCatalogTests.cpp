#include "Core/IO/TemplateCatalog.h"

#include "Core/IO/PackageTestSupport.h"
#include "Core/Support/FileOps.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin::core;
using tavrin::core::testing::ScratchFolder;
using tavrin::core::testing::writeBytes;

namespace {

void addBundle(const std::filesystem::path& folder, const std::string& name, const std::string& id,
               const std::string& title = "T", std::int64_t order = 100, std::int64_t formatVersion = 1)
{
    const auto bundle = folder / name;
    std::filesystem::create_directories(bundle);
    const Json json{{"formatVersion", formatVersion},
                    {"id", id},
                    {"order", order},
                    {"title", {{"en", title}, {"de", title}}},
                    {"canvas", {{"width", 100}, {"height", 100}}}};
    writeBytes(bundle / "template.json", json.dump());
}

std::vector<std::string> ids(const TemplateCatalog::Listing& listing)
{
    std::vector<std::string> result;
    for (const auto& entry : listing.entries) result.push_back(entry.id());
    return result;
}

std::vector<std::string> titles(const TemplateCatalog::Listing& listing)
{
    std::vector<std::string> result;
    for (const auto& entry : listing.entries) result.push_back(entry.descriptor.title.resolved({"en"}));
    return result;
}

} // namespace

TEST(TemplateCatalog, MissingFoldersAndOtherItemsContributeNothing)
{
    ScratchFolder scratch;
    const auto builtIn = scratch / "builtin";
    addBundle(builtIn, "A.qvtemplate", "a");
    addBundle(builtIn, "B.QVTEMPLATE", "b");
    addBundle(builtIn, ".Hidden.qvtemplate", "hidden");
    addBundle(builtIn, "C.qvtemplatepaket", "c");
    const auto listing = TemplateCatalog::list(scratch / "no-such-folder", std::vector{builtIn});
    EXPECT_EQ(ids(listing), std::vector<std::string>{"a"});
    EXPECT_TRUE(listing.skipped.empty());

    const auto empty = TemplateCatalog::list(std::nullopt, std::vector<std::filesystem::path>{});
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_TRUE(empty.skipped.empty());
}

TEST(TemplateCatalog, UserTemplateOverridesBuiltInOne)
{
    ScratchFolder scratch;
    const auto builtIn = scratch / "builtin", user = scratch / "user";
    addBundle(builtIn, "Poster.qvtemplate", "poster", "Built-in poster");
    addBundle(builtIn, "Card.qvtemplate", "card", "Card");
    addBundle(user, "Poster.qvtemplate", "poster", "My poster");
    addBundle(user, "Mine.qvtemplate", "mine", "Mine");

    const auto listing = TemplateCatalog::list(user, std::vector{builtIn});
    ASSERT_EQ(listing.entries.size(), 3u);
    auto find = [&](const std::string& id) {
        return *std::find_if(listing.entries.begin(), listing.entries.end(), [&](const auto& e) { return e.id() == id; });
    };
    const auto poster = find("poster");
    EXPECT_TRUE(poster.isUserTemplate);
    EXPECT_TRUE(poster.hasBuiltInOriginal);
    EXPECT_EQ(poster.url, user / "Poster.qvtemplate");
    EXPECT_EQ(poster.descriptor.title.resolved({"en"}), "My poster");
    EXPECT_FALSE(find("mine").hasBuiltInOriginal);
    EXPECT_FALSE(find("card").isUserTemplate);

    const auto userOnly = TemplateCatalog::list(user, std::vector<std::filesystem::path>{});
    for (const auto& entry : userOnly.entries) EXPECT_FALSE(entry.hasBuiltInOriginal);
    EXPECT_EQ(poster.load().descriptor.id, "poster");
}

TEST(TemplateCatalog, SkippedBundlesGiveReadableTexts)
{
    ScratchFolder scratch;
    const auto builtIn = scratch / "builtin";
    addBundle(builtIn, "Newer.qvtemplate", "newer", "N", 100, 2);
    std::filesystem::create_directories(builtIn / "Portrait.qvtemplate");
    addBundle(builtIn, "Fine.qvtemplate", "fine");

    const auto listing = TemplateCatalog::list(std::nullopt, std::vector{builtIn, builtIn});
    EXPECT_EQ(ids(listing), std::vector<std::string>{"fine"});
    EXPECT_EQ(listing.skipped,
              (std::vector<std::string>{
                  "The template \u201cNewer\u201d was made with a newer version of Tavrin (format 2) and was skipped.",
                  "The template \u201cPortrait\u201d could not be read.",
                  "The template \u201cNewer\u201d was made with a newer version of Tavrin (format 2) and was skipped.",
                  "The template \u201cPortrait\u201d could not be read."}));
}

TEST(TemplateCatalog, SameIdentifierInOneFolderKeepsTheLastByName)
{
    ScratchFolder scratch;
    const auto builtIn = scratch / "builtin";
    addBundle(builtIn, "B.qvtemplate", "same", "from B");
    addBundle(builtIn, "A.qvtemplate", "same", "from A");
    const auto listing = TemplateCatalog::list(std::nullopt, std::vector{builtIn});
    EXPECT_EQ(titles(listing), std::vector<std::string>{"from B"});
}

TEST(TemplateCatalog, EntriesSortByOrderThenTitleAsAFileBrowserWould)
{
    ScratchFolder scratch;
    const auto builtIn = scratch / "builtin";
    addBundle(builtIn, "1.qvtemplate", "1", "Zebra", 10);
    addBundle(builtIn, "2.qvtemplate", "2", "Page 10", 20);
    addBundle(builtIn, "3.qvtemplate", "3", "Page 2", 20);
    addBundle(builtIn, "4.qvtemplate", "4", "Banner", 20);
    addBundle(builtIn, "5.qvtemplate", "5", "apple", 20);
    addBundle(builtIn, "6.qvtemplate", "6", "Alpha", 5);
    const auto listing = TemplateCatalog::list(std::nullopt, std::vector{builtIn});
    EXPECT_EQ(titles(listing), (std::vector<std::string>{"Alpha", "Zebra", "apple", "Banner", "Page 2", "Page 10"}));
}

TEST(TemplateCatalog, AddedBuiltInFoldersAreKeptOnce)
{
    ScratchFolder scratch;
    TemplateCatalog::addBuiltInDirectory(scratch / "extra");
    TemplateCatalog::addBuiltInDirectory(scratch / "extra");
    const auto folders = TemplateCatalog::builtInDirectories();
    EXPECT_EQ(std::count(folders.begin(), folders.end(), scratch / "extra"), 1);
}

TEST(TemplateCatalog, UserURLCleansTheIdentifierAndCreatesTheFolder)
{
    ScratchFolder scratch;
    const auto folder = scratch / "a" / "b";
    EXPECT_EQ(TemplateCatalog::userURL("a/b:c", folder), folder / "abc.qvtemplate");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(TemplateCatalog::userURL("   ", folder), folder / "Image.qvtemplate");
}

TEST(TemplateCatalog, RemovingTouchesOnlyBundlesInsideTheUserFolder)
{
    ScratchFolder scratch;
    const auto user = scratch / "user", elsewhere = scratch / "elsewhere";
    addBundle(user, "Mine.qvtemplate", "mine");
    addBundle(elsewhere, "Other.qvtemplate", "other");
    writeBytes(user / "x.qvtemplatepaket", "p");
    writeBytes(user / "x.tavdoc", "d");

    // Other extensions: nothing happens, nothing is reported.
    EXPECT_NO_THROW(TemplateCatalog::removeUserTemplate(user / "x.qvtemplatepaket", user));
    EXPECT_NO_THROW(TemplateCatalog::removeUserTemplate(user / "x.tavdoc", user));
    EXPECT_TRUE(std::filesystem::exists(user / "x.qvtemplatepaket"));

    // Outside the user folder, also through "..": refused.
    EXPECT_THROW(TemplateCatalog::removeUserTemplate(elsewhere / "Other.qvtemplate", user), FileOps::FileError);
    EXPECT_THROW(TemplateCatalog::removeUserTemplate(user / ".." / "elsewhere" / "Other.qvtemplate", user),
                 FileOps::FileError);
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "Other.qvtemplate" / "template.json"));

    // A link in the user folder goes itself; what it points to stays.
    std::filesystem::create_directory_symlink(elsewhere / "Other.qvtemplate", user / "Link.qvtemplate");
    TemplateCatalog::removeUserTemplate(user / "Link.qvtemplate", user);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(user / "Link.qvtemplate")));
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "Other.qvtemplate" / "template.json"));

    TemplateCatalog::removeUserTemplate(user / "Mine.qvtemplate", user);
    EXPECT_FALSE(std::filesystem::exists(user / "Mine.qvtemplate"));
    EXPECT_THROW(TemplateCatalog::removeUserTemplate(user / "Mine.qvtemplate", user), FileOps::FileError);
}

TEST(TemplateCatalog, EqualEntriesHashAlike)
{
    const auto descriptor = TemplateDescriptor::fromJSON(R"({"id":"a","canvas":{"width":1,"height":1}})");
    const TemplateCatalog::Entry a{descriptor, "/x/A.qvtemplate", true, false};
    TemplateCatalog::Entry b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<TemplateCatalog::Entry>{}(a), std::hash<TemplateCatalog::Entry>{}(b));
    b.hasBuiltInOriginal = true;
    EXPECT_NE(a, b);
}
