#pragma once
// Texts of the program itself (string table "App"): menu titles of the
// commands the program registers, the texts of its sheets and what it
// announces after a command.
//
// Thread safety: any thread; LocalizedString is an immutable value.
#include "Core/Support/CoreStrings.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tavrin::app::AppStrings {

inline constexpr std::string_view table = "App";

/// The program's text `key`, to be resolved when it is shown.
core::LocalizedString r(std::string_view key, std::string_view englishDefault);
/// The program's text `key`, resolved now.
std::string s(std::string_view key, std::string_view englishDefault);
/// The program's text `key` with its placeholders filled from `arguments`, resolved now.
std::string s(std::string_view key, std::string_view englishDefault, std::initializer_list<core::FormatArg> arguments);

} // namespace tavrin::app::AppStrings
