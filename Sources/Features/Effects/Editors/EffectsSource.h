#pragma once
// The one place that decides which image of a document the effect editors
// look at: the histograms of Curves, Levels and Threshold and the automatic
// corrections read `source`, the pipettes read `pipetteSource`, so a command
// and an editor always see the same image. Also reads that image back at a
// reduced size as float pixels, and computes the Levels editor's automatic
// input levels from them.
//
// Pixels are four floats per pixel (red, green, blue, alpha, colour
// premultiplied by alpha as the compositor delivers it), top row first, with
// no colour conversion.
//
// Thread safety: `source` and `pipetteSource` are pure functions of a value
// and run anywhere. `pixels` and `autoLevels` start and end on the main
// thread, which owns the document; the read-back and the histogram run on
// worker threads. `render` runs on a worker and may be awaited from any task.
#include "Core/Compositing/CompositeSource.h"
#include "Core/Imaging/Image.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Task.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin::core {
class DocumentEditing;
}

namespace tavrin::effects::EffectsSource {

using Pixels = std::vector<float>;

/// Images of this many pixels or more read back as no pixels.
inline constexpr std::int64_t pixelLimit = 64'000'000;
/// The longer side at which automatic levels measure the image.
inline constexpr std::int64_t autoLevelsMaxSide = 2048;
inline constexpr std::int64_t autoLevelsBins = 4096;
inline constexpr double autoLevelsClip = 0.001;

/// What histograms and automatic corrections measure: the active layer's mask
/// when it is the edit target and exists; for an adjustment or group layer
/// the sibling below with everything beneath it (the visible image when it is
/// the lowest of its list); otherwise the active layer alone; the visible
/// image without an active layer.
core::CompositeSource source(const core::DocumentState& state);
/// What pipettes pick from: the visible image, except on an adjustment or
/// group layer with a sibling below, where it is that sibling with everything
/// beneath it. The edit target plays no part.
core::CompositeSource pipetteSource(const core::DocumentState& state);

/// The scale at which a canvas is read so its longer side is at most
/// `maxSide` (at least 1): never above 1.
double readScale(const core::PixelSize& canvas, std::int64_t maxSide);

/// The image's pixels over its extent rounded outward to whole pixels: none
/// for an extent without pixels, an unbounded one, or one of `pixelLimit`
/// pixels or more. Runs on a worker.
core::Task<Pixels> render(core::Image image);

/// `source` of the document's current value composited at `readScale` and
/// read back; none when compositing fails (the error is dropped). The
/// document must outlive the call; edits made meanwhile do not affect it.
core::Task<std::optional<Pixels>> pixels(core::DocumentEditing& document, std::int64_t maxSide);

/// `base` with red, green and blue stretched to the levels that clip 0.1 % of
/// the pixels at each end (gamma 1); a channel without such levels, the
/// master channel and all output levels stay as in `base`. None when no
/// pixels could be read.
core::Task<std::optional<LevelsParameters>> autoLevels(core::DocumentEditing& document, LevelsParameters base);
/// The same arithmetic on pixels already read; none for no pixels.
std::optional<LevelsParameters> autoLevels(const Pixels& pixels, const LevelsParameters& base);

} // namespace tavrin::effects::EffectsSource
