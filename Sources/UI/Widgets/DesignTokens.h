#pragma once
// The UI library's semantic colours: thirteen named colours of the library's
// own catalogue, used by the rulers and by the panels, bars and dialogs of
// every library. Widgets ask for a colour by its role, never by its value, so
// the whole look changes in one table.
//
// Thread safety: main thread only.
#include <QColor>

#include <string_view>

namespace tavrin::ui::DesignTokens {

/// The colour of that name from the library's catalogue; an invalid colour
/// (Qt's "no colour") when the catalogue has no such name.
QColor color(std::string_view name);

/// The colour of that name from the library's catalogue; the palette's window
/// background when the catalogue has no such name, so a widget never paints
/// with an invalid colour.
QColor nsColor(std::string_view name);

QColor surfaceChrome();        ///< "surface.chrome"
QColor surfacePanel();         ///< "surface.panel"
QColor surfacePanelHeader();   ///< "surface.panelHeader"
QColor surfaceRaised();        ///< "surface.raised"
QColor surfaceInput();         ///< "surface.input"
QColor surfaceHover();         ///< "surface.hover"
QColor surfaceToolSelected();  ///< "surface.toolSelected"
QColor textPrimary();          ///< "text.primary"
QColor textSecondary();        ///< "text.secondary"
QColor textTertiary();         ///< "text.tertiary"
QColor borderSeparator();      ///< "border.separator"
QColor borderControl();        ///< "border.control"
QColor canvasPasteboard();     ///< "canvas.pasteboard"

} // namespace tavrin::ui::DesignTokens
