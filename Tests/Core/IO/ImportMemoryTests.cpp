// What importing a large photograph costs in memory, measured in a process of
// its own: the tiles it makes, the file, and little else.
#include "Core/IO/ImageImporter.h"

#include "ChildProcess.h"
#include "PackageTestSupport.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace tavrin::core;
using namespace tavrin::core::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* fileVariable = "TAVRIN_IMPORT_MEMORY_FILE";

/// A photograph-like JPEG written row by row (no picture in memory): gradients
/// with fine noise, so that every tile is stored.
void writePhoto(const fs::path& path, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    std::uint32_t state = 1;
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            row[std::size_t(x) * 3] = std::uint8_t(std::clamp((x * 255) / width + noise, 0, 255));
            row[std::size_t(x) * 3 + 1] = std::uint8_t(std::clamp((y * 255) / height + noise, 0, 255));
            row[std::size_t(x) * 3 + 2] = std::uint8_t(std::clamp(((x + y) % 512) / 2 + noise, 0, 255));
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&c, &pointer, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(file);
}

} // namespace

// The child: imports the file it is given and reports its peak memory growth
// and the bytes of the tiles it made.
TEST(ImportMemory, ChildImportsTheFileItIsGiven)
{
    const char* file = std::getenv(fileVariable);
    if (!file) GTEST_SKIP() << "run by ImportMemory.LargeJPEGPeaksNearItsTilesPlusTheFile";
    std::int64_t tileBytes = 0;
    const std::int64_t peak = peakBytesOf([&] {
        const ImportedDocument document = ImageIOImporter::readSync(file);
        for (const auto& [coord, ref] : document.layers.at(0).pixels.color->tiles())
            if (ref.isTile()) tileBytes += std::int64_t(tileByteCount(TileFormat::rgba16Float));
    });
    reportToParent(std::to_string(peak) + " " + std::to_string(tileBytes));
}

TEST(ImportMemory, LargeJPEGPeaksNearItsTilesPlusTheFile)
{
    if (!memoryIsMeasurable()) GTEST_SKIP() << "memory figures mean nothing under the sanitizers";
    ScratchFolder folder;
    const fs::path photo = folder / "large.jpg";
    constexpr int width = 12000, height = 8000;
    writePhoto(photo, width, height);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::int64_t fileBytes = std::int64_t(fs::file_size(photo));

    ChildTest child("ImportMemory.ChildImportsTheFileItIsGiven", {{fileVariable, photo.string()}});
    std::istringstream report(child.receive());
    std::int64_t peak = -1, tileBytes = -1;
    report >> peak >> tileBytes;
    EXPECT_EQ(0, child.wait());
    const std::int64_t tiles = ((width + 255) / 256) * std::int64_t((height + 255) / 256);
    ASSERT_EQ(tileBytes, tiles * std::int64_t(tileByteCount(TileFormat::rgba16Float)));
    EXPECT_GT(peak, tileBytes);
    EXPECT_LE(peak, tileBytes * 13 / 10 + fileBytes)
        << "peak " << (peak >> 20) << " MB, tiles " << (tileBytes >> 20) << " MB, file " << (fileBytes >> 20) << " MB";
}
