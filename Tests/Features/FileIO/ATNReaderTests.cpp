// Photoshop action files built byte by byte (no action files of other programs
// install here): the set, actions and steps, every value type, references,
// texts and keys, the limits, and the error of every damaged or foreign file.
#include "Features/FileIO/Actions/ATNReader.h"
#include "Features/FileIO/FileIOPackage.h"

#include "Core/Actions/ForeignActionSources.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace tavrin::fileio {
namespace {

using core::ForeignReference;
using core::ForeignValue;

/// Big-endian bytes of an action file.
struct AtnBytes {
    std::vector<std::uint8_t> b;

    AtnBytes& u8(std::uint8_t v) { return b.push_back(v), *this; }
    AtnBytes& u16(std::uint16_t v) { return u8(std::uint8_t(v >> 8)).u8(std::uint8_t(v)); }
    AtnBytes& u32(std::uint32_t v) { return u16(std::uint16_t(v >> 16)).u16(std::uint16_t(v)); }
    AtnBytes& f64(double v)
    {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        return u32(std::uint32_t(bits >> 32)).u32(std::uint32_t(bits));
    }
    AtnBytes& raw(std::string_view s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    /// A Unicode string of ASCII text, with the customary final zero.
    AtnBytes& ustr(std::string_view s)
    {
        u32(std::uint32_t(s.size() + 1));
        for (const char c : s) u16(std::uint16_t(c));
        return u16(0);
    }
    /// A key: four characters as a code, anything else as counted text.
    AtnBytes& key(std::string_view s) { return s.size() == 4 ? u32(0).raw(s) : u32(std::uint32_t(s.size())).raw(s); }
    AtnBytes& counted(std::string_view s) { return u32(std::uint32_t(s.size())).raw(s); }
    AtnBytes& append(const AtnBytes& other)
    {
        b.insert(b.end(), other.b.begin(), other.b.end());
        return *this;
    }
    /// A descriptor: class name, class ID, then the already-built items.
    static AtnBytes descriptor(std::string_view classID, std::uint32_t items, const AtnBytes& body)
    {
        AtnBytes d;
        d.ustr("").key(classID).u32(items).append(body);
        return d;
    }
};

/// A file of one action "A" with the given steps (already built).
AtnBytes atnFile(std::string_view setName, std::uint32_t steps, const AtnBytes& body, std::uint16_t fKey = 0,
                 bool shift = false, bool command = false)
{
    AtnBytes f;
    f.u32(16).ustr(setName).u8(1).u32(1);
    f.u16(fKey).u8(shift).u8(command).u16(0).ustr("A").u8(1).u32(steps).append(body);
    return f;
}

/// A step of event code `event` with display name `name`, marker and descriptor.
AtnBytes atnStepBytes(std::string_view event, std::string_view name, std::int32_t marker, const AtnBytes& descriptor = {})
{
    AtnBytes s;
    s.u8(0).u8(1).u8(0).u8(0).raw("long").raw(event).counted(name).u32(std::uint32_t(marker)).append(descriptor);
    return s;
}

std::optional<ATNReadError> atnFailure(const std::vector<std::uint8_t>& bytes)
{
    try {
        ATNReader::readWithTail(bytes);
    } catch (const ATNReadError& error) {
        return error;
    }
    return std::nullopt;
}

/// The one value of a step whose descriptor holds one entry "v".
ForeignValue atnOneValue(const AtnBytes& value)
{
    AtnBytes item;
    item.key("v").append(value);
    const auto read = ATNReader::readWithTail(
        atnFile("S", 1, atnStepBytes("Mk  ", "Make", -1, AtnBytes::descriptor("Dcmn", 1, item))).b);
    return read.set.actions.at(0).steps.at(0).descriptor->entries.at(0).value;
}

TEST(ATNReader, ReadsASetWithItsActionStepsAndDescriptor)
{
    AtnBytes reference;
    reference.raw("obj ").u32(1).raw("Enmr").ustr("Layer").key("Lyr ").key("Ordn").key("Trgt");
    AtnBytes items;
    items.key("null").append(reference).key("Wdth").raw("UntF").raw("#Pxl").f64(12.5);
    const AtnBytes step = atnStepBytes("slct", "$$$/Actions/Select=Auswahl", -1, AtnBytes::descriptor("Lyr ", 2, items));
    AtnBytes file = atnFile("$$$/Sets/Default=Standard", 1, step, 5, true, true);
    file.raw("xyz");

    const auto read = ATNReader::readWithTail(file.b);
    EXPECT_EQ(read.trailingBytes, 3);
    EXPECT_EQ(read.set.name, "Standard");
    ASSERT_EQ(read.set.actions.size(), 1u);
    const core::ForeignAction& action = read.set.actions[0];
    EXPECT_EQ(action.name, "A");
    EXPECT_EQ(action.functionKey, "Ctrl+Shift+F5");
    ASSERT_EQ(action.steps.size(), 1u);
    const core::ForeignStep& s = action.steps[0];
    EXPECT_EQ(s.event, "slct");
    EXPECT_EQ(s.displayName, "Auswahl");
    EXPECT_TRUE(s.isEnabled);
    EXPECT_FALSE(s.showsDialog);
    ASSERT_TRUE(s.descriptor);
    EXPECT_EQ(s.descriptor->classID, "Lyr ");
    EXPECT_EQ(s.reference, ForeignReference("Lyr ", ForeignReference::Form::current()));
    EXPECT_EQ(s.descriptor->measure("Wdth"), (core::ForeignMeasure{core::ForeignUnit("#Pxl"), 12.5}));
    EXPECT_FALSE(read.set.id == action.id);
}

TEST(ATNReader, EveryValueType)
{
    struct Case {
        const char* name;
        AtnBytes bytes;
        ForeignValue expected;
    };
    AtnBytes obj;
    obj.raw("Objc").append(AtnBytes::descriptor("RGBC", 1, AtnBytes().key("Rd  ").raw("doub").f64(255)));
    AtnBytes list;
    list.raw("VlLs").u32(2).raw("long").u32(7).raw("bool").u8(1);
    AtnBytes obar;
    obar.raw("ObAr").u32(1).ustr("").key("Pnt ").u32(1).key("Hrzn").raw("UnFl").raw("#Pxl").u32(2).f64(1).f64(2);
    AtnBytes unfl;
    unfl.raw("UnFl").raw("#Prc").u32(1).f64(50);
    const Case cases[] = {
        {"doub", AtnBytes().raw("doub").f64(0.25), ForeignValue::number(0.25)},
        {"long", AtnBytes().raw("long").u32(0xFFFFFFFF), ForeignValue::integer(-1)},
        {"comp", AtnBytes().raw("comp").u32(0x1).u32(0x2), ForeignValue::integer(0x100000002)},
        {"bool", AtnBytes().raw("bool").u8(2), ForeignValue::boolean(true)},
        {"TEXT", AtnBytes().raw("TEXT").ustr("$$$/T=Hallo"), ForeignValue::text("Hallo")},
        {"enum", AtnBytes().raw("enum").key("BlnM").key("Mltp"), ForeignValue::enumeration("BlnM", "Mltp")},
        {"type", AtnBytes().raw("type").ustr("x").key("Lyr "), ForeignValue::classID("Lyr ")},
        {"GlbC", AtnBytes().raw("GlbC").ustr("").key("longClassName"), ForeignValue::classID("longClassName")},
        {"tdta", AtnBytes().raw("tdta").u32(2).u8(9).u8(8), ForeignValue::data({9, 8})},
        {"Pth ", AtnBytes().raw("Pth ").u32(1).u8(7), ForeignValue::data({7})},
        {"Objc", obj, ForeignValue::object(core::ForeignObject("RGBC", {{"Rd  ", ForeignValue::number(255)}}))},
        {"VlLs", list, ForeignValue::list({ForeignValue::integer(7), ForeignValue::boolean(true)})},
        {"UnFl", unfl, ForeignValue::measures(core::ForeignUnit("#Prc"), {50})},
        {"ObAr", obar,
         ForeignValue::object(core::ForeignObject("Pnt ", {{"Hrzn", ForeignValue::measures(core::ForeignUnit("#Pxl"), {1, 2})}}))},
    };
    for (const Case& c : cases) EXPECT_EQ(atnOneValue(c.bytes), c.expected) << c.name;
}

TEST(ATNReader, ReferenceForms)
{
    using Form = ForeignReference::Form;
    AtnBytes links;
    links.raw("obj ").u32(7);
    links.raw("prop").ustr("").key("Prpr").key("Lefx");
    links.raw("Clss").ustr("").key("Dcmn");
    links.raw("Enmr").ustr("").key("Lyr ").key("Ordn").key("Frwr");
    links.raw("rele").ustr("").key("Lyr ").u32(0xFFFFFFFE);
    links.raw("Idnt").ustr("").key("Lyr ").u32(12);
    links.raw("indx").ustr("").key("Lyr ").u32(3);
    links.raw("name").ustr("").key("Lyr ").ustr("Ebene 1");
    const ForeignValue value = atnOneValue(links);
    ASSERT_TRUE(value.referenceValue());
    const std::vector<ForeignReference::Link> expected{
        {"Prpr", Form::property("Lefx")}, {"Dcmn", Form::classOnly()},   {"Lyr ", Form::enumerated("Frwr")},
        {"Lyr ", Form::offset(-2)},       {"Lyr ", Form::identifier(12)}, {"Lyr ", Form::index(3)},
        {"Lyr ", Form::named("Ebene 1")}};
    EXPECT_EQ(value.referenceValue()->links, expected);
}

TEST(ATNReader, StepsWithoutDescriptorOrWithAnotherNullEntry)
{
    const auto plain = ATNReader::readWithTail(atnFile("S", 1, atnStepBytes("Dlt ", "Delete", 0)).b);
    EXPECT_FALSE(plain.set.actions[0].steps[0].descriptor);
    EXPECT_FALSE(plain.set.actions[0].steps[0].reference);

    const AtnBytes classNull = AtnBytes::descriptor("Dcmn", 1, AtnBytes().key("null").raw("type").ustr("").key("Lyr "));
    const auto other = ATNReader::readWithTail(atnFile("S", 1, atnStepBytes("Mk  ", "Make", -1, classNull)).b);
    EXPECT_TRUE(other.set.actions[0].steps[0].descriptor);
    EXPECT_FALSE(other.set.actions[0].steps[0].reference);

    AtnBytes textEvent;
    textEvent.u8(0).u8(0).u8(1).u8(0).raw("TEXT").counted(std::string("layerStyle\0\0", 12)).counted("Ebenenstil").u32(0);
    const auto text = ATNReader::readWithTail(atnFile("S", 1, textEvent).b);
    EXPECT_EQ(text.set.actions[0].steps[0].event, "layerStyle");
    EXPECT_FALSE(text.set.actions[0].steps[0].isEnabled);
    EXPECT_TRUE(text.set.actions[0].steps[0].showsDialog);
}

TEST(ATNReader, FunctionKeys)
{
    EXPECT_EQ(ATNReader::functionKey(5, true, true), "Ctrl+Shift+F5");
    EXPECT_EQ(ATNReader::functionKey(12, false, false), "F12");
    EXPECT_EQ(ATNReader::functionKey(1, true, false), "Shift+F1");
    EXPECT_EQ(ATNReader::functionKey(0, true, true), std::nullopt);
    EXPECT_EQ(ATNReader::functionKey(13, false, false), std::nullopt);
}

TEST(ATNReader, TextsAndKeys)
{
    // A Unicode string drops only one final zero; a zero inside stays.
    AtnBytes units;
    units.u32(4).u16('a').u16(0).u16(0).u16(0);
    PSDReader zeros(units.b);
    EXPECT_EQ(ATNText::unicodeString(zeros), std::string("a\0\0", 3));
    AtnBytes lone;
    lone.u32(2).u16(0xD800).u16('b');
    PSDReader surrogate(lone.b);
    EXPECT_EQ(ATNText::unicodeString(surrogate), "\xEF\xBF\xBD" "b");

    // Texts: ASCII, valid UTF-8, otherwise Mac OS Roman.
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string expected;
    };
    for (const Case& c : {Case{{'H', 'i'}, "Hi"}, Case{{0xC3, 0xA4}, "\xC3\xA4"}, Case{{0x8A, 'x'}, "\xC3\xA4x"},
                          Case{{0xD2, 0xD3}, "\xE2\x80\x9C\xE2\x80\x9D"}}) {
        PSDReader reader(c.bytes);
        EXPECT_EQ(ATNText::text(reader, std::int64_t(c.bytes.size())), c.expected);
    }

    EXPECT_EQ(ATNText::cleaned("$$$/Name=A=B"), "A=B");
    EXPECT_EQ(ATNText::cleaned("$$$/NoEquals"), "$$$/NoEquals");
    EXPECT_EQ(ATNText::cleaned("Plain=Text"), "Plain=Text");

    AtnBytes key;
    key.u32(0).raw("Lyr ").u32(3).raw("abc").u32(99).raw("x");
    PSDReader keys(key.b);
    EXPECT_EQ(ATNText::key(keys), "Lyr ");
    EXPECT_EQ(ATNText::key(keys), "abc");
    try {
        ATNText::key(keys);
        FAIL() << "a key longer than the file was read";
    } catch (const ATNReadError& error) {
        EXPECT_EQ(error, ATNReadError::damaged("Schl\u00FCssell\u00E4nge 99"));
    }
}

TEST(ATNReader, DamagedAndForeignFiles)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    AtnBytes hugeCount;
    hugeCount.u32(16).ustr("S").u8(0).u32(1'048'577);
    AtnBytes badMarker = atnFile("S", 1, atnStepBytes("Dlt ", "Delete", 1));
    AtnBytes badKind;
    badKind.u32(16).ustr("S").u8(0).u32(1).u16(0).u8(0).u8(0).u16(0).ustr("A").u8(0).u32(1).u8(0).u8(1).u8(0).u8(0).raw("xxxx");
    AtnBytes longUnicode;
    longUnicode.u32(16).u32(100).u16('a');
    const Case cases[] = {
        {"empty", {}, "The file is empty."},
        {"one byte", {0}, "The file ends unexpectedly at byte 0."},
        {"three bytes", {0, 0, 0}, "The file ends unexpectedly at byte 0."},
        {"a Photoshop document", {'8', 'B', 'P', 'S', 0, 1}, "Not a Photoshop actions file (Version 943870035)."},
        {"version 17", {0, 0, 0, 0x11}, "Action format version 17 is not supported (Tavrin reads version 16)."},
        {"too many actions", hugeCount.b, "The file is damaged (Aktionen: 1048577)."},
        {"marker 1", badMarker.b, "The file is damaged (Deskriptor-Marke 1)."},
        {"step kind", badKind.b, "The file is damaged (Schrittkennung \u201Exxxx\u201C)."},
        {"Unicode length", longUnicode.b, "The file is damaged (Unicode-L\u00E4nge 100)."},
        {"cut in a step", atnFile("S", 2, atnStepBytes("Dlt ", "Delete", 0)).b, "The file ends unexpectedly at byte 62."},
    };
    for (const Case& c : cases) {
        const auto failure = atnFailure(c.bytes);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(std::string(failure->what()), c.message) << c.name;
    }

    const auto unknown = atnFailure(
        atnFile("S", 1, atnStepBytes("Mk  ", "M", -1, AtnBytes::descriptor("D", 1, AtnBytes().key("v").raw("zzzz")))).b);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown, ATNReadError::notSupported("Deskriptortyp \u201Ezzzz\u201C"));
    AtnBytes shortUnfl;
    shortUnfl.key("v").raw("UnFl").raw("#Pxl").u32(3).f64(1);
    const auto unfl = atnFailure(atnFile("S", 1, atnStepBytes("Mk  ", "M", -1, AtnBytes::descriptor("D", 1, shortUnfl))).b);
    ASSERT_TRUE(unfl);
    EXPECT_EQ(*unfl, ATNReadError::damaged("UnFl mit 3 Werten"));
}

/// A value nested `depth` lists deep below a step's descriptor entry.
AtnBytes atnNestedLists(int levels)
{
    AtnBytes value;
    for (int i = 1; i < levels; ++i) value.raw("VlLs").u32(1);
    return value.raw("long").u32(1);
}

TEST(ATNReader, NestingStopsBelowThirtyOneLevels)
{
    const auto step = [](int levels) {
        return atnFile("S", 1, atnStepBytes("Mk  ", "M", -1, AtnBytes::descriptor("D", 1, AtnBytes().key("v").append(atnNestedLists(levels)))));
    };
    EXPECT_NO_THROW(ATNReader::readWithTail(step(31).b));
    const auto failure = atnFailure(step(32).b);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, ATNReadError::damaged("Wert zu tief verschachtelt"));

    // The descriptor reader alone keeps the cursor's labelled error.
    AtnBytes cut;
    cut.ustr("").key("D").u32(1).key("v").raw("doub").u32(0);
    PSDReader reader(cut.b);
    try {
        ATNDescriptorReader::read(reader, 0);
        FAIL();
    } catch (const PSDError& error) {
        EXPECT_EQ(error, PSDError::truncated("doub"));
    }
}

TEST(ATNReader, SizeLimits)
{
    // Exactly the limit is read (a set followed by zeros); one byte more is refused.
    const AtnBytes set = atnFile("S", 1, atnStepBytes("Dlt ", "Delete", 0));
    std::vector<std::uint8_t> bytes(std::size_t(ATNReader::maximumBytes), 0);
    std::copy(set.b.begin(), set.b.end(), bytes.begin());
    EXPECT_EQ(ATNReader::readWithTail(bytes).trailingBytes, ATNReader::maximumBytes - std::int64_t(set.b.size()));
    bytes.push_back(0);
    EXPECT_EQ(atnFailure(bytes), ATNReadError::tooLarge(ATNReader::maximumBytes + 1));
    EXPECT_EQ(std::string(ATNReadError::tooLarge(268'435'457).what()),
              "The file is too large for an actions file (268435457 bytes).");
}

TEST(ATNReader, FilesSparseOversizedAndPiped)
{
    QTemporaryDir dir;
    const std::filesystem::path named = dir.filePath("Meine Aktionen.atn").toStdString();
    {
        std::ofstream out(named, std::ios::binary);
        const AtnBytes set = atnFile("", 1, atnStepBytes("Dlt ", "Delete", 0));
        out.write(reinterpret_cast<const char*>(set.b.data()), std::streamsize(set.b.size()));
    }
    EXPECT_EQ(ATNReader::read(named).name, "Meine Aktionen");

    const std::filesystem::path large = dir.filePath("large.atn").toStdString();
    { std::ofstream out(large, std::ios::binary); }
    std::filesystem::resize_file(large, std::uintmax_t(ATNReader::maximumBytes) + 1);  // sparse: nothing is written
    try {
        ATNReader::read(large);
        FAIL() << "an oversized file was read";
    } catch (const ATNReadError& error) {
        EXPECT_EQ(error, ATNReadError::tooLarge(ATNReader::maximumBytes + 1));
    }

    // A pipe has no size: it is read, but never beyond the limit.
    const std::filesystem::path pipe = dir.filePath("pipe.atn").toStdString();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The writer meets a closed pipe once the reader gave up: an error, not the end of the test program.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        std::ofstream out(pipe, std::ios::binary);
        std::vector<char> zeros(1 << 20, 0);
        for (int i = 0; i < 300 && out; ++i) out.write(zeros.data(), std::streamsize(zeros.size()));
    });
    try {
        ATNReader::read(pipe);
        ADD_FAILURE() << "an endless pipe was read";
    } catch (const ATNReadError& error) {
        EXPECT_EQ(error, ATNReadError::tooLarge(ATNReader::maximumBytes + 1));
    }
    writer.join();
    std::signal(SIGPIPE, previous);
}

TEST(FileIOPackage, InstallsTheActionFileReader)
{
    core::ForeignActionReaderSource::reader = nullptr;
    FileIOPackage::registerForeignActionReader();
    EXPECT_TRUE(core::ForeignActionReaderSource::isAvailable());
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("empty.atn").toStdString();
    { std::ofstream out(file); }
    EXPECT_THROW(core::ForeignActionReaderSource::reader(file), ATNReadError);
}

} // namespace
} // namespace tavrin::fileio
