#include "Features/FileIO/Export/Exporters.h"

#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Features/FileIO/Export/ExportPipeline.h"
#include "Features/FileIO/FileIOStrings.h"

namespace tavrin::fileio {

core::FileFormatDescriptor ImageFormatExporter::descriptor() const
{
    const std::string title = format_.title();
    return core::FileFormatDescriptor("fileio.export." + std::string(format_.rawValue()),
                                      core::LocalizedString(std::string(FileIOStrings::table), title, title),
                                      format_.saveTypes(), format_ == ExportFormat::psd, 0);
}

core::ViewRequest ImageFormatExporter::makeOptionsView(core::ParameterBinding<ImageExportOptions> options) const
{
    return core::ViewRequest("fileio.formatOptions", FormatOptionsViewState{format_, std::move(options)});
}

core::Task<void> ImageFormatExporter::write(core::DocumentState document, std::filesystem::path url,
                                            ImageExportOptions options, core::OffscreenRenderer& renderer,
                                            core::JobReporter& reporter) const
{
    // Every fraction and message goes to the reporter unchanged.
    ExportProgress progress = [&reporter](double fraction, std::optional<std::string> message) {
        reporter(fraction, std::move(message));
    };
    co_await ExportPipeline::run(std::move(document), format_, std::move(options), renderer, std::move(url),
                                 std::move(progress));
}

std::vector<ExportFormat> Exporters::registrationOrder(const std::set<std::string>& encoderTypes)
{
    static const std::vector<ExportFormat> order{
        ExportFormat::png, ExportFormat::jpeg, ExportFormat::heic, ExportFormat::tiff, ExportFormat::avif,
        ExportFormat::gif, ExportFormat::bmp,  ExportFormat::jp2,  ExportFormat::pdf,  ExportFormat::icns,
        ExportFormat::ico, ExportFormat::psd,  ExportFormat::webp};
    std::vector<ExportFormat> result;
    for (ExportFormat format : order)
        if (format == ExportFormat::pdf || encoderTypes.count(std::string(format.utType()))) result.push_back(format);
    return result;
}

void Exporters::registerIn(core::FeatureRegistry& registry, const std::set<std::string>& encoderTypes)
{
    for (ExportFormat format : registrationOrder(encoderTypes))
        registry.registerExporter(std::make_shared<const ImageFormatExporter>(format));
}

} // namespace tavrin::fileio
