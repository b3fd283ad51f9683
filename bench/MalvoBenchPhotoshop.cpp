// Speed of the Photoshop preset readers: PackBits planes against copying the
// same output, and reading and mapping a large brush file against reading its
// bytes into memory.
#include "Features/Paint/Photoshop/ABRBrushMapper.h"
#include "Features/Paint/Photoshop/ABRReader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace tavrin;

namespace {

using PSBenchBytes = std::vector<std::uint8_t>;

void putU16(PSBenchBytes& b, unsigned v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

void putU32(PSBenchBytes& b, std::uint32_t v)
{
    putU16(b, v >> 16);
    putU16(b, v & 0xFFFF);
}

/// One packed row of `rowBytes`: literals of 128 bytes alternating with runs of 128.
PSBenchBytes packedRow(std::int64_t rowBytes, std::uint32_t seed)
{
    PSBenchBytes row;
    for (std::int64_t o = 0; o < rowBytes; o += 256) {
        row.push_back(127);
        for (int i = 0; i < 128; ++i) row.push_back(std::uint8_t((seed + std::uint32_t(o) + std::uint32_t(i)) * 2654435761u >> 24));
        row.push_back(std::uint8_t(-127));
        row.push_back(std::uint8_t(seed + std::uint32_t(o)));
    }
    return row;
}

/// A plane with its row-length table, as stored in a brush or pattern file.
PSBenchBytes packedPlane(std::int64_t rowBytes, std::int64_t height, std::uint32_t seed)
{
    PSBenchBytes table, rows;
    for (std::int64_t y = 0; y < height; ++y) {
        const PSBenchBytes row = packedRow(rowBytes, seed + std::uint32_t(y));
        putU16(table, unsigned(row.size()));
        rows.insert(rows.end(), row.begin(), row.end());
    }
    table.insert(table.end(), rows.begin(), rows.end());
    return table;
}

void BM_CopyPlane(benchmark::State& state, std::int64_t width, std::int64_t height)
{
    const PSBenchBytes source(std::size_t(width * height), 7);
    for (auto _ : state) {
        std::vector<std::uint8_t> out(source.size());
        std::memcpy(out.data(), source.data(), source.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * width * height);
}
BENCHMARK_CAPTURE(BM_CopyPlane, 8192x1024, 8192, 1024);

void BM_PackBitsDecode(benchmark::State& state, std::int64_t width, std::int64_t height)
{
    const PSBenchBytes plane = packedPlane(width, height, 1);
    for (auto _ : state) {
        paint::PSByteReader reader(plane);
        auto decoded = paint::PSPackBits::decodeImage(reader, width, height, reader.count());
        benchmark::DoNotOptimize(decoded.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * width * height);
}
BENCHMARK_CAPTURE(BM_PackBitsDecode, 8192x1024, 8192, 1024);

/// A block-layout brush file of 2,000 PackBits samples of 256 × 256 (about 64 MiB), written once.
const std::filesystem::path& largeBrushFile()
{
    static const std::filesystem::path path = [] {
        const auto file = std::filesystem::temp_directory_path() / "tavrin-bench-brushes.abr";
        PSBenchBytes samp;
        for (int i = 0; i < 2000; ++i) {
            PSBenchBytes s;
            const std::string guid = "sample-" + std::to_string(i);
            s.push_back(std::uint8_t(guid.size()));
            s.insert(s.end(), guid.begin(), guid.end());
            s.insert(s.end(), 264, 0);
            putU32(s, 0);
            putU32(s, 0);
            putU32(s, 256);
            putU32(s, 256);
            putU16(s, 8);
            s.push_back(1);
            const PSBenchBytes plane = packedPlane(256, 256, std::uint32_t(i));
            s.insert(s.end(), plane.begin(), plane.end());
            putU32(samp, std::uint32_t(s.size()));
            samp.insert(samp.end(), s.begin(), s.end());
            while (samp.size() % 4) samp.push_back(0);
        }
        PSBenchBytes out;
        putU16(out, 6);
        putU16(out, 2);
        out.insert(out.end(), {'8', 'B', 'I', 'M', 's', 'a', 'm', 'p'});
        putU32(out, std::uint32_t(samp.size()));
        out.insert(out.end(), samp.begin(), samp.end());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        return file;
    }();
    return path;
}

PSBenchBytes readBenchFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    PSBenchBytes bytes(std::size_t(std::filesystem::file_size(path)));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

void BM_ReadFileBytes(benchmark::State& state)
{
    const auto& path = largeBrushFile();
    for (auto _ : state) {
        const PSBenchBytes bytes = readBenchFile(path);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

void BM_ReadAndMapABR(benchmark::State& state)
{
    const auto& path = largeBrushFile();
    for (auto _ : state) {
        const PSBenchBytes bytes = readBenchFile(path);
        auto contents = paint::ABRReader::read(bytes);
        const auto result = contents.presets.empty() ? paint::ABRBrushMapper::legacyTips(std::move(contents))
                                                     : paint::ABRBrushMapper::modernTips(std::move(contents));
        if (result.tips.size() != 2000) state.SkipWithError("unexpected tips");
        benchmark::DoNotOptimize(result.tips.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadAndMapABR)->Unit(benchmark::kMillisecond);

} // namespace
