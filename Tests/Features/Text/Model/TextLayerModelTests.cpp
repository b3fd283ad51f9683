// The stored form of a text layer, its clean-up and its automatic name.
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::text;

namespace {
TextLayerModel storedTextModel()
{
    TextLayerModel m;
    m.text = "Hi";
    m.size = 24;
    return m;
}

std::vector<std::string> payloadKeys(const core::OpaqueContent& c)
{
    const core::Json object = core::json::parse(c.payload);
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}
} // namespace

TEST(TextLayerModel, PayloadHasSortedKeysAndOptionalOnesOnlyWhenPresent)
{
    TextLayerModel m = storedTextModel();
    const core::OpaqueContent plain = content(m);
    EXPECT_EQ(payloadKeys(plain), (std::vector<std::string>{"alignment", "antiAlias", "color", "font", "kind", "size",
                                                            "text", "tracking", "transform"}));
    // Keys are sorted in the bytes themselves.
    EXPECT_LT(plain.payload.find("\"alignment\""), plain.payload.find("\"antiAlias\""));
    EXPECT_LT(plain.payload.find("\"text\""), plain.payload.find("\"tracking\""));
    EXPECT_EQ(decode<TextLayerModel>(plain), m);

    m.kind = TextLayerModel::Kind::paragraph;
    m.boxWidth = 300;
    m.boxHeight = 80;
    m.leading = 30;
    const core::OpaqueContent full = content(m);
    EXPECT_EQ(payloadKeys(full).size(), 12u);
    EXPECT_EQ(decode<TextLayerModel>(full), m);
}

TEST(TextLayerModel, DecodingRefusesMissingKeysAndUnknownCases)
{
    core::Json j = core::json::parse(content(storedTextModel()).payload);
    const auto decodes = [](const core::Json& json) {
        try {
            (void)decode<TextLayerModel>(core::OpaqueContent("text.layer", 1, json.dump()));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    EXPECT_TRUE(decodes(j));
    core::Json capital = j;
    capital["kind"] = "Point";
    EXPECT_FALSE(decodes(capital));
    core::Json noSize = j;
    noSize.erase("size");
    EXPECT_FALSE(decodes(noSize));
    core::Json extra = j;
    extra["future"] = 1;
    EXPECT_TRUE(decodes(extra));
    // Decoding clamps nothing.
    core::Json zero = j;
    zero["size"] = 0;
    EXPECT_TRUE(decodes(zero));
}

TEST(TextLayerModel, NotFiniteNumbersCannotBeStored)
{
    TextLayerModel m = storedTextModel();
    m.size = std::numeric_limits<double>::infinity();
    EXPECT_ANY_THROW((void)content(m));
}

TEST(TextLayerModel, SanitizedForcesNumbersIntoRange)
{
    const double nan = std::nan("");
    struct Case {
        double in, size;
    };
    for (const Case& c : {Case{0.2, 0.5}, Case{9000, 5000}, Case{nan, 48}, Case{24, 24}}) {
        TextLayerModel m = storedTextModel();
        m.size = c.in;
        EXPECT_EQ(m.sanitized().size, c.size) << c.in;
    }
    TextLayerModel m = storedTextModel();
    m.tracking = -2000;
    EXPECT_EQ(m.sanitized().tracking, -1000);
    m.tracking = 20000;
    EXPECT_EQ(m.sanitized().tracking, 10000);
    m.leading = 0;
    EXPECT_EQ(m.sanitized().leading, 0.5);
    m.leading = nan;
    EXPECT_EQ(m.sanitized().leading, std::nullopt);
    m.boxWidth = 300;
    m.boxHeight = 80;
    EXPECT_EQ(m.sanitized().boxWidth, std::nullopt);  // point text has no box

    TextLayerModel paragraph = storedTextModel();
    paragraph.kind = TextLayerModel::Kind::paragraph;
    EXPECT_EQ(paragraph.sanitized().boxWidth, 1);
    EXPECT_EQ(paragraph.sanitized().boxHeight, 1);
    paragraph.boxWidth = 5'000'000;
    EXPECT_EQ(paragraph.sanitized().boxWidth, 1'200'000);

    TextLayerModel lines = storedTextModel();
    lines.size = 20;
    EXPECT_EQ(lines.lineHeight(), 24);
}

TEST(TextLayerModel, TransformedMovesOnlyThePlacement)
{
    const TextLayerModel m = storedTextModel();
    EXPECT_EQ(m.transformed(core::AffineTransform::scale(0, 1)), std::nullopt);
    const auto moved = m.transformed(core::AffineTransform::translation(10, 20));
    ASSERT_TRUE(moved);
    TextLayerModel expected = m;
    expected.transform = ContentMatrix(1, 0, 0, 1, 10, 20);
    EXPECT_EQ(*moved, expected);
}

TEST(TextLayerModel, AutoNameTakesTheFirstNonBlankLine)
{
    const std::string forty(40, 'a');
    struct Case {
        std::string text, name;
    };
    for (const Case& c : {Case{"\n\n   \n  two words  \nmore", "two words"}, Case{"", "Text Layer"},
                          Case{" \t\n\u2028 ", "Text Layer"}, Case{forty, std::string(30, 'a') + "…"},
                          Case{std::string(29, 'b') + " cdef", std::string(29, 'b') + "…"},
                          Case{std::string(30, 'c'), std::string(30, 'c')}})
        EXPECT_EQ(TextLayerModel::autoName(c.text), c.name) << c.text;
}

TEST(TextLayerModel, NormalizedComposesTheText)
{
    TextLayerModel m = storedTextModel();
    m.text = "Caf" "e\xCC\x81";
    EXPECT_EQ(m.normalized().text, "Caf\xC3\xA9");
}
