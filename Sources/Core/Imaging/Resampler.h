#pragma once
// Applying an affine transform to the pixels of a tile grid.
//
// `sampleTransformed` samples one rectangle of the transformed image at any
// pyramid level (for live transforms while they are drawn); `transformed`
// makes the whole transformed grid at full resolution, tile by tile in
// parallel (when a transform is committed). Transforms are in document space
// (y down) and map a source position to its destination.
//
// Four kinds of sampling: nearest, bilinear, bicubic (cubic convolution with
// a = −0.5) and Lanczos (three lobes). When the transform shrinks, the
// bilinear, bicubic and Lanczos kernels widen with the reduction, up to four
// times, so that shrunken images do not alias. The four channels are sampled
// independently, as stored; bicubic and Lanczos results are kept from going
// below 0 in colour and outside 0 … 1 in alpha.
//
// The source is read only where the output needs it: a part of the output
// whose source would be large is split until each piece reads a bounded
// amount, down to single pixels reading just their kernel window, so strong
// reductions of huge layers stay within a bounded amount of memory.
//
// Thread safety: pure functions; call from any thread. The pyramid cache they
// read through locks itself.
#include "Core/Imaging/Interpolation.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace tavrin::core {

namespace Resampler {

/// Counts the tile jobs of `transformed` while it is bound to the running task
/// (through `bufferProbe`): how many run at once now, at most, and in all.
/// Diagnostic only; results never depend on it.
///
/// Thread safety: any thread; the counters are kept under one lock.
class BufferProbe {
public:
    struct Counts {
        std::int64_t live = 0, peak = 0, total = 0;
    };
    Counts counts() const;
    void begin();
    void end();

private:
    // Guards the counters, which tile jobs on several threads update.
    mutable std::mutex lock_;
    Counts counts_;
};

/// The probe bound to the running task, if any.
extern const TaskLocal<std::shared_ptr<BufferProbe>> bufferProbe;

/// Samples `rect` (pixels of `level`) of the grid transformed by `transform`
/// into a buffer of exactly `rect`. Pixels with nothing to sample read the
/// grid's fill (a mask grid as (m, m, m, m)). An empty rectangle gives an
/// empty buffer. Never fails apart from memory exhaustion.
RGBABuffer sampleTransformed(const TileGrid& grid, const AffineTransform& transform, Interpolation interpolation,
                             const PixelRect& rect, int level);

/// The whole grid transformed at full resolution, with the grid's format and
/// fill. The identity gives the grid itself, a whole-pixel move the moved
/// tiles, and quarter turns and mirrors (with whole-pixel moves) are sampled
/// nearest, so they keep every value exactly. Throws EditError::tooLarge for a
/// transform that is not finite or flattens the plane (determinant near 0),
/// content moved beyond the coordinate limit, or a result larger than 2400000
/// pixels on an edge or than `DocumentLimits::maxTransformPixels()`; and
/// CancellationError when the task is cancelled, at the latest before the next
/// batch of tiles starts (nothing partial is returned).
Task<TileGrid> transformed(TileGrid grid, AffineTransform transform, Interpolation interpolation);

/// The kernels, for t ≥ 0 (in source pixels divided by the kernel's widening).
float bilinearKernel(float t);
float bicubicKernel(float t);
float lanczosKernel(float t);

} // namespace Resampler
} // namespace tavrin::core
