#include "Core/IO/LZ4Block.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <random>
#include <string>

using namespace tavrin::core;

namespace {

std::vector<std::uint8_t> compressible(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t((i / 7) % 13 + (i % 512 == 0 ? 100 : 0));
    return bytes;
}

std::vector<std::uint8_t> noise(std::size_t size, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = std::uint8_t(random());
    return bytes;
}

std::string tagAt(const std::vector<std::uint8_t>& s, std::size_t at) { return std::string(s.begin() + long(at), s.begin() + long(at) + 4); }

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

} // namespace

TEST(LZ4Block, RoundTripsInputsOfEveryShape)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> input;
    };
    std::vector<std::uint8_t> mixed = compressible(100'000);
    const auto random = noise(100'000);
    mixed.insert(mixed.end(), random.begin(), random.end());
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {42}},
        {"exactly one block", compressible(LZ4Block::blockSize)},
        {"one block and a byte", compressible(LZ4Block::blockSize + 1)},
        {"a colour tile", compressible(524'288)},
        {"incompressible", noise(200'000)},
        {"compressible then incompressible", mixed},
    };
    for (const Case& c : cases) {
        const auto stream = LZ4Block::compress(c.input);
        EXPECT_EQ(tagAt(stream, stream.size() - 4), "bv4$") << c.name;
        EXPECT_EQ(LZ4Block::decompress(stream, c.input.size()), c.input) << c.name;
    }
}

TEST(LZ4Block, CompressesStraightIntoABufferOfTheBound)
{
    std::vector<std::uint8_t> mixed = noise(LZ4Block::blockSize * 2 + 1);
    const auto tail = compressible(LZ4Block::blockSize);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    const std::vector<std::uint8_t> inputs[] = {
        {}, {1}, {1, 1}, noise(LZ4Block::blockSize), noise(LZ4Block::blockSize * 3 + 7), compressible(524'288), mixed,
    };
    for (const auto& input : inputs) {
        const std::size_t bound = LZ4Block::compressBound(input.size());
        // Guard bytes past the bound show any write beyond it.
        std::vector<std::uint8_t> out(bound + 64, 0xab);
        const std::size_t size = LZ4Block::compressInto(input, std::span(out.data(), bound));
        ASSERT_LE(size, bound) << input.size();
        EXPECT_TRUE(std::all_of(out.begin() + long(bound), out.end(), [](std::uint8_t b) { return b == 0xab; }))
            << input.size();
        out.resize(size);
        EXPECT_EQ(out, LZ4Block::compress(input)) << input.size();
        EXPECT_EQ(LZ4Block::decompress(out, input.size()), input) << input.size();
    }
    // Incompressible input fills the bound but for the headers it saved.
    const auto random = noise(LZ4Block::blockSize);
    EXPECT_EQ(LZ4Block::compress(random).size(), LZ4Block::compressBound(random.size()) - 4);
    std::vector<std::uint8_t> small(LZ4Block::compressBound(100) - 1);
    EXPECT_THROW(LZ4Block::compressInto(noise(100), small), std::length_error);
}

TEST(LZ4Block, WritesCompressedAndStoredBlocksInThePlatformFraming)
{
    const auto tile = compressible(524'288);
    const auto packed = LZ4Block::compress(tile);
    ASSERT_GE(packed.size(), 16u);
    EXPECT_EQ(tagAt(packed, 0), "bv41");
    std::uint32_t decoded = 0, encoded = 0;
    std::memcpy(&decoded, packed.data() + 4, 4);
    std::memcpy(&encoded, packed.data() + 8, 4);
    EXPECT_EQ(decoded, LZ4Block::blockSize);
    EXPECT_EQ(tagAt(packed, 12 + encoded), "bv41");
    EXPECT_LT(packed.size(), tile.size() / 4);

    const auto random = noise(1000);
    const auto stored = LZ4Block::compress(random);
    ASSERT_EQ(stored.size(), 8 + random.size() + 4);
    EXPECT_EQ(tagAt(stored, 0), "bv4-");
    EXPECT_TRUE(std::equal(random.begin(), random.end(), stored.begin() + 8));
}

TEST(LZ4Block, DecodesBlocksThatReferBackIntoEarlierBlocks)
{
    // Another writer of this framing may chain its blocks: each one then matches
    // against the output of the blocks before it.
    const auto input = compressible(300'000);
    LZ4_stream_t* lz = LZ4_createStream();
    std::vector<std::uint8_t> stream;
    std::vector<char> scratch(static_cast<std::size_t>(LZ4_compressBound(65536)));
    bool referredBack = false;
    for (std::size_t at = 0; at < input.size(); at += 65536) {
        const int n = int(std::min<std::size_t>(65536, input.size() - at));
        const int encoded = LZ4_compress_fast_continue(lz, reinterpret_cast<const char*>(input.data() + at),
                                                       scratch.data(), n, int(scratch.size()), 1);
        ASSERT_GT(encoded, 0);
        if (at > 0 && LZ4_decompress_safe(scratch.data(), std::vector<char>(std::size_t(n)).data(), encoded, n) != n)
            referredBack = true;
        stream.insert(stream.end(), {'b', 'v', '4', '1'});
        appendU32(stream, std::uint32_t(n));
        appendU32(stream, std::uint32_t(encoded));
        stream.insert(stream.end(), scratch.begin(), scratch.begin() + encoded);
    }
    LZ4_freeStream(lz);
    stream.insert(stream.end(), {'b', 'v', '4', '$'});
    ASSERT_TRUE(referredBack) << "the test stream must contain blocks that cannot be decoded alone";
    EXPECT_EQ(LZ4Block::decompress(stream, input.size()), input);
}

TEST(LZ4Block, RefusesDamagedStreams)
{
    const auto input = compressible(200'000);
    const auto good = LZ4Block::compress(input);
    auto with = [&](auto change) {
        auto s = good;
        change(s);
        return s;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        std::size_t maximum;
    };
    const Case cases[] = {
        {"empty", {}, input.size()},
        {"no end tag", std::vector<std::uint8_t>(good.begin(), good.end() - 4), input.size()},
        {"cut inside a block", std::vector<std::uint8_t>(good.begin(), good.begin() + 30), input.size()},
        {"cut inside a header", std::vector<std::uint8_t>(good.begin(), good.begin() + 6), input.size()},
        {"unknown tag", with([](auto& s) { s[3] = 'x'; }), input.size()},
        {"bytes after the end", with([](auto& s) { s.push_back(0); }), input.size()},
        {"more output than allowed", good, input.size() - 1},
        {"stated size larger than the block decodes to", with([](auto& s) { s[4] += 1; }), input.size() + 10},
        {"encoded size beyond the stream", with([](auto& s) { s[11] = 0x7f; }), input.size()},
        {"huge stated size", with([](auto& s) { s[7] = 0xff; }), input.size()},
        {"garbage in the LZ4 data", with([](auto& s) { std::fill(s.begin() + 12, s.begin() + 40, 0xff); }),
         input.size()},
    };
    for (const Case& c : cases)
        EXPECT_THROW(LZ4Block::decompress(c.stream, c.maximum), LZ4Block::FormatError) << c.name;
}

TEST(LZ4Block, DecodesIntoACallerBufferThatBoundsTheSize)
{
    std::vector<std::uint8_t> input(200000);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::uint8_t((i * 7) % 251);
    const auto stream = LZ4Block::compress(input);

    std::vector<std::uint8_t> out(input.size());
    EXPECT_EQ(LZ4Block::decompressInto(stream, out), input.size());
    EXPECT_EQ(out, input);

    std::vector<std::uint8_t> small(input.size() - 1);
    EXPECT_THROW(LZ4Block::decompressInto(stream, small), LZ4Block::FormatError);
}
