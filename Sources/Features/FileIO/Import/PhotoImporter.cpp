#include "Features/FileIO/Import/PhotoImporter.h"

#include "Core/IO/ImageImporter.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"
#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/Metadata/PhotoMetadata.h"
#include "Features/FileIO/Metadata/SourceMetadata.h"

namespace tavrin::fileio {

core::FileFormatDescriptor PhotoImporter::formatDescriptor()
{
    return core::FileFormatDescriptor("fileio.photo", FileIOStrings::r("fileio.format.photo", "Image with Metadata"),
                                      {"public.jpeg", "public.heic", "public.heif", "public.tiff", "public.png",
                                       "public.avif", "org.webmproject.webp"},
                                      false, 1);
}

core::Task<core::ImportedDocument> PhotoImporter::read(std::filesystem::path url, core::TileFactory) const
{
    auto body = [url = std::move(url)] { return readSync(url); };
    co_return co_await core::runOffMain(std::move(body));
}

core::ImportedDocument PhotoImporter::readSync(const std::filesystem::path& url)
{
    // The core's reader checks the size, decodes the first image and turns it
    // upright; its errors name the file.
    core::ImportedDocument document = core::ImageIOImporter::readSync(url);
    core::checkCancellation();
    if (auto payload = SourceMetadata::capture(PhotoMetadata::read(url)))
        document.metadata[SourceMetadata::key] =
            core::OpaqueContent(SourceMetadata::typeID, SourceMetadata::version, std::move(*payload));
    return document;
}

} // namespace tavrin::fileio
