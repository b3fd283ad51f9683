#include "Features/FileIO/Import/ProfileConversion.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/IO/TileFactory.h"
#include "Features/FileIO/Export/ExportOptions.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tavrin::fileio::ProfileConversion {

namespace {

core::Task<core::TileGrid> convertedGrid(core::TileGrid grid, core::CanvasInfo sourceCanvas, core::ColorProfile target,
                                         LayerRender render)
{
    const auto bounds = grid.occupiedBounds();
    if (!bounds) co_return grid;
    core::DocumentState scratch(sourceCanvas, {}, {});
    core::LayerNode node(core::LayerID::make(), "", core::LayerKind::pixel());
    scratch.insert(node, core::LayerPixels{grid, std::nullopt}, core::LayerTreePosition::top());
    const QImage image = co_await render(scratch, node.id, *bounds, target.colorSpace());
    if (image.isNull()) throw ExportError::writeFailed("render");
    co_return co_await core::TileFactory().grid(sourceImage(image, target), tileOf(bounds->x, bounds->y), target);
}

} // namespace

core::TileCoord tileOf(std::int64_t x, std::int64_t y)
{
    const auto clampTile = [](std::int64_t v) {
        const std::int64_t t = v >= 0 ? v / 256 : -((-v + 255) / 256);
        return std::int32_t(std::clamp<std::int64_t>(t, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
    };
    return core::TileCoord(clampTile(x), clampTile(y));
}

core::TileFactory::SourceImage sourceImage(const QImage& image, const core::ColorProfile& profile)
{
    const QImage straight = image.convertToFormat(QImage::Format_RGBA32FPx4);
    core::TileFactory::SourceImage source;
    source.width = straight.width();
    source.height = straight.height();
    source.profile = profile;
    source.floatingPoint = true;
    source.bitsPerComponent = 32;
    source.pixels.resize(std::size_t(source.width) * std::size_t(source.height) * 4);
    for (int y = 0; y < straight.height(); ++y)
        std::memcpy(source.pixels.data() + std::size_t(y) * std::size_t(source.width) * 4, straight.constScanLine(y),
                    std::size_t(source.width) * 4 * sizeof(float));
    return source;
}

core::Task<core::ImportedDocument> convert(core::ImportedDocument document, core::ColorProfile target,
                                           const core::OffscreenRenderer& renderer)
{
    const core::OffscreenRenderer* r = &renderer;
    LayerRender render = [r](core::DocumentState state, core::LayerID layer, core::PixelRect region,
                             core::ColorSpace space) {
        return r->composite(std::move(state), core::CompositeSource::layer(layer), region, 1, std::move(space), 32);
    };
    co_return co_await convert(std::move(document), std::move(target), std::move(render));
}

core::Task<core::ImportedDocument> convert(core::ImportedDocument document, core::ColorProfile target,
                                           LayerRender render)
{
    if (document.canvas.profile == target) co_return document;
    const core::CanvasInfo sourceCanvas = document.canvas;
    core::ImportedDocument result = document;
    result.canvas.profile = target;
    // One grid after another; the first failure ends the conversion.
    for (auto& layer : result.layers)
        if (layer.pixels.color)
            layer.pixels.color = co_await convertedGrid(*layer.pixels.color, sourceCanvas, target, render);
    for (auto& [id, pixels] : result.childPixels)
        if (pixels.color) pixels.color = co_await convertedGrid(*pixels.color, sourceCanvas, target, render);
    co_return result;
}

} // namespace tavrin::fileio::ProfileConversion
