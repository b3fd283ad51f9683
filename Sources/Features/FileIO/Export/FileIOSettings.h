#pragma once
// The file library's remembered choices in the settings store: the export
// options and format, the format the Export As dialog starts with, quick
// export's colour choice and Place's fitting choice; and the titles under
// which the file library shows the resampling modes.
//
// Thread safety: the keys are constants; the store is main-thread only.
#include "Core/Imaging/Interpolation.h"
#include "Core/Settings/Settings.h"
#include "Features/FileIO/Export/ExportOptions.h"

#include <optional>
#include <set>
#include <string>

namespace tavrin::fileio {

/// The format the Export As dialog starts with: one fixed format, or the
/// format of the last successful export.
struct ExportStartFormat {
    /// None: the last used format.
    std::optional<ExportFormat::Case> fixed;

    static ExportStartFormat lastUsed() { return {}; }
    static ExportStartFormat fixedFormat(ExportFormat format) { return {format}; }

    /// The candidate (the fixed format, else `lastUsed`) when this machine
    /// writes it, PDF always; PNG otherwise.
    ExportFormat resolve(ExportFormat lastUsedFormat,
                         const std::set<std::string>& encoderTypes = ExportFormat::encoderTypes()) const;

    bool operator==(const ExportStartFormat&) const = default;
};

/// {"lastUsed": {}} or {"fixed": {"_0": "<raw value>"}}.
void to_json(core::Json& j, const ExportStartFormat& value);
/// Exactly one of the two members; throws DecodingError otherwise or for an unknown format.
void from_json(const core::Json& j, ExportStartFormat& value);

namespace FileIOSettings {

/// "qv.fileio.export.options": the remembered export options.
extern const core::SettingKey<ImageExportOptions> exportOptions;
/// "qv.fileio.export.startFormat": last used by default.
extern const core::SettingKey<ExportStartFormat> exportStartFormat;
/// "qv.fileio.export.format": raw value of the last exported format ("png").
extern const core::SettingKey<std::string> exportFormat;
/// "qv.fileio.quickExport.sRGB": quick export converts to sRGB (on).
extern const core::SettingKey<bool> quickExportConvertToSRGB;
/// "qv.fileio.place.fit": Place fits large images into the canvas (on).
extern const core::SettingKey<bool> placeFits;

/// The stored last export format; PNG when what is stored names none.
ExportFormat lastExportFormat(core::SettingsStore& settings);

} // namespace FileIOSettings

/// "Nearest Neighbor", "Bilinear", "Bicubic", "Lanczos (Sharper)".
core::LocalizedString fileIOTitle(core::Interpolation interpolation);

} // namespace tavrin::fileio
