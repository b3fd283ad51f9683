#include "Core/IO/LZ4Block.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tavrin::core::LZ4Block {
namespace {

constexpr std::uint8_t compressedTag[4] = {'b', 'v', '4', '1'};
constexpr std::uint8_t storedTag[4] = {'b', 'v', '4', '-'};
constexpr std::uint8_t endTag[4] = {'b', 'v', '4', '$'};
// Matches reach back at most 64 KiB, so that much earlier output is all a block can use.
constexpr std::size_t dictionarySize = 64 * 1024;

std::uint32_t readU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

[[noreturn]] void fail(const std::string& what, std::size_t offset)
{
    throw FormatError("LZ4 stream damaged: " + what + " at byte " + std::to_string(offset));
}

} // namespace

std::size_t compressBound(std::size_t inputSize)
{
    const std::size_t blocks = (inputSize + blockSize - 1) / blockSize;
    // A compressed block is kept only when shorter than its input, so the
    // stored form (8-byte header) or a compressed one (12-byte header, at most
    // input − 1 bytes) is never longer than input + 12.
    return inputSize + 12 * blocks + 4;
}

std::size_t compressInto(std::span<const std::uint8_t> input, std::span<std::uint8_t> out)
{
    if (out.size() < compressBound(input.size()))
        throw std::length_error("LZ4Block::compressInto: output smaller than compressBound");
    std::uint8_t* at = out.data();
    const auto put = [&](const std::uint8_t* tag, std::uint32_t a) {
        std::memcpy(at, tag, 4);
        for (int i = 0; i < 4; ++i) at[4 + i] = std::uint8_t(a >> (8 * i));
    };
    for (std::size_t from = 0; from < input.size(); from += blockSize) {
        const std::size_t n = std::min(blockSize, input.size() - from);
        const auto* src = reinterpret_cast<const char*>(input.data() + from);
        // Room for one byte less than the input: a block that does not
        // shrink fails early and is stored as it is instead.
        const int encoded = n > 1 ? LZ4_compress_default(src, reinterpret_cast<char*>(at + 12), int(n), int(n - 1)) : 0;
        if (encoded > 0) {
            put(compressedTag, std::uint32_t(n));
            for (int i = 0; i < 4; ++i) at[8 + i] = std::uint8_t(std::uint32_t(encoded) >> (8 * i));
            at += 12 + encoded;
        } else {
            put(storedTag, std::uint32_t(n));
            std::memcpy(at + 8, src, n);
            at += 8 + n;
        }
    }
    std::memcpy(at, endTag, 4);
    at += 4;
    return std::size_t(at - out.data());
}

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input)
{
    std::vector<std::uint8_t> out(compressBound(input.size()));
    out.resize(compressInto(input, out));
    return out;
}

namespace {

// Decodes into `fixed` (capacity `maxDecodedSize`), or, when `grow` is given,
// into that vector grown block by block up to `maxDecodedSize`.
std::size_t decodeStream(std::span<const std::uint8_t> stream, std::size_t maxDecodedSize,
                         std::vector<std::uint8_t>* grow, std::uint8_t* fixed)
{
    std::size_t written = 0;
    std::size_t at = 0;
    const std::size_t size = stream.size();
    const std::uint8_t* data = stream.data();
    for (;;) {
        if (size - at < 4)
            fail("missing end of stream", at);
        const std::uint8_t* tag = data + at;
        if (std::memcmp(tag, endTag, 4) == 0) {
            if (at + 4 != size)
                fail("bytes after end of stream", at + 4);
            return written;
        }
        const bool compressed = std::memcmp(tag, compressedTag, 4) == 0;
        const bool stored = std::memcmp(tag, storedTag, 4) == 0;
        if (!compressed && !stored)
            fail("unknown block tag", at);
        const std::size_t headerSize = compressed ? 12 : 8;
        if (size - at < headerSize)
            fail("truncated block header", at);
        const std::size_t decodedSize = readU32(data + at + 4);
        const std::size_t encodedSize = compressed ? readU32(data + at + 8) : decodedSize;
        const std::size_t payload = at + headerSize;
        if (encodedSize > size - payload)
            fail("truncated block", at);
        if (decodedSize > maxDecodedSize - written)
            throw FormatError("LZ4 stream decodes to more than the expected " + std::to_string(maxDecodedSize)
                              + " bytes");
        const std::size_t start = written;
        if (grow) grow->resize(start + decodedSize);
        std::uint8_t* base = grow ? grow->data() : fixed;
        if (stored) {
            std::memcpy(base + start, data + payload, decodedSize);
        } else {
            if (encodedSize > std::size_t(LZ4_MAX_INPUT_SIZE) || decodedSize > std::size_t(LZ4_MAX_INPUT_SIZE))
                fail("block too large", at);
            const std::size_t dict = std::min(start, dictionarySize);
            auto* dst = reinterpret_cast<char*>(base + start);
            const int n = LZ4_decompress_safe_usingDict(reinterpret_cast<const char*>(data + payload), dst,
                                                        int(encodedSize), int(decodedSize), dst - dict, int(dict));
            if (n < 0 || std::size_t(n) != decodedSize)
                fail("block does not decode to its stated size", at);
        }
        written = start + decodedSize;
        at = payload + encodedSize;
    }
}

} // namespace

std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> stream, std::size_t maxDecodedSize)
{
    std::vector<std::uint8_t> out;
    decodeStream(stream, maxDecodedSize, &out, nullptr);
    return out;
}

std::size_t decompressInto(std::span<const std::uint8_t> stream, std::span<std::uint8_t> out)
{
    return decodeStream(stream, out.size(), nullptr, out.data());
}

} // namespace tavrin::core::LZ4Block
