#pragma once
// Levels of detail of the display: level L shows the document reduced by 2^L in
// each direction, for L = 0 … maxLevel.
//
// At level L ≥ 1 the level pixel (X, Y) stands for the document pixels
// 2^L·X ≤ x < 2^L·X + 2^L and 2^L·Y ≤ y < 2^L·Y + 2^L. The document tile (tx, ty)
// covers the level pixels from (tx·s, ty·s) with side s = 256 >> L, so one level
// tile of 256 × 256 level pixels gathers 2^L × 2^L document tiles.
//
// Everything here converts between document pixels and level pixels, in document
// space (y down) and in engine space (y up, see DocumentGeometry).
//
// Thread safety: pure functions; call from any thread.
#include "Core/Support/Geometry.h"

#include <cstdint>
#include <vector>

namespace tavrin::core {

namespace LevelGeometry {

/// The coarsest level the display uses.
inline constexpr int maxLevel = 4;

/// The level a zoom factor (1 = 100 %) calls for: ⌊log2(1 / zoom)⌋ clamped to
/// 0 … maxLevel, with exact powers of two kept on their own level; 0 for a zoom
/// that is not a finite number above 0.
int displayLevel(double zoom);

/// The level tile that holds a document tile: (x >> level, y >> level), rounding
/// negative columns down; a negative level shifts left (wrapping in 32 bits).
TileCoord displayCoord(TileCoord coord, int level);

/// A rectangle of level pixels in document pixels: every field multiplied by
/// 2^level (saturating); unchanged for level ≤ 0.
PixelRect documentRect(const PixelRect& levelRect, int level);

/// The smallest rectangle of level pixels covering a rectangle of document
/// pixels; unchanged for level ≤ 0 or an empty rectangle.
PixelRect levelRect(const PixelRect& documentRect, int level);

/// The canvas (0, 0, width, height) in level pixels.
PixelRect canvasRect(PixelSize canvasSize, int level);

/// ⌈height / 2^level⌉ for levels 0 … 63 (negative heights included); a
/// negative level counts as 0, a level above 63 as 63.
std::int64_t canvasHeight(std::int64_t height, int level);

/// The coordinates of the lattice of squares of `side` that the rectangle
/// touches, row by row, left to right, each index clamped into 32 bits. Nothing
/// for an empty rectangle or a side below 1.
std::vector<TileCoord> tileCoords(const PixelRect& rect, std::int64_t side);

/// Engine space of the document → engine space of the level canvas: scales by
/// 1 / 2^level and moves the canvas's top edge onto the top edge of the level
/// canvas, whose height is rounded up. Identity for level ≤ 0.
AffineTransform documentToLevelEngine(std::int64_t canvasHeight, int level);

/// A document-space transform as it acts on level pixels: scale by 2^level,
/// the transform, scale back. Unchanged for level ≤ 0.
AffineTransform levelTransform(const AffineTransform& transform, int level);

} // namespace LevelGeometry
} // namespace tavrin::core
