#pragma once
// Texts of the text library (string table "Text"). `r` keeps a text to be
// resolved when it is shown (titles); `s` resolves it now (messages,
// summaries), filling "%@" and "%lld" in order when arguments are given.
//
// Thread safety: any thread.
#include "Core/Support/CoreStrings.h"

namespace tavrin::text {

struct TextStrings : core::StringTable<"Text"> {};

} // namespace tavrin::text
