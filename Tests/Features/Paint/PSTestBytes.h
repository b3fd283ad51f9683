#pragma once
// Builders of big-endian Photoshop bytes for the preset reader tests.
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::paint::pstest {

using Bytes = std::vector<std::uint8_t>;

struct Writer {
    Bytes b;
    Writer& u8(unsigned v) { b.push_back(std::uint8_t(v)); return *this; }
    Writer& u16(unsigned v) { return u8(v >> 8).u8(v & 0xFF); }
    Writer& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Writer& u64(std::uint64_t v) { return u32(std::uint32_t(v >> 32)).u32(std::uint32_t(v)); }
    Writer& raw(std::string_view s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
    Writer& raw(const Bytes& s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
    Writer& zeros(std::size_t n) { b.insert(b.end(), n, 0); return *this; }
    /// A Photoshop Unicode string of ASCII text with a trailing NUL.
    Writer& ustr(std::string_view s)
    {
        u32(std::uint32_t(s.size() + 1));
        for (char c : s) u16(std::uint8_t(c));
        return u16(0);
    }
    /// A descriptor key: length 0 and a four-character code, or the text with its length.
    Writer& key(std::string_view k)
    {
        if (k.size() == 4) return u32(0).raw(k);
        return u32(std::uint32_t(k.size())).raw(k);
    }
    Writer& dbl(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }
    std::size_t size() const { return b.size(); }
};

/// A descriptor body (name, class, count) — items follow from the caller.
inline Writer& descriptorHead(Writer& w, std::string_view classID, std::uint32_t count)
{
    return w.ustr("").key(classID).u32(count);
}

inline Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Folder of the files installed at test time (npm's adobe-aco, GIMP's
/// patterns); fetched once by tools/fetch-preset-fixtures. Empty when unavailable.
std::filesystem::path externalFixtures();

} // namespace tavrin::paint::pstest
