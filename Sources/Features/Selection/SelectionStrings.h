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

namespace tavrin::selection {

struct SelectionStrings : core::StringTable<"Selection"> {};

} // namespace tavrin::selection
