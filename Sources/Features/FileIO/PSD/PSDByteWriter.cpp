#include "Features/FileIO/PSD/PSDByteWriter.h"

#include <algorithm>
#include <cstring>

namespace tavrin::fileio {

void PSDByteWriter::u16(std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void PSDByteWriter::u32(std::uint32_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 24));
    bytes.push_back(static_cast<std::uint8_t>(value >> 16));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void PSDByteWriter::length(std::int64_t value, bool wide)
{
    const auto unsignedValue = static_cast<std::uint64_t>(value < 0 ? 0 : value);
    if (wide)
        u32(static_cast<std::uint32_t>(unsignedValue >> 32));
    u32(static_cast<std::uint32_t>(unsignedValue));
}

void PSDByteWriter::resource(std::uint16_t id, const std::vector<std::uint8_t>& data)
{
    bytes.insert(bytes.end(), {'8', 'B', 'I', 'M'});
    u16(id);
    u16(0); // empty Pascal name, padded to even size
    u32(static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (data.size() % 2 != 0)
        bytes.push_back(0);
}

namespace PackBitsEncoder {
namespace {

/// How many bytes from `i` on equal the byte at `i`, at most 128.
inline std::int64_t packBitsRunAt(const std::uint8_t* source, std::int64_t i, std::int64_t count)
{
    const std::int64_t limit = std::min<std::int64_t>(count - i, 128);
    const std::uint8_t value = source[i];
    std::int64_t r = 1;
    while (r < limit && source[i + r] == value)
        ++r;
    return r;
}

/// Length of the literal starting at `i`: it stops before three equal bytes,
/// at the end of the input, or at 128 bytes.
inline std::int64_t packBitsLiteralAt(const std::uint8_t* source, std::int64_t i, std::int64_t count)
{
    for (std::int64_t k = 0;; ++k) {
        const std::int64_t p = i + k;
        if (k >= 1 && p + 2 < count && source[p] == source[p + 1] && source[p] == source[p + 2])
            return k;
        if (p == count - 1 || k == 127)
            return k + 1;
    }
}

/// The one encoding loop; `emit` receives a header byte and the bytes to copy behind it.
template <typename Emit>
std::int64_t packBitsEncodeWith(const std::uint8_t* source, std::int64_t count, Emit&& emit)
{
    std::int64_t written = 0;
    std::int64_t i = 0;
    while (i < count) {
        const std::int64_t r = packBitsRunAt(source, i, count);
        if (r >= 3) {
            emit(static_cast<std::uint8_t>(257 - r), source + i, 1);
            written += 2;
            i += r;
            continue;
        }
        const std::int64_t m = packBitsLiteralAt(source, i, count);
        emit(static_cast<std::uint8_t>(m - 1), source + i, m);
        written += 1 + m;
        i += m;
    }
    return written;
}

} // namespace

std::int64_t encode(const std::uint8_t* source, std::int64_t count, std::vector<std::uint8_t>& into)
{
    if (count <= 0)
        return 0;
    return packBitsEncodeWith(source, count, [&](std::uint8_t header, const std::uint8_t* data, std::int64_t n) {
        into.push_back(header);
        into.insert(into.end(), data, data + n);
    });
}

std::int64_t encodeRaw(const std::uint8_t* source, std::int64_t count, std::uint8_t* destination)
{
    if (count <= 0)
        return 0;
    std::uint8_t* out = destination;
    return packBitsEncodeWith(source, count, [&](std::uint8_t header, const std::uint8_t* data, std::int64_t n) {
        *out++ = header;
        std::memcpy(out, data, static_cast<std::size_t>(n));
        out += n;
    });
}

} // namespace PackBitsEncoder

} // namespace tavrin::fileio
