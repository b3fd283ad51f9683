#pragma once
// The one thing the program takes from the file library: its feature
// package, registered seventh in the catalogue (after text).
//
// Thread safety: main thread only, during start-up.
#include "Core/Support/CoreStrings.h"

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::fileio {

struct FileIOPackage {
    FileIOPackage() = delete;
    /// Adds the package's contributions to the registry, in their order: the
    /// file commands, the PDF, print and RAW commands, the action file reader,
    /// the file step mappings, the exporters, the import-warnings presenter,
    /// the importers, the import preflight and the export settings pane.
    /// Only the exporters exist so far; the others join at their places.
    static void registerIn(core::FeatureRegistry& registry);
    /// "File Import/Export".
    static core::LocalizedString displayName();
};

} // namespace tavrin::fileio
