#include "Features/Effects/Adjustments/ColorLookupReader.h"

#include <gtest/gtest.h>

namespace tavrin::effects {
namespace {

using ColorLookupReader::Failure;

std::string readerFailure(const ColorLookupReader::Result& r)
{
    if (const auto* f = std::get_if<Failure>(&r))
        return f->kind == Failure::Kind::unknownFormat ? "unknown" : f->detail;
    return "table";
}

std::string cubeRows(int size)
{
    std::string s;
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r)
                s += std::to_string(r / double(size - 1)) + " " + std::to_string(g / double(size - 1)) + " " +
                     std::to_string(b / double(size - 1)) + "\n";
    return s;
}

// 3DL rows: blue fastest, integers.
std::string threeDLRows(int n, int top)
{
    std::string s;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                s += std::to_string(r * top / (n - 1)) + " " + std::to_string(g * top / (n - 1)) + " " +
                     std::to_string(b * top / (n - 1)) + "\n";
    return s;
}

std::string gridLine(int n, int top)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(i * top / (n - 1)) + " ";
    return s + "\n";
}

TEST(ColorLookupReader, FormatsAndDamageDetails)
{
    const std::string cube2 = "lut_3d_size 2\n" + cubeRows(2);
    const std::string hex192 = std::string(R"("0000803F 00000000")") + "\n" + std::string(176, '0');
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"lower-case size line", cube2, "table"},
        {"second size line", cube2 + "LUT_3D_SIZE 3\n", "8 / 27"},
        {"row with trailing comment", "LUT_3D_SIZE 2\n" + cubeRows(2).substr(0, 24) + " # note\n" +
                                          cubeRows(2).substr(24) + "0 1\n0 0 0 1\n",
         "table"},
        {"domain zeros then ones", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n" + cubeRows(2), "table"},
        {"domain max 2", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 2 1\n" + cubeRows(2), "DOMAIN_MIN/DOMAIN_MAX"},
        {"no usable size", "LUT_3D_SIZE x\n" + cubeRows(2), "LUT_3D_SIZE"},
        {"66 points", "LUT_3D_SIZE 66\n" + cubeRows(66), "287496 / 287496"},
        {"look wins over cube", "<look>LUT_3D_SIZE 2<LUT><size>\"2\"</size><data>" + hex192 + "</data></LUT></look>",
         "table"},
        {"stray g in look data",
         "<look><LUT><size>2</size><data>g" + hex192 + "</data></LUT></look>", "<data>"},
        {"191 digits", "<look><LUT><size>2</size><data>" + hex192.substr(0, hex192.size() - 1) + "</data></LUT></look>",
         "<data>"},
        {"look size 1", "<look><LUT><size>1</size><data>" + hex192 + "</data></LUT></look>", "<size>"},
        {"look without data", "<look><LUT><size>2</size></LUT></look>", "<size>/<data>"},
        {"look with 1D table", "<look><LUT1D></LUT1D></look>", "<LUT1D>/<LUT>"},
        {"look without table", "<look></look>", "unknown"},
        {"comments only", "# a\n\n  # b\n", "unknown"},
        {"content without grid", "hello\n", "Mesh"},
        {"3dl rows before grid", threeDLRows(17, 4095) + gridLine(17, 1023), "0 / 4913"},
        {"3dl grid of 70 points", gridLine(70, 1023) + "0 0 0\n", "1 / 343000"},
    };
    for (const Case& c : cases) EXPECT_EQ(readerFailure(ColorLookupReader::read(c.text)), c.expected) << c.name;
}

TEST(ColorLookupReader, ThreeDLDepthAndOrder)
{
    const auto meshed = ColorLookupReader::read("Mesh 4 12\n" + gridLine(17, 1023) + threeDLRows(17, 4095));
    ASSERT_TRUE(std::holds_alternative<ColorLookupTable>(meshed));
    const auto& t = std::get<ColorLookupTable>(meshed);
    EXPECT_EQ(t.size(), 17);
    EXPECT_FALSE(t.depthWasInferred);
    EXPECT_FALSE(t.gridWasAssumedUniform);
    EXPECT_EQ(t.sample(16, 0, 0)[0], 1.0f) << "file rows are blue fastest, the table red fastest";
    EXPECT_EQ(t.sample(16, 0, 0)[2], 0.0f);
    EXPECT_EQ(t.sample(0, 0, 16)[2], 1.0f);

}

TEST(ColorLookupReader, ThreeDLInfersDepthFromTheLargestValue)
{
    struct Case {
        int top;
        float divisor;
    };
    for (const Case c : {Case{1000, 1023}, Case{70000, 4095}, Case{200, 255}}) {
        const auto r = ColorLookupReader::read(gridLine(4, 1023) + threeDLRows(4, c.top));
        ASSERT_TRUE(std::holds_alternative<ColorLookupTable>(r)) << readerFailure(r);
        const auto& t = std::get<ColorLookupTable>(r);
        EXPECT_TRUE(t.depthWasInferred);
        EXPECT_FLOAT_EQ(t.sample(3, 0, 0)[0], float(c.top) / c.divisor) << c.top;
    }
    std::string uneven = "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n";
    const auto even = ColorLookupReader::read(uneven + threeDLRows(17, 1023));
    ASSERT_TRUE(std::holds_alternative<ColorLookupTable>(even));
    EXPECT_FALSE(std::get<ColorLookupTable>(even).gridWasAssumedUniform);
    uneven.replace(uneven.find("320"), 3, "322");
    const auto moved = ColorLookupReader::read(uneven + threeDLRows(17, 1023));
    ASSERT_TRUE(std::holds_alternative<ColorLookupTable>(moved));
    EXPECT_TRUE(std::get<ColorLookupTable>(moved).gridWasAssumedUniform);
}

TEST(ColorLookupReader, HexFloatsAreLittleEndian)
{
    const auto one = ColorLookupReader::littleEndianFloats("0000803F");
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, std::vector<float>{1.0f});
    EXPECT_FALSE(ColorLookupReader::littleEndianFloats(""));
    EXPECT_FALSE(ColorLookupReader::littleEndianFloats("0000803"));
}

} // namespace
} // namespace tavrin::effects
