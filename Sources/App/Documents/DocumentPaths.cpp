#include "App/Documents/DocumentPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace tavrin::app::DocumentPaths {

namespace fs = std::filesystem;

namespace {

bool isPackageFolderName(const fs::path& name)
{
    std::string extension = name.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".tavdoc" && !name.stem().empty();
}

QString& lastUsedFolderSlot()
{
    static QString folder;
    return folder;
}

} // namespace

std::optional<fs::path> enclosingPackage(const fs::path& path)
{
    const fs::path normal = path.lexically_normal();
    fs::path walked;
    for (const fs::path& part : normal) {
        walked /= part;
        // The first package on the way: a package never holds another document.
        if (!part.empty() && isPackageFolderName(part)) {
            std::error_code error;
            if (fs::is_directory(walked, error)) return walked;
            // A file named like a package is no folder: what it is, it is.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

fs::path documentPath(const QString& given)
{
    const QUrl url(given);
    QString local = url.isLocalFile() ? url.toLocalFile() : given;
    while (local.size() > 1 && local.endsWith(u'/')) local.chop(1);
    const fs::path path = local.toStdString();
    if (std::optional<fs::path> package = enclosingPackage(path)) return *package;
    return path;
}

QString lastUsedFolder()
{
    if (!lastUsedFolderSlot().isEmpty() && QFileInfo(lastUsedFolderSlot()).isDir()) return lastUsedFolderSlot();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

void noteUsedFolder(const fs::path& file)
{
    const fs::path document = documentPath(QString::fromStdString(file.string()));
    if (document.has_parent_path()) lastUsedFolderSlot() = QString::fromStdString(document.parent_path().string());
}

} // namespace tavrin::app::DocumentPaths
