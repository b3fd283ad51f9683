#pragma once
// The file library's door to its texts: every title, message and progress
// text of the library is a key with an English default in the string table
// "FileIO" (Resources/FileIO). A key the table lacks gives its default.
//
// Thread safety: any thread; the texts are immutable values.
#include "Core/Support/CoreStrings.h"

namespace tavrin::fileio {

struct FileIOStrings : core::StringTable<"FileIO"> {};

} // namespace tavrin::fileio
