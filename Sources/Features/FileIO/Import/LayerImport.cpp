#include "Features/FileIO/Import/LayerImport.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/FileTypes.h"
#include "Core/IO/TileFactory.h"
#include "Features/FileIO/Export/ExportOptions.h"
#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/Import/ProfileConversion.h"
#include "Features/FileIO/Metadata/SourceMetadata.h"

namespace tavrin::fileio::LayerImport {

namespace {

bool isPlainPixelLayer(const core::ImportedLayer& layer)
{
    const core::LayerNode& n = layer.node;
    return n.kind.kind() == core::LayerKind::Case::pixel && !layer.pixels.mask && !n.mask && n.isVisible
        && n.opacity >= 1 && n.fillOpacity >= 1 && n.blendMode == core::LayerBlendMode::normal;
}

core::LayerTreePosition insertionPoint(const core::DocumentState& state)
{
    return state.activeLayerID ? core::LayerTreePosition::above(*state.activeLayerID) : core::LayerTreePosition::top();
}

// Named coroutines: the documents live in the frame for the whole edit.
core::Task<void> insertAllLayers(std::vector<core::ImportedDocument> documents, core::DocumentState& state,
                                 core::EditContext& context)
{
    core::LayerTreePosition at = insertionPoint(state);
    for (auto& document : documents) {
        co_await core::DocumentSession::insert(std::move(document), at, core::PlacementMode::atOrigin, {0, 0}, state,
                                               context);
        if (state.activeLayerID) at = core::LayerTreePosition::above(*state.activeLayerID);
    }
}

core::Task<void> insertPlaced(core::ImportedDocument document, core::PlacementMode placement, core::DocumentState& state,
                              core::EditContext& context)
{
    const core::LayerTreePosition at = insertionPoint(state);
    co_await core::DocumentSession::insert(std::move(document), at, placement, {0, 0}, state, context);
}

} // namespace

std::string typeIdentifier(const std::filesystem::path& url)
{
    if (const core::FileType* type = core::FileTypes::ofFile(url)) return std::string(type->identifier);
    std::string extension = url.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (const core::FileType* type = core::FileTypes::withExtension(extension)) return std::string(type->identifier);
    return "public.image";
}

core::Task<std::vector<Source>> read(std::vector<std::filesystem::path> urls, const core::FeatureRegistry& registry)
{
    std::vector<Source> sources;
    for (auto& url : urls) {
        const core::DocumentImporterType importer = registry.preferredImporter(typeIdentifier(url));
        core::ImportedDocument imported = co_await importer->read(url, core::TileFactory());
        sources.push_back({std::move(url), std::move(imported)});
    }
    co_return sources;
}

bool needsFlattening(const core::ImportedDocument& document)
{
    return !(document.layers.size() == 1 && isPlainPixelLayer(document.layers.front()));
}

void nameBackgroundAfterFile(core::ImportedDocument& document, const std::string& name)
{
    if (document.layers.size() != 1 || !document.childPixels.empty()) return;
    core::ImportedLayer& layer = document.layers.front();
    if (!isPlainPixelLayer(layer) || layer.node.isClipped) return;
    if (layer.node.name != FileIOStrings::s("fileio.layer.background", "Background")) return;
    layer.node.name = name;
}

core::Task<std::vector<std::string>> openAsLayers(std::vector<Source> sources, core::DocumentEditing& document)
{
    const core::ColorProfile profile = document.state().canvas.profile;
    const std::shared_ptr<core::OffscreenRenderer> renderer = document.renderer();
    std::vector<std::string> warnings;
    std::vector<core::ImportedDocument> converted;
    for (auto& source : sources) {
        core::ImportedDocument d = co_await ProfileConversion::convert(std::move(source.imported), profile, *renderer);
        SourceMetadata::strip(d);
        nameBackgroundAfterFile(d, source.url.stem().string());
        warnings.insert(warnings.end(), d.warnings.begin(), d.warnings.end());
        converted.push_back(std::move(d));
    }
    core::DocumentEditing::Body body = [converted](core::DocumentState& state, core::EditContext& context) {
        return insertAllLayers(converted, state, context);
    };
    co_await document.perform(FileIOStrings::r("fileio.undo.openAsLayers", "Open as Layers"),
                              std::string("square.stack.3d.up"), core::HistoryKind::edit, 0, nullptr, std::move(body));
    co_return warnings;
}

core::Task<std::vector<std::string>> place(Source source, bool fits, core::DocumentEditing& document)
{
    const core::CanvasInfo canvas = document.state().canvas;
    const std::shared_ptr<core::OffscreenRenderer> renderer = document.renderer();
    core::ImportedDocument converted =
        co_await ProfileConversion::convert(std::move(source.imported), canvas.profile, *renderer);
    SourceMetadata::strip(converted);
    const std::string name = source.url.stem().string();
    std::optional<core::ImportedDocument> placed;
    if (needsFlattening(converted)) {
        const core::DocumentState scratch = core::documentState(converted);
        const core::PixelRect region(0, 0, converted.canvas.size.width, converted.canvas.size.height);
        const QImage image = co_await renderer->composite(scratch, core::CompositeSource::visible(), region, 1,
                                                          converted.canvas.profile.colorSpace(), 32);
        if (image.isNull()) throw ExportError::writeFailed("render");
        core::TileGrid grid = co_await core::TileFactory().grid(
            ProfileConversion::sourceImage(image, converted.canvas.profile), core::TileCoord(0, 0), converted.canvas.profile);
        core::LayerNode node(core::LayerID::make(), name, core::LayerKind::pixel());
        placed.emplace(converted.canvas, std::vector<core::ImportedLayer>{core::ImportedLayer(node, {grid, std::nullopt})},
                       converted.warnings, std::unordered_map<core::LayerID, core::LayerPixels>{},
                       std::map<std::string, core::OpaqueContent>{}, std::vector<core::Guide>{}, false);
    } else {
        converted.layers.front().node.name = name;
        placed.emplace(converted);
    }
    const bool larger = placed->canvas.size.width > canvas.size.width || placed->canvas.size.height > canvas.size.height;
    const core::PlacementMode placement = fits && larger ? core::PlacementMode::fit : core::PlacementMode::original;
    core::ImportedDocument toPlace = std::move(*placed);
    core::DocumentEditing::Body body = [toPlace, placement](core::DocumentState& state, core::EditContext& context) {
        return insertPlaced(toPlace, placement, state, context);
    };
    co_await document.perform(FileIOStrings::r("fileio.undo.place", "Place"), std::string("photo.badge.plus"),
                              core::HistoryKind::edit, 0, nullptr, std::move(body));
    co_return converted.warnings;
}

} // namespace tavrin::fileio::LayerImport
