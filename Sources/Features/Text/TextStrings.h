#pragma once
// Texts of the text library (string table "Text"). `r` keeps a text to be
// resolved when it is shown (titles); `s` resolves it now (messages,
// summaries), filling "%@" and "%lld" in order when arguments are given.
//
// Thread safety: any thread.
#include "Core/Support/CoreStrings.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tavrin::text::TextStrings {

inline constexpr std::string_view table = "Text";

core::LocalizedString r(std::string_view key, std::string_view englishDefault);
std::string s(std::string_view key, std::string_view englishDefault);
std::string s(std::string_view key, std::string_view englishDefault, std::initializer_list<core::FormatArg> arguments);

} // namespace tavrin::text::TextStrings
