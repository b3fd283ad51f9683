// Gradient sets and swatch sets on disk (one JSON file per set), and the
// swatch catalogue over them.
#include "Core/Support/Json.h"
#include "Features/Paint/Model/PresetCatalogs.h"
#include "Features/Paint/Photoshop/GradientLibrary.h"
#include "Features/Paint/Photoshop/SwatchSetLibrary.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tavrin::paint {
namespace {

namespace fs = std::filesystem;

class PresetSetFolder : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(dir_.path().toStdString()) / "Sets"; }
    void writeFile(const std::string& name, const std::string& text) const
    {
        fs::create_directories(root());
        std::ofstream(root() / name, std::ios::binary) << text;
    }
    std::string readFile(const fs::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    QTemporaryDir dir_;
};

std::string gradientSetText(const std::string& name, std::int64_t order, std::int64_t version = 1)
{
    GradientSet set{core::Uuid::random(), name,
                    {GradientDefinition(core::Uuid::random(), name + " ramp", {}, {}, false, false)}, order};
    return core::json::dump(core::Json{{"set", set}, {"version", version}});
}

SwatchSet swatchSet(const std::string& name, std::int64_t order)
{
    return SwatchSet{core::Uuid::random(), name,
                     {SwatchSet::Entry{core::Uuid::random(), "Rot", core::RGBAColor(1, 0, 0, 1), "CMYK", true}}, order};
}

std::vector<std::string> gradientSetNames(const GradientLibrary::Listing& listing)
{
    std::vector<std::string> names;
    for (const GradientSet& s : listing.sets) names.push_back(s.name);
    return names;
}

TEST_F(PresetSetFolder, GradientListingOrdersByOrderThenNameAndSkipsOnlyJson)
{
    writeFile("B.json", gradientSetText("Zeta", 1));
    writeFile("a.json", gradientSetText("Beta", 0));
    writeFile("C.JSON", gradientSetText("Alpha", 0));
    writeFile("notes.txt", "not a set");
    writeFile(".hidden.json", gradientSetText("Hidden", -5));
    writeFile("broken.json", "{ not json");
    writeFile("newer.json", gradientSetText("From the future", 0, 2));
    writeFile("old.json", gradientSetText("Old", 2, 0));
    core::Json noOrder = core::json::parse(gradientSetText("No order", 0));
    noOrder["set"].erase("order");
    writeFile("noOrder.json", core::json::dump(noOrder));
    fs::create_directories(root() / "folder.json");

    const GradientLibrary::Listing listing = GradientLibrary::list(root());
    EXPECT_EQ(gradientSetNames(listing), (std::vector<std::string>{"Alpha", "Beta", "Zeta", "Old"}));
    EXPECT_EQ(listing.skipped, (std::vector<std::string>{"broken", "folder", "From the future", "noOrder"}));
}

TEST_F(PresetSetFolder, GradientWriteIsCompactSortedAndNamedByUpperCaseId)
{
    EXPECT_TRUE(GradientLibrary::list(root()).sets.empty());
    EXPECT_FALSE(fs::exists(root()));  // listing creates nothing

    GradientSet set{*core::Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), "Mine", {}, 3};
    set.gradients.push_back(GradientDefinition(core::Uuid::random(), "Ramp", {}, {}, false, false));
    const fs::path first = GradientLibrary::write(set, root() / "deep");
    EXPECT_EQ(first.filename(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.json");
    set.name = "Mine again";
    const fs::path second = GradientLibrary::write(set, root() / "deep");
    EXPECT_EQ(first, second);

    const std::string text = readFile(second);
    EXPECT_EQ(text.find_first_of(" \n"), text.find("Mine again") + 4);  // the only space is inside the name
    EXPECT_LT(text.find("\"set\""), text.find("\"version\":1"));
    const GradientLibrary::Listing listing = GradientLibrary::list(root() / "deep");
    ASSERT_EQ(listing.sets.size(), 1u);
    EXPECT_EQ(listing.sets[0], set);

    GradientLibrary::deleteSet(set, root() / "deep");
    EXPECT_FALSE(fs::exists(second));
    EXPECT_NO_THROW(GradientLibrary::deleteSet(set, root() / "deep"));  // already gone
}

TEST_F(PresetSetFolder, GradientWriteOfAnUnencodableValueLeavesTheEarlierFile)
{
    GradientSet set{core::Uuid::random(), "Kept", {}, 0};
    const fs::path file = GradientLibrary::write(set, root());
    const std::string before = readFile(file);
    GradientDefinition bad(core::Uuid::random(), "Bad", {}, {}, false, false);
    bad.colorStops[0].location = std::numeric_limits<double>::quiet_NaN();
    set.gradients.push_back(bad);
    EXPECT_THROW(GradientLibrary::write(set, root()), core::EncodingError);
    EXPECT_EQ(readFile(file), before);
}

TEST_F(PresetSetFolder, SwatchSetsListWriteAndDelete)
{
    EXPECT_TRUE(SwatchSetLibrary::list(root()).sets.empty());
    const SwatchSet later = swatchSet("Aa later", 1), second = swatchSet("Zz", 0), first = swatchSet("Bb", 0);
    for (const SwatchSet& s : {later, second, first}) SwatchSetLibrary::write(s, root());
    EXPECT_TRUE(fs::is_directory(root()));

    core::Json partial = core::Json{{"set", swatchSet("Partial", 0)}, {"version", 1}};
    partial["set"]["entries"][0].erase("isApproximate");
    writeFile("partial.json", core::json::dump(partial));
    writeFile("future.json", core::json::dump(core::Json{{"set", swatchSet("Next", 0)}, {"version", 2}}));

    const SwatchSetLibrary::Listing listing = SwatchSetLibrary::list(root());
    ASSERT_EQ(listing.sets.size(), 3u);
    EXPECT_EQ(listing.sets[0], first);
    EXPECT_EQ(listing.sets[1], second);
    EXPECT_EQ(listing.sets[2], later);
    EXPECT_EQ(listing.skipped, (std::vector<std::string>{"Next", "partial"}));  // the newer file by its set's name

    const core::Json stored = core::json::parse(readFile(root() / (core::uuidString(first.id) + ".json")));
    EXPECT_EQ(stored.at("version"), 1);
    EXPECT_EQ(stored.at("set").at("entries").at(0).at("space"), "CMYK");

    SwatchSetLibrary::deleteSet(first, root());
    SwatchSetLibrary::deleteSet(first, root());
    EXPECT_EQ(SwatchSetLibrary::list(root()).sets.size(), 2u);
}

TEST(PresetSetFolders, DefaultFoldersAreBelowTheUsersData)
{
    EXPECT_EQ(GradientLibrary::userDirectory().filename(), "Verlaeufe");
    EXPECT_EQ(GradientLibrary::userDirectory().parent_path().filename(), "local.tavrin");
    EXPECT_EQ(SwatchSetLibrary::userDirectory().filename(), "Farbfelder");
}

TEST_F(PresetSetFolder, SwatchCatalogPublishesOnlyRealChanges)
{
    SwatchCatalog catalog(root());
    EXPECT_FALSE(catalog.isLoaded().get());
    EXPECT_TRUE(catalog.sets().get().empty());
    const SwatchSet set = swatchSet("Mine", 0);
    SwatchSetLibrary::write(set, root());

    int setsChanged = 0, loadedChanged = 0;
    const core::Subscription a = catalog.sets().observe([&] { ++setsChanged; });
    const core::Subscription b = catalog.isLoaded().observe([&] { ++loadedChanged; });
    catalog.reload();
    catalog.reload();
    EXPECT_EQ(setsChanged, 1);
    EXPECT_EQ(loadedChanged, 1);
    EXPECT_EQ(catalog.sets().get(), std::vector<SwatchSet>{set});

    SwatchSetLibrary::deleteSet(set, catalog.directory().get());
    catalog.reload();
    EXPECT_TRUE(catalog.sets().get().empty());
    EXPECT_EQ(setsChanged, 2);
    EXPECT_EQ(&SwatchCatalog::shared(), &SwatchCatalog::shared());
    EXPECT_FALSE(SwatchCatalog::shared().directory().get().has_value());
}

} // namespace
} // namespace tavrin::paint
