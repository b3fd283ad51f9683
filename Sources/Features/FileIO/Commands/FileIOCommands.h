#pragma once
// The file library's commands: Export As… (its dialog in a floating panel),
// Quick Export as PNG, Open as Layers… and Place…, their places in the File
// menu, the toolbar's Export button, and the panel that lists import notes.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contexts.h"
#include "Features/FileIO/Export/ExportOptions.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::core {
class FeatureRegistry;
class SettingsStore;
} // namespace tavrin::core

namespace tavrin::fileio::FileIOCommands {

inline constexpr const char* exportAs = "fileio.exportAs";
inline constexpr const char* quickExportPNG = "fileio.quickExportPNG";
inline constexpr const char* openAsLayers = "fileio.openAsLayers";
inline constexpr const char* place = "fileio.place";

/// The commands, their menu places and the toolbar item.
void registerIn(core::FeatureRegistry& registry);

void showExportDialog(core::CommandContext& context);
core::Task<void> quickExport(core::CommandContext& context);
/// Defaults with sRGB (unless quick export keeps the profile) and the stored metadata choices.
ImageExportOptions quickExportOptions(core::SettingsStore& settings);
/// "Exported “name”" over the canvas, and the announcement.
void announceExport(const std::filesystem::path& url, core::CommandContext& context);
core::Task<void> runOpenAsLayers(core::CommandContext& context);
core::Task<void> runPlace(core::CommandContext& context);
/// Lists `warnings` in the document's (or context's) import notes panel,
/// replacing an open one; nothing for no warnings.
void showWarnings(const std::vector<std::string>& warnings, core::CommandContext& context);

} // namespace tavrin::fileio::FileIOCommands
