#pragma once
// File ▸ Import ▸ "Import Photoshop Presets…" (files and folders) and "Import
// Photoshop Presets from Folder…": a chooser, then one import run through
// the program's one runner; when the run ends the preset catalogues reload,
// the report sheet shows and its summary is announced.
//
// Thread safety: main thread only.
#include "Core/Support/Task.h"
#include "Features/Paint/Photoshop/PhotoshopImportRunner.h"

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

class QFileDialog;

namespace tavrin::core {
class CommandContext;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::paint::PhotoshopImportCommands {

inline constexpr std::string_view submenuID = "paint.psImport";
inline constexpr std::string_view filesCommandID = "paint.importPhotoshopPresets";
inline constexpr std::string_view folderCommandID = "paint.importPhotoshopFolder";

/// The program's one runner, made on first use.
PhotoshopImportRunner& runner();

/// The submenu in File's export section and its two commands.
void registerIn(core::FeatureRegistry& registry);

/// Shows the chooser and starts an import of a confirmed, non-empty choice.
core::Task<void> choose(bool directoriesOnly, core::CommandContext& context);
/// Starts the runner; its end reloads the catalogues, shows the report and announces it.
void start(std::vector<std::filesystem::path> urls, core::CommandContext& context);

/// Answers in place of the chooser when set (tests and scripted runs): the
/// chosen files and folders, empty for a cancelled choice.
extern std::function<std::vector<std::filesystem::path>(bool directoriesOnly)> chooserHook;
/// Called with the chooser right after it is shown.
extern std::function<void(QFileDialog&)> onChooserShown;

} // namespace tavrin::paint::PhotoshopImportCommands
