#pragma once
// Applying an adjustment layer to the composite built so far: pointwise
// adjustments through their baked table, spatial ones through the image engine,
// mixed in by the layer's mode, mask and opacity without ever changing alpha.
//
// Thread safety: pure apart from the shared table cache; call from any thread.
#include "Core/Model/Layers.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Storage/Tiles.h"

#include <vector>

namespace tavrin::core {

struct CompositeInputs;

namespace Compositor {

/// Applies `adjustment` to `destination` (whose rect is `rect`) in place.
/// `weights` (same rect, may be null) are the layer's mask weights, `opacity`
/// its opacity × fill opacity, `below` the nodes beneath it in the list being
/// composited (used by spatial adjustments that look beyond the rectangle).
/// An unregistered type, an adjustment that fails, a table that cannot be
/// baked or an opacity of 0 leave the destination unchanged.
void applyAdjustment(const OpaqueContent& adjustment, RGBABuffer& destination, const MaskBuffer* weights,
                     float opacity, LayerBlendMode mode, const std::vector<LayerNode>& below, const PixelRect& rect,
                     const CompositeInputs& inputs);

} // namespace Compositor
} // namespace tavrin::core
