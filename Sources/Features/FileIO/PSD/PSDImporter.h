#pragma once
// Opens Photoshop documents (PSD and PSB) as layered documents: the file is
// read into memory, parsed, checked against the import limits, and an RGB file
// of 8 or 16 bits is handed to the layer builder. Every file whose layers
// cannot be taken over opens flattened through the core's image importer with
// a warning that says why. The file's camera and location metadata ride along
// as the document's source metadata record on every road.
//
// Thread safety: immutable; `read` works on a worker thread.
#include "Core/IO/DocumentImporter.h"
#include "Features/FileIO/PSD/PSDRecords.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrin::fileio {

class PSDImporter final : public core::DocumentImporter {
public:
    /// "fileio.psd", "Photoshop (Layers)", PSD and PSB, layers kept, priority 10.
    static core::FileFormatDescriptor formatDescriptor();

    core::FileFormatDescriptor descriptor() const override { return formatDescriptor(); }
    core::Task<core::ImportedDocument> read(std::filesystem::path url, core::TileFactory tiles) const override;

    /// Whether the program may take `bytes` more memory now. `read` asks the
    /// history memory pool (relieving caches and redo steps when it must);
    /// the default compares with the machine's physical memory.
    using MemoryCheck = std::function<bool(std::int64_t bytes)>;
    static bool physicalMemoryAllows(std::int64_t bytes);

    /// The import on the calling thread (which must not be a TBB worker: the
    /// layer build waits there for its records).
    static core::ImportedDocument readSync(const std::filesystem::path& url,
                                           const MemoryCheck& memoryAllows = physicalMemoryAllows);
    /// The import of a file already in memory; `fileName` names it in
    /// messages; `sourceMetadata` is the captured metadata record's payload.
    static core::ImportedDocument readData(std::span<const std::uint8_t> bytes, const std::string& fileName,
                                           const std::optional<std::string>& sourceMetadata = std::nullopt,
                                           const MemoryCheck& memoryAllows = physicalMemoryAllows);

    /// The core's size error for a canvas, or for any layer, mask or real mask rectangle, too large.
    static void checkImportLimits(const PSDFile& file, const std::string& name);
    /// Refuses with the core's size error when the memory check refuses the
    /// decoded size of all records together (ZIP data may expand 1,100-fold,
    /// so each record alone being in bounds is not enough).
    static void checkDecodeMemory(const PSDFile& file, const std::string& name, const MemoryCheck& memoryAllows);
    /// The localized name of a raw colour mode; the number itself for an unknown one.
    static std::string colorModeName(int mode);
    /// Why the layers of the file are not taken over; none when they are.
    static std::optional<std::string> unsupportedReason(const PSDFile& file);
    /// A visible, unmasked, unclipped pixel layer of full opacities, normal blend mode and no mask pixels.
    static bool isPlainPixelLayer(const core::ImportedLayer& layer);
    /// A lone plain pixel layer named "Layer 1" becomes "Background".
    static void nameImageIOLayerBackground(core::ImportedDocument& document);
    /// The localized reason of an error.
    static std::string localizedReason(const std::exception& error);
    /// Logs the failure and answers the "layers couldn't be read" warning.
    static std::string unreadableWarning(const std::exception& error, const std::string& fileName);
};

} // namespace tavrin::fileio
