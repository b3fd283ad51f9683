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

namespace tavrin::transform {

struct TransformStrings : core::StringTable<"Transform"> {
    /// The menu text of a resampling mode, shared by every interpolation picker:
    /// "Nearest Neighbor", "Bilinear", "Bicubic", "Lanczos".
    static core::LocalizedString interpolationTitle(core::Interpolation interpolation);
};

} // namespace tavrin::transform
