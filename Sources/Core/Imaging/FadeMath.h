#pragma once
// The pixel arithmetic of Fade: blends a layer's grid as it is now with the
// same grid before the previous step, at a weight and in a blend mode,
// optionally only inside a selection.
//
// Thread safety: pure functions of immutable grids; `mix` does its areas on
// worker threads and returns to the awaiting task's thread.
#include "Core/Model/Layers.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin::core::FadeMath {

/// The faded grid: starting from `current`, every 256 × 256 area named in
/// `coords` (in that order) is replaced by the blend of `old` (the grid
/// before the previous step) and `current` at `weight` (0 … 1) in `mode`,
/// weighted per pixel by `selection` when given. Both grids have the same
/// format; a colour grid holds premultiplied colour. Areas of a normal or
/// pass-through fade whose tile both grids share are left as they are.
Task<TileGrid> mix(TileGrid old, TileGrid current, std::vector<TileCoord> coords, std::optional<TileGrid> selection,
                   float weight, LayerBlendMode mode);

/// One faded premultiplied pixel: `old` and `current` at `weight` in `mode`;
/// `threshold` is the pixel's dissolve threshold.
Float4 fadePixel(const Float4& old, const Float4& current, float weight, LayerBlendMode mode, float threshold);
/// One faded mask value.
float fadeValue(float old, float current, float weight, LayerBlendMode mode, float threshold);

/// The dissolve threshold (0 … 1) of the document pixel at (px, py); it
/// depends only on the position, so a dissolve fade is the same every run.
float dissolveThreshold(std::uint32_t px, std::uint32_t py);

} // namespace tavrin::core::FadeMath
