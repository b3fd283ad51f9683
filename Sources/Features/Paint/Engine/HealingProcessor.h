#pragma once
// The healing correction: when a healing stroke ends, the cloned pixels keep
// their texture but take the local average colour and brightness of the
// untouched pixels around the stroke. The low frequencies are averages of
// mask-weighted images (a blurred weighted image divided by its alpha is the
// average over the weighted pixels only).
//
// Thread safety: pure functions; call from any thread.
#include "Core/Support/Task.h"
#include "Features/Paint/Engine/RetouchKernels.h"
#include "Features/Paint/Tools/StrokeToolBase.h"

namespace tavrin::paint {

namespace HealingProcessor {

/// σ = max(0.6 × diameter, 3).
double sigma(double diameter);
/// Heals the painted image by the stroke's mask with the σ of `diameter`.
StrokeFinishProcess postProcess(double diameter);
/// The correction of `painted` (the layer with the clone pasted) by the
/// stroke's coverage `strokeMask`; the painted image itself for an empty or
/// infinite extent, or when the kernel fails (logged).
core::Image heal(const core::Image& painted, const core::Image& strokeMask, double sigma);
/// A hard threshold of a grey mask: every colour channel clamp(scale × red +
/// bias, 0, 1), alpha 1.
core::Image threshold(const core::Image& mask, float scale, float bias);
/// Renders two small heals (one per blur path) off the main thread.
core::Task<void> prewarm();
int prewarmCount();

} // namespace HealingProcessor

namespace HealingCombineKernel {
/// Painted S, source average A and target average B (premultiplied): where
/// all three alphas exceed 0.00001, S/S.a − A/A.a + B/B.a clamped to 0 … 1,
/// times S.a; elsewhere S.
void process(const float* const* inputs, float* out, std::int64_t count);
/// The kernel over `extent` with the inputs painted, SB, TB; throws when the
/// application fails.
core::Image apply(const core::RectF& extent, std::vector<core::Image> inputs);
} // namespace HealingCombineKernel

} // namespace tavrin::paint
