#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "Features/FileIO/PSD/PSDDecoder.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace tavrin::fileio::PSDDecoder {
namespace {

[[noreturn]] void throwChannelSize(std::int64_t expected, std::int64_t stored)
{
    throw PSDError::invalid("channel size " + std::to_string(expected) + " for " + std::to_string(stored) + " bytes");
}

void undoPredictionRows(std::uint8_t* plane, std::int64_t width, std::int64_t firstRow, std::int64_t endRow,
                        int bytesPerSample)
{
    const std::int64_t rowBytes = width * bytesPerSample;
    for (std::int64_t y = firstRow; y < endRow; ++y) {
        std::uint8_t* row = plane + y * rowBytes;
        if (bytesPerSample == 1) {
            std::uint8_t previous = row[0];
            for (std::int64_t x = 1; x < width; ++x) row[x] = previous = std::uint8_t(row[x] + previous);
        } else {
            std::uint16_t previous = std::uint16_t(row[0] << 8 | row[1]);
            for (std::int64_t x = 1; x < width; ++x) {
                std::uint8_t* sample = row + 2 * x;
                previous = std::uint16_t(previous + std::uint16_t(sample[0] << 8 | sample[1]));
                sample[0] = std::uint8_t(previous >> 8);
                sample[1] = std::uint8_t(previous);
            }
        }
    }
}

/// Rows are independent of each other: large planes undo them in parallel.
void undoPrediction(std::vector<std::uint8_t>& plane, std::int64_t width, std::int64_t height, int bytesPerSample)
{
    if (width <= 1) return;
    if (width * height < (std::int64_t(1) << 16)) {
        undoPredictionRows(plane.data(), width, 0, height, bytesPerSample);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, height, 16), [&](const tbb::blocked_range<std::int64_t>& rows) {
        undoPredictionRows(plane.data(), width, rows.begin(), rows.end(), bytesPerSample);
    });
}

} // namespace

bool plausibleStoredSize(int compression, std::int64_t storedBytes, std::int64_t expected)
{
    const std::int64_t factor = compression == 1 ? 64 : 1100;
    // Both are bounded by the file and the parser's size checks, far from overflow.
    return storedBytes >= 0 && storedBytes * factor >= expected;
}

std::vector<std::uint8_t> decodeChannel(std::span<const std::uint8_t> bytes, PSDByteRange range, std::int64_t width,
                                        std::int64_t height, int depth, bool psb)
{
    const int bytesPerSample = depth / 8;
    if (bytesPerSample != 1 && bytesPerSample != 2) throw PSDError::invalid("depth " + std::to_string(depth));
    if (width < 1 || height < 1) return {};
    const std::int64_t rowBytes = width * bytesPerSample;
    const std::int64_t expected = rowBytes * height;
    if (range.first < 0 || range.second > std::int64_t(bytes.size()) || range.second - range.first < 2)
        throw PSDError::truncated("channel");
    PSDReader reader(bytes, range.first, range.second);
    const std::uint16_t compression = reader.u16("compression");
    const std::int64_t stored = range.second - range.first - 2;
    switch (compression) {
    case 0: {
        if (reader.remaining() < expected) throw PSDError::truncated("raw channel");
        return reader.take(expected, "raw channel");
    }
    case 1:
        if (!plausibleStoredSize(1, stored, expected)) throwChannelSize(expected, stored);
        return decodeRLE(reader, height, rowBytes, psb);
    case 2:
    case 3: {
        if (!plausibleStoredSize(2, stored, expected)) throwChannelSize(expected, stored);
        std::vector<std::uint8_t> plane = inflate(bytes, {reader.offset(), range.second}, expected);
        if (compression == 3) undoPrediction(plane, width, height, bytesPerSample);
        return plane;
    }
    default: throw PSDError::unsupportedCompression(compression);
    }
}

std::vector<std::uint8_t> decodeRLE(PSDReader& reader, std::int64_t rows, std::int64_t rowBytes, bool psb)
{
    // The counts are read before the output exists: a file too short for them costs nothing.
    std::vector<std::int64_t> counts(std::size_t(std::max<std::int64_t>(rows, 0)));
    if (reader.remaining() < rows * (psb ? 4 : 2)) throw PSDError::truncated("rle count");
    for (std::int64_t& count : counts) count = psb ? std::int64_t(reader.u32("rle count")) : reader.u16("rle count");
    std::vector<std::uint8_t> out(std::size_t(rows * rowBytes));
    const std::uint8_t* data = reader.bytes().data();
    std::int64_t position = reader.offset();
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::int64_t count = counts[std::size_t(row)];
        if (count > reader.end() - position) throw PSDError::truncated("rle row " + std::to_string(row));
        const std::uint8_t* in = data + position;
        const std::uint8_t* inEnd = in + count;
        std::uint8_t* o = out.data() + row * rowBytes;
        std::uint8_t* const oEnd = o + rowBytes;
        while (o < oEnd && in < inEnd) {
            const int header = std::int8_t(*in++);
            if (header == -128) continue;
            if (header >= 0) {
                const std::int64_t n = header + 1;
                if (n > inEnd - in || n > oEnd - o) throw PSDError::invalid("rle literal row " + std::to_string(row));
                std::memcpy(o, in, std::size_t(n));
                o += n;
                in += n;
            } else {
                const std::int64_t n = 1 - header;
                if (in >= inEnd || n > oEnd - o) throw PSDError::invalid("rle run row " + std::to_string(row));
                std::memset(o, *in++, std::size_t(n));
                o += n;
            }
        }
        if (o < oEnd) throw PSDError::invalid("rle row " + std::to_string(row) + " short");
        position += count;
    }
    if (rows > 0) reader.seek(position, "seek");
    return out;
}

std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> bytes, PSDByteRange range, std::int64_t expected)
{
    const std::int64_t size = range.second - range.first;
    if (range.first < 0 || range.second > std::int64_t(bytes.size()) || size < 2) throw PSDError::truncated("zip header");
    if (size >= (std::int64_t(1) << 32) || expected > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        throw PSDError::invalid("zip too large");
    std::vector<std::uint8_t> out(std::size_t(std::max<std::int64_t>(expected, 0)));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw PSDError::invalid("zip init");
    stream.next_in = const_cast<Bytef*>(bytes.data() + range.first);
    stream.avail_in = uInt(size);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int result = ::inflate(&stream, Z_SYNC_FLUSH);
    const std::int64_t produced = std::int64_t(out.size()) - stream.avail_out;
    inflateEnd(&stream);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        throw PSDError::invalid("zip data " + std::to_string(result));
    if (produced < expected)
        throw PSDError::invalid("zip size " + std::to_string(produced) + "/" + std::to_string(expected));
    return out;
}

} // namespace tavrin::fileio::PSDDecoder
