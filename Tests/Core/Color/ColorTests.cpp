#include "Core/Color/Color.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;

namespace {
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

std::string decodingMessage(const std::string& text)
{
    try {
        json::parse(text).get<ColorProfile>();
    } catch (const DecodingError& e) {
        return std::to_string(int(e.kind())) + ":" + e.message();
    }
    return "decoded";
}
} // namespace

TEST(RGBAColor, HexParsingTrimsSpaceAndAcceptsOneSignOrHash)
{
    const RGBAColor orange(1, 128.0f / 255.0f, 0, 1);
    struct Case {
        const char* text;
        std::optional<RGBAColor> expected;
    } cases[] = {
        {" #FF8000 ", orange},
        {"ff8000", orange},
        {"\t#ff8000\u00A0\u3000", orange}, // tab and Unicode space separators are trimmed
        {"#FF8000\n", std::nullopt},       // line breaks are not
        {"#FFF", std::nullopt},
        {"#FF80000", std::nullopt},
        {"##FF8000", std::nullopt},
        {"+F8000", RGBAColor(0x0F / 255.0f, 0x80 / 255.0f, 0, 1)},
        {"-00000", RGBAColor(0, 0, 0, 1)},
        {"-00001", std::nullopt},
        {"+-0000", std::nullopt},
        {"#GG0000", std::nullopt},
        {"#FF 800", std::nullopt},
        {"#FF80\u00E9", std::nullopt}, // six bytes, five characters
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RGBAColor::fromHex(c.text), c.expected) << '"' << c.text << '"';
}

TEST(RGBAColor, HexStringClampsAndRoundsHalfUpWithoutAlpha)
{
    EXPECT_EQ(RGBAColor(1.2f, -0.1f, 0.5f, 0.3f).hexString(), "#FF0080");
    EXPECT_EQ(RGBAColor::white.hexString(), "#FFFFFF");
    EXPECT_EQ(RGBAColor::fromHex("#1a2B3c")->hexString(), "#1A2B3C");
}

TEST(RGBAColor, PremultiplyRoundTripAndTinyAlphaGivesClear)
{
    RGBAColor c(0.25f, 0.5f, 1.5f, 0.5f);
    EXPECT_EQ(RGBAColor::fromPremultiplied(c.premultiplied()), c);
    EXPECT_EQ(RGBAColor::fromPremultiplied({0.25f, 0, 0, 0.5f}).r, 0.5f);
    EXPECT_EQ(RGBAColor::fromPremultiplied({0.25f, 0, 0, 0.000001f}), RGBAColor::clear);
    EXPECT_EQ(RGBAColor::fromPremultiplied({0.25f, 0, 0, notANumber}), RGBAColor::clear);
    EXPECT_EQ(RGBAColor::fromPremultiplied({0.25f, 0, 0, -1}), RGBAColor::clear);
}

TEST(RGBAColor, EqualityIsExactAndSignedZerosHashAlike)
{
    EXPECT_NE(RGBAColor(notANumber, 0, 0, 1), RGBAColor(notANumber, 0, 0, 1));
    RGBAColor pos(0, 0.5f, 0, 1), neg(-0.0f, 0.5f, -0.0f, 1);
    ASSERT_EQ(pos, neg);
    EXPECT_EQ(std::hash<RGBAColor>()(pos), std::hash<RGBAColor>()(neg));
    EXPECT_NE(std::hash<RGBAColor>()(RGBAColor(1, 0, 0, 1)), std::hash<RGBAColor>()(RGBAColor(0, 1, 0, 1)));
}

TEST(RGBAColor, CodedFormRoundTripsAndRequiresAllFourKeys)
{
    RGBAColor c(0, 0.6f, 1, 1);
    EXPECT_EQ(json::dump(Json(c)), R"({"a":1,"b":1,"g":0.6,"r":0})");
    EXPECT_EQ(json::parse(R"({"r":0,"g":0.6,"b":1,"a":1,"extra":"x"})").get<RGBAColor>(), c);
    EXPECT_THROW(json::parse(R"({"r":0,"g":0.6,"b":1})").get<RGBAColor>(), DecodingError);
    EXPECT_THROW(json::parse(R"({"r":"0","g":0.6,"b":1,"a":1})").get<RGBAColor>(), DecodingError);
    EXPECT_THROW(json::parse("[0,0.6,1,1]").get<RGBAColor>(), DecodingError);
    EXPECT_THROW(Json j = RGBAColor(notANumber, 0, 0, 1), EncodingError);
}

TEST(PixelValue, ClampsRepairNaNAndRound)
{
    EXPECT_EQ(PixelValue::storable(1e9f), 65504.0f);
    EXPECT_EQ(PixelValue::storable(-1e9f), -65504.0f);
    EXPECT_EQ(PixelValue::storable(notANumber), 0.0f);
    EXPECT_EQ(PixelValue::unit(notANumber), 0.0f);
    EXPECT_EQ(PixelValue::unit(-2), 0.0f);
    EXPECT_EQ(PixelValue::coverage(3), 1.0f);
    EXPECT_EQ(PixelValue::byte(0.5f), 128);
    EXPECT_EQ(PixelValue::byte(-0.1f), 0);
    EXPECT_EQ(PixelValue::byte(7), 255);
    EXPECT_EQ(PixelValue::byte(notANumber), 0);
    EXPECT_EQ(PixelValue::bin(0.5f, 4), 2); // 1.5 rounds away from zero
    EXPECT_EQ(PixelValue::bin(2, 256), 255);
    EXPECT_EQ(PixelValue::bin(0.7f, 1), 0);
    EXPECT_EQ(PixelValue::bin(0.7f, 0), 0);
}

TEST(PixelValue, SanitizeHalfRepairsBlocksAndTail)
{
    std::vector<std::uint16_t> h(33, 0x3C00); // 1.0
    h[5] = 0x7E00;                            // NaN
    h[32] = 0x7C00;                           // +inf in the tail
    EXPECT_EQ(PixelValue::sanitizeHalf(h.data(), h.size()), 2u);
    EXPECT_EQ(h[5], 0x0000);
    EXPECT_EQ(h[32], 0x7BFF);

    std::vector<std::uint16_t> g(64, 0x3C00);
    g[40] = 0xFC00; // −inf
    g[41] = 0xFE01; // negative NaN
    g[42] = 0x7BFF; // largest finite stays
    EXPECT_EQ(PixelValue::sanitizeHalf(g.data(), g.size()), 2u);
    EXPECT_EQ(g[40], 0xFBFF);
    EXPECT_EQ(g[41], 0x0000);
    EXPECT_EQ(g[42], 0x7BFF);
    EXPECT_EQ(PixelValue::sanitizeHalf(g.data(), 0), 0u);
}

TEST(ColorProfile, CodedFormsOfEachCase)
{
    EXPECT_EQ(json::dump(Json(ColorProfile::sRGB())), R"({"sRGB":{}})");
    EXPECT_EQ(json::dump(Json(ColorProfile::displayP3())), R"({"displayP3":{}})");
    ColorProfile icc = ColorProfile::icc({0x00, 0x01, 0xFE, 0xFF});
    EXPECT_EQ(json::dump(Json(icc)), R"({"icc":{"_0":"AAH+/w=="}})");
    EXPECT_EQ(Json(icc).get<ColorProfile>(), icc);
    EXPECT_EQ(json::parse(R"({"sRGB":{"x":1}})").get<ColorProfile>(), ColorProfile::sRGB());
    EXPECT_EQ(json::parse(R"({"displayP3":{}})").get<ColorProfile>(), ColorProfile::displayP3());
    EXPECT_EQ(json::parse(R"({"sRGB":{},"note":1})").get<ColorProfile>(), ColorProfile::sRGB());
}

TEST(ColorProfile, WrongShapesFailToDecode)
{
    const std::string wrongCount = std::to_string(int(DecodingError::Kind::typeMismatch)) + ":Invalid number of keys found, expected one.";
    EXPECT_EQ(decodingMessage("{}"), wrongCount);
    EXPECT_EQ(decodingMessage(R"({"sRGB":{},"displayP3":{}})"), wrongCount);
    EXPECT_EQ(decodingMessage(R"({"note":{}})"), wrongCount);
    for (const char* bad : {R"({"sRGB":1})", R"({"icc":{}})", R"({"icc":{"_0":5}})", R"({"icc":{"_0":"not base64!"}})",
                            R"({"icc":"AAH+/w=="})", R"("sRGB")"})
        EXPECT_NE(decodingMessage(bad), "decoded") << bad;
}

TEST(ColorProfile, EqualityAndHashFollowCaseAndBytes)
{
    ColorProfile a = ColorProfile::icc({1, 2, 3}), b = ColorProfile::icc({1, 2, 3}), c = ColorProfile::icc({1, 2, 4});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(ColorProfile::sRGB(), ColorProfile::displayP3());
    EXPECT_NE(ColorProfile::sRGB(), ColorProfile::icc({}));
    EXPECT_EQ(std::hash<ColorProfile>()(a), std::hash<ColorProfile>()(b));
    EXPECT_EQ(std::hash<ColorProfile>()(ColorProfile::sRGB()), 0u);
    EXPECT_EQ(std::hash<ColorProfile>()(ColorProfile::displayP3()), 1u);
}
