#pragma once
// The foreground and background colours the canvas, the tools and the colour
// panels share, with the colours used lately; one for the application.
// Black and white at start.
//
// Each of the three is observable on its own (`foregroundProperty()` …): an
// equal assignment is silent, a change notifies that property's observers.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"
#include "Core/Support/Observation.h"

#include <functional>
#include <vector>

namespace tavrin::core {

class ColorState {
public:
    /// How many recently used colours are kept.
    static constexpr std::size_t maximumRecent = 12;

    ColorState() = default;
    ColorState(const ColorState&) = delete;
    ColorState& operator=(const ColorState&) = delete;

    RGBAColor foreground() const { return foreground_.get(); }
    RGBAColor background() const { return background_.get(); }
    /// Most recent first, without duplicates, at most `maximumRecent`.
    const std::vector<RGBAColor>& recent() const { return recent_.get(); }
    void setForeground(RGBAColor color);
    void setBackground(RGBAColor color);
    void setRecent(std::vector<RGBAColor> colors);

    /// Exchanges the two colours (the foreground changes first).
    void swap();
    /// Opaque black in front, opaque white behind.
    void reset();
    /// Moves `color` to the front of the recent colours (adding it when new)
    /// and drops the oldest beyond `maximumRecent`.
    void noteUsed(RGBAColor color);

    const Observable<RGBAColor>& foregroundProperty() const { return foreground_; }
    const Observable<RGBAColor>& backgroundProperty() const { return background_; }
    const Observable<std::vector<RGBAColor>>& recentProperty() const { return recent_; }

    /// Called after every change of either colour.
    std::function<void()> onChange;

private:
    void changed();
    Observable<RGBAColor> foreground_{RGBAColor::black};
    Observable<RGBAColor> background_{RGBAColor::white};
    Observable<std::vector<RGBAColor>> recent_;
};

} // namespace tavrin::core
