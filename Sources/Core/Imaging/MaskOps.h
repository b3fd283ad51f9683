#pragma once
// Whole-mask operations on selection masks, quick masks and layer masks: a
// mask is an `r16Float` grid whose values lie in 0 … 1 (1 = fully selected).
// Combining by a selection mode, inverting, thresholding, feathering
// (Gaussian blur), growing and shrinking (square dilation and erosion), a mask
// from the alpha of a colour grid, filling a path, the exact bounds of the
// non-zero area, and the contour of a mask as polylines for the marching ants.
//
// Every operation is a pure function of values returning a new value. Work is
// bounded by what is stored: per-tile operations visit stored tiles only and
// leave the rest to the fill, solid tiles stay solid where they can, and
// feather and grow touch only the occupied bounds grown by their reach, tile
// by tile. The asynchronous forms run their work on a worker thread and
// continue the awaiting task on its own thread.
//
// Thread safety: pure functions; call from any thread.
#include "Core/Model/Selection.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <QPainterPath>

#include <optional>
#include <vector>

namespace tavrin::core {

namespace MaskOps {

using Polyline = std::vector<PointF>;

// ------------------------------------------------------------ synchronous forms

/// Pixel by pixel `combined(mode, a, b)` over the tiles stored in either grid;
/// the fills combine the same way.
TileGrid combineSync(const TileGrid& a, const TileGrid& b, SelectionMode mode);
/// The bounds of the values above 0 within `clip`, or nothing.
std::optional<PixelRect> exactBoundsSync(const TileGrid& grid, const PixelRect& clip);
/// The bounds of the values above 0 (NaN does not count), or nothing.
std::optional<PixelRect> boundsOfNonZero(const MaskBuffer& buffer);
/// 1 − v for every value (not clamped); solid tiles stay solid.
TileGrid invertSync(const TileGrid& grid);
/// v ≥ level → 1, else 0 (NaN → 0); solid tiles stay solid.
TileGrid thresholdSync(const TileGrid& grid, float level);
/// A mask of the grid's mask values: the alpha of a colour grid.
TileGrid fromAlphaSync(const TileGrid& grid);
/// Gaussian blur with σ = radius / 2.56 and half-width max(1, ⌈3σ⌉) over the
/// occupied bounds grown by that half-width; the grid itself for a radius that
/// is not above 0 or a grid without occupied bounds. With `within`, only the
/// values inside it are feathered (from the grid's values around them, inside
/// or not); the rest keep the grid's own values, so a caller that keeps only
/// that rectangle pays for no more.
TileGrid featherSync(const TileGrid& grid, double radius, const std::optional<PixelRect>& within = std::nullopt);
/// The maximum (n > 0) or minimum (n < 0) over a (2|n| + 1)² square window
/// over the occupied bounds grown by |n|; the grid itself for 0.
TileGrid growSync(const TileGrid& grid, std::int64_t by);
/// The path filled (non-zero winding) into an empty mask over the canvas,
/// rasterised tile by tile. Throws EditError::outOfMemory when a tile cannot
/// be rasterised (never an empty mask in place of the path).
TileGrid fillSync(const QPainterPath& path, bool antiAlias, PixelSize canvas);
/// The outlines of the areas with values ≥ 0.5 in `rect`, traced on the mask
/// reduced by box averaging to `scale` (0.01 … 1) by marching squares, in
/// document coordinates. With `zeroOutside` the rectangle's surroundings count
/// as unselected, so every outline closes at its border; otherwise they read
/// as the grid's fill. Selected areas run clockwise on screen, holes
/// anticlockwise. Nothing for an empty rectangle.
std::vector<Polyline> contourLines(const TileGrid& grid, double scale, const PixelRect& rect, bool zeroOutside);
/// The polylines as a path; a polyline whose last point equals its first is closed.
QPainterPath path(const std::vector<Polyline>& lines);

// ------------------------------------------------------------ asynchronous forms

/// `replace` gives `b` at once; otherwise `combineSync` on a worker.
Task<TileGrid> combine(TileGrid a, TileGrid b, SelectionMode mode);
Task<std::optional<PixelRect>> exactBounds(TileGrid grid, PixelRect clip);
Task<TileGrid> invert(TileGrid grid);
Task<TileGrid> threshold(TileGrid grid, float level);
Task<TileGrid> fromAlpha(TileGrid grid);
/// A radius not above 0 (or NaN) gives the grid at once.
Task<TileGrid> feather(TileGrid grid, double radius, std::optional<PixelRect> within = std::nullopt);
/// 0 gives the grid at once.
Task<TileGrid> grow(TileGrid grid, std::int64_t by);
/// A path wholly off the canvas gives an empty mask at once.
Task<TileGrid> fill(QPainterPath path, bool antiAlias, PixelSize canvas);
/// The outline of the whole mask: its occupied bounds grown by 2, surroundings
/// read as the fill; an empty path for a mask without occupied bounds.
Task<QPainterPath> contour(TileGrid grid, double scale);
/// The outline within `clip`, closed along its border.
Task<QPainterPath> contour(TileGrid grid, double scale, PixelRect clip);

} // namespace MaskOps
} // namespace tavrin::core
