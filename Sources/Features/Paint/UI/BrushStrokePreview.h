#pragma once
// An image of one S-shaped sample stroke made with a brush tip, dab by dab,
// with the tip's shape, spacing and dynamics. Jitter comes from a generator
// started from the same state every time, so a tip always previews the same.
//
// Thread safety: no shared state; any thread.
#include "Core/Painting/BrushTipResource.h"

#include <QImage>
#include <QSizeF>

namespace tavrin::paint::BrushStrokePreview {

/// The largest side drawn: far beyond any preview, and a bound on the work
/// and memory a wild size can ask for.
inline constexpr std::int64_t maxSide = 4096;

/// Black ink whose alpha is the stroke's coverage, as a template image of
/// the whole pixels of `size` (at least 8 × 8, at most maxSide on a side).
/// A null image when the canvas is 12 pixels wide or narrower. A tip without
/// `mask` is drawn round (a bitmap tip with hardness 0.8).
QImage image(const core::BrushTipResource& tip, const core::BrushTipMask* mask, QSizeF size);

} // namespace tavrin::paint::BrushStrokePreview
