#pragma once
// Brings an imported document into the colour profile of the document it is
// taken into: every colour grid of its layers (nested ones included) is
// rendered again over its occupied tiles into the target space. Masks, nodes,
// warnings and metadata pass through; equal profiles cost nothing.
//
// Thread safety: runs on the caller's thread between its awaits; the renders
// run on workers.
#include "Core/Color/Color.h"
#include "Core/IO/ImportedDocument.h"
#include "Core/IO/TileFactory.h"
#include "Core/Support/Task.h"

#include <QImage>

#include <functional>

namespace tavrin::core {
class OffscreenRenderer;
}

namespace tavrin::fileio::ProfileConversion {

/// Renders the layer `layer` of `state` over `region` at scale 1 into
/// `space` as 32-bit floats.
using LayerRender = std::function<core::Task<QImage>(core::DocumentState state, core::LayerID layer,
                                                     core::PixelRect region, core::ColorSpace space)>;

/// The document in `target`: unchanged when its profile equals `target`;
/// otherwise every occupied colour grid re-rendered. A render or grid
/// failure is thrown and nothing converted is returned.
core::Task<core::ImportedDocument> convert(core::ImportedDocument document, core::ColorProfile target,
                                           const core::OffscreenRenderer& renderer);
core::Task<core::ImportedDocument> convert(core::ImportedDocument document, core::ColorProfile target,
                                           LayerRender render);

/// The tile of a grid's bounds origin: each side divided by 256, rounded
/// down, limited to 32 bits.
core::TileCoord tileOf(std::int64_t x, std::int64_t y);

/// A premultiplied or straight float image as straight floats in `profile`.
core::TileFactory::SourceImage sourceImage(const QImage& image, const core::ColorProfile& profile);

} // namespace tavrin::fileio::ProfileConversion
