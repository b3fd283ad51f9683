// Making sources from files: the parts of DocumentSource that read image
// headers and the file-type table.
#include "Core/Model/DocumentSources.h"

#include "Core/IO/FileTypes.h"
#include "Core/IO/ImageDecoding.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Support/FileOps.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::core {

std::string DocumentSource::fileExtension() const
{
    const std::optional<std::string> extension = FileTypes::preferredExtension(utType);
    return extension && isPlainExtension(*extension) ? *extension : "bin";
}

DocumentSource DocumentSource::make(std::vector<std::uint8_t> data, std::string_view fileName,
                                    std::optional<std::string> utType)
{
    std::string name = sanitizedName(fileName);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));

    // Only the header is read here: the pixels are decoded when the picture is
    // first drawn, through SourceImageCache.
    ImageInfo info;
    try {
        info = probeImage(*bytes);
    } catch (const ImageDecodingError& error) {
        if (error.kind() == ImageDecodingError::Kind::tooLarge)
            throw ImportError::tooLarge(name, error.width(), error.height());
        throw ImportError::unreadable(name);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw ImportError::unreadable(name);
    }
    ImportLimits::check(info.width, info.height, name);

    std::string type;
    if (utType && !utType->empty())
        type = std::move(*utType);
    else if (FileTypes::withIdentifier(info.typeIdentifier))
        type = info.typeIdentifier;
    else
        type = std::string(FileTypes::data);

    DocumentSource source(SourceID::make(), name, std::move(type), info.uprightSize(), std::move(bytes), std::nullopt);
    return source;
}

namespace {

/// The whole regular file at `path`. Anything else (a folder, a pipe, a
/// device) is refused, so that reading always ends.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileOps::FileError("read", path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw FileOps::FileError("read", path, errno);
    if (!S_ISREG(status.st_mode))
        throw FileOps::FileError("read", path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    std::vector<std::uint8_t> bytes(std::size_t(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileOps::FileError("read", path, errno);
        }
        if (n == 0)
            break;  // the file shrank while we read it
        done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace

DocumentSource DocumentSource::read(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes = readWholeFile(path);
    std::optional<std::string> type;
    if (const FileType* fileType = FileTypes::ofFile(path))
        type = std::string(fileType->identifier);
    DocumentSource source = make(std::move(bytes), path.filename().string(), std::move(type));
    source.originalURL = path;
    return source;
}

} // namespace tavrin::core
