#pragma once
// Bringing image files into the current document: reading them with the
// importer the registry prefers for their type, converting them into the
// document's profile, removing the photo metadata record, naming a lone
// background layer after its file, and inserting them - all layers of all
// files as one step (Open as Layers), or each file as one centred layer,
// flattened when it is more than one plain layer (Place).
//
// Thread safety: main thread only; importers and renders run on workers.
#include "Core/IO/ImportedDocument.h"
#include "Core/Support/Task.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::core {
class CommandContext;
class DocumentEditing;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::fileio::LayerImport {

/// One file that was read.
struct Source {
    std::filesystem::path url;
    core::ImportedDocument imported;
};

/// The type a file is imported as: by its content or extension, else "public.image".
std::string typeIdentifier(const std::filesystem::path& url);
/// Reads the files in order with the preferred importer of each; the first error ends it.
core::Task<std::vector<Source>> read(std::vector<std::filesystem::path> urls, const core::FeatureRegistry& registry);
/// All layers of all sources above the active layer (or at the top) at the
/// origin, as one history step; the warnings of all sources.
core::Task<std::vector<std::string>> openAsLayers(std::vector<Source> sources, core::DocumentEditing& document);
/// One source as one layer, centred, fitted into the canvas when `fits` and
/// larger; one history step; the source's warnings.
core::Task<std::vector<std::string>> place(Source source, bool fits, core::DocumentEditing& document);

/// Whether Place must flatten the document into one layer: anything but one
/// visible, normal, fully opaque pixel layer without a mask.
bool needsFlattening(const core::ImportedDocument& document);
/// A lone plain pixel layer named "Background" takes `name`.
void nameBackgroundAfterFile(core::ImportedDocument& document, const std::string& name);

} // namespace tavrin::fileio::LayerImport
