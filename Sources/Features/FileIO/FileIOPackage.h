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
    static void registerIn(core::FeatureRegistry& registry);
    /// Makes the action file reader the core's reader of Photoshop action
    /// files, replacing any set before.
    static void registerForeignActionReader();
    /// "File Import/Export".
    static core::LocalizedString displayName();
};

} // namespace tavrin::fileio
