#pragma once
// File steps shared by the package writer and reader: bounded whole-file
// reads, new files written and flushed to disk, read-only mappings of segment
// files, and flushing a folder's entries.
//
// Thread safety: free functions and an immutable mapping; any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/uio.h>
#include <vector>

namespace tavrin::core::TavdocFormat::PackageFiles {

struct ReadResult {
    enum class Status : std::uint8_t { ok, unreadable, tooLarge };
    Status status = Status::unreadable;
    std::string bytes;
};

/// The whole regular file, refusing (without reading) one larger than `maxBytes`.
ReadResult readFile(const std::filesystem::path& path, std::int64_t maxBytes);

/// The size of a regular file; none when it cannot be examined or is no regular file.
std::optional<std::int64_t> regularFileSize(const std::filesystem::path& path);

/// Up to the first `count` bytes of a file; empty when it cannot be read.
std::string readPrefix(const std::filesystem::path& path, std::size_t count);

class MappedFile;

/// A folder opened once, whose entries are then opened relative to that
/// handle: a folder renamed or replaced meanwhile is still the one read, no
/// entry is reached through a symbolic link, and only regular files are read
/// (a FIFO or device is refused at once instead of blocking). Copies share the
/// handle.
class Folder {
public:
    /// The folder at `path` (a link to a folder is followed); none when it
    /// cannot be opened or is no folder.
    static std::optional<Folder> open(const std::filesystem::path& path);
    /// The sub-folder `name`; none when it is missing, a link or no folder.
    std::optional<Folder> folder(const std::string& name) const;
    /// The whole regular file `name`, refusing one larger than `maxBytes`.
    ReadResult readFile(const std::string& name, std::int64_t maxBytes) const;
    /// The regular file `name` mapped read-only; null when it cannot be.
    std::shared_ptr<const MappedFile> map(const std::string& name) const;
    /// The size of the regular file `name`; none when it is no regular file.
    std::optional<std::int64_t> regularFileSize(const std::string& name) const;
    /// Up to the first `count` bytes of the regular file `name`.
    std::string readPrefix(const std::string& name, std::size_t count) const;
    /// Whether `path` still names this very folder.
    bool isAt(const std::filesystem::path& path) const;
    int descriptor() const { return handle_->fd; }

private:
    struct Handle {
        int fd = -1;
        ~Handle();
    };
    explicit Folder(int fd);
    /// The regular file opened for reading, or -1.
    int openRegular(const std::string& name) const;
    std::shared_ptr<Handle> handle_;
};

/// Creates a folder (whose parent exists). Throws FileOps::FileError.
void makeFolder(const std::filesystem::path& path);

/// Creates `path` (which must not exist), writes the bytes and flushes them to
/// disk. Throws FileOps::FileError, leaving no file behind.
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

/// A new file that is written in pieces; flushed and closed by `finish`.
/// Throws FileOps::FileError; a file not finished is closed by the destructor.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Writes the pieces in order, in as few system calls as the system allows.
    void write(std::span<const iovec> pieces);
    /// Flushes to disk and closes; errors of either step are thrown.
    void finish();

private:
    std::filesystem::path path_;
    int fd_ = -1;
    off_t written_ = 0;
};

/// Flushes a folder's entries to disk; failure only weakens durability and is ignored.
void syncFolder(const std::filesystem::path& folder);

/// A regular file mapped read-only into memory for as long as the object lives.
class MappedFile {
public:
    /// nullptr when the file cannot be opened, examined or mapped, or is no regular file.
    static std::shared_ptr<const MappedFile> open(const std::filesystem::path& path);
    /// Maps the open regular file `fd` (not closed here).
    static std::shared_ptr<const MappedFile> fromDescriptor(int fd);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    const std::uint8_t* data_;
    std::size_t size_;
};

} // namespace tavrin::core::TavdocFormat::PackageFiles
