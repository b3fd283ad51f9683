#include "Core/IO/PackageFiles.h"

#include "Core/Support/FileOps.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::core::TavdocFormat::PackageFiles {
namespace fs = std::filesystem;

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

/// Reads the whole regular file `fd` and closes it.
ReadResult readDescriptor(int fd, std::int64_t maxBytes)
{
    ReadResult result;
    Descriptor file{fd};
    if (file.fd < 0) return result;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return result;
    if (info.st_size > maxBytes) {
        result.status = ReadResult::Status::tooLarge;
        return result;
    }
    result.bytes.resize(std::size_t(info.st_size));
    std::size_t done = 0;
    while (done < result.bytes.size()) {
        const ssize_t n = ::read(file.fd, result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // shrank while reading: take what is there
        done += std::size_t(n);
    }
    result.bytes.resize(done);
    result.status = ReadResult::Status::ok;
    return result;
}

} // namespace

ReadResult readFile(const fs::path& path, std::int64_t maxBytes)
{
    return readDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), maxBytes);
}

std::string readPrefix(const fs::path& path, std::size_t count)
{
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
    std::string bytes(count, '\0');
    ssize_t n;
    do n = ::pread(file.fd, bytes.data(), count, 0);
    while (n < 0 && errno == EINTR);
    bytes.resize(n > 0 ? std::size_t(n) : 0);
    return bytes;
}

void makeFolder(const fs::path& path)
{
    if (::mkdir(path.c_str(), 0755) != 0) throw FileOps::FileError("Creating the folder", path, errno);
}

std::optional<std::int64_t> regularFileSize(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return std::int64_t(info.st_size);
}

OutputFile::OutputFile(const fs::path& path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) throw FileOps::FileError("Creating", path, errno);
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::write(std::span<const iovec> pieces)
{
    std::vector<iovec> rest(pieces.begin(), pieces.end());
    std::size_t first = 0;
    while (first < rest.size()) {
        const int count = int(std::min<std::size_t>(rest.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd_, rest.data() + first, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileOps::FileError("Writing", path_, errno);
        }
        // Start writing these pages to disk now, so the final flush has little left to wait for.
        ::sync_file_range(fd_, written_, n, SYNC_FILE_RANGE_WRITE);
        written_ += n;
        // Skip what was written, possibly ending inside a piece.
        std::size_t written = std::size_t(n);
        while (first < rest.size() && written >= rest[first].iov_len) {
            written -= rest[first].iov_len;
            ++first;
        }
        if (first < rest.size() && written > 0) {
            rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + written;
            rest[first].iov_len -= written;
        }
    }
}

void OutputFile::finish()
{
    const int fd = fd_;
    fd_ = -1;
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileOps::FileError("Flushing", path_, error);
    }
    if (::close(fd) != 0) throw FileOps::FileError("Closing", path_, errno);
}

void writeFile(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    try {
        OutputFile file(path);
        const iovec piece{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
        file.write(std::span(&piece, 1));
        file.finish();
    } catch (const FileOps::FileError& e) {
        // Only remove what this call created.
        if (e.errorNumber() != EEXIST) ::unlink(path.c_str());
        throw;
    }
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    writeFile(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::shared_ptr<const MappedFile> MappedFile::open(const fs::path& path)
{
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return nullptr;
    return fromDescriptor(file.fd);
}

std::shared_ptr<const MappedFile> MappedFile::fromDescriptor(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return nullptr;
    if (info.st_size == 0) return std::shared_ptr<const MappedFile>(new MappedFile(nullptr, 0));
    // Not populated here: the decoders fault the pages in on every core at once.
    void* data = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) return nullptr;
    return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const std::uint8_t*>(data), std::size_t(info.st_size)));
}

MappedFile::~MappedFile()
{
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

Folder::Handle::~Handle()
{
    if (fd >= 0) ::close(fd);
}

Folder::Folder(int fd) : handle_(std::make_shared<Handle>())
{
    handle_->fd = fd;
}

std::optional<Folder> Folder::open(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return Folder(fd);
}

std::optional<Folder> Folder::folder(const std::string& name) const
{
    const int fd = ::openat(descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return Folder(fd);
}

int Folder::openRegular(const std::string& name) const
{
    // Without blocking: opening a FIFO for reading would wait for a writer.
    const int fd = ::openat(descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

ReadResult Folder::readFile(const std::string& name, std::int64_t maxBytes) const
{
    return readDescriptor(openRegular(name), maxBytes);
}

std::shared_ptr<const MappedFile> Folder::map(const std::string& name) const
{
    Descriptor file{openRegular(name)};
    if (file.fd < 0) return nullptr;
    return MappedFile::fromDescriptor(file.fd);
}

std::optional<std::int64_t> Folder::regularFileSize(const std::string& name) const
{
    struct stat info {};
    if (::fstatat(descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::int64_t(info.st_size);
}

std::string Folder::readPrefix(const std::string& name, std::size_t count) const
{
    Descriptor file{openRegular(name)};
    if (file.fd < 0) return {};
    std::string bytes(count, '\0');
    ssize_t n;
    do n = ::pread(file.fd, bytes.data(), count, 0);
    while (n < 0 && errno == EINTR);
    bytes.resize(n > 0 ? std::size_t(n) : 0);
    return bytes;
}

bool Folder::isAt(const fs::path& path) const
{
    struct stat here {}, there {};
    return ::fstat(descriptor(), &here) == 0 && ::stat(path.c_str(), &there) == 0 && here.st_dev == there.st_dev
        && here.st_ino == there.st_ino;
}

} // namespace tavrin::core::TavdocFormat::PackageFiles
