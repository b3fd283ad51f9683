#include "Core/Support/Parallel.h"

#include "Core/IO/ImageImporter.h"

#include "Core/IO/ImportErrors.h"
#include "Core/IO/TileFactory.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/SystemInfo.h"

#include <fstream>
#include <new>
#include <system_error>

namespace tavrin::core {

namespace {

/// The import error for a decoder's failure, carrying the decoder's reason as its detail.
[[noreturn]] void throwImportError(const ImageDecodingError& error, const std::string& name)
{
    CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::info,
                         "Import of \u201C" + name + "\u201D failed: " + error.message());
    switch (error.kind()) {
    case ImageDecodingError::Kind::tooLarge: throw ImportError::tooLarge(name, error.width(), error.height());
    case ImageDecodingError::Kind::unsupportedFormat: throw ImportError::unsupportedFormat(name, error.message());
    case ImageDecodingError::Kind::unreadable: break;
    }
    throw ImportError::unreadable(name, error.message());
}

ImportedDocument oneLayerDocument(TileGrid grid, PixelSize size, const ColorProfile& profile, double dpi,
                                  const std::string& name)
{
    LayerNode node(LayerID::make(), name, LayerKind::pixel());
    std::vector<ImportedLayer> layers;
    layers.emplace_back(std::move(node), LayerPixels{std::move(grid), std::nullopt});
    return ImportedDocument(CanvasInfo(size, profile, DocumentLimits::sanitizedDPI(dpi)), std::move(layers), {}, {}, {},
                            {}, false);
}

/// The file's bytes. Only regular files that could be held in memory are read,
/// so a device or a damaged file system entry cannot make us allocate without bound.
std::vector<std::uint8_t> readFile(const std::filesystem::path& url, const std::string& name)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(url, error);
    if (status.type() == std::filesystem::file_type::not_found)
        throw ImportError::unreadable(name, "the file does not exist");
    if (status.type() == std::filesystem::file_type::directory)
        throw ImportError::unreadable(name, "it is a folder, not a file");
    if (!std::filesystem::is_regular_file(status))
        throw ImportError::unreadable(name, error ? error.message() : "not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(url, error);
    const std::uint64_t memory = SystemInfo::physicalMemory();
    if (error || size == 0 || (memory != 0 && size > memory))
        throw ImportError::unreadable(name, error ? error.message() : size == 0 ? "the file is empty" : "the file is larger than memory");
    std::ifstream in(url, std::ios::binary);
    if (!in)
        throw ImportError::unreadable(name);
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw ImportError::unreadable(name);
    }
    // A file that shrank since its size was read gives a short read: refused too.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        throw ImportError::unreadable(name);
    return bytes;
}

} // namespace

FileFormatDescriptor ImageIOImporter::formatDescriptor()
{
    return FileFormatDescriptor("core.imageio", CoreStrings::r("format.imageio", "Image"),
                                {"public.png", "public.jpeg", "public.heic", "public.tiff", "public.avif",
                                 "org.webmproject.webp", "com.adobe.photoshop-image", "public.camera-raw-image",
                                 "public.image"},
                                false, 0);
}

Task<ImportedDocument> ImageIOImporter::read(std::filesystem::path url, TileFactory) const
{
    // A named body: GCC 12 destroys a lambda temporary inside a co_await
    // expression twice, freeing its captures twice.
    auto body = [url = std::move(url)] { return readSync(url); };
    co_return co_await runOffMain(std::move(body));
}

ImportedDocument ImageIOImporter::readSync(const std::filesystem::path& url)
{
    const std::string name = url.filename().string();
    const std::vector<std::uint8_t> bytes = readFile(url, name);
    return readData(bytes, name);
}

ImportedDocument ImageIOImporter::readData(std::span<const std::uint8_t> bytes, const std::string& fileName)
{
    ImageInfo properties;
    const ImageReader* reader = imageReaderFor(bytes);
    try {
        if (!reader)
            throw ImportError::unreadable(fileName, bytes.empty() ? "the file is empty" : "not an image format that can be read");
        properties = reader->probe(bytes);
    } catch (const ImageDecodingError& error) {
        throwImportError(error, fileName);
    }
    checkSize(properties, fileName);

    // Decoded band by band straight into tiles: memory follows what the file
    // really holds, not what its header claims.
    BandedTileBuilder builder;
    ImageInfo info;
    TileGrid grid;
    try {
        info = reader->decodeRows(bytes, DecodeLimits{ImportLimits::maxPixels(), ImportLimits::maxEdge}, builder);
        grid = builder.finish();
    } catch (const ImageDecodingError& error) {
        throwImportError(error, fileName);
    } catch (const std::bad_alloc&) {
        throw ImportError::tooLarge(fileName, properties.width, properties.height);
    }
    const PixelSize size = builder.uprightSize();
    ImportLimits::check(size.width, size.height, fileName);
    const std::string layerName = std::filesystem::path(fileName).stem().string();
    return oneLayerDocument(std::move(grid), size, builder.profile(), info.metadata.dpiX.value_or(72), layerName);
}

void ImageIOImporter::checkSize(const ImageInfo& properties, const std::string& name)
{
    ImportLimits::check(properties.width, properties.height, name);
}

ImportedDocument ImageIOImporter::importedDocument(DecodedImage image, const ImageInfo& properties,
                                                   const std::string& name)
{
    ImportLimits::check(image.info.width, image.info.height, name);
    const int orientation = properties.metadata.orientation;
    const double dpi = properties.metadata.dpiX.value_or(72);
    // The pixels are in the space of the image's RGB profile; everything else
    // (grey, CMYK, untagged) the decoder has already brought into sRGB.
    const ColorProfile profile = TileFactory::profile(image.rgbProfile());

    TileFactory::SourceImage source{image.info.width, image.info.height, std::move(image.pixels), profile,
                                    image.info.floatingPoint, image.info.bitsPerComponent};
    TileGrid grid = TileFactory::makeGrid(source, TileCoord(0, 0), profile, orientation);

    const bool turned = orientation >= 5 && orientation <= 8;
    const PixelSize size = turned ? PixelSize{source.height, source.width} : PixelSize{source.width, source.height};
    return oneLayerDocument(std::move(grid), size, profile, dpi, name);
}

} // namespace tavrin::core
