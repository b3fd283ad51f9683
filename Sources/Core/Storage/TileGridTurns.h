#pragma once
// Quarter turns and mirrors of a tile grid without sampling.
//
// Thread safety: a pure function; call from any thread.
#include "Core/Storage/Tiles.h"

#include <cstdint>

namespace tavrin::core {

/// The content turned by quarter turns or mirrored, and moved by whole
/// pixels: the pixel at (x, y) lands on (a·x + c·y + tx, b·x + d·y + ty). Each
/// result tile gathers its pixels from the at most four source tiles under
/// it, tiles in parallel; uniform sources give solid entries without touching
/// pixels. Values are kept exactly. Throws Error when (a, b, c, d) is not a
/// quarter turn or mirror (entries 0 or ±1, one non-zero per row and column).
[[nodiscard]] TileGrid orthogonallyMapped(const TileGrid& grid, int a, int b, int c, int d, std::int64_t tx,
                                          std::int64_t ty);

} // namespace tavrin::core
