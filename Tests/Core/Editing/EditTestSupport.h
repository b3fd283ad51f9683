#pragma once
// Small documents and grids for the tests of the edit context.
#include "Core/Editing/EditContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tavrin::core::tests {

inline RGBABuffer solidRGBA(const PixelRect& rect, const Float4& value)
{
    return {rect, std::vector<Float4>(std::size_t(rect.width * rect.height), value)};
}

inline MaskBuffer solidMask(const PixelRect& rect, float value)
{
    return {rect, std::vector<float>(std::size_t(rect.width * rect.height), value)};
}

inline TileGrid colorGrid(const PixelRect& rect, const Float4& value)
{
    return TileGrid(TileFormat::rgba16Float).writing(solidRGBA(rect, value));
}

inline TileGrid maskGrid(const PixelRect& rect, float value)
{
    return TileGrid::mask(0).writing(solidMask(rect, value));
}

inline LayerNode pixelLayer(std::string name = "layer")
{
    return LayerNode(LayerID::make(), std::move(name), LayerKind::pixel());
}

/// A document of `size` whose layers (bottom first) get the given colour grids.
inline DocumentState document(PixelSize size, std::vector<LayerNode> layers = {},
                              std::vector<std::optional<TileGrid>> colors = {})
{
    std::unordered_map<LayerID, LayerPixels> pixels;
    for (std::size_t i = 0; i < layers.size(); ++i)
        pixels[layers[i].id] = LayerPixels{i < colors.size() ? colors[i] : std::optional<TileGrid>(), std::nullopt};
    return DocumentState(CanvasInfo(size, ColorProfile::sRGB(), 72), std::move(layers), std::move(pixels));
}

/// An edit context that records every byte count its memory check is asked for.
struct RecordingContext {
    std::shared_ptr<std::vector<std::int64_t>> asked = std::make_shared<std::vector<std::int64_t>>();
    std::unique_ptr<EditContext> context;

    explicit RecordingContext(const DocumentState& state, AdjustmentResolver resolver = {},
                              EditContext::HandlerMap handlers = {}, bool refuse = false)
    {
        auto log = asked;
        context = std::make_unique<EditContext>(state, std::move(resolver), std::move(handlers),
                                                LayerEffectResolver{}, [log, refuse](std::int64_t bytes) {
                                                    log->push_back(bytes);
                                                    if (refuse) throw EditError::outOfMemory();
                                                });
    }
    EditContext* operator->() { return context.get(); }
    EditContext& operator*() { return *context; }
};

inline void expectPixel(const Float4& actual, const Float4& expected, float tolerance = 2e-3f)
{
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

} // namespace tavrin::core::tests
