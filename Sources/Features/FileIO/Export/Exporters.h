#pragma once
// The file library's exporters: one per export format, each describing its
// format from the format's own properties and writing through the export
// pipeline.
//
// Thread safety: immutable; `write` may run for several files at once.
#include "Core/IO/DocumentExporter.h"
#include "Features/FileIO/Export/ExportOptions.h"

#include <set>
#include <string>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::fileio {

class ImageFormatExporter : public core::TypedDocumentExporter<ImageExportOptions> {
public:
    explicit ImageFormatExporter(ExportFormat format) : format_(format) {}

    ExportFormat format() const { return format_; }

    core::FileFormatDescriptor descriptor() const override;
    /// The format options view ("fileio.formatOptions") over the binding,
    /// with the format.
    core::ViewRequest makeOptionsView(core::ParameterBinding<ImageExportOptions> options) const override;
    core::Task<void> write(core::DocumentState document, std::filesystem::path url, ImageExportOptions options,
                           core::OffscreenRenderer& renderer, core::JobReporter& reporter) const override;

private:
    ExportFormat format_;
};

/// State handed to the format options view.
struct FormatOptionsViewState {
    ExportFormat format;
    core::ParameterBinding<ImageExportOptions> options;
};

namespace Exporters {
/// The formats of the registered exporters, in registration order: PNG, JPEG,
/// HEIC, TIFF, AVIF, GIF, BMP, JPEG 2000, PDF, ICNS, ICO, Photoshop, WebP;
/// each but PDF only when `encoderTypes` holds its type identifier.
std::vector<ExportFormat> registrationOrder(const std::set<std::string>& encoderTypes);
/// Registers those exporters.
void registerIn(core::FeatureRegistry& registry, const std::set<std::string>& encoderTypes = ExportFormat::encoderTypes());
} // namespace Exporters

} // namespace tavrin::fileio
