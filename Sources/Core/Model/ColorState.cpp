#include "Core/Model/ColorState.h"

#include <algorithm>
#include <utility>

namespace tavrin::core {

void ColorState::setForeground(RGBAColor color)
{
    if (foreground_.set(color)) changed();
}

void ColorState::setBackground(RGBAColor color)
{
    if (background_.set(color)) changed();
}

void ColorState::setRecent(std::vector<RGBAColor> colors) { recent_.set(std::move(colors)); }

void ColorState::swap()
{
    const RGBAColor front = foreground_.peek();
    const RGBAColor back = background_.peek();
    const bool a = foreground_.set(back);
    const bool b = background_.set(front);
    if (a || b) changed();
}

void ColorState::reset()
{
    const bool a = foreground_.set(RGBAColor::black);
    const bool b = background_.set(RGBAColor::white);
    if (a || b) changed();
}

void ColorState::noteUsed(RGBAColor color)
{
    std::vector<RGBAColor> list = recent_.peek();
    std::erase(list, color);
    list.insert(list.begin(), color);
    if (list.size() > maximumRecent) list.resize(maximumRecent);
    recent_.set(std::move(list));
}

void ColorState::changed()
{
    if (onChange) onChange();
}

} // namespace tavrin::core
