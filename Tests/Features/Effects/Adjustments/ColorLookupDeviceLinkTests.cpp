#include "Features/Effects/Adjustments/ColorLookupDeviceLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace tavrin::effects {
namespace {

void linkPut32(std::string& bytes, std::size_t at, std::uint32_t v)
{
    if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
}

/// What a synthesised device link holds; every field can be spoilt by a case.
struct LinkSpec {
    std::string deviceClass = "link";
    std::string tagType = "mAB ";
    int grid = 17;
    int gridSecond = 17, gridThird = 17;
    int precision = 2;
    bool matrix = false;
    std::uint32_t matrixFirst = 0x00010000;
    bool mCurves = false;
    std::uint32_t bCurveCount = 0;
    std::uint32_t aCurveCount = 0;
    bool aCurves = true;
    std::int64_t clutOffsetOverride = -1;
    std::int64_t tagOffsetOverride = -1;
    std::int64_t declaredSizeDelta = 0;
    std::int64_t truncateBy = 0;
    std::uint32_t tagCountOverride = 0;
    /// The output of grid point (x, y, z), x the first input.
    std::function<std::array<double, 3>(double, double, double)> value = [](double x, double y, double z) {
        return std::array<double, 3>{x, y, z};
    };
};

std::string curveRecords(std::uint32_t count)
{
    std::string s;
    for (int k = 0; k < 3; ++k) {
        std::string r = "curv";
        r.resize(12, '\0');
        linkPut32(r, 8, count);
        s += r;
    }
    return s;
}

std::string lutAtoBTag(const LinkSpec& spec)
{
    std::string tag = spec.tagType;
    tag.resize(32, '\0');
    tag[8] = 3;
    tag[9] = 3;
    const auto append = [&tag](const std::string& part) {
        const std::size_t at = tag.size();
        tag += part;
        return std::uint32_t(at);
    };
    linkPut32(tag, 12, append(curveRecords(spec.bCurveCount)));
    if (spec.matrix) {
        std::string m(48, '\0');
        for (int i = 0; i < 12; ++i) linkPut32(m, std::size_t(4 * i), i == 0 ? spec.matrixFirst : (i == 4 || i == 8) ? 0x10000 : 0);
        linkPut32(tag, 16, append(m));
    }
    if (spec.mCurves) linkPut32(tag, 20, append(curveRecords(0)));
    if (spec.aCurves) linkPut32(tag, 28, append(curveRecords(spec.aCurveCount)));
    std::string grid(20, '\0');
    grid[0] = char(spec.grid);
    grid[1] = char(spec.gridSecond);
    grid[2] = char(spec.gridThird);
    grid[16] = char(spec.precision);
    const int g = spec.grid;
    for (int i = 0; i < g; ++i)
        for (int j = 0; j < g; ++j)
            for (int k = 0; k < g; ++k) {
                const auto v = spec.value(i / double(g - 1), j / double(g - 1), k / double(g - 1));
                for (double c : v) {
                    if (spec.precision == 1) {
                        grid += char(std::lround(c * 255));
                    } else {
                        const auto w = std::uint32_t(std::lround(c * 65535));
                        grid += char(w >> 8);
                        grid += char(w & 0xFF);
                    }
                }
            }
    const std::uint32_t clutAt = append(grid);
    linkPut32(tag, 24, spec.clutOffsetOverride >= 0 ? std::uint32_t(spec.clutOffsetOverride) : clutAt);
    return tag;
}

std::string deviceLink(const LinkSpec& spec)
{
    std::string bytes(128, '\0');
    bytes.replace(12, 4, spec.deviceClass);
    bytes.replace(16, 8, "RGB RGB ");
    const std::string tag = lutAtoBTag(spec);
    linkPut32(bytes, 128, spec.tagCountOverride ? spec.tagCountOverride : 1);
    bytes.replace(132, 4, "A2B0");
    const std::size_t tagAt = 144;
    linkPut32(bytes, 136, spec.tagOffsetOverride >= 0 ? std::uint32_t(spec.tagOffsetOverride) : std::uint32_t(tagAt));
    linkPut32(bytes, 140, std::uint32_t(tag.size()));
    bytes += tag;
    linkPut32(bytes, 0, std::uint32_t(std::int64_t(bytes.size()) + spec.declaredSizeDelta));
    bytes.resize(bytes.size() - std::size_t(spec.truncateBy));
    return bytes;
}

std::array<float, 3> linkEntry(const ColorLookupTable& table, std::int64_t r, std::int64_t g, std::int64_t b)
{
    const std::int64_t n = table.size();
    const std::size_t i = std::size_t(3 * (r + n * (g + n * b)));
    return {table.samples()[i], table.samples()[i + 1], table.samples()[i + 2]};
}

std::string linkFixture(const char* name)
{
    std::ifstream in(std::filesystem::path(TAVRIN_FIXTURES) / "Effects" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ColorLookupDeviceLink, APlainGridBecomesATableWithTheFirstInputFastest)
{
    LinkSpec spec;
    spec.value = [](double x, double y, double z) { return std::array<double, 3>{x, y * y, 1 - z}; };
    const auto table = ColorLookupDeviceLink::table(deviceLink(spec));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 17);
    // Entry (r, g, b) = (4, 8, 16): red 4/16, green (8/16)², blue 1 − 16/16.
    const auto e = linkEntry(*table, 4, 8, 16);
    EXPECT_NEAR(e[0], 0.25f, 1e-4f);
    EXPECT_NEAR(e[1], 0.25f, 1e-4f);
    EXPECT_NEAR(e[2], 0.0f, 1e-4f);
    // An identity matrix and identity M curves change nothing.
    spec.matrix = true;
    spec.mCurves = true;
    const auto withMatrix = ColorLookupDeviceLink::table(deviceLink(spec));
    ASSERT_TRUE(withMatrix);
    EXPECT_EQ(withMatrix->samples(), table->samples());
}

TEST(ColorLookupDeviceLink, OneBytePrecisionDividesBy255)
{
    LinkSpec spec;
    spec.grid = spec.gridSecond = spec.gridThird = 2;
    spec.precision = 1;
    spec.value = [](double x, double, double) { return std::array<double, 3>{x, 128.0 / 255, 0}; };
    const auto table = ColorLookupDeviceLink::table(deviceLink(spec));
    ASSERT_TRUE(table);
    EXPECT_EQ(linkEntry(*table, 1, 0, 0)[0], 1.0f);
    EXPECT_FLOAT_EQ(linkEntry(*table, 1, 0, 0)[1], 128.0f / 255);
}

TEST(ColorLookupDeviceLink, EveryOtherProfileGivesNoTable)
{
    struct Case {
        const char* what;
        std::function<void(LinkSpec&)> spoil;
        std::function<void(std::string&)> cut = nullptr;
    };
    const Case cases[] = {
        {"display class", [](LinkSpec& s) { s.deviceClass = "mntr"; }},
        {"lut16 tag", [](LinkSpec& s) { s.tagType = "mft2"; }},
        {"gamma B curve", [](LinkSpec& s) { s.bCurveCount = 1; }},
        {"gamma A curve", [](LinkSpec& s) { s.aCurveCount = 256; }},
        {"other matrix", [](LinkSpec& s) { s.matrix = true; s.matrixFirst = 0x00020000; }},
        {"grid 17 x 17 x 9", [](LinkSpec& s) { s.gridThird = 9; }},
        {"grid 66", [](LinkSpec& s) { s.grid = s.gridSecond = s.gridThird = 66; }},
        {"precision 4", [](LinkSpec& s) { s.precision = 4; }},
        {"declared size too large", [](LinkSpec& s) { s.declaredSizeDelta = 1; }},
        {"profile cut short", [](LinkSpec& s) { s.truncateBy = 1; s.declaredSizeDelta = -1; }},
        {"tag count above 1023", [](LinkSpec& s) { s.tagCountOverride = 1024; }},
        {"tag table beyond the data", [](LinkSpec& s) { s.tagCountOverride = 1023; s.grid = s.gridSecond = s.gridThird = 2; }},
        {"grid offset 0", [](LinkSpec& s) { s.clutOffsetOverride = 0; }},
        // Offsets whose 32-bit sums would wrap round to small numbers.
        {"grid offset wraps", [](LinkSpec& s) { s.clutOffsetOverride = 0xFFFFFFF0; }},
        {"tag offset wraps", [](LinkSpec& s) { s.tagOffsetOverride = 0xFFFFFFF0; }},
        {"131 bytes", [](LinkSpec&) {}, [](std::string& b) { b.resize(131); }},
        {"no A2B0", [](LinkSpec&) {}, [](std::string& b) { b.replace(132, 4, "B2A0"); }},
        {"tag count 0", [](LinkSpec&) {}, [](std::string& b) { linkPut32(b, 128, 0); }},
        {"grid ends past the tag", [](LinkSpec&) {},
         [](std::string& b) { linkPut32(b, 140, std::uint32_t(b.size() - 144 - 1)); }},
        {"tag size below 32", [](LinkSpec&) {}, [](std::string& b) { linkPut32(b, 140, 31); }},
        {"tag size beyond the data", [](LinkSpec&) {}, [](std::string& b) { linkPut32(b, 140, 0xFFFFFFF0); }},
    };
    for (const Case& c : cases) {
        LinkSpec spec;
        c.spoil(spec);
        std::string bytes = deviceLink(spec);
        if (c.cut) c.cut(bytes);
        EXPECT_FALSE(ColorLookupDeviceLink::table(bytes)) << c.what;
    }
    EXPECT_FALSE(ColorLookupDeviceLink::table(""));
    EXPECT_TRUE(ColorLookupDeviceLink::table(deviceLink(LinkSpec{})));
}

TEST(ColorLookupDeviceLink, ReadsProfilesWrittenByLittleCMS)
{
    // A device link around a plain 5-point grid: the profile, its tag table
    // and other tags as Little CMS writes them; (x, y, z) → (1 − x, y², z / 2).
    const auto table = ColorLookupDeviceLink::table(linkFixture("lcms-devicelink-plain-grid.icc"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 5);
    const auto e = linkEntry(*table, 1, 2, 4);
    EXPECT_NEAR(e[0], 0.75f, 1e-4f);
    EXPECT_NEAR(e[1], 0.25f, 1e-4f);
    EXPECT_NEAR(e[2], 0.5f, 1e-4f);
    // Little CMS's own device links carry parametric and tabulated curves
    // around their grid, and its sRGB profile is a display profile: no table.
    EXPECT_FALSE(ColorLookupDeviceLink::table(linkFixture("lcms-devicelink-tabulated-curves.icc")));
    const std::string display = linkFixture("lcms-srgb-display.icc");
    ASSERT_GT(display.size(), 132u);
    EXPECT_FALSE(ColorLookupDeviceLink::table(display));
}

} // namespace
} // namespace tavrin::effects
