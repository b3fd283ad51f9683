#pragma once
// The open and save panels of the file commands, awaited without a nested
// event loop: each operation builds Qt's own file dialog, shows it
// window-modal on the outermost window of the active window unless that
// already shows a modal dialog (then free-standing), and answers the chosen
// location or nothing when the user cancels.
//
// Thread safety: main thread only.
#include "Core/Support/Task.h"
#include "Features/FileIO/Export/ExportOptions.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace tavrin::fileio::FilePanels {

/// Files chosen in `chooseImages`, with the placement choice (true: fit).
struct ChosenImages {
    std::vector<std::filesystem::path> files;
    bool fits = true;
};

/// A folder; with a suggested name that is not blank, that name (cleaned
/// for a file system) appended to it.
core::Task<std::optional<std::filesystem::path>> chooseFolder(std::string title, std::string prompt,
                                                              std::optional<std::string> suggestedName);
/// The destination of an export of `format`, starting with `suggestedName`.
core::Task<std::optional<std::filesystem::path>> chooseExportDestination(ExportFormat format, std::string suggestedName);
/// Image, Photoshop and PDF files; with a placement choice, a Size pop-up
/// offers "Fit to Canvas (Shrink Only)" and "Original Size".
core::Task<std::optional<ChosenImages>> chooseImages(std::string title, std::string prompt, bool multiple,
                                                     std::optional<bool> placementFits);

/// The window a panel attaches to: the outermost window of the active (or
/// first visible) window, when it shows no modal dialog yet; else none.
QWidget* sheetParent();

/// A file name made safe: trimmed, "/" and ":" turned into "_", leading
/// full stops removed.
std::string sanitize(const std::string& name);

/// Called with every panel right after it is shown (tests answer it here).
extern std::function<void(QFileDialog&)> onPanelShown;

} // namespace tavrin::fileio::FilePanels
