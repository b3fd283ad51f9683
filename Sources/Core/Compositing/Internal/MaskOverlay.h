#pragma once
// The overlays drawn over the visible composite only: a layer's mask shown
// while a preview asks for it, and the quick-mask tint of the selection.
//
// Thread safety: pure functions apart from reading the inputs' pyramid cache,
// which locks itself; call from any thread.
#include "Core/Storage/Tiles.h"

#include <array>

namespace tavrin::core {

struct CompositeInputs;

/// The quick-mask tint as the session shows it.
struct QuickMaskOverlay {
    /// Mixed into the pixels on all four channels.
    std::array<float, 4> color{1, 0, 0, 1};
    /// Strength of the tint.
    float opacity = 0.5f;
    /// True tints the unselected areas, false the selected ones.
    bool showsMaskedAreas = true;

    bool operator==(const QuickMaskOverlay&) const = default;
};

namespace Compositor {

/// Draws every `maskOverlay` preview of the inputs over `buffer`: the raw mask
/// (without enable flag or density) as opaque grey, or as a red veil of at
/// most half strength where it hides the layer. Previews are drawn in the
/// order of their layers' position in the tree, bottom first.
void applyMaskOverlays(RGBABuffer& buffer, const CompositeInputs& inputs);

/// Tints `buffer` by the selection when the inputs hold a quick-mask overlay
/// with an opacity above 0; without a selection everything counts as selected.
void applyQuickMask(RGBABuffer& buffer, const CompositeInputs& inputs);

} // namespace Compositor
} // namespace tavrin::core
