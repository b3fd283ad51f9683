#pragma once
// The file library's door to its texts: every title, message and progress
// text of the library is a key with an English default in the string table
// "FileIO" (Resources/FileIO). A key the table lacks gives its default.
//
// Thread safety: any thread; the texts are immutable values.
#include "Core/Support/CoreStrings.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tavrin::fileio::FileIOStrings {

inline constexpr std::string_view table = "FileIO";

/// The text `key`, to be resolved later.
core::LocalizedString r(std::string_view key, std::string_view englishDefault);
/// The text `key`, resolved now.
std::string s(std::string_view key, std::string_view englishDefault);
/// The text `key` with its placeholders filled from `arguments`, resolved now.
std::string s(std::string_view key, std::string_view englishDefault, std::initializer_list<core::FormatArg> arguments);

} // namespace tavrin::fileio::FileIOStrings
