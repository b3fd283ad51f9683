#pragma once
// Texts of the effects library (string table "Effects", a resource compiled
// into the library): every user-visible text of the adjustments, filters and
// their commands is a key with an English default written at the call site; a
// key the table lacks shows its default.
//
// `r` keeps the key and default in a LocalizedString, resolved when the text
// is shown; `s` resolves it now.
//
// Thread safety: any thread; LocalizedString is an immutable value.
#include "Core/Support/CoreStrings.h"

#include <string>
#include <string_view>

namespace tavrin::effects::EffectsStrings {

inline constexpr std::string_view table = "Effects";

/// The effects text `key`, to be resolved when it is shown.
core::LocalizedString r(std::string_view key, std::string_view englishDefault);
/// The effects text `key`, resolved now.
std::string s(std::string_view key, std::string_view englishDefault);

} // namespace tavrin::effects::EffectsStrings
