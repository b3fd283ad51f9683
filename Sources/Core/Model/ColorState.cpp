#include "Core/Model/ColorState.h"

#include <utility>

namespace tavrin::core {

void ColorState::setForeground(RGBAColor color)
{
    if (color == foreground_) return;
    foreground_ = color;
    changed();
}

void ColorState::setBackground(RGBAColor color)
{
    if (color == background_) return;
    background_ = color;
    changed();
}

void ColorState::swap()
{
    std::swap(foreground_, background_);
    changed();
}

void ColorState::changed()
{
    if (onChange) onChange();
}

} // namespace tavrin::core
