// Channel decoding: raw, run-length and ZIP data with and without
// prediction, the plausibility bound that refuses a small range claiming a
// huge plane, and the exact error of every damaged row.
#include "Features/FileIO/PSD/PSDDecoder.h"

#include "PSDTestFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace tavrin::fileio {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Plane {
    std::int64_t width, height;
    int depth = 8;
    bool psb = false;
};

/// The channel result, or the error's text.
std::string decodeText(const Bytes& data, Plane p, Bytes* out = nullptr)
{
    try {
        Bytes plane = PSDDecoder::decodeChannel(data, {0, std::int64_t(data.size())}, p.width, p.height, p.depth, p.psb);
        if (out) *out = plane;
        std::string hex;
        for (std::uint8_t b : plane) hex += (hex.empty() ? "" : " ") + std::to_string(b);
        return hex;
    } catch (const PSDError& error) {
        return error.description();
    }
}

Bytes zipped(const Bytes& plain, int code)
{
    uLongf size = compressBound(uLong(plain.size()));
    Bytes out(size);
    compress(out.data(), &size, plain.data(), uLong(plain.size()));
    out.resize(size);
    out.insert(out.begin(), {0, std::uint8_t(code)});
    return out;
}

TEST(PSDDecoder, RunLengthRows)
{
    struct Case {
        const char* what;
        Bytes data;
        Plane plane;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"run", {0, 1, 0, 2, 0xFE, 7}, {3, 1}, "7 7 7"},
        {"literal", {0, 1, 0, 4, 2, 1, 2, 3}, {3, 1}, "1 2 3"},
        {"no-op header then run", {0, 1, 0, 3, 0x80, 0xFE, 5}, {3, 1}, "5 5 5"},
        {"two rows", {0, 1, 0, 2, 0, 2, 0xFF, 1, 0xFF, 2}, {2, 2}, "1 1 2 2"},
        {"bytes after the full row are skipped", {0, 1, 0, 4, 0xFF, 9, 0, 4}, {2, 1}, "9 9"},
        {"row ends early", {0, 1, 0, 2, 0xFE, 7}, {4, 1}, "invalid: rle row 0 short"},
        {"no-op alone", {0, 1, 0, 1, 0x80}, {1, 1}, "invalid: rle row 0 short"},
        {"literal past the row", {0, 1, 0, 6, 4, 1, 2, 3, 4, 5}, {4, 1}, "invalid: rle literal row 0"},
        {"literal past the data", {0, 1, 0, 2, 2, 1}, {3, 1}, "invalid: rle literal row 0"},
        {"run past the row", {0, 1, 0, 2, 0xFC, 7}, {4, 1}, "invalid: rle run row 0"},
        {"run without its byte", {0, 1, 0, 1, 0xFE}, {3, 1}, "invalid: rle run row 0"},
        {"row data past the end", {0, 1, 0, 9, 0xFE, 7}, {3, 1}, "truncated: rle row 0"},
        {"counts missing", {0, 1, 0}, {3, 1}, "truncated: rle count"},
        {"PSB counts are 4 bytes", {0, 1, 0, 0, 0, 2, 0xFE, 7}, {3, 1, 8, true}, "7 7 7"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeText(c.data, c.plane), c.expected) << c.what;
}

TEST(PSDDecoder, StoredSizeMustBeAbleToHoldThePlane)
{
    Bytes rle(102, 0);
    rle[1] = 1;
    EXPECT_EQ(decodeText(rle, {100, 100}), "invalid: channel size 10000 for 100 bytes");
    Bytes zip(12, 0);
    zip[1] = 2;
    EXPECT_EQ(decodeText(zip, {1000, 1000}), "invalid: channel size 1000000 for 10 bytes");
}

TEST(PSDDecoder, RawZipAndPrediction)
{
    struct Case {
        const char* what;
        Bytes data;
        Plane plane;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"raw", {0, 0, 5, 6, 7}, {3, 1}, "5 6 7"},
        {"raw with extra bytes", {0, 0, 5, 6, 7, 8}, {3, 1}, "5 6 7"},
        {"raw too short", {0, 0}, {1, 1}, "truncated: raw channel"},
        {"zip", zipped({1, 1, 1}, 2), {3, 1}, "1 1 1"},
        {"zip with prediction, 8 bits", zipped({1, 1, 1}, 3), {3, 1}, "1 2 3"},
        {"prediction wraps at 256", zipped({200, 100}, 3), {2, 1}, "200 44"},
        {"zip with prediction, 16 bits", zipped({0, 1, 0xFF, 0xFF}, 3), {2, 1, 16}, "0 1 0 0"},
        {"prediction per row", zipped({1, 1, 2, 2}, 3), {2, 2}, "1 2 2 4"},
        {"width 1 keeps the data", zipped({3, 4}, 3), {1, 2}, "3 4"},
        {"zip too short", zipped({1, 1}, 2), {3, 1}, "invalid: zip size 2/3"},
        {"no zlib header", {0, 2, 1, 2, 3, 4}, {2, 1}, "invalid: zip data -3"},
        {"compression 4", {0, 4, 0, 0}, {1, 1}, "unsupported compression 4"},
        {"32-bit", {0, 0, 0, 0, 0, 0}, {1, 1, 32}, "invalid: depth 32"},
        {"1-bit", {0, 0, 0}, {1, 1, 1}, "invalid: depth 1"},
        {"empty plane", {9}, {0, 5}, ""},
        {"range of one byte", {0}, {1, 1}, "truncated: channel"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeText(c.data, c.plane), c.expected) << c.what;
}

TEST(PSDDecoder, RangeOutsideTheInputIsTruncated)
{
    const Bytes data{0, 0, 1};
    EXPECT_THROW(PSDDecoder::decodeChannel(data, {1, 9}, 1, 1, 8, false), PSDError);
    EXPECT_THROW(PSDDecoder::decodeChannel(data, {-1, 2}, 1, 1, 8, false), PSDError);
}

} // namespace
} // namespace tavrin::fileio
