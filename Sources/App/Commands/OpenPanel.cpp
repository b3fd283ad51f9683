#include "App/Commands/OpenPanel.h"

#include "App/Documents/DocumentPaths.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/FileTypes.h"
#include "Core/Support/Localized.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>

#include <memory>
#include <set>

namespace tavrin::app {

namespace fs = std::filesystem;

namespace {

QString openPanelText(const char* key, const char* english)
{
    return QString::fromStdString(core::localized("App", key, english));
}

/// A package is a document to the user: it gets a document's icon.
class PackageIconProvider final : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isDir() && info.suffix().compare(QLatin1String("tavdoc"), Qt::CaseInsensitive) == 0)
            return QFileIconProvider::icon(QFileIconProvider::File);
        return QFileIconProvider::icon(info);
    }
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
};

QString filterPatterns(const core::FileType& type)
{
    QStringList list;
    if (!type.preferredExtension.empty()) list << QStringLiteral("*.") + QString::fromUtf8(type.preferredExtension.data(), qsizetype(type.preferredExtension.size()));
    for (std::string_view other : type.otherExtensions)
        list << QStringLiteral("*.") + QString::fromUtf8(other.data(), qsizetype(other.size()));
    return list.join(u' ');
}

} // namespace

QStringList OpenPanel::filters(const core::FeatureRegistry* registry)
{
    // Every image the image importer reads, and whatever a registered importer claims.
    std::vector<const core::FileType*> importable;
    for (const core::FileType& type : core::FileTypes::all()) {
        if (type.identifier == core::FileTypes::document || filterPatterns(type).isEmpty()) continue;
        bool readable = core::FileTypes::conforms(type.identifier, core::FileTypes::image);
        if (registry)
            for (const auto& importer : registry->importers())
                for (const std::string& claimed : importer->descriptor().utTypes)
                    readable = readable || core::FileTypes::conforms(type.identifier, claimed);
        if (readable) importable.push_back(&type);
    }
    const core::FileType* native = core::FileTypes::withIdentifier(core::FileTypes::document);
    QStringList all{filterPatterns(*native)};
    for (const core::FileType* type : importable) all << filterPatterns(*type);

    QStringList result;
    result << openPanelText("open.filter.all", "Documents and images") + QStringLiteral(" (") + all.join(u' ') + u')';
    result << openPanelText("open.filter.native", "Tavrin documents") + QStringLiteral(" (") + filterPatterns(*native) + u')';
    for (const core::FileType* type : importable)
        result << QString::fromUtf8(type->description.data(), qsizetype(type->description.size())) +
                      QStringLiteral(" (") + filterPatterns(*type) + u')';
    result << openPanelText("open.filter.any", "All files") + QStringLiteral(" (*)");
    return result;
}

OpenPanel::OpenPanel(QWidget* parent, const core::FeatureRegistry* registry) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    // Shared by every dialog and never deleted: the dialog's file system
    // model asks it from a thread of its own, also while the dialog goes.
    static PackageIconProvider* const icons = new PackageIconProvider;
    setIconProvider(icons);
    setNameFilters(filters(registry));
    setDirectory(DocumentPaths::lastUsedFolder());
    // A double-click on a package walks into it: it is chosen instead.
    connect(this, &QFileDialog::directoryEntered, this, &OpenPanel::entered);
}

OpenPanel::~OpenPanel() = default;

QStringList OpenPanel::run(QWidget* parent, const core::FeatureRegistry* registry)
{
    OpenPanel panel(parent, registry);
    if (panel.exec() != QDialog::Accepted) return {};
    return panel.chosenFiles();
}

bool OpenPanel::choose(const QStringList& files)
{
    QStringList chosen;
    for (const QString& file : files) {
        const fs::path path = DocumentPaths::documentPath(file);
        std::error_code error;
        // A plain folder is walked into, as the dialog always does.
        if (fs::is_directory(path, error) && !DocumentPaths::enclosingPackage(path)) return false;
        chosen << QString::fromStdString(path.string());
    }
    if (chosen.isEmpty()) return false;
    chosen_ = chosen;
    DocumentPaths::noteUsedFolder(chosen_.front().toStdString());
    QDialog::accept();
    return true;
}

void OpenPanel::accept()
{
    if (!choose(selectedFiles())) QFileDialog::accept();
}

void OpenPanel::entered(const QString& folder)
{
    const std::optional<fs::path> package = DocumentPaths::enclosingPackage(folder.toStdString());
    if (!package || result() == QDialog::Accepted) return;
    // Back out of the package, so the dialog shows where it lies if it opens again.
    setDirectory(QString::fromStdString(package->parent_path().string()));
    choose({QString::fromStdString(package->string())});
}

} // namespace tavrin::app
