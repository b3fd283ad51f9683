// Speed of importing a photograph: a 6000 × 4000 JPEG opened as a document,
// against libjpeg-turbo decoding the same file into 8-bit rows and nothing else.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/parallel_for.h>

#include "Core/IO/ImageImporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tavrin::core;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

/// A photograph-like JPEG: smooth gradients with fine noise, quality 90.
const std::vector<std::uint8_t>& photo()
{
    static const std::vector<std::uint8_t> bytes = [] {
        jpeg_compress_struct c;
        jpeg_error_mgr errors;
        c.err = jpeg_std_error(&errors);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = kWidth;
        c.image_height = kHeight;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 90, TRUE);
        jpeg_start_compress(&c, TRUE);
        std::vector<std::uint8_t> row(std::size_t(kWidth) * 3);
        std::uint32_t state = 1;
        while (c.next_scanline < c.image_height) {
            const int y = int(c.next_scanline);
            for (int x = 0; x < kWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                const int noise = int(state >> 28) - 8;
                row[std::size_t(x) * 3] = std::uint8_t(std::clamp(int(127 + 100 * std::sin(x * 0.002) + noise), 0, 255));
                row[std::size_t(x) * 3 + 1] = std::uint8_t(std::clamp(y * 255 / kHeight + noise, 0, 255));
                row[std::size_t(x) * 3 + 2] = std::uint8_t(std::clamp(int(127 + 90 * std::cos((x + y) * 0.001)) + noise, 0, 255));
            }
            JSAMPROW pointer = row.data();
            jpeg_write_scanlines(&c, &pointer, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::vector<std::uint8_t> file(out, out + size);
        std::free(out);
        return file;
    }();
    return bytes;
}

void BM_ImportJPEG24MP(benchmark::State& state)
{
    const std::vector<std::uint8_t>& file = photo();
    for (auto _ : state) {
        const ImportedDocument document = ImageIOImporter::readData(file, "photo.jpg");
        benchmark::DoNotOptimize(document.layers.size());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_ImportJPEG24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_DecodeJPEG24MPBaseline(benchmark::State& state)
{
    const std::vector<std::uint8_t>& file = photo();
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr errors;
        d.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, file.data(), file.size());
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = pixels.data() + std::size_t(d.output_scanline) * kWidth * 3;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_DecodeJPEG24MPBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace
