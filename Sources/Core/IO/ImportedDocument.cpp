#include "Core/IO/ImportedDocument.h"

#include <algorithm>

namespace tavrin::core {

namespace {
std::vector<Guide> guidesWithinLimits(std::vector<Guide> guides)
{
    std::erase_if(guides, [](const Guide& guide) { return !guide.isWithinLimits(); });
    return guides;
}
} // namespace

ImportedDocument::ImportedDocument(CanvasInfo canvas, std::vector<ImportedLayer> layers,
                                   std::vector<std::string> warnings,
                                   std::unordered_map<LayerID, LayerPixels> childPixels,
                                   std::map<std::string, OpaqueContent> metadata, std::vector<Guide> guides,
                                   bool guidesLocked)
    : canvas(std::move(canvas)), layers(std::move(layers)), warnings(std::move(warnings)),
      childPixels(std::move(childPixels)), metadata(std::move(metadata)), guides(guidesWithinLimits(std::move(guides))),
      guidesLocked(guidesLocked)
{
}

DocumentState documentState(const ImportedDocument& imported)
{
    CanvasInfo canvas = imported.canvas;
    canvas.dpi = DocumentLimits::sanitizedDPI(canvas.dpi);
    DocumentState state(std::move(canvas), {}, {});
    // Each layer goes on top of the ones before it, so the list's bottom-first
    // order is the order the document shows.
    for (const ImportedLayer& layer : imported.layers)
        state.insert(layer.node, layer.pixels, LayerTreePosition::top());
    for (const auto& [id, pixels] : imported.childPixels)
        state.pixels.insert_or_assign(id, pixels);
    state.metadata = imported.metadata;
    // The fields are public, so a caller may have changed them after construction.
    state.guides = guidesWithinLimits(imported.guides);
    state.guidesLocked = imported.guidesLocked;
    state.setActiveLayer(state.layers.empty() ? std::nullopt : std::optional<LayerID>(state.layers.back().id));
    return state;
}

} // namespace tavrin::core
