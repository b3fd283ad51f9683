#pragma once
// A selection: how much of each pixel is selected (0 … 1) with the rectangle
// that holds every selected pixel, and the ways a new mask combines with it.
// The same record serves the current selection, the one kept for
// reselecting, the quick-mask clip and the clip of a render into a layer.
//
// Thread safety: plain values; copy and read on any thread.
#include "Core/Support/Geometry.h"
#include "Core/Storage/Tiles.h"

#include <algorithm>
#include <cstdint>

namespace tavrin::core {

struct Selection {
    /// Half-float single-channel coverage; untouched areas read as the fill.
    TileGrid mask = TileGrid(TileFormat::r16Float);
    /// Bounds of the mask's non-zero coverage, clipped to the canvas.
    PixelRect bounds;

    Selection() = default;
    Selection(TileGrid mask, PixelRect bounds) : mask(std::move(mask)), bounds(bounds) {}
};

/// How a new mask N combines with the existing selection S, pixel by pixel.
enum class SelectionMode : std::uint8_t { replace, add, subtract, intersect };

/// One value of the combination: replace N, add max(S, N), subtract
/// min(S, 1 − N), intersect min(S, N). Grids combine their fills the same way.
constexpr float combined(SelectionMode mode, float s, float n)
{
    switch (mode) {
    case SelectionMode::replace: return n;
    case SelectionMode::add: return std::max(s, n);
    case SelectionMode::subtract: return std::min(s, 1 - n);
    case SelectionMode::intersect: return std::min(s, n);
    }
    return n;
}

} // namespace tavrin::core
