// Speed of the display pyramid: reducing one tile, and reading a grid at a
// level with the cache cold and warm.
#include "Core/Storage/TilePyramid.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace tavrin::core;

namespace {

TileGrid noiseGrid(std::int64_t edge)
{
    RGBABuffer buffer{{0, 0, edge, edge}, std::vector<Float4>(std::size_t(edge * edge))};
    std::uint32_t state = 12345;
    for (Float4& p : buffer.pixels)
        for (float& v : p) {
            state = state * 1664525u + 1013904223u;
            v = float(state >> 8) / float(1u << 24);
        }
    return TileGrid(TileFormat::rgba16Float).writing(buffer);
}

void BM_PyramidReduceTile(benchmark::State& state)
{
    const TileGrid grid = noiseGrid(256);
    const auto tile = grid[{0, 0}]->sharedTile();
    const int level = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(PyramidEntry(tile, level).data());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(tileByteCount(TileFormat::rgba16Float)));
}

void BM_PyramidReadLevel(benchmark::State& state)
{
    constexpr std::int64_t edge = 4096;
    const TileGrid grid = noiseGrid(edge);
    const int level = int(state.range(0));
    const bool warm = state.range(1) != 0;
    TilePyramidCache cache(std::int64_t(512) << 20);
    const PixelRect rect(0, 0, edge >> level, edge >> level);
    for (auto _ : state) {
        if (!warm) cache.purge();
        benchmark::DoNotOptimize(readRGBA(grid, rect, level, cache).pixels.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * edge * edge);
}

} // namespace

BENCHMARK(BM_PyramidReduceTile)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PyramidReadLevel)->Args({1, 0})->Args({1, 1})->Args({4, 0})->Args({4, 1})->Unit(benchmark::kMillisecond);
