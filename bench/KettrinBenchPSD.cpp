// Speed of opening Photoshop documents: decoding a run-length channel against
// copying the plane, a ZIP channel with 16-bit prediction against plain
// inflate, and building 16 layers in parallel against one at a time.
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>

#include "Features/FileIO/PSD/PSDDecoder.h"
#include "Features/FileIO/PSD/PSDLayerBuilder.h"
#include "Features/FileIO/PSD/PSDParser.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>

using namespace tavrin;

namespace {

constexpr std::int64_t kPlaneEdge = 4096;

/// A photograph-like plane: smooth gradients with texture, so that runs and literals alternate.
std::vector<std::uint8_t> benchPlane(std::int64_t width, std::int64_t height, int seed = 0)
{
    std::vector<std::uint8_t> plane(std::size_t(width * height));
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const bool flat = ((x / 64) + (y / 64) + seed) % 3 == 0;
            plane[std::size_t(y * width + x)] =
                flat ? std::uint8_t(seed * 17 + 40) : std::uint8_t((x + y + seed) / 16 + ((x * 7919 + y * 104729) % 5));
        }
    return plane;
}

/// PackBits rows with their 2-byte counts, after the compression code.
std::vector<std::uint8_t> packBits(const std::vector<std::uint8_t>& plane, std::int64_t width, std::int64_t height)
{
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(height));
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* in = plane.data() + y * width;
        std::vector<std::uint8_t>& out = rows[std::size_t(y)];
        std::int64_t x = 0;
        while (x < width) {
            std::int64_t run = 1;
            while (x + run < width && run < 128 && in[x + run] == in[x]) ++run;
            if (run >= 3) {
                out.push_back(std::uint8_t(257 - run));
                out.push_back(in[x]);
                x += run;
                continue;
            }
            std::int64_t literal = 0;
            while (x + literal < width && literal < 128 &&
                   !(x + literal + 2 < width && in[x + literal] == in[x + literal + 1] && in[x + literal] == in[x + literal + 2]))
                ++literal;
            out.push_back(std::uint8_t(literal - 1));
            out.insert(out.end(), in + x, in + x + literal);
            x += literal;
        }
    }
    std::vector<std::uint8_t> data{0, 1};
    for (const auto& row : rows) data.push_back(std::uint8_t(row.size() >> 8)), data.push_back(std::uint8_t(row.size()));
    for (const auto& row : rows) data.insert(data.end(), row.begin(), row.end());
    return data;
}

void BM_MemcpyPlane(benchmark::State& state)
{
    const std::vector<std::uint8_t> plane = benchPlane(kPlaneEdge, kPlaneEdge);
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(plane.size());
        std::memcpy(copy.data(), plane.data(), plane.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_MemcpyPlane)->Unit(benchmark::kMillisecond);

void BM_PSDDecodeChannel_RLE8(benchmark::State& state)
{
    const std::vector<std::uint8_t> data = packBits(benchPlane(kPlaneEdge, kPlaneEdge), kPlaneEdge, kPlaneEdge);
    for (auto _ : state) {
        std::vector<std::uint8_t> plane =
            fileio::PSDDecoder::decodeChannel(data, {0, std::int64_t(data.size())}, kPlaneEdge, kPlaneEdge, 8, false);
        benchmark::DoNotOptimize(plane.data());
    }
}
BENCHMARK(BM_PSDDecodeChannel_RLE8)->Unit(benchmark::kMillisecond);

/// A 16-bit plane as Photoshop stores it with prediction: big-endian row deltas, deflated.
std::vector<std::uint8_t> predictedZip16()
{
    const std::vector<std::uint8_t> eight = benchPlane(kPlaneEdge, kPlaneEdge);
    std::vector<std::uint8_t> deltas(eight.size() * 2);
    for (std::int64_t y = 0; y < kPlaneEdge; ++y) {
        std::uint16_t previous = 0;
        for (std::int64_t x = 0; x < kPlaneEdge; ++x) {
            const std::uint16_t v = std::uint16_t(eight[std::size_t(y * kPlaneEdge + x)] * 257);
            const std::uint16_t d = x == 0 ? v : std::uint16_t(v - previous);
            previous = v;
            deltas[std::size_t((y * kPlaneEdge + x) * 2)] = std::uint8_t(d >> 8);
            deltas[std::size_t((y * kPlaneEdge + x) * 2 + 1)] = std::uint8_t(d);
        }
    }
    uLongf size = compressBound(uLong(deltas.size()));
    std::vector<std::uint8_t> data(size + 2);
    compress2(data.data() + 2, &size, deltas.data(), uLong(deltas.size()), 6);
    data.resize(size + 2);
    data[0] = 0, data[1] = 3;
    return data;
}

void BM_ZlibInflatePlane(benchmark::State& state)
{
    const std::vector<std::uint8_t> data = predictedZip16();
    const std::size_t expected = std::size_t(kPlaneEdge * kPlaneEdge * 2);
    for (auto _ : state) {
        std::vector<std::uint8_t> out(expected);
        z_stream stream{};
        inflateInit(&stream);
        stream.next_in = const_cast<Bytef*>(data.data() + 2);
        stream.avail_in = uInt(data.size() - 2);
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        inflate(&stream, Z_SYNC_FLUSH);
        inflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ZlibInflatePlane)->Unit(benchmark::kMillisecond);

void BM_PSDDecodeChannel_ZipPredict16(benchmark::State& state)
{
    const std::vector<std::uint8_t> data = predictedZip16();
    for (auto _ : state) {
        std::vector<std::uint8_t> plane =
            fileio::PSDDecoder::decodeChannel(data, {0, std::int64_t(data.size())}, kPlaneEdge, kPlaneEdge, 16, false);
        benchmark::DoNotOptimize(plane.data());
    }
}
BENCHMARK(BM_PSDDecodeChannel_ZipPredict16)->Unit(benchmark::kMillisecond);

/// A PSD of 16 layers of 2048², four run-length channels each.
const std::vector<std::uint8_t>& sixteenLayerFile()
{
    static const std::vector<std::uint8_t> file = [] {
        constexpr std::int64_t edge = 2048;
        constexpr int layers = 16;
        std::vector<std::vector<std::uint8_t>> channels;
        for (int c = 0; c < 4; ++c) channels.push_back(packBits(benchPlane(edge, edge, c), edge, edge));
        std::vector<std::uint8_t> b;
        const auto u8 = [&](int v) { b.push_back(std::uint8_t(v)); };
        const auto u16 = [&](int v) { u8(v >> 8), u8(v & 0xFF); };
        const auto u32 = [&](std::uint64_t v) { u16(int(v >> 16 & 0xFFFF)), u16(int(v & 0xFFFF)); };
        const auto raw = [&](const char* s) { b.insert(b.end(), s, s + std::strlen(s)); };
        raw("8BPS"), u16(1), u32(0), u16(0), u16(4), u32(edge), u32(edge), u16(8), u16(3), u32(0), u32(0);
        std::uint64_t info = 2;
        for (int l = 0; l < layers; ++l) {
            info += 16 + 2 + 4 * 6 + 12 + 4 + 12;
            for (const auto& c : channels) info += c.size();
        }
        info += info % 2;
        u32(info + 4 + 4), u32(info);
        const std::size_t start = b.size();
        u16(layers);
        for (int l = 0; l < layers; ++l) {
            u32(0), u32(0), u32(edge), u32(edge), u16(4);
            for (int id : {-1, 0, 1, 2}) u16(id & 0xFFFF), u32(channels[std::size_t(id + 1)].size());
            raw("8BIM"), raw("norm"), u8(255), u8(0), u8(0), u8(0);
            u32(12), u32(0), u32(0), u8(3), raw("Lay");
        }
        for (int l = 0; l < layers; ++l)
            for (const auto& c : channels) b.insert(b.end(), c.begin(), c.end());
        while (b.size() - start < info) u8(0);
        u32(0);
        u16(0);
        b.resize(b.size() + std::size_t(edge * edge * 4), 0);
        return b;
    }();
    return file;
}

void buildLayers(benchmark::State& state, std::optional<std::int64_t> budget)
{
    const std::vector<std::uint8_t>& bytes = sixteenLayerFile();
    const fileio::PSDFile file = fileio::PSDParser::parse(bytes);
    for (auto _ : state) {
        std::optional<core::ImportedDocument> document;
        if (budget) {
            const auto binding = fileio::PSDLayerBuilder::budgetOverride().bind(*budget);
            document.emplace(fileio::PSDLayerBuilder::buildSync(file, bytes));
        } else {
            document.emplace(fileio::PSDLayerBuilder::buildSync(file, bytes));
        }
        benchmark::DoNotOptimize(document->layers.data());
    }
    state.counters["cores"] = double(tbb::info::default_concurrency());
}

void BM_PSDLayerBuild_Serial(benchmark::State& state) { buildLayers(state, 0); }
BENCHMARK(BM_PSDLayerBuild_Serial)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PSDLayerBuild_Parallel(benchmark::State& state) { buildLayers(state, std::nullopt); }
BENCHMARK(BM_PSDLayerBuild_Parallel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
