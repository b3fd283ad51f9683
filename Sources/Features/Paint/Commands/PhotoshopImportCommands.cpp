#include "Features/Paint/Commands/PhotoshopImportCommands.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Support/MainThread.h"
#include "Features/Paint/Model/BrushSelection.h"
#include "Features/Paint/Model/PatternSelection.h"
#include "Features/Paint/Model/PresetCatalogs.h"
#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/UI/PhotoshopImportReportView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPointer>

#include <QCoroSignal>

namespace fs = std::filesystem;

namespace tavrin::paint::PhotoshopImportCommands {

std::function<std::vector<fs::path>(bool)> chooserHook;
std::function<void(QFileDialog&)> onChooserShown;

namespace {

/// A non-native chooser that takes several files and folders at once: the
/// confirm button answers the selection of the list as it stands instead of
/// opening a selected folder.
class PresetChooserDialog : public QFileDialog {
public:
    explicit PresetChooserDialog(bool directoriesOnly) : directoriesOnly_(directoriesOnly)
    {
        setOption(QFileDialog::DontUseNativeDialog, true);
        setFileMode(directoriesOnly ? QFileDialog::Directory : QFileDialog::ExistingFiles);
        if (directoriesOnly) setOption(QFileDialog::ShowDirsOnly, true);
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
            if (view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView"))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }

    const std::vector<fs::path>& chosen() const { return chosen_; }

    void accept() override
    {
        chosen_.clear();
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
            if (view->objectName() != QLatin1String("listView") && view->objectName() != QLatin1String("treeView"))
                continue;
            if (!view->isVisible() || !view->selectionModel()) continue;
            for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
                const QString path = index.data(QFileSystemModel::FilePathRole).toString();
                if (!path.isEmpty()) chosen_.emplace_back(path.toStdString());
            }
            break;
        }
        if (chosen_.empty()) {
            // Typed names, or the current folder of the folder chooser.
            for (const QString& file : selectedFiles()) chosen_.emplace_back(file.toStdString());
            if (chosen_.empty() && directoriesOnly_) chosen_.emplace_back(directory().absolutePath().toStdString());
        }
        done(QDialog::Accepted);
    }

private:
    bool directoriesOnly_;
    std::vector<fs::path> chosen_;
};

QString importText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(PaintStrings::s(key, english));
}

core::Task<void> performImportFiles(core::CommandContext& context) { co_await choose(false, context); }
core::Task<void> performImportFolder(core::CommandContext& context) { co_await choose(true, context); }

} // namespace

PhotoshopImportRunner& runner()
{
    core::assertMainThread();
    static auto* shared = new PhotoshopImportRunner;  // lives as long as the program
    return *shared;
}

void registerIn(core::FeatureRegistry& registry)
{
    registry.registerSubmenu({std::string(submenuID), PaintStrings::r("paint.menu.import", "Import"),
                              core::MenuSectionID("file#export"), 5, {"main"}});
    const auto always = [](core::CommandContext&) { return true; };
    registry.registerCommand(core::CommandDescriptor(
        std::string(filesCommandID), PaintStrings::r("paint.cmd.importPresets", "Import Photoshop Presets…"),
        std::string("paintbrush.pointed"), std::nullopt, {}, {}, always, {}, performImportFiles));
    registry.registerMenuItem({std::string(filesCommandID), core::MenuSectionID("paint.psImport#main"), 10});
    registry.registerCommand(core::CommandDescriptor(
        std::string(folderCommandID),
        PaintStrings::r("paint.cmd.importFolder", "Import Photoshop Presets from Folder…"), std::string("folder"),
        std::nullopt, {}, {}, always, {}, performImportFolder));
    registry.registerMenuItem({std::string(folderCommandID), core::MenuSectionID("paint.psImport#main"), 20});
}

core::Task<void> choose(bool directoriesOnly, core::CommandContext& context)
{
    core::assertMainThread();
    std::vector<fs::path> chosen;
    if (chooserHook) {
        chosen = chooserHook(directoriesOnly);
    } else {
        auto* dialog = new PresetChooserDialog(directoriesOnly);
        QPointer<PresetChooserDialog> guard(dialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->setLabelText(QFileDialog::Accept, importText("paint.import.prompt", "Import"));
        dialog->setWindowTitle(directoriesOnly
                                   ? importText("paint.import.chooseFolder",
                                                "Choose a folder with Photoshop presets (.abr, .grd, .aco, .pat). "
                                                "Subfolders are included.")
                                   : importText("paint.import.chooseFiles",
                                                "Choose Photoshop presets (.abr, .grd, .aco, .pat) or a folder."));
        if (!directoriesOnly) {
            QStringList patterns;
            for (const std::string& ext : allowedPhotoshopExtensions()) patterns << QStringLiteral("*.") + QString::fromStdString(ext);
            dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
        }
        dialog->setWindowModality(Qt::ApplicationModal);  // on its own, not attached to a window
        dialog->open();
        if (onChooserShown) onChooserShown(*dialog);
        int result = QDialog::Rejected;
        if (guard && guard->isVisible())
            result = co_await qCoro(dialog, &QDialog::finished);
        else if (guard)
            result = guard->result();
        if (guard) {
            if (result == QDialog::Accepted) chosen = guard->chosen();
            guard->deleteLater();
        }
    }
    if (chosen.empty()) co_return;
    start(std::move(chosen), context);
}

void start(std::vector<fs::path> urls, core::CommandContext& context)
{
    core::assertMainThread();
    // The completion keeps the window's context alive until it has run.
    std::shared_ptr<core::EditorContext> keep;
    if (auto* panel = dynamic_cast<core::PanelContext*>(&context)) keep = panel->editorContext();
    core::CommandContext* target = dynamic_cast<core::CommandContext*>(keep.get());
    if (!target) target = &context;
    PhotoshopImportRunner::OnFinish finish = [keep, target](const PhotoshopImportReport& report) {
        BrushCatalog::shared().reload();
        BrushCatalog::shared().clearThumbnails();
        GradientCatalog::shared().reload();
        SwatchCatalog::shared().reload();
        PatternCatalog::shared().reload();
        target->presentSheet(core::ViewRequest(
            "core.sheet",
            std::function<QWidget*()>([report]() -> QWidget* { return new PhotoshopImportReportView(report); })));
        target->announce(report.summary());
    };
    (void)runner().start(std::move(urls), context.jobs(), std::move(finish));
}

} // namespace tavrin::paint::PhotoshopImportCommands
