#pragma once
// The program's symbol names and the pictures behind them: one table from
// each symbol name the program uses to the freedesktop icon-theme name that
// shows it on this desktop, with artwork of our own for a system whose theme
// lacks it (or has no theme at all), so a symbol is always a picture.
//
// Thread safety: main thread only (icons and the icon theme are GUI state).
#include <QIcon>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::ui::SystemSymbols {

struct Entry {
    /// The symbol name the program uses ("hand.raised").
    std::string symbol;
    /// The freedesktop icon-theme name ("transform-browse").
    QString themeName;
    /// Our own artwork: a Qt resource path to an SVG.
    QString fallback;
};

/// Every symbol the program knows, in no particular order.
const std::vector<Entry>& table();
/// The entry of a symbol; none ("not found") for a name the table lacks.
std::optional<Entry> lookup(std::string_view symbol);
/// The symbol's icon: the theme's when the current theme has it, otherwise
/// our own; a null icon for an unknown name.
QIcon icon(std::string_view symbol);
/// Whether the icon of a known symbol comes from the current icon theme.
bool fromTheme(std::string_view symbol);

} // namespace tavrin::ui::SystemSymbols
