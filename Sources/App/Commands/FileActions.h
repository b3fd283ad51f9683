#pragma once
// The standard file actions the File menu sends ("openDocument:",
// "saveDocument:", "performClose:", …), answered by the window in front, its
// document or the document controller, the way the desktop's action dispatch
// would; and the files of File ▸ Open Recent.
//
// Thread safety: main thread only.
#include <QStringList>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavrin::app {

class AppServices;
class DocumentController;

namespace FileActions {

/// Makes the file commands reach these services and documents.
void install(AppServices& services, DocumentController& documents);
/// Stops answering (at exit).
void uninstall();

/// What opening several files came to: how many opened, and the failures
/// (cancelled imports and action files are none).
using OpenOutcome = std::function<void(int opened, std::vector<std::exception_ptr> failures)>;
/// Opens the files in their order; a package, or a path inside one, opens
/// the package. Without `done` each failure is shown as it comes; with it,
/// `done` gets them once the last file has been tried.
void openFiles(DocumentController& documents, const QStringList& files, OpenOutcome done = nullptr);

/// Answers one action; actions nobody takes do nothing.
void perform(AppServices& services, DocumentController& documents, const std::string& selector);

/// The documents of File ▸ Open Recent, most recent first; none before `install`.
std::vector<std::filesystem::path> recentFiles();
/// Opens a recent document; one whose file is gone says so and opens nothing.
void openRecent(const std::filesystem::path& file);
/// Empties File ▸ Open Recent.
void clearRecent();

} // namespace FileActions

} // namespace tavrin::app
