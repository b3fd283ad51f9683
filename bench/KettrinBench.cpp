// Speed of the export road: a PNG export through the whole pipeline against
// libpng alone on the same pixels with the same settings, and the JPEG
// opacity test with its re-wrap against drawing the render over the matte.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Compositing/OffscreenRenderer.h"
#include "Features/FileIO/Export/ExportPipeline.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace tavrin;

namespace {

constexpr std::int64_t kBenchWidth = 4000, kBenchHeight = 3000;

void ensureBenchApplication()
{
    static int argc = 1;
    static char name[] = "KettrinBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication app(argc, argv);
    }
}

/// An opaque photograph-like gradient with some texture, so that the PNG
/// encoder has real work.
core::DocumentState benchDocument()
{
    core::LayerNode node(core::LayerID::make(), "layer", core::LayerKind::pixel());
    core::RGBABuffer content{core::PixelRect(0, 0, kBenchWidth, kBenchHeight),
                             core::PixelBuffer<core::Float4>(std::size_t(kBenchWidth * kBenchHeight))};
    tbb::parallel_for(std::int64_t(0), kBenchHeight, [&](std::int64_t y) {
        for (std::int64_t x = 0; x < kBenchWidth; ++x) {
            const float noise = float((x * 7919 + y * 104729) % 17) / 255.0f;
            content.pixels[std::size_t(y * kBenchWidth + x)] = {
                float(x) / float(kBenchWidth) * 0.9f + noise, float(y) / float(kBenchHeight) * 0.9f + noise, 0.4f + noise, 1};
        }
    });
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    pixels[node.id] = {core::TileGrid(core::TileFormat::rgba16Float).writing(content), std::nullopt};
    return core::DocumentState(core::CanvasInfo({kBenchWidth, kBenchHeight}, core::ColorProfile::sRGB(), 72),
                               {std::move(node)}, std::move(pixels));
}

std::filesystem::path benchFolder()
{
    const std::filesystem::path folder = "/dev/shm/kettrin-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    return folder;
}

QImage benchRender(const core::DocumentState& document)
{
    const core::OffscreenRenderer renderer({}, {});
    return core::runSync(renderer.composite(document, core::CompositeSource::visible(),
                                            core::PixelRect(0, 0, kBenchWidth, kBenchHeight), 1,
                                            core::ColorSpace::named(core::ColorSpace::Name::sRGB), 8));
}

void BM_ExportPNG8_4000x3000(benchmark::State& state)
{
    ensureBenchApplication();
    const auto document = benchDocument();
    const core::OffscreenRenderer renderer({}, {});
    const auto url = benchFolder() / "export.png";
    for (auto _ : state)
        core::runSync(fileio::ExportPipeline::run(document, fileio::ExportFormat::png, fileio::ImageExportOptions(),
                                                  renderer, url));
    std::filesystem::remove_all(url.parent_path());
}
BENCHMARK(BM_ExportPNG8_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibpngEncodeOnly_4000x3000(benchmark::State& state)
{
    ensureBenchApplication();
    // The straight pixels the writer hands libpng, made once outside the loop.
    const QImage image = benchRender(benchDocument()).convertToFormat(QImage::Format_RGB888);
    const auto url = benchFolder() / "plain.png";
    std::vector<png_bytep> rows(std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) rows[std::size_t(y)] = const_cast<png_bytep>(image.constScanLine(y));
    for (auto _ : state) {
        std::FILE* file = std::fopen(url.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_compression_level(png, 6);
        png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }
    std::filesystem::remove_all(url.parent_path());
}
BENCHMARK(BM_LibpngEncodeOnly_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegOpaqueTest_4000x3000(benchmark::State& state)
{
    ensureBenchApplication();
    const QImage render = benchRender(benchDocument());
    const auto space = core::ColorSpace::named(core::ColorSpace::Name::sRGB);
    for (auto _ : state) {
        auto wrapped = fileio::ExportPipeline::opaqueWithoutAlpha(render, space);
        benchmark::DoNotOptimize(wrapped);
    }
}
BENCHMARK(BM_JpegOpaqueTest_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MatteDraw_4000x3000(benchmark::State& state)
{
    ensureBenchApplication();
    const QImage render = benchRender(benchDocument());
    for (auto _ : state) {
        QImage matted = fileio::ExportPipeline::drawOverMatte(render, 1, 1, 1);
        benchmark::DoNotOptimize(matted.constBits());
    }
}
BENCHMARK(BM_MatteDraw_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
