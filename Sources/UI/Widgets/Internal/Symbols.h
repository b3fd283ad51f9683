#pragma once
// Symbols of the chrome by their names: a few drawn here so they look the
// same on every desktop, any other through the table of system symbols (the
// icon theme's picture, or our own artwork). An unknown name draws nothing.
//
// Thread safety: main thread only.
#include <QColor>
#include <QIcon>
#include <QRectF>

#include <string_view>

class QPainter;

namespace tavrin::ui::internal {

/// Draws the symbol centred in `rect` at `pointSize`, tinted `color`;
/// false when the name is unknown.
bool paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, double pointSize, const QColor& color);
/// The symbol as an icon of `pixelSize` square; a null icon when unknown.
QIcon symbolIcon(std::string_view name, int pixelSize, const QColor& color);

} // namespace tavrin::ui::internal
