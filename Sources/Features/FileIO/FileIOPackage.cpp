#include "Features/FileIO/FileIOPackage.h"

#include "Features/FileIO/Export/Exporters.h"
#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/Import/PhotoImporter.h"

#include "Core/IO/FeatureRegistry.h"

namespace tavrin::fileio {

void FileIOPackage::registerIn(core::FeatureRegistry& registry)
{
    // 1–4: the file commands, the PDF text, print and RAW commands, the
    // action file reader and the file step mappings join here.
    // 5: the exporters, each but PDF only where this machine can write it.
    Exporters::registerIn(registry);
    // 6: the import-warnings presenter joins here.
    // 7: the importers: photos keep their metadata.
    registry.registerImporter(std::make_shared<PhotoImporter>());
    // 8–9: the import preflight and the export settings pane join here.
}

core::LocalizedString FileIOPackage::displayName()
{
    return FileIOStrings::r("fileio.package.name", "File Import/Export");
}

} // namespace tavrin::fileio
