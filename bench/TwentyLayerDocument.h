#pragma once
// The document of the compositing benchmarks: 2048 × 2048 pixels, twenty pixel
// layers with varied content, opacities and blend modes. Built once and shared.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Model/DocumentState.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tavrin::core::bench {

inline constexpr std::int64_t kEdge = 2048;
inline constexpr int kLayers = 20;

inline const LayerBlendMode kModes[] = {LayerBlendMode::normal,     LayerBlendMode::multiply,  LayerBlendMode::screen,
                                 LayerBlendMode::overlay,    LayerBlendMode::softLight, LayerBlendMode::colorDodge,
                                 LayerBlendMode::darken,     LayerBlendMode::lighten,   LayerBlendMode::hardLight,
                                 LayerBlendMode::difference};

// Layer i: noise, gradients, a half-covered layer, a shape with transparent
// surroundings, or a flat colour; premultiplied.
inline RGBABuffer layerPixels(int i)
{
    RGBABuffer b{PixelRect(0, 0, kEdge, kEdge), std::vector<Float4>(std::size_t(kEdge * kEdge))};
    tbb::parallel_for(std::int64_t(0), kEdge, [&](std::int64_t y) {
        std::uint32_t state = std::uint32_t(y * 7919 + i * 104729 + 1);
        for (std::int64_t x = 0; x < kEdge; ++x) {
            state = state * 1664525u + 1013904223u;
            const float noise = float(state >> 8) / float(1u << 24);
            const float fx = float(x) / kEdge, fy = float(y) / kEdge;
            Float4 p{};
            switch (i % 5) {
            case 0: p = {noise, fx, fy, 1}; break;
            case 1: p = {fx, fy, 0.5f, 0.5f + 0.5f * fx}; break;
            case 2: p = x < kEdge / 2 ? Float4{noise, noise, fx, 1} : Float4{0, 0, 0, 0}; break;
            case 3: {
                const float d = std::hypot(fx - 0.5f, fy - 0.5f);
                const float a = d < 0.3f ? 1 : 0;
                p = {0.8f * a, 0.3f * a, noise * a, a};
                break;
            }
            default: p = {0.2f, 0.6f, 0.9f, 1}; break;
            }
            // Premultiply.
            b.pixels[std::size_t(y * kEdge + x)] = {p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]};
        }
    });
    return b;
}

struct TwentyLayerDocument {
    std::vector<LayerNode> layers;
    std::unordered_map<LayerID, LayerPixels> pixels;
    std::vector<TileGrid> grids;

    TwentyLayerDocument()
    {
        for (int i = 0; i < kLayers; ++i) {
            LayerNode node(LayerID::make(), "layer", LayerKind::pixel());
            node.blendMode = kModes[i % 10];
            node.opacity = 0.55f + 0.45f * float((i * 7) % 10) / 9.0f;
            TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(layerPixels(i));
            pixels[node.id] = {grid, std::nullopt};
            grids.push_back(std::move(grid));
            layers.push_back(std::move(node));
        }
    }

    static const TwentyLayerDocument& shared()
    {
        static const TwentyLayerDocument document;
        return document;
    }
};


} // namespace tavrin::core::bench
