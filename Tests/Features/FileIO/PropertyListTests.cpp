#include "Features/FileIO/Metadata/PropertyList.h"

#include "ExternalTools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

using namespace tavrin::fileio;
using tavrin::fileio::tools::pythonWith;
using tavrin::fileio::tools::quoted;
using tavrin::fileio::tools::runTool;

namespace {

std::string plistFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// A binary property list assembled from raw object bytes, for damaged and
/// hostile shapes that our writer never makes.
std::string assembledPlist(const std::vector<std::string>& objects, std::uint64_t top = 0, int refSize = 1)
{
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    const std::uint64_t table = out.size();
    for (auto o : offsets) {
        out += char(o >> 8);
        out += char(o & 0xFF);
    }
    out.append(6, '\0');
    out += char(2);
    out += char(refSize);
    const auto be8 = [&](std::uint64_t v) {
        for (int i = 7; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
    };
    be8(objects.size());
    be8(top);
    be8(table);
    return out;
}

/// A literal's bytes, embedded zeros included.
template <std::size_t N>
std::string raw(const char (&s)[N])
{
    return std::string(s, N - 1);
}

std::string ref2(std::size_t r) { return std::string{char(r >> 8), char(r & 0xFF)}; }

PlistValue samplePlist()
{
    PlistArray many;
    for (int i = 0; i < 300; ++i) many.push_back("item " + std::to_string(i % 7));
    return PlistDictionary{
        {"{Exif}", PlistDictionary{{"ExposureTime", 0.004}, {"ISOSpeedRatings", PlistArray{100, 200}}}},
        {"small", std::int64_t(7)},
        {"wide", std::int64_t(70000)},
        {"huge", std::int64_t(1) << 40},
        {"negative", std::int64_t(-3)},
        {"on", true},
        {"off", false},
        {"bytes", PlistData{0, 1, 2, 255}},
        {"when", PlistDate{7.5e8}},
        {"text", std::string(40, 'a')},
        {"unicode", "Straße ☀ 😀"},
        {"many", many},
        {"empty", PlistDictionary{}},
    };
}

} // namespace

TEST(BinaryPropertyList, WritesAndReadsBackEveryKindOfValue)
{
    const PlistValue value = samplePlist();
    const std::string bytes = BinaryPropertyList::write(value);
    EXPECT_EQ(bytes.substr(0, 8), "bplist00");
    EXPECT_EQ(BinaryPropertyList::read(bytes), value);
}

TEST(BinaryPropertyList, ReadsAFileWrittenByPython)
{
    const auto value = BinaryPropertyList::read(plistFileBytes(TAVRIN_FIXTURES "/FileIO/python-written.bplist"));
    const auto* top = value.get<PlistDictionary>();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->at("big"), PlistValue(std::int64_t(1) << 40));
    EXPECT_EQ(top->at("neg"), PlistValue(std::int64_t(-7)));
    EXPECT_EQ(top->at("flag"), PlistValue(true));
    EXPECT_EQ(top->at("emoji"), PlistValue("😀 ok"));
    EXPECT_EQ(top->at("long"), PlistValue(std::string(300, 'x')));
    EXPECT_EQ(top->at("bytes").get<PlistData>()->size(), 20u);
    // 2024-01-02 03:04:05 UTC is 725,857,445 s after the reference date.
    EXPECT_DOUBLE_EQ(top->at("when").get<PlistDate>()->seconds, 725857445.0);
    const auto& iptc = *top->at("{IPTC}").get<PlistDictionary>();
    EXPECT_EQ(iptc.at("Caption/Abstract"), PlistValue("Straße am Fluss ☀"));
    EXPECT_EQ(iptc.at("Keywords").get<PlistArray>()->size(), 20u);
    const auto& exif = *top->at("{Exif}").get<PlistDictionary>();
    EXPECT_EQ(exif.at("ExposureTime"), PlistValue(0.004));
}

TEST(BinaryPropertyList, PythonReadsWhatWeWrite)
{
    const auto python = pythonWith("plistlib");
    if (!python) GTEST_SKIP() << "python3 (plistlib) is not installed";
    QTemporaryDir dir;
    const std::string path = dir.filePath("ours.bplist").toStdString();
    std::ofstream(path, std::ios::binary) << BinaryPropertyList::write(samplePlist());
    const auto run = runTool(*python + " -c \"import plistlib,sys; v=plistlib.load(open(sys.argv[1],'rb')); "
                                       "print(v['unicode'], v['huge'], v['negative'], len(v['many']), v['many'][299], "
                                       "v['{Exif}']['ISOSpeedRatings'], v['bytes'].hex(), v['empty'])\" "
                             + quoted(path));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "Straße ☀ 😀 1099511627776 -3 300 item 5 [100, 200] 000102ff {}\n");
}

TEST(BinaryPropertyList, RefusesDamagedOrHostileBytes)
{
    const std::string good = BinaryPropertyList::write(PlistDictionary{{"a", PlistArray{1, 2, 3}}});
    const auto corrupt = [&](std::size_t at, char byte) {
        std::string b = good;
        b[at] = byte;
        return b;
    };
    const std::size_t trailer = good.size() - 32;
    std::vector<std::string> deep;
    for (int i = 0; i < 400; ++i) deep.push_back("\xA1" + ref2(std::size_t(i + 1)));
    deep.push_back(std::string("\x08", 1));
    // Each array names the next one twice: 2^40 values from 41 objects.
    std::vector<std::string> expanding;
    for (int i = 0; i < 40; ++i) expanding.push_back("\xA2" + ref2(std::size_t(i + 1)) + ref2(std::size_t(i + 1)));
    expanding.push_back(std::string("\x09", 1));

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", "bplist00"},
        {"other magic", "bplist01" + good.substr(8)},
        {"truncated", good.substr(0, good.size() - 1)},
        {"offset size 0", corrupt(trailer + 6, 0)},
        {"reference size 9", corrupt(trailer + 7, 9)},
        {"object count beyond the table", corrupt(trailer + 15, char(0x7F))},
        {"top object beyond the count", corrupt(trailer + 23, char(0x50))},
        {"table offset beyond the data", corrupt(trailer + 31, char(0xF0))},
        {"object offset beyond the data", assembledPlist({"\x08"}).replace(10, 1, std::string(1, char(0x7F)))},
        {"array count beyond the data", assembledPlist({raw("\xAF\x13\x00\x00\x00\x00\x7F\xFF\xFF\xFF"), "\x08"}, 0, 1)},
        {"text length beyond the data", assembledPlist({raw("\x5F\x12\x7F\xFF\xFF\xFF")})},
        {"reference beyond the count", assembledPlist({raw("\xA1\x05")})},
        {"array containing itself", assembledPlist({raw("\xA1\x00")})},
        {"dictionary containing itself", assembledPlist({raw("\xD1\x01\x00"), raw("\x51k")})},
        {"key that is not text", assembledPlist({raw("\xD1\x01\x01"), raw("\x10\x01")})},
        {"lone surrogate", assembledPlist({raw("\x61\xD8\x00")})},
        {"integer of 128 bits", assembledPlist({"\x14" + std::string(16, '\0')})},
        {"unknown marker", assembledPlist({raw("\x70")})},
        {"nested too deeply", assembledPlist(deep, 0, 2)},
        {"expanding shared objects", assembledPlist(expanding, 0, 2)},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW((void)BinaryPropertyList::read(c.bytes), PropertyListError) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    }
}

TEST(BinaryPropertyList, WriterRefusesWhatTheFormatCannotHold)
{
    for (const PlistValue& v : {PlistValue(std::nan("")), PlistValue(PlistDate{INFINITY}), PlistValue("\xFF\xFE")})
        EXPECT_THROW((void)BinaryPropertyList::write(v), PropertyListError);
}
