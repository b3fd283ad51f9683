#include "Core/IO/DocumentConversion.h"

namespace tavrin::core::ColorConversion {

Task<ImportedDocument> convert(ImportedDocument document, ColorProfile to)
{
    if (document.canvas.profile == to) co_return document;
    const ColorProfile from = document.canvas.profile;
    document.canvas.profile = to;
    for (ImportedLayer& layer : document.layers) {
        if (!layer.pixels.color) continue;
        TileGrid converted = co_await convert(std::move(*layer.pixels.color), from, to);
        layer.pixels.color = std::move(converted);
    }
    for (auto& [id, pixels] : document.childPixels) {
        if (!pixels.color) continue;
        TileGrid converted = co_await convert(std::move(*pixels.color), from, to);
        pixels.color = std::move(converted);
    }
    co_return document;
}

} // namespace tavrin::core::ColorConversion
