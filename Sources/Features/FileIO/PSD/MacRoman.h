#pragma once
// Mac OS Roman, the 8-bit text encoding of Photoshop's Pascal strings (layer
// names, old action texts): bytes below 0x80 are ASCII, the upper 128 have a
// table of their own here because Qt has no codec for it.
//
// Thread safety: any thread; pure functions over a constant table.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavrin::fileio::MacRoman {

/// The bytes as UTF-8; every byte maps to one character.
std::string decode(std::span<const std::uint8_t> bytes);
/// UTF-8 text as Mac OS Roman bytes; a character the encoding lacks becomes "?".
std::string encodeLossy(std::string_view utf8);

} // namespace tavrin::fileio::MacRoman
