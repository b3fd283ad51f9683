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

namespace tavrin::effects {

struct EffectsStrings : core::StringTable<"Effects"> {};

} // namespace tavrin::effects
