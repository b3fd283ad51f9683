#pragma once
// Symbol images by the chrome's symbol names, for code outside the chrome
// that needs the same pictures (toolbars, warm-up of window parts).
//
// Thread safety: main thread only.
#include <QIcon>

#include <string_view>

namespace tavrin::ui {

/// The symbol in the text colour of the application's palette, `pixelSize`
/// square; a null icon for an unknown name.
QIcon symbolImage(std::string_view name, int pixelSize = 16);

} // namespace tavrin::ui
