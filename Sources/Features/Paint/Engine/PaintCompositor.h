#pragma once
// The last step of every paint result that is not a brush stroke: a solid
// colour or an engine image painted onto one layer's pixels or mask with a
// blend mode, an opacity and an optional clip whose coverage weighs the new
// result per pixel.
//
// The compositor owns no blend formulas: each band of the work builds a
// throw-away document of two layers (the target's pixels below, the paint
// above in the requested mode and opacity) and lets the core compositor blend
// it, so the mathematics is exactly that of the layer tree. The result is then
// mixed into the target through the edit context's render with the clip as
// coverage. Bands are at most 1024 × 1024 pixels on a grid aligned to
// multiples of 1024 and run strictly one after another, each awaited, so the
// window keeps answering between them.
//
// Thread safety: main thread only, inside a running edit.
#include "Core/Color/Color.h"
#include "Core/Editing/EditContext.h"
#include "Core/Imaging/Image.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/Selection.h"
#include "Core/Support/Task.h"

#include <optional>
#include <variant>
#include <vector>

namespace tavrin::paint {

/// What a non-brush paint result paints: a straight-alpha colour, or an engine
/// image in the document's engine space (y up, origin at the canvas's
/// bottom-left corner; transparent outside its extent).
class PaintFillSource {
public:
    static PaintFillSource color(const core::RGBAColor& color) { return PaintFillSource(color); }
    static PaintFillSource image(core::Image image) { return PaintFillSource(std::move(image)); }

    const core::RGBAColor* colorValue() const { return std::get_if<core::RGBAColor>(&value_); }
    const core::Image* imageValue() const { return std::get_if<core::Image>(&value_); }

private:
    explicit PaintFillSource(core::RGBAColor color) : value_(color) {}
    explicit PaintFillSource(core::Image image) : value_(std::move(image)) {}
    std::variant<core::RGBAColor, core::Image> value_;
};

namespace PaintCompositor {

/// Edge of a band in pixels.
inline constexpr std::int64_t bandEdge = 1024;

/// Paints `source` onto `layer` (its mask while the mask is edited) within the
/// canvas and the clip's bounds, and writes the grid back into `state`. False
/// when the work region is empty (`state` untouched). Throws the edit
/// context's errors (layer not editable, memory refused) and the task's
/// cancellation, checked before every band; `state` stays as it was then.
/// An opacity outside 0 … 1 is clamped where it paints.
core::Task<bool> composite(PaintFillSource source, core::LayerBlendMode mode, float opacity,
                           std::optional<core::Selection> clip, core::LayerID layer, core::DocumentState& state,
                           core::EditContext& edit);

/// The band cut of `rect`: row by row from the top, left to right.
std::vector<core::PixelRect> bands(const core::PixelRect& rect);

/// The source in grey (Rec. 601 luma, alpha kept), as masks take it.
PaintFillSource grayscale(const PaintFillSource& source);

} // namespace PaintCompositor

/// The work of one composite call, shared by its bands.
struct BandJob {
    PaintFillSource source;
    core::LayerBlendMode mode = core::LayerBlendMode::normal;
    float opacity = 1;
    std::optional<core::Selection> clip;
    core::LayerID layer;
    bool isMask = false;
    /// The target grid before the call; bands never overlap, so it is never updated.
    core::TileGrid base;
    core::CanvasInfo canvas;

    /// `into` with `band` replaced by the blended result.
    core::Task<core::TileGrid> blend(core::TileGrid into, core::PixelRect band, core::EditContext& edit) const;
    /// Whether the paint is an opaque colour in normal mode at full opacity:
    /// the blend is then one render of the colour, tile by tile, with no
    /// buffer the size of the band.
    bool paintsOpaqueColor() const;
};

} // namespace tavrin::paint
