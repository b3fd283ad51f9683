#pragma once
// The two building blocks under every Photoshop file this program writes: a
// big-endian byte writer for headers, lengths and image resource blocks, and
// the PackBits row encoder of the format's compression method 1 (RLE).
//
// Neither knows anything of layers or documents; both work only on the bytes
// they are given.
//
// Thread safety: `PSDByteWriter` is a value used by one thread at a time; the
// PackBits functions hold no state and may run on many rows at once.
#include <cstdint>
#include <vector>

namespace tavrin::fileio {

/// Appends the big-endian integers, lengths and image resource blocks of the
/// Photoshop format to a growing byte array. Nothing is ever overwritten.
struct PSDByteWriter {
    std::vector<std::uint8_t> bytes;

    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    /// A length field: 8 bytes when `wide` (the large-document layout), else
    /// the lower 32 bits in 4 bytes. A negative length is written as 0.
    void length(std::int64_t value, bool wide);
    /// One image resource block: "8BIM", the id, an empty even-sized name, the
    /// data size (without pad), the data and one zero pad byte when the size is odd.
    void resource(std::uint16_t id, const std::vector<std::uint8_t>& data);
};

namespace PackBitsEncoder {

/// The largest encoding of `count` bytes: count + ⌈count / 128⌉.
constexpr std::int64_t worstCase(std::int64_t count)
{
    return count <= 0 ? 0 : count + (count + 127) / 128;
}

/// Appends the PackBits encoding of one row to `into`; answers the number of
/// bytes appended. A row's packets never continue into another row.
std::int64_t encode(const std::uint8_t* source, std::int64_t count, std::vector<std::uint8_t>& into);

/// Writes the PackBits encoding of one row from the start of `destination`,
/// which holds at least `worstCase(count)` bytes and does not overlap the
/// source; answers the number of bytes written. Allocates nothing.
std::int64_t encodeRaw(const std::uint8_t* source, std::int64_t count, std::uint8_t* destination);

} // namespace PackBitsEncoder

} // namespace tavrin::fileio
