#include "Features/Paint/Engine/ToneBrushProcessor.h"

#include "Core/Support/Diagnostics.h"
#include "Core/Support/Parallel.h"

#include <algorithm>
#include <cmath>

namespace tavrin::paint {

using namespace core;
using ToneBrushProcessor::Parameters;

namespace {

std::atomic<int> toneWarmUps{0};

} // namespace

// ------------------------------------------------------------ kernel

KernelArguments ToneBrushKernel::arguments(const Parameters& p)
{
    return {{"kind", p.kind}, {"center", p.center}, {"protect", p.protect}, {"sponge", p.sponge}};
}

Parameters ToneBrushKernel::parameters(const KernelArguments& a)
{
    return {kernelArgument(a, "kind", 0), kernelArgument(a, "center", 0), kernelArgument(a, "protect", 0),
            kernelArgument(a, "sponge", 0)};
}

void ToneBrushKernel::process(const Parameters& p, const float* in, float* out, std::int64_t count)
{
    const bool sponge = p.kind >= 1.5f;
    const bool dodge = p.kind < 0.5f;
    const bool protect = p.protect > 0.5f;
    for (std::int64_t i = 0; i < count; ++i) {
        const float* v = in + i * 4;
        float* o = out + i * 4;
        const float a = v[3];
        if (!(a > 0.00001f)) {
            std::copy(v, v + 4, o);
            continue;
        }
        const float c[3] = {v[0] / a, v[1] / a, v[2] / a};
        float r[3];
        if (sponge) {
            const float cs[3] = {std::clamp(c[0], 0.f, 1.f), std::clamp(c[1], 0.f, 1.f), std::clamp(c[2], 0.f, 1.f)};
            const float ls = 0.3f * cs[0] + 0.59f * cs[1] + 0.11f * cs[2];
            const float d[3] = {cs[0] - ls, cs[1] - ls, cs[2] - ls};
            float k = 1 + p.sponge;
            if (k > 1) {
                // Saturating is limited so that no channel leaves 0 … 1: the
                // luminance stays ls.
                for (float di : d) {
                    if (di > 0.000001f) k = std::min(k, (1 - ls) / di);
                    else if (di < -0.000001f) k = std::min(k, ls / -di);
                }
            }
            const float kk = std::max(0.f, k);
            for (int j = 0; j < 3; ++j) r[j] = ls + d[j] * kk;
        } else {
            const float l = 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
            const float dl = l - p.center;
            const float w = std::exp(-(dl * dl) / (2 * 0.25f * 0.25f));
            for (int j = 0; j < 3; ++j) {
                if (dodge) r[j] = protect ? c[j] + w * (1 - l) : c[j] + (1 - c[j]) * w;
                else r[j] = protect ? c[j] - w * l : c[j] - c[j] * w;
            }
        }
        for (int j = 0; j < 3; ++j) o[j] = std::clamp(r[j], 0.f, 1.f) * a;
        o[3] = a;
    }
}

Image ToneBrushKernel::apply(const RectF& extent, const Image& input, const KernelArguments& arguments)
{
    const Parameters p = parameters(arguments);
    return applyPixelKernel("toneBrush", extent, {input},
                            [p](const float* const* in, float* out, std::int64_t count) {
                                process(p, in[0], out, count);
                            });
}

// ------------------------------------------------------------ processor

double ToneBrushProcessor::center(ToneRange range)
{
    switch (range) {
    case ToneRange::shadows: return 0.0;
    case ToneRange::midtones: return 0.5;
    case ToneRange::highlights: return 1.0;
    }
    return 0.5;
}

StrokeFinishProcess ToneBrushProcessor::postProcess(Kind kind, ToneRange range, bool protectTones, bool saturate)
{
    const Parameters p{float(int(kind)), float(center(range)), protectTones ? 1.f : 0.f, saturate ? 1.f : -1.f};
    return [p](const Image&, const Image& original, const Image&, const FilterRenderContext&) {
        return tone(original, p);
    };
}

Image ToneBrushProcessor::tone(const Image& image, const Parameters& p)
{
    const RectF extent = image.extent();
    if (extent.isEmpty() || extent.isInfinite()) return image;
    try {
        return ToneBrushKernel::apply(extent, image, ToneBrushKernel::arguments(p));
    } catch (const std::exception& error) {
        CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::error,
                             std::string("Abwedler/Nachbelichter/Schwamm: Verrechnung fehlgeschlagen (") + error.what()
                                 + ") – Original bleibt");
        return image;
    }
}

Task<void> ToneBrushProcessor::prewarm()
{
    co_await runOffMain([] {
        const Image test = Image::solid({0.5f, 0.4f, 0.3f, 1}).cropped(RectF{0, 0, 64, 64});
        std::vector<float> buffer(64 * 64 * 4);
        for (float kind : {0.f, 1.f, 2.f})
            tone(test, {kind, 0.5f, 1, -1}).render(PixelRect(0, 0, 64, 64), buffer.data(), 64 * 4);
        ++toneWarmUps;
    });
}

int ToneBrushProcessor::prewarmCount() { return toneWarmUps.load(); }

} // namespace tavrin::paint
