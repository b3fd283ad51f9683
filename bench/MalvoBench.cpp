// Speed of the paint library: the pattern tiler's rows, materialised and
// sampled on the fly, against a plain loop turning the same bytes into floats.
#include "Features/Paint/Engine/PatternTiler.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace tavrin;

namespace {

constexpr std::int64_t tileSide = 256;

std::shared_ptr<const core::PatternImage> benchPattern(std::int64_t side)
{
    std::vector<std::uint8_t> rgba(std::size_t(side * side * 4));
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 2654435761u >> 24);
    return std::make_shared<const core::PatternImage>(*core::PatternImage::make(side, side, std::move(rgba)));
}

/// The floor: the bytes of one 256 × 256 tile turned into floats ÷ 255, row by row.
void BM_BytesToFloatRows(benchmark::State& state)
{
    const auto pattern = benchPattern(tileSide);
    std::vector<float> out(std::size_t(tileSide * 4));
    for (auto _ : state) {
        for (std::int64_t y = 0; y < tileSide; ++y) {
            const std::uint8_t* in = pattern->rgba.data() + y * tileSide * 4;
            for (std::int64_t i = 0; i < tileSide * 4; ++i) out[std::size_t(i)] = float(in[i]) / 255.0f;
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * tileSide * tileSide);
}
BENCHMARK(BM_BytesToFloatRows);

/// The rows of one 256 × 256 tile: of a 256 × 256 pattern at scale 1
/// (materialised), or of a 1000 × 1000 pattern at scale 5 (sampled on the fly).
void BM_PatternTilerRows(benchmark::State& state, bool materialized)
{
    const auto tiler = materialized ? paint::PatternTiler::make(benchPattern(tileSide), 1)
                                    : paint::PatternTiler::make(benchPattern(1000), 5);
    if (!tiler || tiler->isMaterialized() != materialized) {
        state.SkipWithError("unexpected tiler");
        return;
    }
    std::vector<float> out(std::size_t(tileSide * 4));
    // A tile away from the origin, so the rows wrap as they do inside a fill.
    const std::int64_t x0 = materialized ? 0 : 1234, y0 = materialized ? 0 : 777;
    for (auto _ : state) {
        for (std::int64_t y = 0; y < tileSide; ++y) {
            tiler->writeRow(out.data(), tileSide, x0, y0 + y);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * tileSide * tileSide);
}
BENCHMARK_CAPTURE(BM_PatternTilerRows, materialized, true);
BENCHMARK_CAPTURE(BM_PatternTilerRows, onTheFly, false);

} // namespace

BENCHMARK_MAIN();
