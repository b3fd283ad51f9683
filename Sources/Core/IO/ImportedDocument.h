#pragma once
// What an importer hands to the core: a neutral document value with a canvas,
// layers and their pixels, warnings, metadata and guides. The core turns it
// into a document of its own (`documentState`) or inserts its layers into an
// open document.
//
// Thread safety: plain values; copy and read on any thread.
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/Guides.h"
#include "Core/Model/Layers.h"
#include "Core/Model/OpaqueContent.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin::core {

/// One top-level layer of an import with its pixels.
struct ImportedLayer {
    LayerNode node;
    LayerPixels pixels;

    ImportedLayer(LayerNode node, LayerPixels pixels) : node(std::move(node)), pixels(std::move(pixels)) {}
};

struct ImportedDocument {
    /// Size, colour profile and resolution of the result.
    CanvasInfo canvas;
    /// Top-level layers, bottom first.
    std::vector<ImportedLayer> layers;
    /// User-facing notes on what could not be carried over.
    std::vector<std::string> warnings;
    /// Pixels of layers nested inside groups (top-level layers carry their own).
    std::unordered_map<LayerID, LayerPixels> childPixels;
    std::map<std::string, OpaqueContent> metadata;
    std::vector<Guide> guides;
    bool guidesLocked = false;

    /// Keeps only the guides whose position is finite and at most
    /// DocumentLimits::maxCoordinate from 0; stores everything else unchanged.
    ImportedDocument(CanvasInfo canvas, std::vector<ImportedLayer> layers, std::vector<std::string> warnings,
                     std::unordered_map<LayerID, LayerPixels> childPixels,
                     std::map<std::string, OpaqueContent> metadata, std::vector<Guide> guides, bool guidesLocked);
};

/// A new document value from an import: the canvas with its resolution made
/// valid, the layers stacked in list order (the last one on top, active and
/// selected), `childPixels` stored over what the layers brought, the metadata,
/// and the guides within the coordinate limits. The warnings are not part of
/// the document; the caller shows them. Never fails.
[[nodiscard]] DocumentState documentState(const ImportedDocument& imported);

} // namespace tavrin::core
