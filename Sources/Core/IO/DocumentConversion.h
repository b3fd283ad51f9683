#pragma once
// Converting an imported document into another colour profile before its
// layers join an open document.
//
// Thread safety: call from any task; the pixel work runs on worker threads.
#include "Core/IO/ImportedDocument.h"
#include "Core/Storage/ColorConversion.h"

namespace tavrin::core::ColorConversion {

/// The document with every colour grid (of its layers and of `childPixels`)
/// converted from its canvas profile into `to`, and `to` as its canvas
/// profile; masks, layer order, warnings, metadata and guides unchanged. The
/// document itself when its profile already equals `to`. Grids convert one
/// after another; the first failure is passed on and nothing is returned.
Task<ImportedDocument> convert(ImportedDocument document, ColorProfile to);

} // namespace tavrin::core::ColorConversion
