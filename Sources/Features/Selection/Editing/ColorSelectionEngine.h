#pragma once
// The colour selection edits: Colour Range (select by sampled colours), Grow
// (add the similar colours connected to the selection) and Similar (add them
// anywhere), each one undo step or none when the selection stays as it was;
// the downscaled sample the colour range sheet picks from, and its preview
// match. `install` makes these the entry points the selection commands call.
//
// Thread safety: main thread only; the pixel work awaited inside runs on
// worker threads and keeps no state between calls.
#include "Core/Model/Selection.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"
#include "Features/Selection/Editing/SelectionEditing.h"
#include "Features/Selection/Model/ColorMaskEngine.h"
#include "Features/Selection/Model/ColorRangeModel.h"

#include <cstdint>

namespace tavrin::core {
class DocumentEditing;
class EditContext;
class Image;
class OffscreenRenderer;
struct DocumentState;
} // namespace tavrin::core

namespace tavrin::selection::ColorSelectionEngine {

/// The longer side of the copy Grow and Similar pick reference colours on.
inline constexpr std::int64_t growSampleSide = 1024;

/// `size` times `scale`, each side rounded (halves away from zero) and at least 1.
core::PixelSize size(core::PixelSize size, double scale);

/// The engine image (extent (0, 0, width, height)) as width × height colours,
/// read band by band.
SampleImage renderSample(const core::Image& image, std::int64_t width, std::int64_t height, double scale);
/// 255 where the red component of the engine image is at least one half,
/// 0 elsewhere; each band is thresholded as it is rendered, so no more than
/// one band of float pixels exists at a time.
ColorMask selectedPixels(const core::Image& image, std::int64_t width, std::int64_t height,
                         std::int64_t budget = ColorMaskEngine::bandBudget);

/// The visible composite at most `maxSide` pixels (at least 1) on its longer side.
core::Task<SampleImage> sampleImage(core::DocumentEditing& document, std::int64_t maxSide);
/// The colour range selection (points in document pixels) as one undo step;
/// `unchanged` without samples.
core::Task<SelectionChange> colorRange(ColorRangeParameters parameters, core::DocumentEditing& document);
/// The colour range edit on a working document value.
core::Task<void> applyColorRange(ColorRangeParameters parameters, core::OffscreenRenderer* renderer,
                                 core::DocumentState& state, core::EditContext& edit);
/// Grow (contiguous) or Similar as one undo step; `unchanged` without a selection.
core::Task<SelectionChange> grow(bool contiguous, std::int64_t tolerance, core::DocumentEditing& document);
/// The Grow or Similar edit on a working document value.
core::Task<void> applyGrow(bool contiguous, std::int64_t tolerance, core::OffscreenRenderer* renderer,
                           core::DocumentState& state, core::EditContext& edit);
/// The match the colour range sheet previews, in the sample's pixels.
ColorMask previewMatch(const ColorRangeParameters& parameters, const SampleImage& sample, core::PixelSize canvas);

/// Makes these edits and the mask engine the entry points of the selection commands.
void install();

} // namespace tavrin::selection::ColorSelectionEngine
