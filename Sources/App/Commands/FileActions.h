#pragma once
// The standard file actions the File menu sends ("openDocument:",
// "saveDocument:", "performClose:", …), answered by the window in front, its
// document or the document controller, the way the desktop's action dispatch
// would.
//
// Thread safety: main thread only.
#include <QStringList>

#include <string>

namespace tavrin::app {

class AppServices;
class DocumentController;

namespace FileActions {

/// Makes the file commands reach these services and documents.
void install(AppServices& services, DocumentController& documents);
/// Stops answering (at exit).
void uninstall();

/// Opens the files in their order; errors are shown, cancelled imports and
/// action files are not.
void openFiles(DocumentController& documents, const QStringList& files);

/// Answers one action; actions nobody takes do nothing.
void perform(AppServices& services, DocumentController& documents, const std::string& selector);

} // namespace FileActions

} // namespace tavrin::app
