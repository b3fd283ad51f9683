#pragma once
// The transform library's door to its texts: every title, message and history
// name of the library is a key with an English default in the string table
// "Transform" (Resources/Transform). A key the table lacks gives its default.
//
// `r` keeps the key for later (menus, history entries, heads-up messages are
// resolved when shown); `s` resolves at once (alerts, format strings). A
// format default such as "%@ copy" comes back unformatted unless arguments
// are given.
//
// Thread safety: any thread; the texts are immutable values.
#include "Core/Imaging/Interpolation.h"
#include "Core/Support/CoreStrings.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tavrin::transform::TransformStrings {

inline constexpr std::string_view table = "Transform";

/// The text `key`, to be resolved later.
core::LocalizedString r(std::string_view key, std::string_view englishDefault);
/// The text `key` with arguments for its placeholders, to be resolved later.
core::LocalizedString r(std::string_view key, std::string_view englishDefault,
                        std::initializer_list<core::FormatArg> arguments);
/// The text `key`, resolved now.
std::string s(std::string_view key, std::string_view englishDefault);
/// The text `key` with its placeholders filled from `arguments`, resolved now.
std::string s(std::string_view key, std::string_view englishDefault, std::initializer_list<core::FormatArg> arguments);

/// The menu text of a resampling mode, shared by every interpolation picker:
/// "Nearest Neighbor", "Bilinear", "Bicubic", "Lanczos".
core::LocalizedString interpolationTitle(core::Interpolation interpolation);

} // namespace tavrin::transform::TransformStrings
