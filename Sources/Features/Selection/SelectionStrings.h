#pragma once
// Texts of the selection library (string table "Selection").
//
// `SelectionStrings::r` keeps the key and default so that a text is resolved when
// it is shown; `SelectionStrings::s` resolves it now, for texts needed as plain
// strings (names, tooltips, messages). A key missing from the table shows its
// English default.
//
// Thread safety: any thread.
#include "Core/Support/CoreStrings.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tavrin::selection::SelectionStrings {

inline constexpr std::string_view table = "Selection";

/// The selection text `key`, to be resolved when shown.
core::LocalizedString r(std::string_view key, std::string_view englishDefault);
/// The selection text `key`, resolved now.
std::string s(std::string_view key, std::string_view englishDefault);
/// The selection text `key` with its placeholders filled from `arguments`, resolved now.
std::string s(std::string_view key, std::string_view englishDefault, std::initializer_list<core::FormatArg> arguments);

} // namespace tavrin::selection::SelectionStrings
