#pragma once
// Drawing a layer that carries layer styles: its effects are rendered from its
// masked content (or taken from the layer-effect cache), the effects placed
// below are blended onto the composite with their own modes, and the layer's
// body together with the effects placed above is blended as one unit with the
// layer's opacity and mode.
//
// Thread safety: pure apart from the shared layer-effect cache; call from any thread.
#include "Core/Model/Layers.h"
#include "Core/Storage/Tiles.h"

namespace tavrin::core {

struct CompositeInputs;

namespace Compositor {

/// Draws `layer` with its registered effects onto `destination` (rect `rect`).
/// `content` is the layer's premultiplied pixels over `rect`; `weights` (may
/// be null) its mask, already multiplied by the clip coverage when clipped.
/// An effect that fails contributes nothing; the rest is still drawn.
void blendStyled(const LayerNode& layer, const RGBABuffer& content, RGBABuffer& destination,
                 const MaskBuffer* weights, const PixelRect& rect, const CompositeInputs& inputs);

} // namespace Compositor
} // namespace tavrin::core
