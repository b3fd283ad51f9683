#pragma once
// The contract between the core and every file reader: a format handler
// describes itself with a FileFormatDescriptor, and an importer turns a file
// into an ImportedDocument. Feature packages contribute importers through the
// feature registry; the core contributes the platform image importer
// (ImageImporter.h).
//
// Thread safety: descriptors are plain values. Importers are immutable and
// their `read` may run for several files at once.
#include "Core/IO/ImportedDocument.h"
#include "Core/IO/TileFactory.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Task.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::core {

/// Who reads or writes which file types.
struct FileFormatDescriptor {
    /// Dotted identifier of the handler, unique among importers and among exporters ("core.imageio").
    std::string id;
    /// The name shown to the user.
    LocalizedString title;
    /// The type identifiers the handler reads or writes.
    std::vector<std::string> utTypes;
    /// Whether the format keeps the layer structure.
    bool preservesLayers = false;
    /// Preference among handlers of the same type; larger wins.
    int priority = 0;

    FileFormatDescriptor(std::string id, LocalizedString title, std::vector<std::string> utTypes,
                         bool preservesLayers, int priority)
        : id(std::move(id)), title(std::move(title)), utTypes(std::move(utTypes)),
          preservesLayers(preservesLayers), priority(priority)
    {
    }

    bool operator==(const FileFormatDescriptor&) const = default;
};

/// Reads one kind of file into an ImportedDocument.
class DocumentImporter {
public:
    virtual ~DocumentImporter() = default;

    virtual FileFormatDescriptor descriptor() const = 0;

    /// Reads the file at `url`, building its grids with `tiles`. An importer
    /// checks the image size with ImportLimits before it allocates pixels and
    /// fails with ImportError or an error type of its own. The importer object
    /// must outlive the returned task.
    virtual Task<ImportedDocument> read(std::filesystem::path url, TileFactory tiles) const = 0;
};

} // namespace tavrin::core
