#pragma once
// UTF-8 text out of the code points and UTF-16 units that the file formats
// read here store (Photoshop files and actions, property lists).
//
// Thread safety: pure functions; any thread.
#include <string>
#include <string_view>

namespace tavrin::fileio::Utf {

/// Appends one code point (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);
/// UTF-16 units as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string fromUtf16(std::u16string_view units);

} // namespace tavrin::fileio::Utf
