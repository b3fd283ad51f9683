#include "Features/FileIO/PSD/PSDImporter.h"

#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/Metadata/PhotoMetadata.h"
#include "Features/FileIO/Metadata/SourceMetadata.h"
#include "Features/FileIO/PSD/PSDLayerBuilder.h"
#include "Features/FileIO/PSD/PSDParser.h"

#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/ImageImporter.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/Parallel.h"
#include "Core/Support/SystemInfo.h"

#include <fstream>
#include <memory>
#include <new>
#include <system_error>

namespace tavrin::fileio {
namespace {

using S = FileIOStrings;

/// The file's bytes, after the memory check agreed to their size. Read, not
/// mapped: a file another program truncates meanwhile gives a short read here
/// instead of a bus error in the middle of decoding.
std::vector<std::uint8_t> readPSDFile(const std::filesystem::path& url, const std::string& name,
                                      const PSDImporter::MemoryCheck& memoryAllows)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(url, error);
    if (!std::filesystem::is_regular_file(status)) throw core::ImportError::unreadable(name);
    const std::uintmax_t size = std::filesystem::file_size(url, error);
    if (error || size == 0) throw core::ImportError::unreadable(name);
    if (size > std::uintmax_t(std::numeric_limits<std::int64_t>::max()) || !memoryAllows(std::int64_t(size)))
        throw core::ImportError::unreadable(name, "the file is larger than the memory available");
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
        throw core::ImportError::unreadable(name, "the file is larger than the memory available");
    }
    std::ifstream in(url, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        throw core::ImportError::unreadable(name);
    return bytes;
}

std::optional<std::string> capturedMetadata(const std::filesystem::path& url)
{
    try {
        return SourceMetadata::capture(PhotoMetadata::read(url));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void attachMetadata(core::ImportedDocument& document, const std::optional<std::string>& payload)
{
    if (!payload) return;
    document.metadata.insert_or_assign(SourceMetadata::key,
                                       core::OpaqueContent(SourceMetadata::typeID, SourceMetadata::version, *payload));
}

bool isCancellation(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

/// The history pool's check; main thread only, as the pool is.
bool poolAllows(std::int64_t bytes) { return core::HistoryMemoryPool::shared().relieve(bytes); }

/// What the first, off-main stage of `read` hands back for the memory check on the caller's thread.
struct PreparedPSD {
    std::shared_ptr<std::vector<std::uint8_t>> bytes;
    std::optional<std::string> metadata;
    std::int64_t decodeBytes = 0;
    std::int64_t width = 0, height = 0;
};

core::Task<core::ImportedDocument> readPSD(std::filesystem::path url)
{
    const std::string name = url.filename().string();
    const bool onMain = core::isMainThread();
    const PSDImporter::MemoryCheck check = onMain ? PSDImporter::MemoryCheck(poolAllows)
                                                  : PSDImporter::MemoryCheck(PSDImporter::physicalMemoryAllows);
    {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(url, error);
        if (!error && !check(std::int64_t(std::min<std::uintmax_t>(size, std::uintmax_t(INT64_MAX)))))
            throw core::ImportError::unreadable(name, "the file is larger than the memory available");
    }
    auto prepare = [url, name] {
        PreparedPSD prepared;
        prepared.bytes = std::make_shared<std::vector<std::uint8_t>>(
            readPSDFile(url, name, PSDImporter::physicalMemoryAllows));
        prepared.metadata = capturedMetadata(url);
        try {
            const PSDFile file = PSDParser::parse(*prepared.bytes);
            prepared.decodeBytes = PSDLayerBuilder::totalEstimatedDecodeBytes(file);
            prepared.width = file.width;
            prepared.height = file.height;
        } catch (const PSDError&) {
            // The full import below gives the flattened road its warning.
        }
        return prepared;
    };
    PreparedPSD prepared = co_await core::runOffMain(std::move(prepare));
    const bool decodeAllowed = prepared.decodeBytes <= 0 || check(prepared.decodeBytes);
    auto finish = [prepared, name, decodeAllowed] {
        // The sum was already asked on the caller's thread; here it only answers that verdict.
        const PSDImporter::MemoryCheck verdict = [decodeAllowed](std::int64_t) { return decodeAllowed; };
        return PSDImporter::readData(*prepared.bytes, name, prepared.metadata, verdict);
    };
    co_return co_await core::runOffMain(std::move(finish));
}

} // namespace

core::FileFormatDescriptor PSDImporter::formatDescriptor()
{
    return core::FileFormatDescriptor("fileio.psd", S::r("fileio.format.psdLayers", "Photoshop (Layers)"),
                                      {"com.adobe.photoshop-image", "com.adobe.photoshop-large-document"}, true, 10);
}

core::Task<core::ImportedDocument> PSDImporter::read(std::filesystem::path url, core::TileFactory) const
{
    return readPSD(std::move(url));
}

bool PSDImporter::physicalMemoryAllows(std::int64_t bytes)
{
    const std::uint64_t memory = core::SystemInfo::physicalMemory();
    return memory == 0 || bytes <= 0 || std::uint64_t(bytes) <= memory;
}

core::ImportedDocument PSDImporter::readSync(const std::filesystem::path& url, const MemoryCheck& memoryAllows)
{
    const std::string name = url.filename().string();
    const std::vector<std::uint8_t> bytes = readPSDFile(url, name, memoryAllows);
    return readData(bytes, name, capturedMetadata(url), memoryAllows);
}

core::ImportedDocument PSDImporter::readData(std::span<const std::uint8_t> bytes, const std::string& fileName,
                                             const std::optional<std::string>& sourceMetadata,
                                             const MemoryCheck& memoryAllows)
{
    std::optional<std::string> warning;
    std::optional<core::ImportedDocument> layered;
    try {
        const PSDFile file = PSDParser::parse(bytes);
        checkImportLimits(file, fileName);
        if (std::optional<std::string> reason = unsupportedReason(file)) {
            warning = std::move(reason);
        } else if (!file.layers.empty()) {
            checkDecodeMemory(file, fileName, memoryAllows);
            try {
                layered = PSDLayerBuilder::buildSync(file, bytes);
            } catch (const std::exception& error) {
                if (isCancellation(std::current_exception())) throw core::CancellationError();
                warning = unreadableWarning(error, fileName);
            }
        }
    } catch (const PSDError& error) {
        warning = unreadableWarning(error, fileName);
    }
    if (layered) {
        nameImageIOLayerBackground(*layered);
        attachMetadata(*layered, sourceMetadata);
        return std::move(*layered);
    }
    core::checkCancellation();
    core::ImportedDocument flattened = core::ImageIOImporter::readData(bytes, fileName);
    if (warning) flattened.warnings.push_back(*warning);
    attachMetadata(flattened, sourceMetadata);
    return flattened;
}

void PSDImporter::checkImportLimits(const PSDFile& file, const std::string& name)
{
    core::ImportLimits::check(file.width, file.height, name);
    const auto checkRect = [&](const PSDRect& rect) {
        if (rect.width() > 0 && rect.height() > 0) core::ImportLimits::check(rect.width(), rect.height(), name);
    };
    for (const PSDLayerRecord& record : file.layers) {
        if (record.sectionType == PSDSectionType::boundingDivider) continue;
        checkRect(record.rect);
        if (record.mask) {
            checkRect(record.mask->rect);
            if (record.mask->realRect) checkRect(*record.mask->realRect);
        }
    }
}

void PSDImporter::checkDecodeMemory(const PSDFile& file, const std::string& name, const MemoryCheck& memoryAllows)
{
    const std::int64_t total = PSDLayerBuilder::totalEstimatedDecodeBytes(file);
    if (!memoryAllows(total)) {
        core::CoreDiagnostics::log(core::CoreDiagnostics::category("fileio"), core::LogLevel::notice,
                                   "PSD " + name + ": Ebenen brauchen " + std::to_string(total) + " B \u2013 abgelehnt");
        throw core::ImportError::tooLarge(name, file.width, file.height);
    }
}

std::string PSDImporter::colorModeName(int mode)
{
    switch (mode) {
    case 0: return S::s("fileio.psd.mode.bitmap", "Bitmap");
    case 1: return S::s("fileio.psd.mode.grayscale", "Grayscale");
    case 2: return S::s("fileio.psd.mode.indexed", "Indexed Color");
    case 3: return S::s("fileio.psd.mode.rgb", "RGB");
    case 4: return S::s("fileio.psd.mode.cmyk", "CMYK");
    case 7: return S::s("fileio.psd.mode.multichannel", "Multichannel");
    case 8: return S::s("fileio.psd.mode.duotone", "Duotone");
    case 9: return S::s("fileio.psd.mode.lab", "Lab");
    default: return std::to_string(mode);
    }
}

std::optional<std::string> PSDImporter::unsupportedReason(const PSDFile& file)
{
    if (file.colorMode == 3) {
        if (file.depth == 8 || file.depth == 16) return std::nullopt;
        return S::s("fileio.psd.warn.depth",
                    "Layers in %lld-bit files aren\u2019t supported. The file was opened flattened as one layer.",
                    {core::FormatArg(std::int64_t(file.depth))});
    }
    return S::s("fileio.psd.warn.colorMode",
                "Layers in color mode \u201C%@\u201D aren\u2019t supported. The file was opened flattened as one layer.",
                {core::FormatArg(colorModeName(file.colorMode))});
}

bool PSDImporter::isPlainPixelLayer(const core::ImportedLayer& layer)
{
    const core::LayerNode& node = layer.node;
    return node.kind.kind() == core::LayerKind::Case::pixel && !node.mask && node.isVisible && node.opacity == 1 &&
           node.fillOpacity == 1 && node.blendMode == core::LayerBlendMode::normal && !node.isClipped &&
           !layer.pixels.mask;
}

void PSDImporter::nameImageIOLayerBackground(core::ImportedDocument& document)
{
    if (document.layers.size() != 1 || !document.childPixels.empty()) return;
    core::ImportedLayer& layer = document.layers.front();
    if (isPlainPixelLayer(layer) && layer.node.name == "Layer 1")
        layer.node.name = S::s("fileio.layer.background", "Background");
}

std::string PSDImporter::localizedReason(const std::exception& error)
{
    if (const auto* psd = dynamic_cast<const PSDError*>(&error)) {
        switch (psd->kind()) {
        case PSDError::Kind::unsupportedVersion: return S::s("fileio.psd.reason.version", "unknown file version");
        case PSDError::Kind::unsupportedCompression:
            return S::s("fileio.psd.reason.compression", "unsupported compression");
        default: return S::s("fileio.psd.reason.damaged", "the file is damaged or incomplete");
        }
    }
    return S::s("fileio.psd.reason.other", "unreadable layer data");
}

std::string PSDImporter::unreadableWarning(const std::exception& error, const std::string& fileName)
{
    core::CoreDiagnostics::log(core::CoreDiagnostics::category("fileio"), core::LogLevel::notice,
                               "PSD " + fileName + ": Ebenen nicht lesbar \u2013 " + error.what());
    return S::s("fileio.psd.warn.unreadable",
                "The layers couldn\u2019t be read (%@). The file was opened flattened as one layer.",
                {core::FormatArg(localizedReason(error))});
}

} // namespace tavrin::fileio
