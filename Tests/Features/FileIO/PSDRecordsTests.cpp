// The big-endian cursor under every Photoshop reader: bounds, the offsets a
// failed read leaves, wide lengths, four-character codes, sub-readers; the
// error texts; the raw-value sets; and the layer-kind key sets.
#include "Features/FileIO/PSD/PSDKeySets.h"
#include "Features/FileIO/PSD/PSDRecords.h"
#include "Features/FileIO/PSD/MacRoman.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrin::fileio {
namespace {

using Bytes = std::vector<std::uint8_t>;

/// Runs `read` and answers the error it threw (none when it did not throw).
std::optional<PSDError> psdFailure(const std::function<void()>& read)
{
    try {
        read();
    } catch (const PSDError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(PSDReader, ReadsBigEndianValuesOfEveryWidth)
{
    const Bytes bytes{0x01, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                      0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    PSDReader reader(bytes);
    EXPECT_EQ(reader.u8("a"), 0x01);
    EXPECT_EQ(reader.i16("b"), -2);
    EXPECT_EQ(reader.i32("c"), -2);
    EXPECT_EQ(reader.u64("d"), 0x123456789ABCDEF0ull);
    EXPECT_EQ(reader.f64("e"), 1.0);
    EXPECT_EQ(reader.remaining(), 0);
}

TEST(PSDReader, AnEmptyBufferFailsEveryRead)
{
    for (PSDReader reader : {PSDReader(), PSDReader(std::span<const std::uint8_t>{})}) {
        EXPECT_EQ(reader.end(), 0);
        EXPECT_EQ(psdFailure([&] { reader.u8("x"); }), PSDError::truncated("x"));
        EXPECT_EQ(psdFailure([&] { reader.fourCC("x"); }), PSDError::truncated("x"));
        EXPECT_EQ(psdFailure([&] { reader.take(1, "x"); }), PSDError::truncated("x"));
    }
}

TEST(PSDReader, AFailedReadStaysPutExceptTheHighHalfOfA64BitValue)
{
    const Bytes five{1, 2, 3, 4, 5};
    PSDReader reader(five);
    EXPECT_EQ(psdFailure([&] { reader.take(6, "six"); }), PSDError::truncated("six"));
    EXPECT_EQ(reader.offset(), 0);
    EXPECT_EQ(psdFailure([&] { reader.skip(-1, "back"); }), PSDError::truncated("back"));
    EXPECT_EQ(psdFailure([&] { reader.u64("wide"); }), PSDError::truncated("wide"));
    EXPECT_EQ(reader.offset(), 4);
    EXPECT_EQ(psdFailure([&] { reader.seek(6, "beyond"); }), PSDError::truncated("beyond"));
    EXPECT_EQ(psdFailure([&] { reader.seek(-1, "before"); }), PSDError::truncated("before"));
    reader.seek(5, "end");
    EXPECT_EQ(reader.remaining(), 0);
}

TEST(PSDReader, LabelsAreBuiltOnlyWhenAReadFails)
{
    const Bytes two{0, 7};
    PSDReader reader(two);
    int built = 0;
    const auto label = [&] {
        ++built;
        return std::string("layer ") + std::to_string(3) + " size";
    };
    EXPECT_EQ(reader.u16(label), 7);
    EXPECT_EQ(built, 0);
    EXPECT_EQ(psdFailure([&] { reader.u8(label); }), PSDError::truncated("layer 3 size"));
    EXPECT_EQ(built, 1);
}

TEST(PSDReader, WideLengthsStopBelowTwoToTheSixtySecond)
{
    struct Case {
        Bytes bytes;
        bool wide;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {{0x40, 0, 0, 0, 0, 0, 0, 0}, true, std::nullopt},
        {{0xFF, 0, 0, 0, 0, 0, 0, 0}, true, std::nullopt},
        {{0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, 4'611'686'018'427'387'903},
        {{0xFF, 0xFF, 0xFF, 0xFF}, false, 4'294'967'295},
    };
    for (const Case& c : cases) {
        PSDReader reader(c.bytes);
        if (c.value) {
            EXPECT_EQ(reader.length(c.wide, "len"), *c.value);
        } else {
            EXPECT_EQ(psdFailure([&] { reader.length(c.wide, "len"); }), PSDError::invalid("len"));
            EXPECT_EQ(reader.offset(), 8) << "the eight bytes were read";
        }
    }
}

TEST(PSDReader, FourCharacterCodesDecodeAsUtf8)
{
    const Bytes bytes{0x38, 0x42, 0x50, 0x53, 0x38, 0xFF, 0x50, 0x53, 0x61, 0x62, 0x63};
    PSDReader reader(bytes);
    EXPECT_EQ(reader.peekFourCC(), "8BPS");
    EXPECT_EQ(reader.offset(), 0);
    EXPECT_EQ(reader.fourCC("signature"), "8BPS");
    EXPECT_EQ(reader.fourCC("odd"), "8\xEF\xBF\xBDPS");  // U+FFFD in the second place
    EXPECT_EQ(reader.peekFourCC(), std::nullopt) << "three bytes left";
    EXPECT_EQ(reader.peekFourCC(0), "8BPS");
    EXPECT_EQ(reader.peekFourCC(-1), std::nullopt);
}

TEST(PSDReader, SlicesShareTheBytesAndKeepAbsoluteOffsets)
{
    const Bytes bytes{0, 1, 2, 3, 4, 5, 6, 7};
    PSDReader reader(bytes);
    reader.skip(2, "lead");
    PSDReader sub = reader.slice(4, "body");
    EXPECT_EQ(sub.offset(), 2);
    EXPECT_EQ(sub.end(), 6);
    EXPECT_EQ(reader.offset(), 6);
    EXPECT_EQ(sub.u16("a"), 0x0203);
    EXPECT_EQ(psdFailure([&] { sub.u32("past the slice"); }), PSDError::truncated("past the slice"));

    EXPECT_EQ(psdFailure([&] { reader.slice(3, "one more"); }), PSDError::truncated("one more"));
    EXPECT_EQ(reader.remaining(), 2) << "the parent is unchanged";
    reader.slice(2, "exact");
    EXPECT_EQ(reader.remaining(), 0);

    const PSDReader ranged(bytes, 3, 100);
    EXPECT_EQ(ranged.offset(), 3);
    EXPECT_EQ(ranged.end(), 8) << "cut at the buffer's end";
    const PSDReader wild(bytes, 50, -4);
    EXPECT_EQ(wild.offset(), 0);
    EXPECT_EQ(wild.end(), 0);
}

TEST(PSDError, DescriptionsAndEquality)
{
    EXPECT_EQ(PSDError::truncated("name").description(), "truncated: name");
    EXPECT_EQ(PSDError::invalidSignature("8BPS").description(), "invalid signature: 8BPS");
    EXPECT_EQ(PSDError::unsupportedVersion(3).description(), "unsupported version 3");
    EXPECT_EQ(PSDError::invalid("depth 7").description(), "invalid: depth 7");
    EXPECT_EQ(PSDError::unsupportedCompression(4).description(), "unsupported compression 4");
    EXPECT_FALSE(PSDError::truncated("a") == PSDError::invalid("a"));
    EXPECT_FALSE(PSDError::unsupportedVersion(3) == PSDError::unsupportedVersion(4));
}

TEST(PSDRecords, RawValueSets)
{
    EXPECT_EQ(psdColorMode(5), std::nullopt);
    EXPECT_EQ(psdColorMode(6), std::nullopt);
    EXPECT_EQ(psdColorMode(-1), std::nullopt);
    EXPECT_EQ(psdColorMode(10), std::nullopt);
    EXPECT_EQ(psdColorMode(7), PSDColorMode::multichannel);
    EXPECT_EQ(psdColorMode(3), PSDColorMode::rgb);
    EXPECT_EQ(psdSectionType(4), std::nullopt);
    EXPECT_EQ(psdSectionType(3), PSDSectionType::boundingDivider);
}

TEST(PSDLayerKindKeys, MembershipIsExactAndCaseSensitive)
{
    using namespace PSDLayerBuilder;
    EXPECT_EQ(adjustmentKeys().size(), 18u);
    for (const char* key : {"hue ", "hue2", "CgEd", "clrL"}) EXPECT_TRUE(adjustmentKeys().contains(std::string_view(key))) << key;
    for (const char* key : {"hue", "HUE2", "Levl"}) EXPECT_FALSE(adjustmentKeys().contains(std::string_view(key))) << key;
    EXPECT_TRUE(textKeys().contains(std::string_view("tySh")));
    EXPECT_FALSE(textKeys().contains(std::string_view("tysh")));
    for (const char* key : {"luni", "lsct"})
        for (const KeySet* set : {&textKeys(), &smartObjectKeys(), &fillKeys(), &adjustmentKeys(), &effectKeys(), &vectorMaskKeys()})
            EXPECT_FALSE(set->contains(std::string_view(key))) << key;
}

TEST(MacRoman, EveryByteDecodesAndEncodesBack)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[std::size_t(i)] = std::uint8_t(i);
    const std::string text = MacRoman::decode(all);
    EXPECT_EQ(MacRoman::encodeLossy(text), std::string(all.begin(), all.end()));
    EXPECT_EQ(MacRoman::decode(Bytes{0x80, 0xA5, 0xDB, 0xF0}), "\u00C4\u2022\u20AC\uF8FF");
    // Characters the encoding lacks, and broken UTF-8, become "?".
    EXPECT_EQ(MacRoman::encodeLossy("a\u4E2D\U0001F600b\xC3"), "a??b?");
}

} // namespace
} // namespace tavrin::fileio
