// The Photoshop byte reader, PackBits planes, descriptors and colours.
#include "Features/Paint/Photoshop/PSDescriptor.h"
#include "PSTestBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::paint {
namespace {

using pstest::Bytes;
using pstest::Writer;

template <typename F>
PSReadError psErrorOf(F&& f)
{
    try {
        f();
    } catch (const PSReadError& e) {
        return e;
    }
    ADD_FAILURE() << "no PSReadError";
    return PSReadError::notSupported("none");
}

TEST(PSByteReader, ReadsPastTheEndFailWithTheOffsetOfTheMissingByte)
{
    const Bytes data = {1, 2, 3};
    PSByteReader r(data);
    r.seek(3);
    EXPECT_EQ(psErrorOf([&] { r.byte(); }), PSReadError::truncated(3));
    EXPECT_EQ(psErrorOf([&] { r.seek(4); }), PSReadError::truncated(4));
    EXPECT_EQ(r.offset(), 3);
    r.seek(1);
    EXPECT_EQ(psErrorOf([&] { r.skip(-1); }), PSReadError::truncated(1));
    EXPECT_EQ(psErrorOf([&] { r.bytes(5); }), PSReadError::truncated(6));
    EXPECT_EQ(r.offset(), 1);
    EXPECT_EQ(psErrorOf([&] { r.uint32(); }), PSReadError::truncated(3));
    EXPECT_EQ(r.offset(), 3);  // consumed byte by byte
    EXPECT_TRUE(r.bytes(0).empty());
}

TEST(PSByteReader, NumbersAreBigEndian)
{
    const Bytes data = {0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78};
    PSByteReader r(data);
    EXPECT_EQ(r.int16(), -2);
    EXPECT_EQ(r.uint32(), 0x12345678u);
}

TEST(PSByteReader, FourCCFallsBackToOneCharacterPerByte)
{
    const Bytes bim = {0x38, 0x42, 0x49, 0x4D};
    EXPECT_EQ(PSByteReader(bim).fourCC(), "8BIM");
    const Bytes mixed = {0xC3, 0xA4, 0x61, 0x62};
    EXPECT_EQ(PSByteReader(mixed).fourCC(), "\u00C3\u00A4ab");
}

TEST(PSByteReader, AsciiRepairsEachBadSequence)
{
    const Bytes data = {'a', 0xFF, 'b', 0xE2, 0x82, 'c', 0};
    EXPECT_EQ(PSByteReader(data).ascii(7), std::string("a\uFFFDb\uFFFDc") + '\0');
}

TEST(PSByteReader, UnicodeStrings)
{
    struct Case {
        Bytes bytes;
        std::string text;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, ""},
        {{0, 0, 0, 3, 0, 'A', 0, 'B', 0, 0}, "AB"},
        {{0, 0, 0, 2, 0, 0, 0, 0}, std::string(1, '\0')},
        {{0, 0, 0, 2, 0xD8, 0x00, 0, 'x'}, "\uFFFDx"},
    };
    for (const auto& c : cases) {
        PSByteReader r(c.bytes);
        EXPECT_EQ(r.unicodeString(), c.text);
        EXPECT_EQ(r.remaining(), 0);
    }
    Writer w;
    w.u32(100).zeros(10);
    EXPECT_EQ(psErrorOf([&] { PSByteReader(w.b).unicodeString(); }), PSReadError::implausible("Unicode-Länge 100"));
    Writer six;
    six.u32(6).zeros(10);
    EXPECT_EQ(psErrorOf([&] { PSByteReader(six.b).unicodeString(); }), PSReadError::truncated(14));
}

TEST(PSByteReader, AlignTakesMissingPaddingAtTheEnd)
{
    const Bytes data(7, 0);
    PSByteReader r(data);
    r.seek(5);
    r.align(1);
    r.align(0);
    EXPECT_EQ(r.offset(), 5);
    r.align(4);
    EXPECT_EQ(r.offset(), 7);
}

TEST(PSReadError, MessagesInEnglish)
{
    EXPECT_EQ(PSReadError::truncated(120).message(), "The file ends unexpectedly at byte 120.");
    EXPECT_EQ(PSReadError::implausible("keine Farben").message(), "The file is damaged (keine Farben).");
    EXPECT_EQ(PSReadError::notSupported("Datei zu kurz").message(),
              "Not a readable Photoshop preset file (Datei zu kurz).");
    EXPECT_EQ(PSReadError::unsupportedVersion(3).message(), "Version 3 is not supported.");
}

TEST(PSPackBits, DecodesRows)
{
    struct Case {
        Bytes packed;
        Bytes row;
    };
    const Case cases[] = {
        {{0xFE, 0x07}, {7, 7, 7}},
        {{0x02, 1, 2, 3}, {1, 2, 3}},
        {{0x80, 0x00, 9, 0x80}, {9, 0, 0}},
        {{0xF0, 5}, {5, 5, 5}},
        {{0x05, 1, 2}, {1, 2, 0}},
        {{0xFF}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Writer w;
        w.u16(std::uint16_t(c.packed.size())).raw(c.packed);
        PSByteReader r(w.b);
        const auto decoded = PSPackBits::decodeImage(r, 3, 1, r.count());
        EXPECT_EQ(decoded.pixels, c.row);
        EXPECT_FALSE(decoded.wasClipped);
        EXPECT_EQ(r.remaining(), 0);
    }
}

TEST(PSPackBits, RowsPastTheEndAreClipped)
{
    Writer w;
    w.u16(2).u16(2).u16(2).raw(Bytes{0xFE, 4}).raw(Bytes{0xFE, 5}).raw(Bytes{0xFE, 6});
    PSByteReader r(w.b);
    const auto decoded = PSPackBits::decodeImage(r, 3, 3, 6 + 4);
    EXPECT_TRUE(decoded.wasClipped);
    EXPECT_EQ(decoded.pixels, (Bytes{4, 4, 4, 5, 5, 5, 0, 0, 0}));
    EXPECT_EQ(r.offset(), 10);
}

TEST(PSPackBits, RawPlanesAndSizes)
{
    const Bytes data = {1, 2, 3, 4};
    PSByteReader r(data);
    EXPECT_EQ(psErrorOf([&] { PSPackBits::readRaw(r, 2, 2, 3); }), PSReadError::truncated(4));
    EXPECT_EQ(PSPackBits::readRaw(r, 2, 2, 4), data);
    for (auto [rowBytes, height] : {std::pair{0, 1}, {16385, 1}, {1, 8193}}) {
        PSByteReader again(data);
        EXPECT_EQ(psErrorOf([&] { PSPackBits::readRaw(again, rowBytes, height, 4); }),
                  PSReadError::implausible("Maße " + std::to_string(rowBytes) + " B × " + std::to_string(height)));
    }
    EXPECT_EQ(PSPackBits::narrow16(Bytes{0x12, 0x34, 0xAB, 0xCD}, 2, 1), (Bytes{0x12, 0xAB}));
}

// --- descriptors

Writer& item(Writer& w, std::string_view key, std::string_view tag)
{
    return w.key(key).raw(tag);
}

PSDescriptor readDescriptor(const Bytes& b)
{
    PSByteReader r(b);
    return PSDescriptorReader::read(r, 0);
}

TEST(PSDescriptor, ReadsEveryValueKind)
{
    Writer w;
    pstest::descriptorHead(w, "RGBC", 9);
    item(w, "Rd  ", "long").u32(0xFFFFFFFE);
    item(w, "Grn ", "doub").dbl(1.5);
    item(w, "Bl  ", "UntF").raw("#Prc").dbl(50);
    item(w, "bool", "bool").u8(2);
    item(w, "Nm  ", "TEXT").ustr("$$$/a/b=Name=x");
    item(w, "enum", "enum").key("Type").key("FrgC");
    item(w, "clss", "GlbC").ustr("ignored").key("Clss");
    item(w, "alis", "alis").u32(0);
    item(w, "Rd  ", "comp").u64(7);
    const PSDescriptor d = readDescriptor(w.b);
    EXPECT_EQ(d.classID, "RGBC");
    ASSERT_EQ(d.entries.size(), 9u);
    EXPECT_EQ(d["Rd  "]->doubleValue(), -2);  // the first of two equal keys
    EXPECT_EQ(d["Grn "]->doubleValue(), 1.5);
    EXPECT_EQ(d["Bl  "]->unit, "#Prc");
    EXPECT_EQ(d["bool"]->doubleValue(), 1.0);
    EXPECT_EQ(d["Nm  "]->stringValue(), "Name=x");
    EXPECT_EQ(d["enum"]->stringValue(), "FrgC");
    EXPECT_EQ(d["clss"]->stringValue(), "Clss");
    EXPECT_TRUE(d["alis"]->bytes.empty());
    EXPECT_EQ(d["none"], nullptr);
    const auto rgb = PSColor::fromDescriptor(d);
    ASSERT_TRUE(rgb);
    EXPECT_FLOAT_EQ(rgb->g, 1.5f / 255);
}

TEST(PSDescriptor, LongKeysAndBadLengths)
{
    Writer w;
    w.ustr("").u32(9).raw("longclass").u32(0);
    EXPECT_EQ(readDescriptor(w.b).classID, "longclass");
    Writer bad;
    bad.ustr("").u32(90).raw("short").u32(0);
    EXPECT_EQ(psErrorOf([&] { readDescriptor(bad.b); }), PSReadError::implausible("Schlüssellänge 90"));
    Writer tag;
    pstest::descriptorHead(tag, "Objc", 1);
    item(tag, "what", "zzzz");
    EXPECT_EQ(psErrorOf([&] { readDescriptor(tag.b); }), PSReadError::notSupported("Deskriptortyp „zzzz“"));
    Writer version;
    version.u32(15);
    PSByteReader vr(version.b);
    EXPECT_EQ(psErrorOf([&] { PSDescriptorReader::readVersioned(vr, 0); }), PSReadError::unsupportedVersion(15));
}

TEST(PSDescriptor, NestingStopsAtThirtyTwoLevels)
{
    const auto chain = [](bool innermostItem) {
        Writer w;
        for (int i = 0; i < 31; ++i) {
            pstest::descriptorHead(w, "Objc", 1);
            item(w, "next", "Objc");
        }
        pstest::descriptorHead(w, "Objc", innermostItem ? 1 : 0);
        if (innermostItem) item(w, "leaf", "long").u32(1);
        return w.b;
    };
    EXPECT_NO_THROW(readDescriptor(chain(false)));
    EXPECT_EQ(psErrorOf([&] { readDescriptor(chain(true)); }), PSReadError::implausible("Wert zu tief verschachtelt"));
}

TEST(PSDescriptor, ListsAndReferences)
{
    Writer w;
    pstest::descriptorHead(w, "Objc", 3);
    item(w, "list", "VlLs").u32(0);
    item(w, "refs", "obj ").u32(2).raw("prop").ustr("").key("Clss").key("Prop").raw("name").ustr("").key("Lyr ").ustr(
        "Back");
    item(w, "none", "obj ").u32(0);
    const PSDescriptor d = readDescriptor(w.b);
    EXPECT_TRUE(d["list"]->list()->empty());
    EXPECT_EQ(d["refs"]->references, (std::vector<std::string>{"Prop", "Back"}));
    EXPECT_TRUE(d["none"]->references.empty());
    Writer bad;
    pstest::descriptorHead(bad, "Objc", 1);
    item(bad, "refs", "obj ").u32(1).raw("what");
    EXPECT_EQ(psErrorOf([&] { readDescriptor(bad.b); }), PSReadError::notSupported("Referenzform „what“"));
}

// --- colours

void expectColour(const core::RGBAColor& c, float r, float g, float b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
    EXPECT_EQ(c.a, 1.0f);
}

TEST(PSColor, Conversions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    expectColour(PSColor::rgb(255, 128, 0), 1, 0.50196f, 0);
    expectColour(PSColor::rgb(300, -5, nan), 1, 0, 0);
    expectColour(PSColor::hsb(-120, 100, 100), 0, 0, 1);
    expectColour(PSColor::hsb(360, 100, 100), 1, 0, 0);
    expectColour(PSColor::hsb(200, 0, 40), 0.4f, 0.4f, 0.4f);
    expectColour(PSColor::lab(100, 0, 0), 1, 1, 1, 2e-3f);
    expectColour(PSColor::lab(0, 0, 0), 0, 0, 0);
    expectColour(PSColor::lab(nan, 0, 0), 0, 0, 0);
    expectColour(PSColor::cmyk(0, 0, 0, 100), 0, 0, 0);
    expectColour(PSColor::cmyk(100, 0, 0, 0), 0, 1, 1);
    expectColour(PSColor::cmyk(60, 0, 0, 60), 0, 0.4f, 0.4f);
}

TEST(PSColor, ColourDescriptorsIncludingFileGrey)
{
    const auto colourOf = [](std::string_view classID, std::string_view key, double value) {
        PSDescriptor d;
        d.classID = std::string(classID);
        PSValue v;
        v.kind = PSValue::Kind::double_;
        v.number = value;
        d.entries.emplace_back(std::string(key), v);
        return PSColor::fromDescriptor(d);
    };
    // Grey as files write it ("Grsc") and under the other class name.
    for (const auto* cls : {"Grsc", "GRYC"}) {
        const auto grey = colourOf(cls, "Gry ", 50);
        ASSERT_TRUE(grey) << cls;
        expectColour(*grey, 0.5f, 0.5f, 0.5f);
    }
    const auto red = colourOf("RGBC", "Rd  ", 255);
    ASSERT_TRUE(red);
    expectColour(*red, 1, 0, 0);
    EXPECT_FALSE(colourOf("BkCl", "Bk  ", 1));
}

} // namespace
} // namespace tavrin::paint
