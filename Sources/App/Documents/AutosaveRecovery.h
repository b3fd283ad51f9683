#pragma once
// What is left of documents after a crash. Autosaves lie beside the user's
// files (or, for untitled documents, in the program's autosave folder); so
// that the next start can find them, each autosave has a small record in the
// autosave folder naming the autosave, the document's file and its name. A
// normal close or save deletes the autosave and its record; a crash leaves
// both, and the next start opens each such autosave again as an edited
// document that saves to its original file.
//
// Each autosave belongs to one running program: its owner holds a lock on a
// small lock file beside the record (`Claim`) for as long as the document
// lives. The kernel lets go of the lock when the owner ends, also by a crash,
// so a record whose lock can be taken is one whose owner is gone. Another
// program (a second session of the same user) never offers, opens or
// deletes an autosave that a live program still holds.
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

/// The ownership of one autosave, held for the owner's life. Dropping a claim
/// leaves record and autosave as a crash would; `release` gives both up.
class Claim {
public:
    /// The autosave's lock, taken without waiting; none while another live
    /// owner holds it (or the lock file cannot be made).
    static std::optional<Claim> take(const std::filesystem::path& autosave);
    /// Whether a live owner (this program included) holds the autosave.
    static bool isHeld(const std::filesystem::path& autosave);

    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&& other) noexcept;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim();

    const std::filesystem::path& autosave() const { return autosave_; }
    /// Removes the lock file and lets go of the lock.
    void release();

private:
    Claim(std::filesystem::path autosave, std::filesystem::path lockFile, int descriptor)
        : autosave_(std::move(autosave)), lockFile_(std::move(lockFile)), descriptor_(descriptor)
    {
    }
    std::filesystem::path autosave_;
    std::filesystem::path lockFile_;
    int descriptor_ = -1;
};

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
/// The recorded autosaves whose owner is gone and that still exist, oldest
/// record first; such records whose autosave is gone, and records that
/// cannot be read, are removed. Records of live owners are left alone.
std::vector<Entry> pending();

/// Opens every pending autosave as an edited document that keeps its autosave
/// (and takes over its claim) and saves to its original file (untitled when
/// that file is gone); its window says where it came from. An autosave that
/// cannot be read is logged, left on disk and no longer offered. Answers the
/// documents opened.
std::vector<TavrinDocument*> restore(DocumentController& documents);

/// What a recovered document's window says.
std::string recoveredMessage();

} // namespace AutosaveRecovery

} // namespace tavrin::app
