#pragma once
// Texts of the paint library (string table "Paint").
//
// `PaintStrings::r` keeps the key and default so that a text is resolved when
// it is shown; `PaintStrings::s` resolves it now, for texts needed as plain
// strings (names, tooltips, messages). A key missing from the table shows its
// English default.
//
// Thread safety: any thread.
#include "Core/Support/CoreStrings.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tavrin::paint::PaintStrings {

inline constexpr std::string_view table = "Paint";

/// The paint text `key`, to be resolved when shown.
core::LocalizedString r(std::string_view key, std::string_view englishDefault);
/// The paint text `key`, resolved now.
std::string s(std::string_view key, std::string_view englishDefault);
/// The paint text `key` with its placeholders filled from `arguments`, resolved now.
std::string s(std::string_view key, std::string_view englishDefault, std::initializer_list<core::FormatArg> arguments);

} // namespace tavrin::paint::PaintStrings
