// Speed of the core's pixel storage: tile grid reads and writes against a plain
// memcpy of the same float buffer, and bulk half-float conversion.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/global_control.h>

#include "Core/Storage/Tiles.h"
#include "Core/Support/Half.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace tavrin::core;

namespace {

constexpr std::int64_t kEdge = 4096;
constexpr std::size_t kPixels = std::size_t(kEdge * kEdge);
constexpr std::size_t kHalfCount = std::size_t(64) << 20;

RGBABuffer variedBuffer()
{
    RGBABuffer b{PixelRect(0, 0, kEdge, kEdge), std::vector<Float4>(kPixels)};
    for (std::int64_t y = 0; y < kEdge; ++y)
        for (std::int64_t x = 0; x < kEdge; ++x)
            b.pixels[std::size_t(y * kEdge + x)] = {float(x) / kEdge, float(y) / kEdge, float((x ^ y) & 255) / 255, 1.0f};
    return b;
}

void setBytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void BM_MemcpyFloatBuffer(benchmark::State& state)
{
    const PixelBuffer<Float4> source = variedBuffer().pixels;
    std::vector<Float4> destination(kPixels);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kPixels * sizeof(Float4));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, kPixels * sizeof(Float4));
}

void BM_TileGridReadRGBA(benchmark::State& state)
{
    // The bar is set for one thread; the grid would otherwise read in parallel.
    tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(variedBuffer());
    // Untimed first run: a virtual machine's first touch of fresh memory is
    // far slower than any later one and would be the whole measurement.
    benchmark::DoNotOptimize(grid.readRGBA(PixelRect(0, 0, kEdge, kEdge)).pixels.data());
    for (auto _ : state) {
        RGBABuffer read = grid.readRGBA(PixelRect(0, 0, kEdge, kEdge));
        benchmark::DoNotOptimize(read.pixels.data());
    }
    setBytes(state, kPixels * sizeof(Float4));
}

void BM_TileGridWriting(benchmark::State& state)
{
    tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    const RGBABuffer buffer = variedBuffer();
    const TileGrid empty(TileFormat::rgba16Float);
    benchmark::DoNotOptimize(empty.writing(buffer).tiles().size());
    for (auto _ : state) {
        TileGrid written = empty.writing(buffer);
        benchmark::DoNotOptimize(&written);
    }
    setBytes(state, kPixels * sizeof(Float4));
}

void BM_HalfToFloat(benchmark::State& state)
{
    std::vector<std::uint16_t> halves(kHalfCount);
    for (std::size_t i = 0; i < kHalfCount; ++i) halves[i] = std::uint16_t(i * 2654435761u >> 16) & 0x7BFF;
    std::vector<float> floats(kHalfCount);
    for (auto _ : state) {
        Half::toFloat(halves.data(), floats.data(), kHalfCount);
        benchmark::DoNotOptimize(floats.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kHalfCount));
    state.SetLabel(Half::usesHardwareConversion() ? "F16C" : "portable");
}

void BM_FloatToHalf(benchmark::State& state)
{
    std::vector<float> floats(kHalfCount);
    for (std::size_t i = 0; i < kHalfCount; ++i) floats[i] = float(i % 100000) * 0.37f - 1000.0f;
    std::vector<std::uint16_t> halves(kHalfCount);
    for (auto _ : state) {
        Half::fromFloat(floats.data(), halves.data(), kHalfCount);
        benchmark::DoNotOptimize(halves.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kHalfCount));
    state.SetLabel(Half::usesHardwareConversion() ? "F16C" : "portable");
}

} // namespace

BENCHMARK(BM_MemcpyFloatBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileGridReadRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileGridWriting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfToFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatToHalf)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
