#include "UI/Widgets/SymbolImage.h"

#include "UI/Widgets/Internal/Symbols.h"

#include <QGuiApplication>
#include <QPalette>

namespace tavrin::ui {

QIcon symbolImage(std::string_view name, int pixelSize)
{
    return internal::symbolIcon(name, pixelSize, QGuiApplication::palette().color(QPalette::WindowText));
}

} // namespace tavrin::ui
