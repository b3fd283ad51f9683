#pragma once
// The document of the package benchmarks: 4096 × 4096 pixels in eight pixel
// layers of photograph-like tiles, about one in seven a solid area. Shared by
// the package benchmarks and the document-class benchmarks, which compare
// against each other.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/parallel_for.h>

#include "Core/Model/DocumentState.h"
#include "Core/Support/Half.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace tavrin::core::bench::eightLayers {

inline constexpr int kTilesPerEdge = 16;  // 4096 pixels
inline constexpr int kLayers = 8;

/// One layer's tile: a smooth gradient with noise whose strength varies by
/// layer, like a photograph; about one tile in seven is a solid area.
inline std::optional<TileRef> layerTile(int layer, int tx, int ty)
{
    if ((tx * 3 + ty * 5 + layer) % 7 == 0) return TileRef::solid({0.2f * float(layer % 5), 0.5f, 0.3f, 1});
    auto tile = std::make_shared<Tile>(TileID::make(), TileFormat::rgba16Float);
    std::uint16_t* d = tile->mutableData();
    const float noiseAmount = 0.002f * float(1 << (layer % 4));
    std::uint32_t state = std::uint32_t(layer * 7919 + tx * 131 + ty * 17 + 1);
    std::vector<float> row(std::size_t(Tile::size) * 4);
    for (int y = 0; y < Tile::size; ++y) {
        const float gy = float(ty * Tile::size + y) / 4096.0f;
        for (int x = 0; x < Tile::size; ++x) {
            const float gx = float(tx * Tile::size + x) / 4096.0f;
            state = state * 1664525u + 1013904223u;
            const float noise = (float(state >> 8) / float(1 << 24) - 0.5f) * noiseAmount;
            float* p = &row[std::size_t(x) * 4];
            p[0] = std::clamp(0.6f * gx + 0.2f * gy + noise, 0.0f, 1.0f);
            p[1] = std::clamp(0.3f + 0.4f * std::sin(gx * 6.0f + float(layer)) * gy + noise, 0.0f, 1.0f);
            p[2] = std::clamp(0.8f - 0.5f * gy + noise * 0.5f, 0.0f, 1.0f);
            p[3] = 1;
        }
        Half::fromFloat(row.data(), d + std::size_t(y) * Tile::size * 4, row.size());
    }
    return TileRef::tile(std::move(tile));
}

/// The whole document; the last layer is active.
inline DocumentState eightLayerDocument()
{
    DocumentState document{CanvasInfo(PixelSize{4096, 4096}, ColorProfile::sRGB(), 300), {}, {}};
    std::vector<LayerNode> layers;
    for (int l = 0; l < kLayers; ++l) {
        LayerNode node(LayerID::make(), "Layer " + std::to_string(l + 1), LayerKind::pixel());
        std::vector<std::optional<TileRef>> refs(kTilesPerEdge * kTilesPerEdge);
        tbb::parallel_for(0, kTilesPerEdge * kTilesPerEdge,
                          [&](int i) { refs[std::size_t(i)] = layerTile(l, i % kTilesPerEdge, i / kTilesPerEdge); });
        TileMap places;
        for (int i = 0; i < kTilesPerEdge * kTilesPerEdge; ++i)
            places.insert_or_assign(TileCoord(i % kTilesPerEdge, i / kTilesPerEdge), *refs[std::size_t(i)]);
        TileGrid grid(TileFormat::rgba16Float);
        grid.setTiles(std::move(places));
        document.pixels[node.id] = {std::move(grid), std::nullopt};
        layers.push_back(std::move(node));
    }
    document.layers = std::move(layers);
    document.activeLayerID = document.layers.back().id;
    return document;
}

} // namespace tavrin::core::bench::eightLayers
