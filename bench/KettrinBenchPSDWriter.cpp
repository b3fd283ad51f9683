// Speed of writing Photoshop files: packing photo-like rows with PackBits
// against zlib at level 1 on the same rows, and writing a layered file of 16
// layers against only rendering the same bands.
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Model/DocumentState.h"
#include "Features/FileIO/PSD/PSDByteWriter.h"
#include "Features/FileIO/PSD/PSDLayeredWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QImage>

#include <filesystem>
#include <random>

using namespace tavrin;

namespace {

constexpr std::int64_t kWriterRows = 4096;
constexpr std::int64_t kWriterRowBytes = 16 * 1024;

/// Rows of a photograph: a gradient with grain in half the rows, noise in the rest.
const std::vector<std::uint8_t>& writerPhotoRows()
{
    static const std::vector<std::uint8_t> rows = [] {
        std::vector<std::uint8_t> out(std::size_t(kWriterRows * kWriterRowBytes));
        std::mt19937 random(7);
        for (std::int64_t y = 0; y < kWriterRows; ++y)
            for (std::int64_t x = 0; x < kWriterRowBytes; ++x) {
                const bool noise = (y / 64) % 2 == 1;
                out[std::size_t(y * kWriterRowBytes + x)] =
                    noise ? std::uint8_t(random()) : std::uint8_t((x / 64 + y / 16) + (random() % 3 == 0 ? 1 : 0));
            }
        return out;
    }();
    return rows;
}

void BM_PackBitsEncodeRaw_Photo(benchmark::State& state)
{
    const auto& rows = writerPhotoRows();
    std::vector<std::uint8_t> slot(std::size_t(fileio::PackBitsEncoder::worstCase(kWriterRowBytes)));
    for (auto _ : state) {
        std::int64_t total = 0;
        for (std::int64_t y = 0; y < kWriterRows; ++y)
            total += fileio::PackBitsEncoder::encodeRaw(rows.data() + y * kWriterRowBytes, kWriterRowBytes, slot.data());
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * kWriterRows * kWriterRowBytes);
}
BENCHMARK(BM_PackBitsEncodeRaw_Photo)->Unit(benchmark::kMillisecond);

void BM_DeflateRowLevel1(benchmark::State& state)
{
    const auto& rows = writerPhotoRows();
    std::vector<std::uint8_t> slot(compressBound(uLong(kWriterRowBytes)));
    for (auto _ : state) {
        std::int64_t total = 0;
        for (std::int64_t y = 0; y < kWriterRows; ++y) {
            uLongf size = uLongf(slot.size());
            compress2(slot.data(), &size, rows.data() + y * kWriterRowBytes, uLong(kWriterRowBytes), 1);
            total += std::int64_t(size);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * kWriterRows * kWriterRowBytes);
}
BENCHMARK(BM_DeflateRowLevel1)->Unit(benchmark::kMillisecond);

/// 16 layers of 2048² with a soft gradient each, on a 2048² canvas.
const core::DocumentState& writerSixteenLayers()
{
    static const core::DocumentState document = [] {
        constexpr std::int64_t edge = 2048;
        std::vector<core::LayerNode> layers;
        core::LayerPixelMap pixels;
        for (int i = 0; i < 16; ++i) {
            core::LayerNode node(core::LayerID::make(), "Layer " + std::to_string(i + 1), core::LayerKind::pixel());
            auto buffer = core::RGBABuffer::uninitialized(core::PixelRect(0, 0, edge, edge));
            for (std::int64_t y = 0; y < edge; ++y)
                for (std::int64_t x = 0; x < edge; ++x) {
                    const float a = 0.5f + 0.5f * float((x + i * 64) % edge) / float(edge);
                    buffer.pixels.data()[y * edge + x] = {a * float(y) / float(edge), a * 0.5f, a * float(i) / 16.0f, a};
                }
            pixels.insert_or_assign(node.id, core::LayerPixels{core::TileGrid(core::TileFormat::rgba16Float).writing(buffer),
                                                               std::nullopt});
            layers.push_back(std::move(node));
        }
        return core::DocumentState(core::CanvasInfo({edge, edge}, core::ColorProfile::sRGB(), 72), layers, pixels);
    }();
    return document;
}

/// Rendering resumes tasks through the event loop's machinery, which needs the application object.
void writerEnsureApplication()
{
    static int argc = 1;
    static char name[] = "KettrinBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication app(argc, argv);
    }
}

const core::OffscreenRenderer& writerRenderer()
{
    writerEnsureApplication();
    static const core::OffscreenRenderer renderer({}, {});
    return renderer;
}

/// tmpfs when the machine has one, else the temporary folder.
std::filesystem::path writerScratchFile()
{
    const std::filesystem::path shm = "/dev/shm";
    return (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) / "tavrin-bench.psd";
}

void BM_PSDWriteLayered_16x2048(benchmark::State& state)
{
    const auto& document = writerSixteenLayers();
    const auto space = core::ColorSpace::named(core::ColorSpace::Name::sRGB);
    const auto file = writerScratchFile();
    for (auto _ : state)
        core::runSync(fileio::PSDLayeredWriter::write(document, file, 8, space, writerRenderer()));
    std::filesystem::remove(file);
}
BENCHMARK(BM_PSDWriteLayered_16x2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

core::Task<void> writerRenderBands(const core::DocumentState& document, const core::ColorSpace& space)
{
    // The same bands the writer renders: each layer, then the visible image, 2048 rows per band.
    const std::int64_t edge = document.canvas.size.width;
    const std::int64_t band = fileio::PSDLayeredWriter::bandHeight(edge, edge);
    for (const auto& node : document.layers)
        for (std::int64_t y = 0; y < edge; y += band) {
            const QImage image = co_await writerRenderer().composite(document, core::CompositeSource::layer(node.id),
                                                                     core::PixelRect(0, y, edge, band), 1, space, 32);
            benchmark::DoNotOptimize(image.constBits());
        }
    for (std::int64_t y = 0; y < edge; y += band) {
        const QImage image = co_await writerRenderer().composite(document, core::CompositeSource::visible(),
                                                                 core::PixelRect(0, y, edge, band), 1, space, 32);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_RenderBands_16x2048(benchmark::State& state)
{
    const auto& document = writerSixteenLayers();
    const auto space = core::ColorSpace::named(core::ColorSpace::Name::sRGB);
    for (auto _ : state)
        core::runSync(writerRenderBands(document, space));
}
BENCHMARK(BM_RenderBands_16x2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
