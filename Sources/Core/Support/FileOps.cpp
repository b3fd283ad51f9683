#include "Core/Support/FileOps.h"

#include <QRandomGenerator>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace tavrin::core::FileOps {
namespace fs = std::filesystem;

FileError::FileError(const std::string& step, const fs::path& path, int errorNumber)
    : Error(step + " “" + path.string() + "” failed"
            + (errorNumber ? ": " + std::string(std::strerror(errorNumber)) : std::string()))
    , errorNumber_(errorNumber)
{
}

FileError::FileError(const std::string& step, const fs::path& path, int errorNumber, const std::string& reason)
    : Error(step + " “" + path.string() + "” failed: " + reason), errorNumber_(errorNumber)
{
}

namespace {

/// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

std::string randomSuffix()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36).toStdString();
}

/// Opens a new file beside `destination` under a fresh name; the mode is
/// filtered by the umask as for any new file.
int createTemporaryBeside(const fs::path& destination, fs::path& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = destination.parent_path() / ("." + destination.filename().string() + ".tmp-" + randomSuffix());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size, const fs::path& path)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError("Writing", path, errno);
        }
        data += n;
        size -= std::size_t(n);
    }
}

/// Makes a rename in `folder` durable; failure only weakens durability, so it is ignored.
void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void plainCopy(int in, int out, const fs::path& source, const fs::path& destination)
{
    // copy_file_range lets the kernel copy (or share extents) without a trip through user space.
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            throw FileError("Copying to", destination, errno);
        break;
    }
    // The kernel could not do it: copy through a buffer from wherever it stopped.
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError("Reading", source, errno);
        }
        if (n == 0)
            return;
        writeAll(out, buffer.data(), std::size_t(n), destination);
    }
}

} // namespace

void writeAtomically(const fs::path& destination, std::span<const std::uint8_t> bytes)
{
    fs::path temporary;
    Descriptor file{createTemporaryBeside(destination, temporary)};
    if (file.fd < 0)
        throw FileError("Creating a temporary file for", destination, errno);
    try {
        struct stat existing {};
        if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(file.fd, existing.st_mode & 07777);
        writeAll(file.fd, bytes.data(), bytes.size(), temporary);
        if (::fsync(file.fd) != 0)
            throw FileError("Flushing", temporary, errno);
        if (::close(file.release()) != 0)
            throw FileError("Closing", temporary, errno);
        if (::rename(temporary.c_str(), destination.c_str()) != 0)
            throw FileError("Replacing", destination, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(destination.parent_path());
}

CopyMethod cloneFile(const fs::path& source, const fs::path& destination)
{
    Descriptor in{::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0)
        throw FileError("Opening", source, errno);
    struct stat info {};
    if (::fstat(in.fd, &info) != 0)
        throw FileError("Reading the attributes of", source, errno);
    if (!S_ISREG(info.st_mode))
        throw FileError("Cloning", source, EINVAL);
    Descriptor out{::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777)};
    if (out.fd < 0)
        throw FileError("Creating", destination, errno);
    try {
        if (::ioctl(out.fd, FICLONE, in.fd) == 0)
            return CopyMethod::clone;
        plainCopy(in.fd, out.fd, source, destination);
        if (::close(out.release()) != 0)
            throw FileError("Closing", destination, errno);
        return CopyMethod::copy;
    } catch (...) {
        ::unlink(destination.c_str());
        throw;
    }
}

void exchangeItems(const fs::path& a, const fs::path& b)
{
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        return;
    // Only a file system or kernel without the exchange falls back; real
    // failures (missing item, no permission) are reported as they are.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        throw FileError("Exchanging", a, errno);
    struct stat probe {};
    if (::lstat(a.c_str(), &probe) != 0)
        throw FileError("Exchanging", a, errno);
    if (::lstat(b.c_str(), &probe) != 0)
        throw FileError("Exchanging", b, errno);

    fs::path aside;
    for (int attempt = 0;; ++attempt) {
        aside = a.parent_path() / ("." + a.filename().string() + ".aside-" + randomSuffix());
        if (::lstat(aside.c_str(), &probe) != 0)
            break;
        if (attempt == 100)
            throw FileError("Exchanging", a, EEXIST);
    }
    if (::rename(a.c_str(), aside.c_str()) != 0)
        throw FileError("Moving aside", a, errno);
    if (::rename(b.c_str(), a.c_str()) != 0) {
        const int error = errno;
        ::rename(aside.c_str(), a.c_str());
        throw FileError("Moving", b, error);
    }
    if (::rename(aside.c_str(), b.c_str()) != 0) {
        const int error = errno;
        ::rename(a.c_str(), b.c_str());
        ::rename(aside.c_str(), a.c_str());
        throw FileError("Moving", a, error);
    }
}

namespace {
std::string replacementPrefix(const fs::path& destination)
{
    return "." + destination.filename().string() + ".replacement-";
}
} // namespace

fs::path makeReplacementFolder(const fs::path& destination)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path folder =
            destination.parent_path() / (replacementPrefix(destination) + randomSuffix());
        if (::mkdir(folder.c_str(), 0700) == 0)
            return folder;
        if (errno != EEXIST)
            throw FileError("Creating a replacement folder for", destination, errno);
    }
    throw FileError("Creating a replacement folder for", destination, EEXIST);
}

ReplacementFolder::ReplacementFolder(const fs::path& destination)
{
    // A cleanup running at the same moment may take a folder that is made
    // but not yet locked; then this one is gone or locked, and another name is tried.
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = makeReplacementFolder(destination);
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        error = errno;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    throw FileError("Locking the replacement folder", path_, error);
}

ReplacementFolder::~ReplacementFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void removeStaleReplacementFolders(const fs::path& destination)
{
    const fs::path folder = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    const std::string prefix = replacementPrefix(destination);
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    // Each stale folder stays locked until it is gone, so that no writer can
    // take it over halfway through its removal.
    std::vector<std::pair<fs::path, std::unique_ptr<Descriptor>>> stale;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Only a real folder (never a link to one) whose lock nobody holds.
        auto probe = std::make_unique<Descriptor>();
        probe->fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (probe->fd < 0 || ::flock(probe->fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        stale.emplace_back(it->path(), std::move(probe));
    }
    for (const auto& [path, lock] : stale) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

fs::path resolvedDestination(const fs::path& destination)
{
    fs::path current = destination;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::error_code error;
        const fs::path target = fs::read_symlink(current, error);
        if (error)
            throw FileError("Following the link", current, error.value());
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw FileError("Following the link", destination, ELOOP);
}

void replaceItem(const fs::path& destination, const fs::path& replacement)
{
    struct stat probe {};
    if (::lstat(destination.c_str(), &probe) != 0) {
        if (errno != ENOENT)
            throw FileError("Replacing", destination, errno);
        if (::rename(replacement.c_str(), destination.c_str()) != 0)
            throw FileError("Moving into place", replacement, errno);
        syncFolder(destination.parent_path());
        return;
    }
    exchangeItems(destination, replacement);
    syncFolder(destination.parent_path());
    std::error_code ignored;
    fs::remove_all(replacement, ignored);
}

} // namespace tavrin::core::FileOps
