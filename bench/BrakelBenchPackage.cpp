// Speed of the document package: saving and opening a 4096 × 4096 document
// of eight pixel layers, against LZ4 compression and decompression of the same
// tiles' bytes in memory on all cores (the floor a package can reach).
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/parallel_for.h>

#include "Core/IO/DocumentPackage.h"
#include "EightLayerDocument.h"
#include "Core/IO/LZ4Block.h"
#include "Core/Support/Half.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <vector>

using namespace tavrin::core;
using namespace tavrin::core::bench::eightLayers;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    DocumentState document{CanvasInfo(PixelSize{4096, 4096}, ColorProfile::sRGB(), 300), {}, {}};
    std::vector<std::shared_ptr<const Tile>> tiles;
    std::vector<std::vector<std::uint8_t>> compressed;
    fs::path folder;
    fs::path package;

    Fixture()
    {
        folder = fs::temp_directory_path()
                 / ("tavrin-bench-package-" + QString::number(QRandomGenerator::global()->generate64(), 36).toStdString());
        fs::create_directories(folder);
        package = folder / "Bench.tavdoc";

        document = eightLayerDocument();
        for (const LayerNode& node : document.layers)
            for (const auto& [coord, ref] : document.pixels.at(node.id).color->tiles())
                if (ref.isTile()) tiles.push_back(ref.sharedTile());

        compressed.resize(tiles.size());
        tbb::parallel_for(std::size_t(0), tiles.size(), [&](std::size_t i) { compressed[i] = LZ4Block::compress(raw(i)); });
        TavdocFormat::write(document, package);
    }
    ~Fixture()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::span<const std::uint8_t> raw(std::size_t i) const
    {
        return {reinterpret_cast<const std::uint8_t*>(tiles[i]->data()), tileByteCount(tiles[i]->format())};
    }
    std::int64_t rawBytes() const { return std::int64_t(tiles.size() * tileByteCount(TileFormat::rgba16Float)); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_PackageWrite(benchmark::State& state)
{
    Fixture& f = fixture();
    int run = 0;
    for (auto _ : state) {
        const fs::path to = f.folder / ("Write" + std::to_string(run++) + ".tavdoc");
        TavdocFormat::write(f.document, to);
        state.PauseTiming();
        fs::remove_all(to);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.rawBytes());
    state.counters["tiles"] = double(f.tiles.size());
}
BENCHMARK(BM_PackageWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PackageRead(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const DocumentState doc = TavdocFormat::read(f.package);
        std::uint64_t sum = 0;
        for (const auto& [id, pixels] : doc.pixels)
            for (const auto& [coord, ref] : pixels.color->tiles())
                if (ref.isTile()) sum += ref.sharedTile()->data()[0] + ref.sharedTile()->data()[ref.sharedTile()->halfCount() - 1];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * f.rawBytes());
}
BENCHMARK(BM_PackageRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_LZ4CompressBaseline(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        std::atomic<std::size_t> total = 0;
        tbb::parallel_for(std::size_t(0), f.tiles.size(), [&](std::size_t i) {
            total += LZ4Block::compress(f.raw(i)).size();
        });
        benchmark::DoNotOptimize(total.load());
    }
    state.SetBytesProcessed(state.iterations() * f.rawBytes());
    std::size_t stored = 0;
    for (const auto& c : f.compressed) stored += c.size();
    state.counters["ratio"] = double(stored) / double(f.rawBytes());
}
BENCHMARK(BM_LZ4CompressBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

/// The floor of a durable save: the tiles compressed on all cores, their
/// bytes written to one file and flushed to disk.
void BM_CompressAndSyncBaseline(benchmark::State& state)
{
    Fixture& f = fixture();
    int run = 0;
    for (auto _ : state) {
        std::vector<std::vector<std::uint8_t>> blobs(f.tiles.size());
        tbb::parallel_for(std::size_t(0), f.tiles.size(), [&](std::size_t i) { blobs[i] = LZ4Block::compress(f.raw(i)); });
        const fs::path path = f.folder / ("Baseline" + std::to_string(run++) + ".bin");
        std::FILE* file = std::fopen(path.c_str(), "wb");
        for (const auto& blob : blobs) std::fwrite(blob.data(), 1, blob.size(), file);
        std::fflush(file);
        ::fsync(::fileno(file));
        std::fclose(file);
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.rawBytes());
}
BENCHMARK(BM_CompressAndSyncBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_LZ4DecompressBaseline(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        std::atomic<std::size_t> total = 0;
        tbb::parallel_for(std::size_t(0), f.tiles.size(), [&](std::size_t i) {
            total += LZ4Block::decompress(f.compressed[i], tileByteCount(TileFormat::rgba16Float)).size();
        });
        benchmark::DoNotOptimize(total.load());
    }
    state.SetBytesProcessed(state.iterations() * f.rawBytes());
}
BENCHMARK(BM_LZ4DecompressBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace
