#include "Features/FileIO/Export/FileIOSettings.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/Json.h"
#include "Features/FileIO/FileIOStrings.h"

namespace tavrin::fileio {

ExportFormat ExportStartFormat::resolve(ExportFormat lastUsedFormat, const std::set<std::string>& encoderTypes) const
{
    const ExportFormat candidate = fixed ? ExportFormat(*fixed) : lastUsedFormat;
    // PDF is written by our own writer, whatever the image writers know.
    if (candidate == ExportFormat::pdf) return candidate;
    if (encoderTypes.count(std::string(candidate.utType()))) return candidate;
    return ExportFormat::png;
}

void to_json(core::Json& j, const ExportStartFormat& value)
{
    if (value.fixed)
        j = core::Json{{"fixed", core::Json{{"_0", std::string(ExportFormat(*value.fixed).rawValue())}}}};
    else
        j = core::Json{{"lastUsed", core::Json::object()}};
}

void from_json(const core::Json& j, ExportStartFormat& value)
{
    const auto fail = [](const std::string& text) {
        return core::DecodingError(core::DecodingError::Kind::dataCorrupted, text);
    };
    if (!j.is_object()) throw fail("Expected an object.");
    const bool last = j.contains("lastUsed"), fixed = j.contains("fixed");
    if (last == fixed) throw fail("Invalid number of keys found, expected one.");
    if (last) {
        value = ExportStartFormat::lastUsed();
        return;
    }
    const core::Json& payload = j.at("fixed");
    if (!payload.is_object() || !payload.contains("_0") || !payload.at("_0").is_string()) throw fail("No format.");
    const auto format = ExportFormat::fromRawValue(payload.at("_0").get<std::string>());
    if (!format) throw fail("Unknown format.");
    value = ExportStartFormat::fixedFormat(*format);
}

namespace FileIOSettings {

const core::SettingKey<ImageExportOptions> exportOptions("qv.fileio.export.options", ImageExportOptions());
const core::SettingKey<ExportStartFormat> exportStartFormat("qv.fileio.export.startFormat", ExportStartFormat::lastUsed());
const core::SettingKey<std::string> exportFormat("qv.fileio.export.format", "png");
const core::SettingKey<bool> quickExportConvertToSRGB("qv.fileio.quickExport.sRGB", true);
const core::SettingKey<bool> placeFits("qv.fileio.place.fit", true);

ExportFormat lastExportFormat(core::SettingsStore& settings)
{
    return ExportFormat::fromRawValue(settings.get(exportFormat)).value_or(ExportFormat::png);
}

} // namespace FileIOSettings

core::LocalizedString fileIOTitle(core::Interpolation interpolation)
{
    switch (interpolation) {
    case core::Interpolation::nearest: return FileIOStrings::r("fileio.interpolation.nearest", "Nearest Neighbor");
    case core::Interpolation::bilinear: return FileIOStrings::r("fileio.interpolation.bilinear", "Bilinear");
    case core::Interpolation::bicubic: return FileIOStrings::r("fileio.interpolation.bicubic", "Bicubic");
    case core::Interpolation::lanczos: return FileIOStrings::r("fileio.interpolation.lanczos", "Lanczos (Sharper)");
    }
    return FileIOStrings::r("fileio.interpolation.bicubic", "Bicubic");
}

} // namespace tavrin::fileio
