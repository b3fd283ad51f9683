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

namespace tavrin::layers {

struct LayersStrings : core::StringTable<"Layers"> {};

} // namespace tavrin::layers
