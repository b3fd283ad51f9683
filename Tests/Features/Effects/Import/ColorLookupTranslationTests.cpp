#include "Features/Effects/Import/ColorLookupTranslation.h"

#include "Features/Effects/Import/ForeignDescriptorBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace tavrin::effects {
namespace {

using namespace foreigntest;
namespace M = EffectsActionMappings;

std::string identityCube(int size, double top = 1.0)
{
    std::string s = "TITLE \"test\"\nLUT_3D_SIZE " + std::to_string(size) + "\n";
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r)
                s += std::to_string(top * r / (size - 1)) + " " + std::to_string(g / double(size - 1)) + " " +
                     std::to_string(b / double(size - 1)) + "\n";
    return s;
}

/// A 3DL table without a depth line: red outermost, blue fastest.
std::string lookupThreeDL(int n, int top, const std::string& grid,
                          const std::function<std::array<double, 3>(double, double, double)>& value)
{
    std::string s = grid + "\n";
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                const auto v = value(r / double(n - 1), g / double(n - 1), b / double(n - 1));
                for (int c = 0; c < 3; ++c) s += std::to_string(std::lround(v[std::size_t(c)] * top)) + (c < 2 ? " " : "\n");
            }
    return s;
}

std::string lookupRefusal(const ForeignObject& descriptor)
{
    try {
        M::colorLookupParameters(descriptor);
    } catch (const M::ForeignRefusal& refusal) {
        return refusal.reason();
    }
    return "no refusal";
}

std::string deviceLinkFixture()
{
    std::ifstream in(std::filesystem::path(TAVRIN_FIXTURES) / "Effects" / "lcms-devicelink-plain-grid.icc",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ColorLookupTranslation, ATableFileBecomesTheEncodedTable)
{
    const auto read = M::colorLookupParameters(object(
        "colorLookup", {{"lookupType", enumerated("colorLookupType", "  3DLUT\t")},
                        {"LUT3DFileName", text("/Users/me/Looks/Teal Orange.cube")},
                        {"LUT3DFileData", bytes(identityCube(3))}}));
    EXPECT_EQ(read.parameters.tableName, "Teal Orange");
    EXPECT_EQ(read.parameters.size, 3);
    EXPECT_EQ(read.parameters.samples.size(), 27u * 12u);
    EXPECT_TRUE(read.reasons.empty());
    // "Nm  " stands in for a missing file name.
    EXPECT_EQ(M::colorLookupParameters(object("colorLookup", {{"Nm  ", text("Plain")}, {"LUT3DFileData", bytes(identityCube(2))}}))
                  .parameters.tableName,
              "Plain");
}

TEST(ColorLookupTranslation, RefusalsByWhatTheStepCarries)
{
    struct Case {
        const char* what;
        ForeignObject descriptor;
        std::string reason;
    };
    const std::string noLook = "# nothing but a comment\n\n";
    const Case cases[] = {
        {"ICC path", object("colorLookup", {{"lookupType", enumerated("colorLookupType", " abstractProfile ")}}),
         "This step’s Color Lookup uses “abstractProfile” (an ICC colour path), not a 3D lookup table. Tavrin does not "
         "rebuild that – the step is skipped."},
        {"Windows path without data",
         object("colorLookup", {{"LUT3DFileName", text("C:\\Program Files\\Adobe\\Presets\\3DLUTs\\Film.CUBE")}}),
         "This step loads the Photoshop 3D lookup table “Film” (.cube) by name only – the action does not carry the "
         "table itself, and it is one of the presets that ship with Photoshop. The step is skipped, because inventing "
         "that table would be inventing colors."},
        {"name without dot, empty data",
         object("colorLookup", {{"LUT3DFileName", text("Moonlight")}, {"LUT3DFileData", bytes("")}}),
         "This step loads the Photoshop 3D lookup table “Moonlight” by name only – the action does not carry the table "
         "itself. The step is skipped, because inventing that table would be inventing colors."},
        {"neither name nor data", object("colorLookup", {}),
         "This step sets a color lookup table but carries neither its name nor its data – there is nothing to load, so "
         "the step is skipped."},
        {"only an extension", object("colorLookup", {{"LUT3DFileName", text("dir/.cube")}}),
         "This step sets a color lookup table but carries neither its name nor its data – there is nothing to load, so "
         "the step is skipped."},
        {"unknown bytes", object("colorLookup", {{"LUT3DFileData", bytes(noLook)}}),
         "This step carries " + std::to_string(noLook.size()) +
             " bytes of lookup-table data in a format that is none of .3dl, .cube or .look – the step is skipped "
             "instead of guessing what the numbers mean."},
        {"damaged cube", object("colorLookup", {{"LUT3DFileData", bytes("LUT_3D_SIZE 2\n0 0 0\n")}}),
         "The lookup table in this step could not be read (1 / 8) – the step is skipped instead of applying half a "
         "table."},
    };
    for (const Case& c : cases) EXPECT_EQ(lookupRefusal(c.descriptor), c.reason) << c.what;
}

TEST(ColorLookupTranslation, ATableWithSamplesThatAreNoNumbersIsRefusedAsDamaged)
{
    // Eight points of a look file, one of them a NaN (0x7FC00000 little-endian).
    std::string hex;
    for (int i = 0; i < 24; ++i) hex += i == 4 ? "0000C07F" : "0000803F";
    const std::string look = "<look><LUT><size>\"2\"</size><data>\"" + hex + "\"</data></LUT></look>";
    const std::string reason = lookupRefusal(object("colorLookup", {{"LUT3DFileData", bytes(look)}}));
    EXPECT_EQ(reason.rfind("The lookup table in this step could not be read (", 0), 0u) << reason;
}

TEST(ColorLookupTranslation, InferredDepthAndUnevenGridGiveTheirReasons)
{
    const auto link = [](double x, double y, double z) { return std::array<double, 3>{1 - x, y * y, z / 2}; };
    const std::string witnessed = lookupThreeDL(5, 4095, "0 1024 2048 3072 4095", link);
    const std::string inferred =
        "This lookup table does not state the bit depth of its values (no Mesh line); it was inferred from the largest "
        "value. A dark table can come out too bright.";
    const std::string uneven =
        "This lookup table sets its input positions unevenly (Photoshop writes e.g. … 448 512 575 …); Tavrin reads them "
        "as evenly spaced. The values are right, their place on the input axis is not – how much that shifts the result "
        "is not measured.";

    const auto alone = M::colorLookupParameters(object("colorLookup", {{"LUT3DFileData", bytes(witnessed)}}));
    EXPECT_EQ(alone.reasons, std::vector<std::string>{inferred});
    const auto confirmed = M::colorLookupParameters(
        object("colorLookup", {{"LUT3DFileData", bytes(witnessed)}, {"profile", bytes(deviceLinkFixture())}}));
    EXPECT_TRUE(confirmed.reasons.empty());

    const auto identity = [](double x, double y, double z) { return std::array<double, 3>{x, y, z}; };
    const auto both = M::colorLookupParameters(object(
        "colorLookup", {{"LUT3DFileData", bytes(lookupThreeDL(4, 1023, "0 341 700 1023", identity))},
                        {"profile", bytes(deviceLinkFixture())}}));
    EXPECT_EQ(both.reasons, (std::vector<std::string>{inferred, uneven}));
}

TEST(ColorLookupTranslation, ValuesOutsideTheUnitRangeAreQuoted)
{
    const auto read = M::colorLookupParameters(object("colorLookup", {{"LUT3DFileData", bytes(identityCube(2, 1.5))}}));
    ASSERT_EQ(read.reasons.size(), 1u);
    EXPECT_EQ(read.reasons[0].rfind("This 3D lookup table contains values outside 0 … 1 (0.000 to 1.500). Tavrin limits "
                                    "them at the table points already, so colors in between differ by up to ",
                                    0),
              0u)
        << read.reasons[0];
}

TEST(ColorLookupTranslation, FileNamesAndReasonFormatting)
{
    EXPECT_EQ(M::colorLookupFileName("C:\\Looks\\Film.CUBE"), "Film.CUBE");
    EXPECT_EQ(M::colorLookupFileName("/a//b/"), "b");
    EXPECT_EQ(M::colorLookupFileName("//"), "//");
    EXPECT_EQ(M::colorLookupFileName(""), "");
    EXPECT_EQ(M::Reasons::colorLookupLattice(17, 33, 1.26),
              "This 3D lookup table has 17 points per axis. Tavrin computes colors on a grid of 33, which 17 does not "
              "divide evenly, so the table is resampled: measured at the grid cell centers the colors differ by up to "
              "1.3 of 255 steps.");
    EXPECT_FALSE(M::depthIsWitnessed(nullptr, *ColorLookupTable::make(2, std::vector<float>(24, 0.5f))));
}

} // namespace
} // namespace tavrin::effects
