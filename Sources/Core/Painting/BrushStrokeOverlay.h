#pragma once
// The live state of one brush stroke: its coverage tiles together with
// everything that turns coverage into pixel changes (mode, blend mode,
// opacity, colour or clone source, selection clip). The compositor lays it
// over the target while the stroke is drawn and the merge applies the very
// same operations at the end, so the committed stroke equals what was shown.
//
// Thread safety: a value; the stroke writes its own copy on the main thread,
// and any number of threads may apply a copy at once.
#include "Core/Compositing/Compositor.h"
#include "Core/Extensibility/BrushStyle.h"
#include "Core/Model/DocumentState.h"
#include "Core/Storage/StrokeOverlay.h"

#include <optional>

namespace tavrin::core {

class BrushStrokeOverlay final : public StrokeOverlay {
public:
    /// Where a cloning stroke reads: a snapshot of the document as the stroke
    /// began, at a whole-pixel offset from the painted pixel.
    struct CloneSource {
        SampleSource source;
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        DocumentState state;
        AdjustmentResolver resolver;
        LayerEffectResolver effects;
    };

    StrokeMode mode = StrokeMode::paint;
    LayerBlendMode blendMode = LayerBlendMode::normal;
    /// 0 … 1; caps the whole stroke.
    float opacity = 1;
    /// Premultiplied paint colour; (0, 0, 0, 1) for clone strokes.
    Float4 color{0, 0, 0, 1};
    /// The value painted into masks and selections.
    float gray = 0;
    /// Painting keeps the alpha of existing pixels (the transparency lock).
    bool preserveAlpha = false;
    /// A single-channel grid that confines the stroke.
    std::optional<TileGrid> clip;
    std::optional<CloneSource> clone;

    BrushStrokeOverlay();

    /// The stroke's alpha (opacity × coverage × clip) over `rect`; none when
    /// no coverage tile touches it.
    std::optional<MaskBuffer> alpha(const PixelRect& rect) const;
    /// The clone source's pixels paired index by index with `rect`.
    std::optional<RGBABuffer> sourcePixels(const PixelRect& rect) const;
    /// The clone source's single values paired index by index with `rect`.
    std::optional<MaskBuffer> sourceMaskValues(const PixelRect& rect) const;

    void apply(RGBABuffer& buffer) const override;
    void apply(MaskBuffer& buffer) const override;
};

} // namespace tavrin::core
