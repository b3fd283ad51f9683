// Speed of the document package: saving and opening a 4096 × 4096 document
// of eight pixel layers, against LZ4 compression and decompression of the same
// tiles' bytes in memory on all cores (the floor a package can reach).
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/parallel_for.h>

#include "Core/IO/DocumentPackage.h"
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
namespace fs = std::filesystem;

namespace {

constexpr int kTilesPerEdge = 16;  // 4096 pixels
constexpr int kLayers = 8;

/// One layer's tile: a smooth gradient with noise whose strength varies by
/// layer, like a photograph; about one tile in seven is a solid area.
std::optional<TileRef> layerTile(int layer, int tx, int ty)
{
    if ((tx * 3 + ty * 5 + layer) % 7 == 0) return TileRef::solid({0.2f * float(layer % 5), 0.5f, 0.3f, 1});
    auto tile = std::make_shared<Tile>(TileID::make(), TileFormat::rgba16Float);
    std::uint16_t* d = tile->mutableData();
    const float noiseAmount = 0.002f * float(1 << (layer % 4));
    std::uint32_t state = std::uint32_t(layer * 7919 + tx * 131 + ty * 17 + 1);
    std::vector<float> row(std::size_t(Tile::size) * 4);
    for (int y = 0; y < Tile::size; ++y) {
        const float gy = float(ty * Tile::size + y) / 4096.0f;
        for (int x = 0; x < Tile::size; ++x) {
            const float gx = float(tx * Tile::size + x) / 4096.0f;
            state = state * 1664525u + 1013904223u;
            const float noise = (float(state >> 8) / float(1 << 24) - 0.5f) * noiseAmount;
            float* p = &row[std::size_t(x) * 4];
            p[0] = std::clamp(0.6f * gx + 0.2f * gy + noise, 0.0f, 1.0f);
            p[1] = std::clamp(0.3f + 0.4f * std::sin(gx * 6.0f + float(layer)) * gy + noise, 0.0f, 1.0f);
            p[2] = std::clamp(0.8f - 0.5f * gy + noise * 0.5f, 0.0f, 1.0f);
            p[3] = 1;
        }
        Half::fromFloat(row.data(), d + std::size_t(y) * Tile::size * 4, row.size());
    }
    return TileRef::tile(std::move(tile));
}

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

        std::vector<LayerNode> layers;
        for (int l = 0; l < kLayers; ++l) {
            LayerNode node(LayerID::make(), "Layer " + std::to_string(l + 1), LayerKind::pixel());
            std::vector<std::optional<TileRef>> refs(kTilesPerEdge * kTilesPerEdge);
            tbb::parallel_for(0, kTilesPerEdge * kTilesPerEdge,
                              [&](int i) { refs[std::size_t(i)] = layerTile(l, i % kTilesPerEdge, i / kTilesPerEdge); });
            TileMap places;
            for (int i = 0; i < kTilesPerEdge * kTilesPerEdge; ++i) {
                places.insert_or_assign(TileCoord(i % kTilesPerEdge, i / kTilesPerEdge), *refs[std::size_t(i)]);
                if (refs[std::size_t(i)]->isTile()) tiles.push_back(refs[std::size_t(i)]->sharedTile());
            }
            TileGrid grid(TileFormat::rgba16Float);
            grid.setTiles(std::move(places));
            document.pixels[node.id] = {std::move(grid), std::nullopt};
            layers.push_back(std::move(node));
        }
        document.layers = std::move(layers);
        document.activeLayerID = document.layers.back().id;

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
