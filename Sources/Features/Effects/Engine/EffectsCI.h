#pragma once
// Small image operations shared by the filters, the spatial adjustments and
// the layer styles of the effects library: scaling colour, taking and giving
// back alpha, adding, masked blending, clamping, and two rules that keep
// filter results on whole pixels.
//
// Thread safety: pure functions returning lazily evaluated images; any thread.
#include "Core/Imaging/Image.h"
#include "Core/Support/Geometry.h"

namespace tavrin::effects::EffectsCI {

/// Red, green and blue multiplied by `factor`, alpha unchanged.
core::Image scaled(const core::Image& image, float factor);
/// An opaque grey image whose red, green and blue are the input's alpha.
core::Image alphaMask(const core::Image& image);
/// The processed colour given the source's alpha, within the source's extent.
core::Image restoreAlpha(const core::Image& processed, const core::Image& source);
/// The component sum, made opaque within the first image's extent.
core::Image add(const core::Image& first, const core::Image& second);
/// The foreground over the background through the mask, within the background's extent.
core::Image blend(const core::Image& foreground, const core::Image& background, const core::Image& mask);
/// All four components clamped to 0 … 1.
core::Image clamped(const core::Image& image);
/// The largest rectangle of whole pixels inside `rect` (with a tolerance of
/// 1e-6), or the smallest whole-pixel rectangle around it when it covers no
/// whole pixel. A null, infinite or empty rectangle is returned unchanged.
core::RectF wholePixels(const core::RectF& rect);
/// `output` with the input's coverage kept in the pixels the document extent
/// covers only partly; `output` itself when the extent lies on whole pixels
/// (or is null, infinite or empty).
core::Image keepingPartialEdgeCoverage(const core::Image& output, const core::Image& input,
                                       const core::RectF& documentExtent);

} // namespace tavrin::effects::EffectsCI
