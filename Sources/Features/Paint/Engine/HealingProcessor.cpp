#include "Features/Paint/Engine/HealingProcessor.h"

#include "Core/Support/Diagnostics.h"
#include "Core/Support/Parallel.h"

#include <algorithm>
#include <atomic>

namespace tavrin::paint {

using namespace core;

namespace {

std::atomic<int> healingWarmUps{0};

/// `image` where the mask is 1, transparent where it is 0, within `extent`.
Image healingWeighted(const Image& image, const Image& mask, const RectF& extent)
{
    return image.blendedWithMask(Image::solid({0, 0, 0, 0}).cropped(extent), mask);
}

} // namespace

void HealingCombineKernel::process(const float* const* inputs, float* out, std::int64_t count)
{
    constexpr float eps = 0.00001f;
    const float* S = inputs[0];
    const float* A = inputs[1];
    const float* B = inputs[2];
    for (std::int64_t i = 0; i < count; ++i, S += 4, A += 4, B += 4, out += 4) {
        if (S[3] > eps && A[3] > eps && B[3] > eps) {
            for (int c = 0; c < 3; ++c)
                out[c] = std::clamp(S[c] / S[3] - A[c] / A[3] + B[c] / B[3], 0.f, 1.f) * S[3];
            out[3] = S[3];
        } else {
            std::copy(S, S + 4, out);
        }
    }
}

Image HealingCombineKernel::apply(const RectF& extent, std::vector<Image> inputs)
{
    if (inputs.size() != 3) throw std::invalid_argument("the healing kernel takes three images");
    return applyPixelKernel("healCombine", extent, std::move(inputs), &HealingCombineKernel::process);
}

Image HealingProcessor::threshold(const Image& mask, float scale, float bias)
{
    ColorMatrix m;
    m.red = m.green = m.blue = {scale, 0, 0, 0};
    m.alpha = {0, 0, 0, 0};
    m.bias = {bias, bias, bias, 1};
    return mask.applyingColorMatrix(m).clampingColor({0, 0, 0, 0}, {1, 1, 1, 1});
}

double HealingProcessor::sigma(double diameter) { return std::max(0.6 * diameter, 3.0); }

StrokeFinishProcess HealingProcessor::postProcess(double diameter)
{
    const double s = sigma(diameter);
    return [s](const Image& painted, const Image&, const Image& mask, const FilterRenderContext&) {
        return heal(painted, mask, s);
    };
}

Image HealingProcessor::heal(const Image& painted, const Image& strokeMask, double sigma)
{
    const RectF E = painted.extent();
    if (E.isEmpty() || E.isInfinite()) return painted;
    // Untouched: coverage up to 0.003; fully painted: from 0.901 on.
    const Image untouched = threshold(strokeMask, -1000, 4).cropped(E);
    const Image full = threshold(strokeMask, 1000, -900).cropped(E);
    const Image TB = BlurPyramid(healingWeighted(painted, untouched, E), E).blurred(sigma);
    const Image SB = BlurPyramid(healingWeighted(painted, full, E), E).blurred(sigma);
    try {
        return HealingCombineKernel::apply(E, {painted, SB, TB});
    } catch (const std::exception& error) {
        CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::error,
                             std::string("Reparaturpinsel: Verrechnung fehlgeschlagen (") + error.what()
                                 + ") – Stempelergebnis bleibt");
        return painted;
    }
}

Task<void> HealingProcessor::prewarm()
{
    co_await runOffMain([] {
        const RectF square{0, 0, 64, 64};
        const Image painted = Image::solid({0.5f, 0.4f, 0.3f, 1}).cropped(square);
        const Image mask = Image::solid({1, 1, 1, 1})
                               .cropped(RectF{16, 16, 32, 32})
                               .composited(Image::solid({0, 0, 0, 1}).cropped(square));
        std::vector<float> buffer(64 * 64 * 4);
        for (double s : {3.0, 36.0}) heal(painted, mask, s).render(PixelRect(0, 0, 64, 64), buffer.data(), 64 * 4);
        ++healingWarmUps;
    });
}

int HealingProcessor::prewarmCount() { return healingWarmUps.load(); }

} // namespace tavrin::paint
