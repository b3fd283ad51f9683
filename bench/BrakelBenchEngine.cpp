// Speed of the image engine's filters.
#include "Core/Imaging/GaussianBlur.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace tavrin::core;

namespace {

std::vector<float> noiseImage(std::int64_t width, std::int64_t height)
{
    std::vector<float> pixels(std::size_t(width * height * 4));
    std::uint32_t state = 12345;
    for (float& v : pixels) {
        state = state * 1664525u + 1013904223u;
        v = float(state >> 8) / float(1u << 24);
    }
    return pixels;
}

void blurSigma10(benchmark::State& state, Threading threading)
{
    constexpr std::int64_t edge = 4096;
    const PixelRect rect(0, 0, edge, edge);
    const std::vector<float> input = noiseImage(edge, edge);
    std::vector<float> output(input.size());
    for (auto _ : state) {
        GaussianBlur::blur(input.data(), rect, output.data(), rect, 10, threading);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * edge * edge);
    state.SetBytesProcessed(state.iterations() * edge * edge * 16);
}

void BM_GaussianBlurSigma10(benchmark::State& state) { blurSigma10(state, Threading::parallel); }
void BM_GaussianBlurSigma10SingleThread(benchmark::State& state) { blurSigma10(state, Threading::single); }

} // namespace

BENCHMARK(BM_GaussianBlurSigma10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlurSigma10SingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();
