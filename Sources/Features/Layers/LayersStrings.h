#pragma once
// Texts of the layers library (string table "Layers"). Every text the library
// shows or makes (titles, layer names, messages) is looked up here, so the
// table and the language are chosen in one place.
//
// `r` keeps the key and the English default in a `LocalizedString` that is
// resolved when it is shown (panel, command and menu titles); `s` resolves
// the text now (names, messages, texts that are composed or stored). A text
// with placeholders ("%lld", "%@") comes back with them untouched unless
// arguments are given: formatting is the caller's work.
//
// Thread safety: any thread.
#include "Core/Support/CoreStrings.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tavrin::layers::LayersStrings {

inline constexpr std::string_view table = "Layers";

/// The text `key` of the table, to be resolved later.
core::LocalizedString r(std::string_view key, std::string_view englishDefault);
/// The text `key` with arguments for its placeholders, to be resolved later.
core::LocalizedString r(std::string_view key, std::string_view englishDefault,
                        std::initializer_list<core::FormatArg> arguments);
/// The text `key` of the table in the current language, resolved now.
std::string s(std::string_view key, std::string_view englishDefault);
/// The same with its placeholders filled from `arguments`.
std::string s(std::string_view key, std::string_view englishDefault, std::initializer_list<core::FormatArg> arguments);

} // namespace tavrin::layers::LayersStrings
