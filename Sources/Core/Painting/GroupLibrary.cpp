#include "Core/Painting/GroupLibrary.h"

#include "Core/Painting/Internal/LibraryStorage.h"
#include "Core/Support/UnicodeText.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cctype>
#include <limits>

namespace fs = std::filesystem;

namespace tavrin::core::GroupLibrary {

fs::path userFolder(std::string_view folderName)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return fs::path(QFile::encodeName(base).toStdString()) / "local.tavrin" / std::string(folderName);
}

bool nameLess(std::string_view a, std::string_view b)
{
    // UTF-8 bytes order exactly as the scalar values they encode.
    return canonicalComposition(a) < canonicalComposition(b);
}

std::vector<fs::path> entries(const fs::path& root, Layout layout)
{
    std::vector<fs::path> found;
    std::error_code error;
    fs::directory_iterator it(root, error);
    if (error) return {};
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (layout == Layout::folderPerGroup) {
            std::error_code statusError;
            if (!entry.is_directory(statusError) || statusError) continue;
        } else {
            // A folder named like a set file is listed, and then fails to read.
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (extension != ".json") continue;
        }
        found.push_back(entry.path());
    }
    std::stable_sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return nameLess(a.filename().string(), b.filename().string());
    });
    return found;
}

std::int64_t nextOrder(std::span<const std::int64_t> orders)
{
    if (orders.empty()) return 0;
    const std::int64_t greatest = *std::max_element(orders.begin(), orders.end());
    return greatest == std::numeric_limits<std::int64_t>::max() ? greatest : greatest + 1;
}

Json readObject(const fs::path& file)
{
    // Group files are small; anything far larger is not one of ours.
    constexpr std::uint64_t maxGroupFile = 64ull << 20;
    const std::optional<std::vector<std::uint8_t>> bytes = LibraryStorage::readFile(file, maxGroupFile);
    if (!bytes) throw DecodingError::dataCorrupted("The group file could not be read.");
    Json j = json::parse(std::string(bytes->begin(), bytes->end()));
    if (!j.is_object()) throw DecodingError::typeMismatch("", "a Dictionary");
    return j;
}

void writeJson(const fs::path& file, const Json& value, JsonStyle style)
{
    // Encoded before anything is created, so a value that cannot be encoded leaves no trace.
    const std::string text = style == JsonStyle::pretty ? value.dump(2) + "\n" : json::dump(value);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) throw FileOps::FileError("create folder", file.parent_path(), error.value());
    FileOps::writeAtomically(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool writeFile(const fs::path& file, std::span<const std::uint8_t> bytes)
{
    try {
        FileOps::writeAtomically(file, bytes);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::optional<std::string> plainFileName(const std::string& file)
{
    const std::size_t slash = file.find_last_of('/');
    std::string last = slash == std::string::npos ? file : file.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return last;
}

std::error_code removeIfPresent(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::exists(status)) return {};
    fs::remove_all(path, error);
    return error;
}

} // namespace tavrin::core::GroupLibrary
