#pragma once
// What a path given to the program names as a document. The native document
// is a folder (a package ending in ".tavdoc"); the user thinks of it as one
// file, so a path to the package, to anything inside it, or a file URL of
// either, names the package. Every road that opens files (the Open dialog,
// the command line, a later start, a drop, Open Recent) goes through here.
//
// Thread safety: any thread, except the last used folder (main thread only).
#include <QString>

#include <filesystem>
#include <optional>

namespace tavrin::app::DocumentPaths {

/// The package that `path` is, or lies inside (the innermost ".tavdoc"
/// folder on the way); none when it is no package and lies in none.
std::optional<std::filesystem::path> enclosingPackage(const std::filesystem::path& path);

/// The file to open for what the user gave: a local file URL becomes its
/// path, a trailing "/" is dropped, and a path in a package becomes the package.
std::filesystem::path documentPath(const QString& given);

/// The folder the program's file dialogs start in when nothing nearer is
/// known: the last one a document was opened from or saved to, else the
/// user's pictures folder, else the home folder; never the folder the
/// program was started from. Main thread only.
QString lastUsedFolder();
/// Notes the folder of `file` (a package counts as a file) as the last one used.
void noteUsedFolder(const std::filesystem::path& file);

} // namespace tavrin::app::DocumentPaths
