#pragma once
// Small documents for the history tests: layers whose grids hold given tile
// objects, so counts can be checked by identity.
#include "Core/Model/DocumentState.h"
#include "Core/Storage/Tiles.h"

#include <memory>
#include <vector>

namespace tavrin::core::testing {

inline std::shared_ptr<const Tile> colourTile() { return std::make_shared<Tile>(TileID::make(), TileFormat::rgba16Float); }
inline std::shared_ptr<const Tile> maskTile() { return std::make_shared<Tile>(TileID::make(), TileFormat::r16Float); }

inline constexpr std::int64_t colourTileBytes = 524288;
inline constexpr std::int64_t maskTileBytes = 131072;

/// A document of `layers` pixel layers on a canvas of `side` pixels, each
/// layer's grid holding `tile` (or a new tile per layer when null) at every
/// coordinate of a `tilesPerSide` square.
inline DocumentState documentWithLayers(int layers, int tilesPerSide, std::shared_ptr<const Tile> tile = nullptr,
                                        std::int64_t side = 1024)
{
    std::vector<LayerNode> nodes;
    LayerPixelMap::Map pixels;
    for (int i = 0; i < layers; ++i) {
        LayerNode node(LayerID::make(), "Layer " + std::to_string(i + 1), LayerKind::pixel());
        TileGrid grid(TileFormat::rgba16Float);
        const auto t = tile ? tile : colourTile();
        for (int y = 0; y < tilesPerSide; ++y)
            for (int x = 0; x < tilesPerSide; ++x) grid.setEntry(TileCoord(x, y), TileRef::tile(t));
        pixels[node.id] = LayerPixels{grid, std::nullopt};
        nodes.push_back(node);
    }
    return DocumentState(CanvasInfo{PixelSize{side, side}, ColorProfile::sRGB(), 72}, nodes, pixels);
}

/// Puts `tile` at `coord` of the colour grid of the state's first layer.
inline void setTile(DocumentState& state, TileCoord coord, std::shared_ptr<const Tile> tile)
{
    TileGrid& grid = *state.pixels[state.layers.front().id].color;
    grid.setEntry(coord, TileRef::tile(std::move(tile)));
}

} // namespace tavrin::core::testing
