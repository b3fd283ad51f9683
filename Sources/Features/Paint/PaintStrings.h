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

namespace tavrin::paint {

struct PaintStrings : core::StringTable<"Paint"> {};

} // namespace tavrin::paint
