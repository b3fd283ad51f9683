#pragma once
// Texts of the program itself (string table "App"): menu titles of the
// commands the program registers, the texts of its sheets and what it
// announces after a command.
//
// Thread safety: any thread; LocalizedString is an immutable value.
#include "Core/Support/CoreStrings.h"

namespace tavrin::app {

struct AppStrings : core::StringTable<"App"> {};

} // namespace tavrin::app
