#pragma once
// File-system steps that must not leave a half-written or lost file behind:
// replacing a file atomically, cloning a file (copy-on-write where the file
// system can, a plain copy otherwise) and exchanging two items in one step, for
// document packages that are written beside their old version and then moved
// into place.
//
// Thread safety: free functions; use from any thread. Two threads working on
// the same paths at once get whatever order the file system gives them.
#include "Core/Support/Error.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tavrin::core::FileOps {

/// A failed file-system step; the message names the step, the path and the
/// system's reason.
class FileError : public Error {
public:
    FileError(const std::string& step, const std::filesystem::path& path, int errorNumber);
    /// A failure described by our own words instead of the system's reason.
    FileError(const std::string& step, const std::filesystem::path& path, int errorNumber, const std::string& reason);
    /// The errno value the system reported (0 when the failure had none).
    int errorNumber() const noexcept { return errorNumber_; }

private:
    int errorNumber_;
};

/// Writes `bytes` to `destination` so that readers see either the old file or
/// the complete new one: the bytes go into a temporary file in the same folder,
/// which is flushed to disk and then renamed over the destination. An existing
/// destination's permissions are kept. On failure the destination is untouched
/// and the temporary file removed.
void writeAtomically(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes);

/// How cloneFile produced its copy.
enum class CopyMethod : std::uint8_t { clone, copy };

/// Makes `destination` a copy of the regular file `source`: a copy-on-write
/// clone when the file system offers one, otherwise a plain copy. The
/// destination must not exist. On failure nothing is left at the destination.
CopyMethod cloneFile(const std::filesystem::path& source, const std::filesystem::path& destination);

/// Exchanges the items (files or folders) at `a` and `b`, which must both
/// exist on the same file system: in one atomic step where the file system
/// supports it, otherwise by moving `a` aside, `b` to `a` and the aside item
/// to `b`, which puts everything back if a later move fails.
void exchangeItems(const std::filesystem::path& a, const std::filesystem::path& b);

/// Creates a new empty folder beside `destination` (same folder, so on the same
/// file system) in which a replacement for it can be built before it is moved
/// into place with replaceItem.
std::filesystem::path makeReplacementFolder(const std::filesystem::path& destination);

/// A replacement folder (see makeReplacementFolder) that stays locked while
/// the object lives, so that removeStaleReplacementFolders can tell a folder
/// still being written from one left by a writer that was killed. The lock is
/// the kernel's (flock), so it ends with the process however that ends.
class ReplacementFolder {
public:
    explicit ReplacementFolder(const std::filesystem::path& destination);
    ~ReplacementFolder();
    ReplacementFolder(const ReplacementFolder&) = delete;
    ReplacementFolder& operator=(const ReplacementFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

/// Removes the replacement folders beside `destination` that no running
/// writer holds: what saves killed midway left behind. Folders in use, and
/// anything that is not such a folder, stay. Failures are ignored.
void removeStaleReplacementFolders(const std::filesystem::path& destination);

/// Where a save to `destination` must write: a symbolic link is followed to
/// the item it names (relative links from the link's folder), so that the link
/// stays in place and its target is replaced. Throws FileError for a loop of
/// links.
std::filesystem::path resolvedDestination(const std::filesystem::path& destination);

/// Moves `replacement` to `destination`. When the destination exists the two are
/// exchanged and the old item (now at `replacement`) removed, so at every
/// moment the destination holds either the old or the new item. A failure to
/// remove the old item is not an error.
void replaceItem(const std::filesystem::path& destination, const std::filesystem::path& replacement);

} // namespace tavrin::core::FileOps
