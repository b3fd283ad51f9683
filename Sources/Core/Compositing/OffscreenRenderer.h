#pragma once
// Rendering any part of a document away from the display: the visible
// composite, one layer, a layer with everything below it, a layer mask or the
// selection, over any rectangle and at any scale up to full size; as images
// of a requested colour space and depth, engine images, grey mask images,
// thumbnails and histograms.
//
// Every pixel comes from the compositor, tile by tile, many tiles at once. An
// offscreen render never shows live previews, strokes in progress or the
// quick-mask tint, and never reads or fills the display's caches. Reduced
// renders are exact area averages of the full-resolution composite, summed
// in a fixed order, so two renders of one document give the same bits; they
// hold at most one batch of full-resolution tiles at a time. Exports at full
// size stream each tile straight into the image's memory.
//
// Thread safety: immutable after construction; any number of calls may run
// at once from any thread. The asynchronous operations do their work on worker
// threads and continue the awaiting task on its own thread.
#include "Core/Compositing/Compositor.h"
#include "Core/Storage/PixelExport.h"

#include <QImage>

#include <optional>

namespace tavrin::core {

class OffscreenRenderer {
public:
    OffscreenRenderer(AdjustmentResolver resolver, LayerEffectResolver effects);

    const AdjustmentResolver& resolver() const { return resolver_; }
    const LayerEffectResolver& effects() const { return effects_; }

    /// `region` (document pixels) of `source` at `scale` (above 1 counts as 1)
    /// in `colorSpace` at `bitsPerComponent`. Mask and selection sources give
    /// an 8-bit grey image whatever space and depth were asked for.
    Task<QImage> composite(DocumentState state, CompositeSource source, PixelRect region, double scale,
                           ColorSpace colorSpace, int bitsPerComponent) const;
    /// The same, blocking the calling thread (for saving, off the main thread);
    /// mask sources come out as colour images here.
    QImage compositeSynchronously(const DocumentState& state, const CompositeSource& source, const PixelRect& region,
                                  double scale, const ColorSpace& colorSpace, int bitsPerComponent) const;
    /// The region composited into a grid and served lazily as an engine
    /// image whose extent is the region in engine space, scaled about the
    /// engine origin when the scale is not 1.
    Task<Image> compositeImage(DocumentState state, CompositeSource source, PixelRect region, double scale) const;
    /// An 8-bit grey image of a mask grid's region at a scale.
    Task<QImage> maskImage(TileGrid grid, PixelRect region, double scale) const;
    /// The layer (or its mask) over the whole canvas with the longest side at
    /// most `maxPixelSize` (at least 1), never enlarged: 8-bit standard sRGB,
    /// or 8-bit grey for a mask.
    Task<QImage> thumbnail(DocumentState state, LayerID layer, std::int64_t maxPixelSize, bool mask) const;
    /// The histogram of the region (the canvas when absent) at a scale,
    /// marked as a preview below scale 1.
    Task<Histogram> histogram(DocumentState state, CompositeSource source, std::optional<PixelRect> region,
                              double scale) const;

    /// Sums full-resolution tiles into a reduced image: every source column
    /// and row belongs to exactly one output column and row, and each output
    /// pixel is the plain average of its source pixels. Sums and counts are
    /// 64-bit.
    class ScaledAccumulator {
    public:
        ScaledAccumulator(const PixelRect& region, double scale);
        std::int64_t outputWidth() const { return outputWidth_; }
        std::int64_t outputHeight() const { return outputHeight_; }
        const std::vector<std::int32_t>& columnMap() const { return columnMap_; }
        const std::vector<std::int32_t>& rowMap() const { return rowMap_; }
        /// Adds a buffer lying inside the region.
        void add(const RGBABuffer& buffer);
        /// Adds the buffers one after another, giving the same bits as adding
        /// them in turn; output rows are summed on several threads at once.
        void add(const std::vector<RGBABuffer>& buffers);
        /// The averages at (0, 0, outputWidth, outputHeight); zero where nothing was added.
        RGBABuffer result() const;

    private:
        /// The part of `add` that falls on output rows [fromRow, toRow).
        void addRows(const RGBABuffer& buffer, std::int64_t fromRow, std::int64_t toRow);

        PixelRect region_;
        std::int64_t outputWidth_ = 1, outputHeight_ = 1;
        std::vector<double> sums_;
        std::vector<std::int64_t> counts_;
        std::vector<std::int32_t> columnMap_, rowMap_;
    };

    /// round(scale × side), halves away from zero, raised to 1.
    static std::int64_t outputSide(std::int64_t side, double scale);
    /// The region at the scale: below 1 through the accumulator (at the
    /// origin); otherwise at full size with the region as its rect.
    static RGBABuffer renderScaled(const CompositeInputs& inputs, const CompositeSource& source,
                                   const PixelRect& region, double scale);
    /// Every tile of the region composited and written straight into the export.
    static QImage renderExport(const CompositeInputs& inputs, const CompositeSource& source, const PixelRect& region,
                               PixelExport& into);
    /// Area averages at a scale below 1 (each output pixel repeats one source
    /// pixel above 1); the rect is at the origin.
    static RGBABuffer downscale(const RGBABuffer& buffer, double scale);
    static MaskBuffer downscale(const MaskBuffer& buffer, double scale);

private:
    CompositeInputs inputs(DocumentState state) const;

    AdjustmentResolver resolver_;
    LayerEffectResolver effects_;
};

} // namespace tavrin::core
