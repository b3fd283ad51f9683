#pragma once
// The spot fill: the stroked area is replaced by colour estimated from the
// untouched pixels around it, from the averages of the surroundings at one
// scale (proximity) or at four scales (content-aware), finer scales taking
// over where they see enough untouched pixels.
//
// Thread safety: pure functions; call from any thread.
#include "Core/Support/Task.h"
#include "Features/Paint/Engine/RetouchKernels.h"
#include "Features/Paint/Tools/StrokeToolBase.h"

namespace tavrin::paint {

namespace SpotHealingProcessor {

/// Proximity: max(0.6 d, 3); content-aware: max(0.15 d, 2), max(0.3 d, 2),
/// max(0.6 d, 2), max(1.2 d, 2).
std::vector<double> sigmas(double diameter, SpotHealMode mode);
/// Fills from the image before the stroke and the stroke's mask with the
/// sigmas of the tip diameter and mode; the grey painted image is never used.
StrokeFinishProcess postProcess(double diameter, SpotHealMode mode);
/// The same with the sigmas given.
StrokeFinishProcess postProcess(std::vector<double> sigmas);
/// `image` × (1 − m)³ in all four premultiplied channels, within `extent`.
core::Image weightedByUnpainted(const core::Image& image, const core::Image& strokeMask, const core::RectF& extent);
/// The weighted image blurred by each of the first four sigmas.
std::vector<core::Image> means(const core::Image& original, const core::Image& strokeMask,
                               const std::vector<double>& sigmas, const core::RectF& extent);
/// The fill; the image before the stroke itself for an empty or infinite
/// extent, no sigmas, or when the kernel fails (logged).
core::Image fill(const core::Image& original, const core::Image& strokeMask, const std::vector<double>& sigmas);
/// Renders the fill for a 16-pixel brush in both modes off the main thread.
core::Task<void> prewarm();
int prewarmCount();

} // namespace SpotHealingProcessor

namespace SpotFillKernel {
struct Parameters {
    int count = 1;
    float confidence = 0.35f;
};
/// "count" (missing or no float: 1; whole, clamped to 1 … 4) and
/// "confidence" (missing or no float: 0.35; at least 0.001).
Parameters parameters(const KernelArguments& arguments);
/// One output pixel from O and the means M0 … M3 (finest first).
void combine(const float* O, const float* const* means, int count, float confidence, float* out);
/// The kernel over `extent` with five inputs (the image, then four means);
/// throws when the application fails.
core::Image apply(const core::RectF& extent, std::vector<core::Image> inputs, const KernelArguments& arguments);
} // namespace SpotFillKernel

} // namespace tavrin::paint
