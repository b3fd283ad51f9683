// Speed of reading a 65-point Cube text (823,875 numbers) against plain
// strtof over the same numbers, the floor for any text reader.
#include "Features/Effects/Adjustments/ColorLookupReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tavrin;

namespace {

const std::string& cube65Text()
{
    static const std::string text = [] {
        std::string s = "TITLE \"bench\"\nLUT_3D_SIZE 65\n";
        char row[64];
        for (int b = 0; b < 65; ++b)
            for (int g = 0; g < 65; ++g)
                for (int r = 0; r < 65; ++r) {
                    std::snprintf(row, sizeof row, "%.6f %.6f %.6f\n", r / 64.0, g / 64.0, b / 64.0);
                    s += row;
                }
        return s;
    }();
    return text;
}

void BM_ReadCube65(benchmark::State& state)
{
    const std::string& text = cube65Text();
    for (auto _ : state) {
        auto result = effects::ColorLookupReader::read(text);
        if (!std::holds_alternative<effects::ColorLookupTable>(result)) state.SkipWithError("not read");
        benchmark::DoNotOptimize(result);
    }
}

void BM_ParseFloats65(benchmark::State& state)
{
    const std::string& text = cube65Text();
    const char* data = text.c_str() + text.find("\n0.0") + 1;
    for (auto _ : state) {
        const char* p = data;
        char* end = nullptr;
        float sum = 0;
        int count = 0;
        for (;;) {
            const float v = std::strtof(p, &end);
            if (end == p) break;
            sum += v;
            ++count;
            p = end;
        }
        if (count != 823875) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_ReadCube65)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseFloats65)->Unit(benchmark::kMillisecond)->UseRealTime();
