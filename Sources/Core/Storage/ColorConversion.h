#pragma once
// Converting pixels from one colour profile into another: whole tile grids,
// tile by tile in parallel, and lists of premultiplied pixels.
//
// Masks and grids whose profiles already agree come back unchanged; missing
// tiles cost nothing, a solid tile costs one pixel, and a transparent fill is
// not converted. Values are neither clamped nor repaired: extended-range
// components keep what the working spaces compute.
//
// Thread safety: pure functions; call from any thread.
#include "Core/Color/Color.h"
#include "Core/Color/ColorSpace.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Task.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tavrin::core {

namespace ColorConversion {

/// While bound to the running task, counts the stored tiles that grid
/// conversions have converted. Diagnostic only; results never depend on it.
extern const TaskLocal<std::shared_ptr<std::atomic<std::int64_t>>> convertedTileProbe;

/// The pixels (premultiplied RGBA) matched from `from` into `to`, alpha kept.
/// An empty list comes back at once. Throws EditError::unsupported("color
/// conversion") when no transform between the spaces can be made.
PixelBuffer<Float4> convertPixels(const PixelBuffer<Float4>& pixels, const ColorSpace& from, const ColorSpace& to);

/// The grid converted from the working space of `from` into that of `to`:
/// tiles and fill. A mask grid, or two equal profiles, give the grid itself.
/// Blocks the calling thread while the tiles convert on the worker threads.
/// The running task's cancellation is checked before each tile: a cancelled
/// conversion throws CancellationError and converts no further tile.
TileGrid convertSync(const TileGrid& grid, const ColorProfile& from, const ColorProfile& to);

/// `convertSync` on a worker thread; the awaiting task continues on its own thread.
Task<TileGrid> convert(TileGrid grid, ColorProfile from, ColorProfile to);

} // namespace ColorConversion
} // namespace tavrin::core
