#include "Features/Paint/Engine/SpotHealingProcessor.h"

#include "Core/Support/Diagnostics.h"
#include "Core/Support/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tavrin::paint {

using namespace core;

namespace {

std::atomic<int> spotWarmUps{0};

} // namespace

SpotFillKernel::Parameters SpotFillKernel::parameters(const KernelArguments& arguments)
{
    const float count = kernelArgument(arguments, "count", 1);
    const float confidence = kernelArgument(arguments, "confidence", 0.35f);
    Parameters p;
    p.count = std::isfinite(count) ? int(std::clamp(std::round(count), 1.f, 4.f)) : 1;
    p.confidence = std::isfinite(confidence) ? std::max(confidence, 0.001f) : 0.35f;
    return p;
}

void SpotFillKernel::combine(const float* O, const float* const* means, int count, float confidence, float* out)
{
    constexpr float eps = 0.00001f;
    if (!(O[3] > eps)) {
        std::copy(O, O + 4, out);
        return;
    }
    float value[3] = {0, 0, 0};
    bool any = false;
    for (int k = count - 1; k >= 0; --k) {
        const float* M = means[k];
        if (!(M[3] > eps)) continue;
        const float colour[3] = {M[0] / M[3], M[1] / M[3], M[2] / M[3]};
        if (!any) {
            std::copy(colour, colour + 3, value);
            any = true;
            continue;
        }
        const float t = std::min(1.f, M[3] / confidence);
        for (int c = 0; c < 3; ++c) value[c] += (colour[c] - value[c]) * t;
    }
    if (!any) {
        std::copy(O, O + 4, out);
        return;
    }
    for (int c = 0; c < 3; ++c) out[c] = std::clamp(value[c], 0.f, 1.f) * O[3];
    out[3] = O[3];
}

Image SpotFillKernel::apply(const RectF& extent, std::vector<Image> inputs, const KernelArguments& arguments)
{
    if (inputs.size() != 5) throw std::invalid_argument("the spot fill takes five images");
    const Parameters p = parameters(arguments);
    return applyPixelKernel("spotFill", extent, std::move(inputs),
                            [p](const float* const* in, float* out, std::int64_t n) {
                                const float* means[4];
                                for (std::int64_t i = 0; i < n; ++i) {
                                    for (int k = 0; k < 4; ++k) means[k] = in[k + 1] + i * 4;
                                    combine(in[0] + i * 4, means, p.count, p.confidence, out + i * 4);
                                }
                            });
}

std::vector<double> SpotHealingProcessor::sigmas(double d, SpotHealMode mode)
{
    if (mode == SpotHealMode::proximity) return {std::max(0.6 * d, 3.0)};
    return {std::max(0.15 * d, 2.0), std::max(0.3 * d, 2.0), std::max(0.6 * d, 2.0), std::max(1.2 * d, 2.0)};
}

StrokeFinishProcess SpotHealingProcessor::postProcess(double diameter, SpotHealMode mode)
{
    return postProcess(sigmas(diameter, mode));
}

StrokeFinishProcess SpotHealingProcessor::postProcess(std::vector<double> sigmas)
{
    return [sigmas = std::move(sigmas)](const Image&, const Image& original, const Image& mask,
                                        const FilterRenderContext&) { return fill(original, mask, sigmas); };
}

Image SpotHealingProcessor::weightedByUnpainted(const Image& image, const Image& strokeMask, const RectF& extent)
{
    ColorMatrix m;
    m.red = m.green = m.blue = {-1, 0, 0, 0};
    m.alpha = {0, 0, 0, 0};
    m.bias = {1, 1, 1, 1};
    const Image w =
        strokeMask.applyingColorMatrix(m).clampingColor({0, 0, 0, 0}, {1, 1, 1, 1}).gammaAdjusted(3).cropped(extent);
    return image.blendedWithMask(Image::solid({0, 0, 0, 0}).cropped(extent), w);
}

std::vector<Image> SpotHealingProcessor::means(const Image& original, const Image& strokeMask,
                                               const std::vector<double>& sigmas, const RectF& extent)
{
    std::vector<Image> out;
    if (sigmas.empty()) return out;
    BlurPyramid pyramid(weightedByUnpainted(original, strokeMask, extent), extent);
    for (std::size_t i = 0; i < std::min<std::size_t>(sigmas.size(), 4); ++i) out.push_back(pyramid.blurred(sigmas[i]));
    return out;
}

Image SpotHealingProcessor::fill(const Image& original, const Image& strokeMask, const std::vector<double>& sigmas)
{
    const RectF E = original.extent();
    if (E.isEmpty() || E.isInfinite() || sigmas.empty()) return original;
    std::vector<Image> inputs{original};
    const std::vector<Image> m = means(original, strokeMask, sigmas, E);
    inputs.insert(inputs.end(), m.begin(), m.end());
    while (inputs.size() < 5) inputs.push_back(inputs.back());
    try {
        return SpotFillKernel::apply(E, std::move(inputs), {{"count", float(m.size())}, {"confidence", 0.35f}});
    } catch (const std::exception& error) {
        CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::error,
                             std::string("Bereichsreparatur-Pinsel: Verrechnung fehlgeschlagen (") + error.what()
                                 + ") – Original bleibt");
        return original;
    }
}

Task<void> SpotHealingProcessor::prewarm()
{
    co_await runOffMain([] {
        const RectF square{0, 0, 64, 64};
        const Image original = Image::solid({0.5f, 0.4f, 0.3f, 1}).cropped(square);
        const Image mask = Image::solid({1, 1, 1, 1})
                               .cropped(RectF{24, 24, 16, 16})
                               .composited(Image::solid({0, 0, 0, 1}).cropped(square));
        std::vector<float> buffer(64 * 64 * 4);
        for (SpotHealMode mode : {SpotHealMode::proximity, SpotHealMode::contentAware})
            fill(original, mask, sigmas(16, mode)).render(PixelRect(0, 0, 64, 64), buffer.data(), 64 * 4);
        ++spotWarmUps;
    });
}

int SpotHealingProcessor::prewarmCount() { return spotWarmUps.load(); }

} // namespace tavrin::paint
