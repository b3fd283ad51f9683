#pragma once
// What is left of documents after a crash. Autosaves lie beside the user's
// files (or, for untitled documents, in the program's autosave folder); so
// that the next start can find them, each autosave has a small record in the
// autosave folder naming the autosave, the document's file and its name. A
// normal close or save deletes the autosave and its record; a crash leaves
// both, and the next start opens each such autosave again as an edited
// document that saves to its original file.
//
// Quiet runs keep their records in their throw-away settings folder, so they
// never offer anything to the user's next start.
//
// Thread safety: main thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::app {

class DocumentController;
class TavrinDocument;

namespace AutosaveRecovery {

/// Where untitled documents autosave and where the records lie.
std::filesystem::path folder();
/// Uses `folder` instead of the standard place (tests); empty restores it.
void setFolder(std::filesystem::path folder);

struct Entry {
    std::filesystem::path autosave;
    /// The document's own file; none for an untitled document.
    std::optional<std::filesystem::path> file;
    std::string name;
};

/// Records (or updates) the autosave of a document.
void note(const std::filesystem::path& autosave, const std::optional<std::filesystem::path>& file,
          const std::string& name);
/// Removes the record of an autosave (the autosave itself is the caller's).
void forget(const std::filesystem::path& autosave);
/// The recorded autosaves that still exist, oldest record first; records whose
/// autosave is gone, and records that cannot be read, are removed.
std::vector<Entry> pending();

/// Opens every pending autosave as an edited document that keeps its autosave
/// and saves to its original file (untitled when that file is gone). An
/// autosave that cannot be read is logged, left on disk and no longer
/// offered. Answers the documents opened.
std::vector<TavrinDocument*> restore(DocumentController& documents);

} // namespace AutosaveRecovery

} // namespace tavrin::app
