#pragma once
// The foreground and background colours the canvas and the tools share, one
// for the application. Black and white at start.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"

#include <functional>

namespace tavrin::core {

class ColorState {
public:
    ColorState() = default;
    ColorState(const ColorState&) = delete;
    ColorState& operator=(const ColorState&) = delete;

    RGBAColor foreground() const { return foreground_; }
    RGBAColor background() const { return background_; }
    void setForeground(RGBAColor color);
    void setBackground(RGBAColor color);
    /// Exchanges the two colours.
    void swap();

    /// Called after every change of either colour.
    std::function<void()> onChange;

private:
    void changed();
    RGBAColor foreground_ = RGBAColor::black;
    RGBAColor background_ = RGBAColor::white;
};

} // namespace tavrin::core
