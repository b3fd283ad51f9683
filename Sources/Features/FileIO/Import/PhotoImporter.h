#pragma once
// Opens the common photo formats as the core's image importer does (one pixel
// layer) and keeps the photo's EXIF, EXIF auxiliary, GPS, IPTC and TIFF
// properties as the document's source metadata record, so that an export can
// write them again. Preferred over the core's importer for its types.
//
// Thread safety: immutable; `read` works on a worker thread.
#include "Core/IO/DocumentImporter.h"

namespace tavrin::fileio {

class PhotoImporter final : public core::DocumentImporter {
public:
    /// "fileio.photo", "Image with Metadata", the photo types, priority 1.
    static core::FileFormatDescriptor formatDescriptor();

    core::FileFormatDescriptor descriptor() const override { return formatDescriptor(); }
    core::Task<core::ImportedDocument> read(std::filesystem::path url, core::TileFactory tiles) const override;

    /// The import on the calling thread: the core's one-layer document, then
    /// a cancellation check, then the captured metadata.
    static core::ImportedDocument readSync(const std::filesystem::path& url);
};

} // namespace tavrin::fileio
