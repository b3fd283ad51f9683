#pragma once
// The importer the core contributes itself: every still-image format our
// decoding layer reads (ImageDecoding.h) opens as a document of one pixel
// layer. The registry falls back to it for every type no feature importer
// prefers; the application uses its synchronous pieces directly when it has
// image data in hand, in this order: `checkSize` on what the header says, then
// decoding, then `importedDocument`.
//
// Thread safety: no state; every function may be called from any thread at
// once. `read` does its work on a worker thread.
#include "Core/IO/DocumentImporter.h"
#include "Core/IO/ImageDecoding.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tavrin::core {

class ImageIOImporter final : public DocumentImporter {
public:
    /// "core.imageio", titled "Image", for the common image types and
    /// "public.image", keeping no layers, priority 0.
    static FileFormatDescriptor formatDescriptor();

    FileFormatDescriptor descriptor() const override { return formatDescriptor(); }
    /// `readSync` on a worker thread.
    Task<ImportedDocument> read(std::filesystem::path url, TileFactory tiles) const override;

    /// Opens the file as a one-layer document. Throws ImportError: unreadable
    /// (naming the file with its extension) for a file that cannot be read, is
    /// no image or cannot be decoded; tooLarge, before any pixel is decoded, for
    /// an image beyond ImportLimits.
    static ImportedDocument readSync(const std::filesystem::path& url);

    /// `readSync` for a file already in memory; `fileName` (with its
    /// extension) names it in errors and, without the extension, the layer.
    /// The picture is decoded band by band straight into tiles, so memory
    /// follows what the file holds rather than what its header claims.
    static ImportedDocument readData(std::span<const std::uint8_t> bytes, const std::string& fileName);

    /// Applies the import limits to the size a header states, before decoding.
    static void checkSize(const ImageInfo& properties, const std::string& name);

    /// The decoded image as a one-layer document named `name`: turned upright
    /// by the orientation of `properties`, at their horizontal resolution
    /// (72 dpi when absent, made valid otherwise), in the profile of the
    /// image's RGB colour space (sRGB for grey, CMYK and untagged images).
    /// Checks the decoded size against the import limits first.
    static ImportedDocument importedDocument(DecodedImage image, const ImageInfo& properties,
                                             const std::string& name);
};

} // namespace tavrin::core
