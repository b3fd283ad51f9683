#include "Features/FileIO/UI/FilePanels.h"

#include "Core/IO/FileTypes.h"
#include "Features/FileIO/FileIOStrings.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroSignal>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace tavrin::fileio::FilePanels {

std::function<void(QFileDialog&)> onPanelShown;

namespace {

QString filePanelText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(FileIOStrings::s(key, english));
}

/// Runs the dialog and answers whether it ended accepted. The dialog is
/// deleted afterwards by the caller's guard.
core::Task<bool> runPanel(QFileDialog* dialog)
{
    if (QWidget* parent = sheetParent()) {
        dialog->setParent(parent, dialog->windowFlags() | Qt::Dialog);
        dialog->setWindowModality(Qt::WindowModal);
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
    }
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    if (onPanelShown) onPanelShown(*dialog);
    if (!guard) co_return false;
    if (guard->isVisible()) {
        const int result = co_await qCoro(dialog, &QDialog::finished);
        co_return result == QDialog::Accepted;
    }
    co_return guard->result() == QDialog::Accepted;
}

struct DialogDeleter {
    QPointer<QFileDialog> dialog;
    ~DialogDeleter()
    {
        if (dialog) dialog->deleteLater();
    }
};

QString nameFilterFor(const std::vector<std::string>& types)
{
    // Every known type that is one of `types` or conforms to one; a type
    // the table does not know is skipped.
    QStringList patterns;
    const auto add = [&](std::string_view extension) {
        const QString pattern = QStringLiteral("*.") + QString::fromUtf8(extension.data(), qsizetype(extension.size()));
        if (!extension.empty() && !patterns.contains(pattern)) patterns << pattern;
    };
    for (const auto& type : types)
        for (const core::FileType& known : core::FileTypes::all())
            if (known.identifier == type || core::FileTypes::conforms(known.identifier, type)) {
                add(known.preferredExtension);
                for (auto other : known.otherExtensions) add(other);
            }
    return patterns.isEmpty() ? QString() : patterns.join(' ');
}

} // namespace

QWidget* sheetParent()
{
    QWidget* window = QApplication::activeWindow();
    if (window && !window->isVisible()) window = nullptr;
    if (!window) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isWindow() && !qobject_cast<QDialog*>(top)) {
                window = top;
                break;
            }
    }
    if (!window) return nullptr;
    // Up to the outermost window: a panel of a panel attaches to the document window.
    while (window->parentWidget()) window = window->parentWidget()->window();
    for (QDialog* dialog : window->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->isModal()) return nullptr;
    return window;
}

std::string sanitize(const std::string& name)
{
    const auto first = name.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    std::string out = name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
    for (char& c : out)
        if (c == '/' || c == ':') c = '_';
    const auto dots = out.find_first_not_of('.');
    return dots == std::string::npos ? std::string() : out.substr(dots);
}

core::Task<std::optional<std::filesystem::path>> chooseFolder(std::string title, std::string prompt,
                                                              std::optional<std::string> suggestedName)
{
    auto* dialog = new QFileDialog();
    DialogDeleter deleter{dialog};
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowTitle(QString::fromStdString(title));
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!co_await runPanel(dialog) || !deleter.dialog) co_return std::nullopt;
    const QStringList chosen = deleter.dialog->selectedFiles();
    if (chosen.isEmpty()) co_return std::nullopt;
    std::filesystem::path folder = chosen.first().toStdString();
    if (suggestedName) {
        const std::string clean = sanitize(*suggestedName);
        if (!clean.empty()) folder /= clean;
    }
    co_return folder;
}

core::Task<std::optional<std::filesystem::path>> chooseExportDestination(ExportFormat format, std::string suggestedName)
{
    auto* dialog = new QFileDialog();
    DialogDeleter deleter{dialog};
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setWindowTitle(filePanelText("fileio.panel.exportTitle", "Export As"));
    dialog->setLabelText(QFileDialog::Accept, filePanelText("fileio.panel.exportPrompt", "Export"));
    const QString filter = nameFilterFor(format.saveTypes());
    if (!filter.isEmpty()) dialog->setNameFilter(QString::fromStdString(format.title()) + " (" + filter + ")");
    dialog->selectFile(QString::fromStdString(suggestedName));
    if (!co_await runPanel(dialog) || !deleter.dialog) co_return std::nullopt;
    const QStringList chosen = deleter.dialog->selectedFiles();
    if (chosen.isEmpty()) co_return std::nullopt;
    co_return std::filesystem::path(chosen.first().toStdString());
}

core::Task<std::optional<ChosenImages>> chooseImages(std::string title, std::string prompt, bool multiple,
                                                     std::optional<bool> placementFits)
{
    auto* dialog = new QFileDialog();
    DialogDeleter deleter{dialog};
    // Qt's own dialog: the native one takes no accessory.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowTitle(QString::fromStdString(title));
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const QString images = nameFilterFor({"public.image", "com.adobe.photoshop-image", "com.adobe.pdf"});
    if (!images.isEmpty()) dialog->setNameFilter(filePanelText("fileio.panel.imagesFilter", "Images") + " (" + images + ")");
    QComboBox* size = nullptr;
    if (placementFits) {
        auto* row = new QWidget(dialog);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 8, 12, 8);
        const QString sizeText = filePanelText("fileio.place.sizeLabel", "Size");
        layout->addWidget(new QLabel(sizeText + ":", row));
        size = new QComboBox(row);
        size->setObjectName("fileio.place.size");
        size->addItem(filePanelText("fileio.place.fit", "Fit to Canvas (Shrink Only)"));
        size->addItem(filePanelText("fileio.place.original", "Original Size"));
        size->setCurrentIndex(*placementFits ? 0 : 1);
        size->setAccessibleName(sizeText);
        layout->addWidget(size);
        layout->addStretch(1);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());
    }
    QPointer<QComboBox> sizeGuard(size);
    if (!co_await runPanel(dialog) || !deleter.dialog) co_return std::nullopt;
    const QStringList chosen = deleter.dialog->selectedFiles();
    if (chosen.isEmpty()) co_return std::nullopt;
    ChosenImages result;
    for (const QString& file : chosen) result.files.emplace_back(file.toStdString());
    result.fits = !sizeGuard || sizeGuard->currentIndex() == 0;
    co_return result;
}

} // namespace tavrin::fileio::FilePanels
