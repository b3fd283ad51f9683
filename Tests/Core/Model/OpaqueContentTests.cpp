#include "Core/Model/CanvasInfo.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace tavrin::core;

namespace {
struct Sample {
    std::map<std::string, double> values;
    std::string bytes;  // written as Base64 inside the payload
};
void to_json(Json& j, const Sample& v) { j = Json{{"values", v.values}, {"bytes", base64Encoded(v.bytes)}}; }
void from_json(const Json& j, Sample& v)
{
    v.values = json::require(j, "values").get<std::map<std::string, double>>();
    v.bytes = base64Decoded(json::string(j, "bytes"));
}
} // namespace

TEST(OpaqueContent, EqualValuesBuiltInDifferentOrdersGiveEqualBytesAndHashes)
{
    Json a = Json::object(), b = Json::object();
    a["zeta"] = 1; a["alpha"] = 2.0; a["mid"] = Json{{"y", 0.5}, {"x", 13.0}};
    b["mid"] = Json{{"x", 13}, {"y", 0.5}}; b["alpha"] = 2; b["zeta"] = 1.0;
    auto ca = OpaqueContent::encoding("t.x", 1, a);
    auto cb = OpaqueContent::encoding("t.x", 1, b);
    EXPECT_EQ(ca, cb);
    EXPECT_EQ(std::hash<OpaqueContent>{}(ca), std::hash<OpaqueContent>{}(cb));
    EXPECT_EQ(ca.payload, R"({"alpha":2,"mid":{"x":13,"y":0.5},"zeta":1})");
    EXPECT_NE(ca, OpaqueContent::encoding("t.x", 2, a));
}

TEST(OpaqueContent, FloatsAreWrittenInShortestForm)
{
    auto c = OpaqueContent::encoding("t", 1, Json{{"v", json::number(0.6f)}});
    EXPECT_EQ(c.payload, R"({"v":0.6})");
}

TEST(OpaqueContent, NonFiniteNumbersRefuseToEncode)
{
    EXPECT_THROW(OpaqueContent::encoding("t", 1, Json{{"v", std::nan("")}}), EncodingError);
    EXPECT_THROW(OpaqueContent::encoding("t", 1, Json::array({std::numeric_limits<double>::infinity()})), EncodingError);
    EXPECT_THROW(OpaqueContent::encoding("t", 1, Json{{"v", std::string("\xff\xfe")}}), EncodingError);
}

TEST(OpaqueContent, BytesAreBase64InsideThePayloadAndThePayloadIsBase64Again)
{
    Sample s{{{"k", 1.5}}, std::string("\x00\x01\xff", 3)};
    auto c = OpaqueContent::encoding("sample", 3, s);
    EXPECT_EQ(c.payload, R"({"bytes":"AAH/","values":{"k":1.5}})");
    Json coded = c;
    EXPECT_EQ(coded.at("payload"), base64Encoded(c.payload));
    EXPECT_EQ(coded.at("typeID"), "sample");
    EXPECT_EQ(coded.at("version"), 3);
    auto back = coded.get<OpaqueContent>();
    EXPECT_EQ(back, c);
    auto decoded = back.decode<Sample>();
    EXPECT_EQ(decoded.values, s.values);
    EXPECT_EQ(decoded.bytes, s.bytes);
}

TEST(OpaqueContent, DecodeIgnoresTypeIdentifierAndVersion)
{
    OpaqueContent c("some.other.type", 99, R"({"name":"x"})");
    EXPECT_EQ(c.decode<Json>().at("name"), "x");
}

TEST(OpaqueContent, DecodeOfWrongShapeFailsWithDecodingError)
{
    EXPECT_THROW(OpaqueContent("t", 1, "not json").decode<Sample>(), DecodingError);
    EXPECT_THROW(OpaqueContent("t", 1, R"({"values":{}})").decode<Sample>(), DecodingError);
    EXPECT_THROW(OpaqueContent("t", 1, R"({"values":{"a":"b"},"bytes":""})").decode<Sample>(), DecodingError);
}

TEST(OpaqueContent, CodedFormRefusesMissingOrMalformedKeys)
{
    const char* cases[] = {
        R"({"version":1,"payload":"e30="})",
        R"({"typeID":"t","payload":"e30="})",
        R"({"typeID":"t","version":1})",
        R"({"typeID":"t","version":1.5,"payload":"e30="})",
        R"({"typeID":5,"version":1,"payload":"e30="})",
        R"({"typeID":"t","version":1,"payload":"not base64!"})",
        R"({"typeID":"t","version":1,"payload":"e30"})",
    };
    for (auto text : cases) EXPECT_THROW(json::parse(text).get<OpaqueContent>(), DecodingError) << text;
    EXPECT_EQ(json::parse(R"({"typeID":"t","version":1,"payload":"e30="})").get<OpaqueContent>().payload, "{}");
}

TEST(CanvasInfo, RectCoversTheCanvasFromTheOrigin)
{
    CanvasInfo canvas({1920, 1080}, ColorProfile::sRGB(), 72);
    EXPECT_EQ(canvas.rect(), PixelRect(0, 0, 1920, 1080));
}

TEST(CanvasInfo, CodedFormRoundTripsAndRequiresEveryKey)
{
    CanvasInfo canvas({640, 480}, ColorProfile::displayP3(), 300.5);
    Json j = canvas;
    EXPECT_EQ(j.at("size"), (Json{{"width", 640}, {"height", 480}}));
    EXPECT_EQ(j.at("dpi"), 300.5);
    EXPECT_EQ(j.get<CanvasInfo>(), canvas);
    EXPECT_EQ(std::hash<CanvasInfo>{}(j.get<CanvasInfo>()), std::hash<CanvasInfo>{}(canvas));
    for (auto key : {"size", "profile", "dpi"}) {
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(missing.get<CanvasInfo>(), DecodingError) << key;
    }
    EXPECT_NE(canvas, CanvasInfo({640, 480}, ColorProfile::sRGB(), 300.5));
}
