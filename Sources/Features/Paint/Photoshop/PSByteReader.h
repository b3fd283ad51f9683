#pragma once
// Reading the bytes of one Photoshop preset file held in memory: a big-endian
// cursor with bounds checks on every read, the one error type of all preset
// readers, and raw and PackBits image planes.
//
// Nothing here touches the disk or keeps state between calls. Every size is
// 64-bit and checked before anything is allocated.
//
// Thread safety: plain values; one reader is used by one thread at a time.
#include "Core/Support/Error.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::paint {

/// A structural failure of a preset file, with its message from the table "Paint".
class PSReadError : public core::Error {
public:
    enum class Kind : std::uint8_t { truncated, notSupported, unsupportedVersion, implausible };

    /// A needed byte is missing at `offset`.
    static PSReadError truncated(std::int64_t offset) { return PSReadError(Kind::truncated, offset, {}); }
    /// Not a file of the reader's kind; `detail` is a short German text.
    static PSReadError notSupported(std::string detail) { return PSReadError(Kind::notSupported, 0, std::move(detail)); }
    static PSReadError unsupportedVersion(std::int64_t version)
    {
        return PSReadError(Kind::unsupportedVersion, version, {});
    }
    /// A count, length or size the file cannot hold; `detail` is a short German text.
    static PSReadError implausible(std::string detail) { return PSReadError(Kind::implausible, 0, std::move(detail)); }

    Kind kind() const { return kind_; }
    /// The offset of `truncated`, the version of `unsupportedVersion`, else 0.
    std::int64_t number() const { return number_; }
    /// The detail of `notSupported` and `implausible`, else empty.
    const std::string& detail() const { return detail_; }

    bool operator==(const PSReadError& other) const
    {
        return kind_ == other.kind_ && number_ == other.number_ && detail_ == other.detail_;
    }

private:
    PSReadError(Kind kind, std::int64_t number, std::string detail);
    Kind kind_;
    std::int64_t number_;
    std::string detail_;
};

/// Big-endian read cursor over bytes that outlive it. Copying a reader copies its position.
class PSByteReader {
public:
    explicit PSByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::int64_t count() const { return std::int64_t(data_.size()); }
    std::int64_t offset() const { return offset_; }
    std::int64_t remaining() const { return count() - offset_; }
    std::span<const std::uint8_t> data() const { return data_; }

    std::uint8_t byte();
    std::uint16_t uint16();
    std::uint32_t uint32();
    std::int16_t int16() { return std::int16_t(uint16()); }
    std::int32_t int32() { return std::int32_t(uint32()); }
    std::uint64_t uint64();
    /// The next `n` bytes in place; nothing is consumed on failure.
    std::span<const std::uint8_t> bytes(std::int64_t n);
    /// The next `n` bytes as UTF-8, each bad sequence replaced by U+FFFD.
    std::string ascii(std::int64_t n);
    /// Four bytes as a code of four characters: as UTF-8 when that gives four
    /// characters, otherwise each byte as the character of that value.
    std::string fourCC();
    /// A u32 count of UTF-16 units, then the units; one trailing NUL dropped.
    std::string unicodeString();
    void skip(std::int64_t n);
    void seek(std::int64_t position);
    /// Up to the next multiple of `step`, never past the end.
    void align(std::int64_t step);

private:
    std::span<const std::uint8_t> data_;
    std::int64_t offset_ = 0;
};

/// UTF-8 text of `bytes`, one U+FFFD per bad sequence.
std::string psRepairedUtf8(std::span<const std::uint8_t> bytes);
/// `text` without a leading "$$$/…=" resource prefix (up to the first "=").
std::string psResourceStripped(std::string text);

/// Raw and PackBits image planes.
namespace PSPackBits {

struct Decoded {
    std::vector<std::uint8_t> pixels;
    bool wasClipped = false;
};

/// rowBytes × height bytes as stored; fails when they do not fit before `end`.
std::vector<std::uint8_t> readRaw(PSByteReader& reader, std::int64_t rowBytes, std::int64_t height, std::int64_t end);
/// A table of height u16 row lengths, then the PackBits rows; rows that do not
/// fit before `end` stay 0 and set `wasClipped`.
Decoded decodeImage(PSByteReader& reader, std::int64_t rowBytes, std::int64_t height, std::int64_t end);
/// The high byte of each big-endian 16-bit sample: width × height bytes.
std::vector<std::uint8_t> narrow16(std::span<const std::uint8_t> plane, std::int64_t width, std::int64_t height);

} // namespace PSPackBits
} // namespace tavrin::paint
