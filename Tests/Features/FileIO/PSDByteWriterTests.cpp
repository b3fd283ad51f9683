// The big-endian byte writer and the PackBits row encoder: exact bytes of the
// format's fields, the packets chosen for runs and literals, and round trips of
// encoded rows through the program's own PackBits reader.
#include "Features/FileIO/PSD/PSDByteWriter.h"
#include "Features/FileIO/PSD/PSDDecoder.h"
#include "Features/FileIO/PSD/PSDRecords.h"

#include <gtest/gtest.h>

#include <random>

namespace tavrin::fileio {
namespace {

using WriterBytes = std::vector<std::uint8_t>;

TEST(PSDByteWriter, WritesIntegersAndLengthsBigEndian)
{
    struct Case {
        const char* name;
        void (*write)(PSDByteWriter&);
        WriterBytes expected;
    };
    const Case cases[] = {
        {"u16", [](PSDByteWriter& w) { w.u16(4660); }, {0x12, 0x34}},
        {"u32", [](PSDByteWriter& w) { w.u32(0x01020304); }, {1, 2, 3, 4}},
        {"negative short length", [](PSDByteWriter& w) { w.length(-5, false); }, {0, 0, 0, 0}},
        {"negative wide length", [](PSDByteWriter& w) { w.length(-5, true); }, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"wide length", [](PSDByteWriter& w) { w.length((std::int64_t{1} << 32) + 2, true); }, {0, 0, 0, 1, 0, 0, 0, 2}},
        {"short length", [](PSDByteWriter& w) { w.length(0x0A0B0C0D, false); }, {0x0A, 0x0B, 0x0C, 0x0D}},
        {"appends", [](PSDByteWriter& w) { w.u16(1); w.u32(2); }, {0, 1, 0, 0, 0, 2}},
    };
    for (const auto& c : cases) {
        PSDByteWriter writer;
        c.write(writer);
        EXPECT_EQ(writer.bytes, c.expected) << c.name;
    }
}

TEST(PSDByteWriter, ResourceBlocksAreEvenSizedWithTheUnpaddedSize)
{
    PSDByteWriter even;
    const WriterBytes sixteen(16, 0xAB);
    even.resource(1005, sixteen);
    WriterBytes expected{'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 0x10};
    expected.insert(expected.end(), sixteen.begin(), sixteen.end());
    EXPECT_EQ(even.bytes, expected);

    PSDByteWriter odd;
    odd.resource(1005, {7, 8, 9});
    EXPECT_EQ(odd.bytes, (WriterBytes{'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 3, 7, 8, 9, 0}));
}

WriterBytes packBitsOf(const WriterBytes& row)
{
    WriterBytes out;
    const std::int64_t n = PackBitsEncoder::encode(row.data(), static_cast<std::int64_t>(row.size()), out);
    EXPECT_EQ(n, static_cast<std::int64_t>(out.size()));
    return out;
}

WriterBytes distinctBytes(int count)
{
    WriterBytes bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return bytes;
}

WriterBytes concatBytes(std::initializer_list<WriterBytes> parts)
{
    WriterBytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(PackBitsEncoder, ChoosesRunsAndLiteralsAsTheFormatExpects)
{
    struct Case {
        const char* name;
        WriterBytes row;
        WriterBytes expected;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one byte", {9}, {0x00, 9}},
        {"two equal bytes stay literal", {5, 5}, {0x01, 5, 5}},
        {"three equal bytes", {5, 5, 5}, {0xFE, 5}},
        {"130 equal bytes", WriterBytes(130, 7), {0x81, 7, 0x01, 7, 7}},
        {"131 equal bytes", WriterBytes(131, 7), {0x81, 7, 0xFE, 7}},
        {"128 distinct bytes", distinctBytes(128), concatBytes({{0x7F}, distinctBytes(128)})},
        {"129 distinct bytes", distinctBytes(129), concatBytes({{0x7F}, distinctBytes(128), {0x00, 128}})},
        {"literal, run, literal", {1, 2, 3, 3, 3, 4}, {0x01, 1, 2, 0xFE, 3, 0x00, 4}},
        {"a pair inside a literal", {1, 2, 2, 3}, {0x03, 1, 2, 2, 3}},
        {"run at the end", {1, 4, 4, 4}, {0x00, 1, 0xFE, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(packBitsOf(c.row), c.expected) << c.name;
}

TEST(PackBitsEncoder, EncodeAppendsBehindExistingBytes)
{
    WriterBytes out{0xAA, 0xBB};
    const WriterBytes row{5, 5, 5};
    EXPECT_EQ(PackBitsEncoder::encode(row.data(), 3, out), 2);
    EXPECT_EQ(out, (WriterBytes{0xAA, 0xBB, 0xFE, 5}));
    EXPECT_EQ(PackBitsEncoder::encode(row.data(), -4, out), 0);
    EXPECT_EQ(out.size(), 4u);
}

/// Rows of many shapes: noise, runs of every length around the packet limits,
/// pairs, and mixtures, as a photograph's channels show them.
std::vector<WriterBytes> packBitsSampleRows()
{
    std::mt19937 random(78);
    std::vector<WriterBytes> rows;
    for (int length : {1, 2, 3, 127, 128, 129, 255, 256, 257, 1000, 4097}) {
        WriterBytes noise(static_cast<std::size_t>(length));
        for (auto& b : noise)
            b = static_cast<std::uint8_t>(random());
        rows.push_back(noise);
        rows.emplace_back(static_cast<std::size_t>(length), 0x80);
    }
    for (int trial = 0; trial < 300; ++trial) {
        WriterBytes row;
        const int stretches = 1 + static_cast<int>(random() % 12);
        for (int p = 0; p < stretches; ++p) {
            const auto value = static_cast<std::uint8_t>(random() % 4);
            const auto len = static_cast<std::size_t>(1 + random() % 300);
            if (random() % 2)
                row.insert(row.end(), len, value);
            else
                for (std::size_t k = 0; k < len; ++k)
                    row.push_back(static_cast<std::uint8_t>(random() % 3));
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(PackBitsEncoder, EveryRowDecodesBackStaysWithinTheBoundAndAvoidsReservedHeaders)
{
    for (const auto& row : packBitsSampleRows()) {
        const auto count = static_cast<std::int64_t>(row.size());
        const WriterBytes packed = packBitsOf(row);
        ASSERT_LE(static_cast<std::int64_t>(packed.size()), PackBitsEncoder::worstCase(count));

        // The raw form writes the same bytes into caller memory and no further.
        WriterBytes raw(static_cast<std::size_t>(PackBitsEncoder::worstCase(count)) + 4, 0xCD);
        const std::int64_t rawCount = PackBitsEncoder::encodeRaw(row.data(), count, raw.data());
        ASSERT_EQ(rawCount, static_cast<std::int64_t>(packed.size()));
        EXPECT_TRUE(std::equal(packed.begin(), packed.end(), raw.begin()));
        EXPECT_EQ(raw[static_cast<std::size_t>(PackBitsEncoder::worstCase(count))], 0xCD);

        // Headers 0x80 and 0xFF (a run of two) never appear.
        for (std::size_t i = 0; i < packed.size();) {
            const std::uint8_t header = packed[i];
            ASSERT_NE(header, 0x80);
            ASSERT_NE(header, 0xFF);
            i += header < 128 ? 2u + header : 2u;
        }

        // One row as a PSD row table: a 2-byte count, then the packets.
        WriterBytes file{static_cast<std::uint8_t>(packed.size() >> 8), static_cast<std::uint8_t>(packed.size())};
        file.insert(file.end(), packed.begin(), packed.end());
        PSDReader reader(file);
        EXPECT_EQ(PSDDecoder::decodeRLE(reader, 1, count, false), row);
    }
}

TEST(PackBitsEncoder, NoiseReachesTheWorstCaseExactly)
{
    // Bytes without any three equal in a row take one header per 128 bytes.
    WriterBytes row(1000);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<std::uint8_t>(i / 2);
    EXPECT_EQ(static_cast<std::int64_t>(packBitsOf(row).size()), PackBitsEncoder::worstCase(1000));
    EXPECT_EQ(PackBitsEncoder::worstCase(1000), 1008);
}

} // namespace
} // namespace tavrin::fileio
