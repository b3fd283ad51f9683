#pragma once
// The three steps every neighbourhood filter of the catalogue shares, and the
// 3 × 3 convolution the sharpening and edge filters read their neighbours with.
//
// Thread safety: pure functions returning lazily evaluated images; any thread.
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Imaging/Image.h"

#include <array>

namespace tavrin::effects::FilterSteps {

/// The input cropped to the whole pixels of the canvas it covers and clamped
/// to that rectangle, so reads beyond the canvas (or beyond the image where it
/// ends inside the canvas) repeat the nearest edge pixel and nothing outside
/// the canvas bleeds in. Without such pixels: the input clamped to its extent.
core::Image edgeClampedSource(const core::Image& input, const core::FilterRenderContext& context);
/// Colour divided by alpha, alpha 1 within the image's extent.
core::Image straightOpaque(const core::Image& image);
/// Every component into 0 … 1, then the input's alpha again, premultiplied,
/// on the input's extent.
core::Image alphaFinish(const core::Image& processed, const core::Image& input);

/// Whether `extent` is finite and holds some area: the neighbourhood filters
/// that compute their own pixels return any other image as it is.
bool hasPixelArea(const core::RectF& extent);

/// `source` convolved with the 3 × 3 `weights` (row by row, the top row of the
/// picture first) plus `bias`, on all four premultiplied components, within
/// the whole pixels enclosing `extent`. Reads one pixel beyond every side.
core::Image convolved3x3(const core::Image& source, const std::array<float, 9>& weights, float bias,
                         const core::RectF& extent);

} // namespace tavrin::effects::FilterSteps
