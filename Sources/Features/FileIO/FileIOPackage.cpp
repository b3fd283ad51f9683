#include "Features/FileIO/FileIOPackage.h"

#include "Features/FileIO/Actions/ATNReader.h"
#include "Features/FileIO/Actions/FileIOActionMappings.h"
#include "Features/FileIO/Commands/FileIOCommands.h"
#include "Features/FileIO/Export/Exporters.h"
#include "Features/FileIO/UI/ExportSettingsView.h"
#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/Import/PhotoImporter.h"
#include "Features/FileIO/PSD/PSDImporter.h"

#include "Core/Actions/ForeignActionSources.h"
#include "Core/IO/FeatureRegistry.h"

namespace tavrin::fileio {

void FileIOPackage::registerIn(core::FeatureRegistry& registry)
{
    // 1: the file commands.
    FileIOCommands::registerIn(registry);
    // 2: the PDF text, print and RAW commands join here.
    // 3: the reader of Photoshop action files.
    registerForeignActionReader();
    // 4: what becomes of Photoshop's file steps.
    FileIOActionMappings::registerIn(registry);
    // 5: the exporters, each but PDF only where this machine can write it.
    Exporters::registerIn(registry);
    // 6: the import-warnings presenter.
    registry.registerImportWarningsPresenter(
        [](const std::vector<std::string>& warnings, core::CommandContext& context) {
            FileIOCommands::showWarnings(warnings, context);
        });
    // 7: the importers: Photoshop documents keep their layers, photos their metadata.
    registry.registerImporter(std::make_shared<PSDImporter>());
    registry.registerImporter(std::make_shared<PhotoImporter>());
    // 8: the import preflight joins here.
    // 9: the Export pane of the settings window.
    core::SettingsPaneDescriptor pane;
    pane.id = "fileio.settings";
    pane.title = FileIOStrings::r("fileio.settings.title", "Export");
    pane.symbol = "square.and.arrow.up";
    pane.order = 450;
    pane.make = [](core::SettingsStore& settings) {
        core::SettingsStore* store = &settings;
        std::function<QWidget*()> builder = [store]() -> QWidget* { return new ExportSettingsView(*store); };
        return core::ViewRequest("core.sheet", std::move(builder));
    };
    registry.registerSettingsPane(std::move(pane));
}

void FileIOPackage::registerForeignActionReader()
{
    core::ForeignActionReaderSource::reader = [](const std::filesystem::path& file) { return ATNReader::read(file); };
}

core::LocalizedString FileIOPackage::displayName()
{
    return FileIOStrings::r("fileio.package.name", "File Import/Export");
}

} // namespace tavrin::fileio
