#pragma once
// The pixel computation behind dodge, burn and sponge. The post-process it
// hands the stroke engine tones the layer as it was before the stroke; the
// engine blends that in by the stroke's coverage times its opacity, so the
// brush shape and strength come from the stroke and the tonal change from
// here.
//
// Thread safety: pure functions; call from any thread.
#include "Core/Support/Task.h"
#include "Features/Paint/Engine/RetouchKernels.h"
#include "Features/Paint/Tools/StrokeToolBase.h"

#include <array>
#include <atomic>

namespace tavrin::paint {

namespace ToneBrushProcessor {

enum class Kind : std::uint8_t { dodge = 0, burn = 1, sponge = 2 };
/// The tone range with its centre luminance: shadows 0, midtones 0.5, highlights 1.
double center(ToneRange range);

/// The kernel's parameters: kind (0 dodge, 1 burn, 2 sponge), centre
/// luminance, protect tones (1 on, 0 off), sponge direction (+1 saturate,
/// −1 desaturate).
struct Parameters {
    float kind = 0;
    float center = 0;
    float protect = 0;
    float sponge = 0;
};

/// Tones the image before the stroke; ignores the painted image and the mask.
StrokeFinishProcess postProcess(Kind kind, ToneRange range, bool protectTones, bool saturate);
/// `image` toned with `p`; the image itself for an empty or infinite extent,
/// or when the kernel fails (logged).
core::Image tone(const core::Image& image, const Parameters& p);
/// Renders the kernel once per kind on a small image off the main thread.
core::Task<void> prewarm();
/// The warm-ups run so far in this program.
int prewarmCount();

} // namespace ToneBrushProcessor

namespace ToneBrushKernel {
/// {"kind", "center", "protect", "sponge"}, each a float.
KernelArguments arguments(const ToneBrushProcessor::Parameters& p);
/// Read back; 0 for a key that is missing or holds no float.
ToneBrushProcessor::Parameters parameters(const KernelArguments& arguments);
/// The toning of `count` premultiplied pixels.
void process(const ToneBrushProcessor::Parameters& p, const float* in, float* out, std::int64_t count);
/// The kernel applied over `extent`; throws when the application fails.
core::Image apply(const core::RectF& extent, const core::Image& input, const KernelArguments& arguments);
} // namespace ToneBrushKernel

} // namespace tavrin::paint
