#pragma once
// The image operations the four layer styles are drawn with: tinting a
// coverage image, growing and shrinking coverage, cutting one coverage out of
// another (source-out compositing), blending a style's colour over the layer's
// colours in a blend mode, and moving an image by a fractional offset.
//
// Coverage images hold a layer's alpha in all four premultiplied channels
// (white at that alpha). Growing and shrinking use the round neighbourhood of
// the Maximum and Minimum filters (see Morphology.h): radius r reaches the
// pixels whose centres lie within r + 0.5, so nothing changes below 0.5.
//
// Thread safety: pure functions returning lazily evaluated images; the list
// of supported modes is built once, thread-safely. Any thread.
#include "Core/Color/Color.h"
#include "Core/Imaging/Image.h"
#include "Core/Model/Layers.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tavrin::effects::StyleCI {

/// The coverage image recoloured: premultiplied (o·r·c, o·g·c, o·b·c, o·c)
/// for a coverage c, with red, green and blue clamped to 0 … 1 and the
/// colour's own alpha ignored. The opacity counts once, not squared.
core::Image tinted(const core::Image& image, const core::RGBAColor& color, float opacity);
/// The coverage grown by `radius` pixels (edges repeated outward first), within
/// the extent it started from; unchanged below 0.5 or for a non-finite radius.
core::Image expanded(const core::Image& image, double radius);
/// The coverage shrunk by `radius` pixels, likewise.
core::Image contracted(const core::Image& image, double radius);
/// Source-out: `first` scaled by one minus `second`'s alpha, within `first`'s extent.
core::Image ring(const core::Image& first, const core::Image& second);
/// The name of the blend for `mode`, or none for the modes the styles draw as normal.
std::optional<std::string_view> blendFilter(core::LayerBlendMode mode);
/// `top` blended over `bottom` in `mode` and carried at exactly `top`'s alpha,
/// within `top`'s extent; `top` itself for a mode without a blend (and for an
/// empty or unbounded `top`). The blend is the compositor's own (BlendMath),
/// so styles and layers blend alike.
core::Image composed(const core::Image& top, const core::Image& bottom, core::LayerBlendMode mode);
/// `normal` and every mode with a blend, in the order of allLayerBlendModes.
const std::vector<core::LayerBlendMode>& supportedBlendModes();
/// The image moved by (dx, dy) in engine space with bilinear sampling: the
/// same pixels as the engine's translating transform, in one separable pass
/// with four fixed weights. Whole offsets move pixels exactly; a non-finite
/// offset gives the empty image.
core::Image translated(const core::Image& image, double dx, double dy);

} // namespace tavrin::effects::StyleCI
