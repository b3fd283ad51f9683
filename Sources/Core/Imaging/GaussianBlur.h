#pragma once
// Separable Gaussian blur of premultiplied float RGBA pixels.
//
// The kernel has radius ceil(3σ) and weights exp(−x² / 2σ²) normalised to a
// sum of 1. Pixels outside the input rectangle read as transparent, so the
// blur of an image reaches `radius` pixels beyond the image on every side.
//
// Thread safety: pure functions; call from any thread. With
// `Threading::parallel` the work is spread over the oneTBB worker threads.
#include "Core/Support/Geometry.h"

#include <vector>

namespace tavrin::core {

enum class Threading : std::uint8_t { parallel, single };

namespace GaussianBlur {

/// The largest σ the blur accepts; larger values blur with this σ. It keeps
/// the temporary buffers of one request bounded.
inline constexpr double maxSigma = 500;

/// ceil(3σ) for σ clamped into 0 … maxSigma; 0 for σ ≤ 0 or NaN.
int radius(double sigma);

/// The weights k[0] … k[radius] of the centre and of each distance, summing
/// to 1 over the whole kernel (k[0] + 2 Σ k[j]). {1} for σ ≤ 0 or NaN.
std::vector<float> kernel(double sigma);

/// Blurs `input` (`channels` floats per pixel, `inputRect.width` pixels a row, rows in
/// the order of growing rect y) into `output`, which covers `outputRect` in the
/// same coordinates with `outputRect.width` pixels a row (or `outputStride`
/// floats from one row to the next, when given). The two rectangles
/// may lie anywhere relative to each other; input outside `inputRect` is
/// transparent. `output` must not overlap `input`. σ ≤ 0 or NaN copies.
/// `channels` floats make one pixel (4 unless given; at least 1), each channel
/// blurred on its own with the same arithmetic whatever the count, so a
/// channel blurred alone has the bits it has among four.
void blur(const float* input, const PixelRect& inputRect, float* output, const PixelRect& outputRect, double sigma,
          Threading threading = Threading::parallel, std::int64_t outputStride = 0, int channels = 4);

} // namespace GaussianBlur

} // namespace tavrin::core
